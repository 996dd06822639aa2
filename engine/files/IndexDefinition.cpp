// Index definition slot (120 bytes, little-endian numbers):
//
// | Offset | Size | Content                                                  |
// |--------|------|----------------------------------------------------------|
// | 0      | 31   | Name, string[30] (empty for the primary index)           |
// | 31     | 2    | Key size in bytes                                        |
// | 33     | 1    | Descending (whole index)                                 |
// | 34     | 1    | Case-insensitive                                         |
// | 35     | 1    | Unique                                                   |
// | 36     | 1    | Key compression: 0 none, 1 duplicate, 2 trailing, 3 full |
// | 37     | 1    | Number of key fields (at most 16)                        |
// | 38     | 16   | Descending flag of each key field                        |
// | 54     | 32   | Field numbers of the key fields, 16 × uint16             |
// | 86     | 4    | Root page (0 = empty tree)                               |
// | 90     | 4    | First free page of this index                            |
// | 94     | 1    | Zero                                                     |
// | 96     | 4    | First parameter page (text index)                        |
// | 100    | 1    | No subtree counts in branch entries                      |
// | 101    | 1    | Temporary (never written to the header)                  |
// | 102    | 18   | Zero                                                     |

#include <cctype>
#include <cstring>

#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexHeader.h"
#include "engine/files/KeyCodec.h"

namespace vesk {
namespace {

constexpr size_t kNameCapacity = 30;
constexpr uint32_t kRecordIdSuffix = 4;
static_assert(86 + 4 + 4 + 1 + 1 + 4 + 1 + 1 + 18 == kIndexDefinitionSize);

}  // namespace

void EncodeIndexDefinition(const IndexDefinition& index, uint8_t* out) {
  std::memset(out, 0, kIndexDefinitionSize);
  PutShortString(out, kNameCapacity, index.name);
  PutUInt16LE(out + 31, index.keySize);
  out[33] = index.descending;
  out[34] = index.caseInsensitive;
  out[35] = index.unique;
  out[36] = index.compression;
  const size_t n = std::min<size_t>(index.fieldNumbers.size(), kMaxKeyFields);
  out[37] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) {
    out[38 + i] = (index.descending || (i < index.fieldDescending.size() && index.fieldDescending[i])) ? 1 : 0;
    PutUInt16LE(out + 54 + 2 * i, index.fieldNumbers[i]);
  }
  PutInt32LE(out + 86, index.rootPage);
  PutInt32LE(out + 90, index.firstFreePage);
  PutInt32LE(out + 96, index.firstParameterPage);
  out[100] = index.noSubtreeCounts;
  out[101] = index.temporary;
}

IndexDefinition DecodeIndexDefinition(const uint8_t* in) {
  IndexDefinition index;
  index.name = GetShortString(in, kNameCapacity);
  index.keySize = GetUInt16LE(in + 31);
  index.descending = in[33] != 0;
  index.caseInsensitive = in[34] != 0;
  index.unique = in[35] != 0;
  index.compression = in[36];
  const size_t n = std::min<size_t>(in[37], kMaxKeyFields);
  for (size_t i = 0; i < n; ++i) {
    index.fieldDescending.push_back(in[38 + i] != 0);
    index.fieldNumbers.push_back(GetUInt16LE(in + 54 + 2 * i));
  }
  index.rootPage = GetInt32LE(in + 86);
  index.firstFreePage = GetInt32LE(in + 90);
  index.firstParameterPage = GetInt32LE(in + 96);
  index.noSubtreeCounts = in[100] != 0;
  index.temporary = in[101] != 0;
  return index;
}

IndexDefinition PhysicalIndexDefinition() {
  IndexDefinition index;
  index.name = "Sys Deleted";
  index.keySize = kPhysicalKeySize;
  index.unique = true;
  return index;
}

IndexDefinition TextIndexDefinition(const std::vector<uint16_t>& textFields) {
  IndexDefinition index;
  index.name = "Sys Text";
  index.keySize = kTextKeySize;
  // Keys end in the record ID like those of a non-unique index, which lets
  // full compression drop the padding of the word before it.
  index.unique = false;
  index.compression = kCompressFull;
  index.noSubtreeCounts = true;
  index.fieldNumbers.assign(textFields.begin(), textFields.begin() + std::min<size_t>(textFields.size(), kMaxKeyFields));
  index.fieldDescending.assign(index.fieldNumbers.size(), false);
  return index;
}

void PrepareIndexDefinition(IndexDefinition& index, bool primary, const std::vector<FieldDefinition>& fields,
                            const std::string& table) {
  if (primary) {
    index.name.clear();
    index.unique = true;
  } else {
    if (index.name.empty()) ThrowTableError(VDB_INDEXNAMEREQUIRED, table);
    if (!std::isalpha(static_cast<unsigned char>(index.name[0])) && static_cast<unsigned char>(index.name[0]) < 0x80)
      ThrowIndexError(VDB_INVALIDINDEXNAME, table, index.name);
  }
  const std::string shownName = primary ? "Primary" : index.name;
  if (index.fieldNumbers.size() > static_cast<size_t>(kMaxKeyFields)) ThrowTableError(VDB_INDEXLIMIT, table);
  if (index.fieldNumbers.empty()) ThrowIndexError(VDB_INVALIDKEY, table, shownName);
  if (index.compression > kCompressFull) ThrowIndexError(VDB_INVALIDKEY, table, shownName);
  uint32_t bytes = 0;
  for (uint16_t number : index.fieldNumbers) {
    if (number == 0 || number > fields.size())
      ThrowIndexError(VDB_INVALIDIDXDESC, table, shownName, std::to_string(number));
    const FieldDefinition& field = fields[number - 1];
    if (field.IsBlob()) ThrowIndexError(VDB_SEARCHCOLREQD, table, shownName, field.name);
    bytes += IndexedFieldSize(field) + 1;
  }
  if (bytes > kMaxKeyFieldBytes) ThrowIndexError(VDB_INVALIDKEY, table, shownName);
  index.fieldDescending.resize(index.fieldNumbers.size(), false);
  if (index.descending) index.fieldDescending.assign(index.fieldNumbers.size(), true);
  index.keySize = static_cast<uint16_t>(bytes + (index.unique ? 0 : kRecordIdSuffix));
}

}  // namespace vesk
