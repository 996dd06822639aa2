#pragma once
// Where in a record slot evaluating expressions reads, as offsets of bytes
// whose cache lines hold what it reads, so that a pass over many slots can
// ask for those lines a few slots ahead (DataFileScan::Prefetch) instead of
// waiting for memory on each.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/ExpressionNode.h"
#include "engine/files/FieldTypes.h"

namespace vesk {

// The record prefix (status byte and number) and, for each column the
// expressions name and each field of `alsoRead` (0-based), its null flag
// and first bytes and its value's end; sorted, each once. Null expressions
// are skipped. Slots start anywhere in a line: the offsets are not rounded.
std::vector<uint32_t> SlotLinesRead(std::span<const ExprNode* const> expressions,
                                    const std::vector<FieldDefinition>& fields,
                                    std::span<const size_t> alsoRead = {});

}  // namespace vesk
