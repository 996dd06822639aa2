#pragma once
// Where each field lies in a record slot, and the rules field definitions
// obey. LayoutFields (DataFile.h) applies them to the fields of a new table;
// the data file checks stored definitions against them when it opens.

#include <cstdint>
#include <vector>

#include "engine/files/FieldTypes.h"

namespace vesk {

// Assigns physical sizes and offsets in definition order; returns the record size.
uint32_t AssignFieldLayout(std::vector<FieldDefinition>& fields);
uint16_t BlobFieldCount(const std::vector<FieldDefinition>& fields);

// Whether definitions read from a file obey the creation rules as stored
// (names, numbers in order, types, sizes, decimals, value texts) and carry
// the layout AssignFieldLayout computes, for a record of `recordSize` bytes
// with `blobFieldCount` BLOB fields; a record shorter than `minRecordSize`
// is padded to it.
[[nodiscard]] bool IsValidStoredLayout(const std::vector<FieldDefinition>& fields, uint32_t recordSize,
                                       uint16_t blobFieldCount, uint32_t minRecordSize = 0);

}  // namespace vesk
