#pragma once
// The 4096-byte header of the index file and its 120-byte index definition
// slots, encoded and decoded field by field (layouts in IndexHeader.cpp and
// IndexDefinition.cpp).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/IndexFile.h"

namespace vesk {

constexpr uint32_t kIndexDefinitionSize = 120;
constexpr int kIndexSlotCount = 33;
constexpr uint8_t kIndexFormatVersion = 5;
constexpr uint16_t kPhysicalKeySize = 5;  // status byte + record ID
constexpr uint16_t kTextKeySize = 68;     // marker + field number + 61-byte word + record ID
// Growth limits of the file: page numbers and bytes.
constexpr int64_t kMaxIndexPages = 2000000000;
constexpr int64_t kMaxIndexFileBytes = 4000000000;

struct IndexHeader {
  int32_t updateStamp = 0;
  int32_t nextPage = 1;  // pages in the file + 1
  int secondaryCount = 0;
  std::array<IndexDefinition, kIndexSlotCount> slots;
  int32_t activeRecords = 0;
  bool noPrimary = false;
};

void EncodeIndexDefinition(const IndexDefinition& index, uint8_t* out);
IndexDefinition DecodeIndexDefinition(const uint8_t* in);

// The fixed definitions of slots 31 and 32.
IndexDefinition PhysicalIndexDefinition();
IndexDefinition TextIndexDefinition(const std::vector<uint16_t>& textFields);

// Temporary secondary indexes are left out of the image.
void EncodeIndexHeader(const IndexHeader& header, uint8_t* out);
// Raises 12035 for another version, 8961 for a damaged header, checking the
// definitions against the table's fields and page numbers against the file.
IndexHeader DecodeIndexHeader(const uint8_t* in, const std::vector<FieldDefinition>& fields,
                              const std::string& table);

}  // namespace vesk
