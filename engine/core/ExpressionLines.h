#pragma once
// Where in a record slot evaluating expressions reads, one offset per cache
// line, so that a pass over many slots can ask for those lines a few slots
// ahead (DataFileScan::Prefetch) instead of waiting for memory on each.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/ExpressionNode.h"
#include "engine/files/FieldTypes.h"

namespace vesk {

// The status byte's line and, for each column the expressions name and each
// field of `alsoRead` (0-based), the lines of its null flag and first bytes
// and of its value's end; sorted, each once. Null expressions are skipped.
std::vector<uint32_t> SlotLinesRead(std::span<const ExprNode* const> expressions,
                                    const std::vector<FieldDefinition>& fields,
                                    std::span<const size_t> alsoRead = {});

}  // namespace vesk
