// Index file header (4096 bytes at offset 0, little-endian numbers):
//
// | Offset | Size     | Content                                              |
// |--------|----------|------------------------------------------------------|
// | 0      | 4        | Update stamp, incremented on every header write      |
// | 4      | 4        | Reserved, zero                                       |
// | 8      | 1        | Format version, 5                                    |
// | 9      | 4        | Next page number (pages in the file + 1)             |
// | 13     | 1        | Number of secondary indexes (0 to 30)                |
// | 14     | 33 × 120 | Definition slots: 0 primary, 1-30 secondary,         |
// |        |          | 31 "Sys Deleted", 32 "Sys Text"                      |
// | 3974   | 4        | Active records of the table                          |
// | 3978   | 1        | No primary index                                     |
// | 3979   | 1        | Header-changed flag of the writer (ignored on read)  |
// | 3980   | 116      | Reserved, zero                                       |

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/files/Ascii.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexHeader.h"
#include "engine/files/KeyCodec.h"

namespace vesk {
namespace {

constexpr uint32_t kSlotsOffset = 14;
// 14 + 33 × 120 = 3974. The asserts make the record count, the two flags and the 116 reserved
// bytes exactly fill the 4096-byte header.
constexpr uint32_t kActiveRecordsOffset = kSlotsOffset + kIndexSlotCount * kIndexDefinitionSize;
static_assert(kActiveRecordsOffset == 3974);
static_assert(kActiveRecordsOffset + 4 + 1 + 1 + 116 == kIndexPageSize);

[[noreturn]] void Damaged(const std::string& table) { ThrowTableError(VDB_HEADERCORRUPT, table); }

// Zero, meaning no page, passes. Any other number must be below nextPage, the first number not yet
// in the file.
bool PageInFile(int32_t page, int32_t nextPage) { return page >= 0 && page < nextPage; }

// Recomputes the key size from the table's fields and rejects a slot whose stored size differs.
// Each key field takes its indexed size plus one byte, and a non-unique key adds 4. For example,
// indexed sizes 10 and 4 give 11 + 5 = 16, so a non-unique index must store 20.
void CheckKeyFields(const IndexDefinition& index, const std::vector<FieldDefinition>& fields, const std::string& table) {
  if (index.compression > kCompressFull) Damaged(table);
  uint32_t bytes = 0;
  for (uint16_t number : index.fieldNumbers) {
    // Field numbers are 1-based. Zero, a number past the field list, or a blob field counts as
    // damage.
    if (number == 0 || number > fields.size() || fields[number - 1].IsBlob()) Damaged(table);
    bytes += IndexedFieldSize(fields[number - 1]) + 1;
  }
  // A key with no fields totals 0 and is rejected, as is a total over 522.
  if (bytes < 1 || bytes > kMaxKeyFieldBytes) Damaged(table);
  if (index.keySize != bytes + (index.unique ? 0 : 4)) Damaged(table);
}

}  // namespace

void EncodeIndexHeader(const IndexHeader& header, uint8_t* out) {
  // Zeroing first leaves reserved bytes, the writer flag and unused slots as zero.
  std::memset(out, 0, kIndexPageSize);
  PutInt32LE(out, header.updateStamp);
  out[8] = kIndexFormatVersion;
  PutInt32LE(out + 9, header.nextPage);
  auto slot = [&](int i) { return out + kSlotsOffset + i * kIndexDefinitionSize; };
  // Without a primary, its slot stays zeroed.
  if (!header.noPrimary) EncodeIndexDefinition(header.slots[kPrimarySlot], slot(kPrimarySlot));
  int written = 0;
  // Temporary indexes are skipped and later ones move up. On-disk slot numbers can therefore be
  // lower than in-memory ones, and the stored count covers only what was written.
  for (int i = 1; i <= header.secondaryCount; ++i) {
    if (header.slots[i].temporary) continue;
    EncodeIndexDefinition(header.slots[i], slot(++written));
  }
  out[13] = static_cast<uint8_t>(written);
  EncodeIndexDefinition(header.slots[kPhysicalIndexSlot], slot(kPhysicalIndexSlot));
  EncodeIndexDefinition(header.slots[kTextIndexSlot], slot(kTextIndexSlot));
  PutInt32LE(out + kActiveRecordsOffset, header.activeRecords);
  out[kActiveRecordsOffset + 4] = header.noPrimary;
}

IndexHeader DecodeIndexHeader(const uint8_t* in, const std::vector<FieldDefinition>& fields,
                              const std::string& table) {
  // The version is checked before any other field is trusted.
  if (in[8] != kIndexFormatVersion) ThrowTableError(VDB_OLDVERSION, table);
  IndexHeader header;
  header.updateStamp = GetInt32LE(in);
  header.nextPage = GetInt32LE(in + 9);
  header.secondaryCount = in[13];
  header.activeRecords = GetInt32LE(in + kActiveRecordsOffset);
  header.noPrimary = in[kActiveRecordsOffset + 4] != 0;
  // These ranges bound the slot loop and the page checks below.
  if (header.secondaryCount > kMaxSecondaryIndexes) Damaged(table);
  if (header.nextPage < 1 || header.nextPage > kMaxIndexPages) Damaged(table);
  if (header.activeRecords < 0) Damaged(table);
  // Unused slots are ignored whatever they hold.
  for (int i = 0; i < kIndexSlotCount; ++i) {
    bool used = (i == kPrimarySlot && !header.noPrimary) || (i >= 1 && i <= header.secondaryCount) ||
                i == kPhysicalIndexSlot || i == kTextIndexSlot;
    if (!used) continue;
    const uint8_t* slot = in + kSlotsOffset + i * kIndexDefinitionSize;
    // The slot byte at offset 37 must not exceed kMaxKeyFields before the slot is decoded.
    if (slot[37] > kMaxKeyFields) Damaged(table);
    header.slots[i] = DecodeIndexDefinition(slot);
  }

  if (!header.noPrimary) CheckKeyFields(header.slots[kPrimarySlot], fields, table);
  std::vector<std::string> names;
  for (int i = 1; i <= header.secondaryCount; ++i) {
    const IndexDefinition& index = header.slots[i];
    // A secondary name must be non-empty and start with an ASCII letter or a byte of 0x80 or
    // above.
    if (index.name.empty() || !(std::isalpha(static_cast<unsigned char>(index.name[0])) ||
                                static_cast<unsigned char>(index.name[0]) >= 0x80))
      Damaged(table);
    // Names are upper-cased and then sorted, so names differing only in ASCII case end up adjacent
    // and are caught as duplicates.
    names.push_back(AsciiUpper(index.name));
    CheckKeyFields(index, fields, table);
  }
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) Damaged(table);

  const IndexDefinition& physical = header.slots[kPhysicalIndexSlot];
  const IndexDefinition& text = header.slots[kTextIndexSlot];
  // Slots 31 and 32 must keep their fixed key sizes and compressions. Text fields are only
  // range-checked, not tested for blobs.
  if (physical.keySize != kPhysicalKeySize || physical.compression != kCompressNone) Damaged(table);
  if (text.keySize != kTextKeySize || text.compression != kCompressFull) Damaged(table);
  for (uint16_t number : text.fieldNumbers)
    if (number == 0 || number > fields.size()) Damaged(table);
  // Covers all 33 slots. Unused ones were never decoded and keep zero pointers, which pass.
  for (const IndexDefinition& index : header.slots) {
    if (!PageInFile(index.rootPage, header.nextPage) || !PageInFile(index.firstFreePage, header.nextPage) ||
        !PageInFile(index.firstParameterPage, header.nextPage))
      Damaged(table);
  }
  return header;
}

}  // namespace vesk
