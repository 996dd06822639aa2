// The header pass of a table check: the data file's header and field
// definitions, and the BLOB file's header. See TableCheck.h.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

#include "engine/core/TableCheck.h"
#include "engine/files/BlobFile.h"
#include "engine/files/Coding.h"
#include "engine/files/Collation.h"
#include "engine/files/DataFile.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/FieldLayout.h"
#include "engine/files/KeyDerivation.h"
#include "engine/files/TableCipher.h"
#include "engine/files/Utf8.h"
#include "engine/files/ValueText.h"

namespace vesk {
namespace {

// The largest size a string, bytes or var-bytes field may declare. A larger size is cut to this,
// and zero cannot be fixed.
constexpr uint8_t kMaxDeclaredSize = 250;
// BLOB file header: first free block at offset 5, next block number at 9 (BlobFile.cpp).
constexpr size_t kBlobFirstFreeOffset = 5;
constexpr size_t kBlobNextBlockOffset = 9;

// Only these types carry a declared size; every other type must declare 0.
bool HasDeclaredSize(uint8_t type) { return type == kTypeString || type == kTypeBytes || type == kTypeVarBytes; }

bool IsKnownType(uint8_t type) {
  switch (type) {
    case kTypeString: case kTypeDate: case kTypeBlob: case kTypeBoolean: case kTypeSmallInt: case kTypeInteger:
    case kTypeFloat: case kTypeBcd: case kTypeBytes: case kTypeTime: case kTypeTimestamp: case kTypeWord:
    case kTypeUInt32: case kTypeExtended: case kTypeVarBytes: case kTypeLargeInt: return true;
    default: return false;
  }
}

// Decodes the first UTF-8 code point with ICU. A malformed or empty name yields a negative `c`, so
// it counts as not starting with a letter.
bool StartsWithLetter(const std::string& name) {
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), i, static_cast<int32_t>(name.size()), c);
  return c >= 0 && u_isalpha(c);
}

// Keeps at most kFieldNameCapacity of the name through Utf8Prefix.
std::string CutName(const std::string& name) { return std::string(Utf8Prefix(name, kFieldNameCapacity)); }

// Checks one definition's own values; false when it cannot be fixed.
bool CheckField(CheckRun& run, FieldDefinition& field, uint16_t number, std::set<std::string>& names) {
  const std::string tail = " in table header";
  auto fixed = [&](const std::string& text) { run.Fixed(text + tail); };
  // Only the first name fault of a field is reported: blank becomes "Repaired_Fld<n>", a
  // non-letter start gets "_" in front (for example "1st" becomes "_1st"), and an over-long name
  // is cut.
  if (field.name.empty()) {
    fixed("Invalid field name (blank) for field # " + std::to_string(number));
    field.name = "Repaired_Fld" + std::to_string(number);
  } else if (!StartsWithLetter(field.name)) {
    fixed("Invalid field name (first character) for field " + field.name);
    field.name = CutName("_" + field.name);
  } else if (field.name.size() > kFieldNameCapacity) {
    fixed("Invalid field name (too long) for field " + field.name);
    field.name = CutName(field.name);
  }
  // Names are compared in upper case, so "Amount" and "AMOUNT" clash.
  if (!names.insert(UpperCase(field.name, 0)).second) {
    fixed("Invalid field name (duplicate) for field " + field.name);
    // Each retry appends to the current name. For example, "AMOUNT" becomes "AMOUNT_1", and if
    // that is taken too, "AMOUNT_1_2". Every candidate is cut to capacity, and the loop runs until
    // the set accepts the name.
    for (int n = 1; !names.insert(UpperCase(field.name, 0)).second; ++n) {
      field.name = CutName(field.name.substr(0, kFieldNameCapacity - 4) + "_" + std::to_string(n));
    }
  }
  // Unknown types and zero sizes make the record layout uncomputable, so the caller stops after
  // the loop.
  bool usable = true;
  if (!IsKnownType(field.type)) {
    run.Unfixable("Invalid field data type (Unknown) for field " + field.name + " in table header, error cannot be fixed");
    usable = false;
  } else if (HasDeclaredSize(field.type) && (field.size == 0 || field.size > kMaxDeclaredSize)) {
    const std::string text = "Invalid field length for field " + field.name + tail + " (" + std::to_string(field.size);
    // Note is used here instead of Fixed so that ", error fixed" lands after the closing
    // parenthesis of the size. An oversized length such as 300 becomes 250.
    if (field.size == 0) {
      run.Unfixable(text + "), error cannot be fixed");
      usable = false;
    } else {
      run.problems = true;
      run.Note(text + (run.repair ? "), error fixed" : ")"));
      field.size = kMaxDeclaredSize;
    }
  } else if (!HasDeclaredSize(field.type) && field.size != 0) {
    run.problems = true;
    run.Note("Invalid field length for field " + field.name + tail + " (" + std::to_string(field.size) +
             (run.repair ? "), error fixed" : ")"));
    field.size = 0;
  }
  // Constant texts are validated against the field's type and size, so they are checked only for
  // usable fields. An empty text means none and is skipped; an invalid one is cleared.
  if (usable) {
    const struct {
      std::string* text;
      const char* what;
      bool asDefault;
    } texts[] = {{&field.defaultValue, "default", true}, {&field.minValue, "minimum", false},
                 {&field.maxValue, "maximum", false}};
    for (const auto& t : texts) {
      if (t.text->empty() || IsValidConstantText(field, *t.text, t.asDefault)) continue;
      fixed(std::string("Invalid ") + t.what + " value for field " + field.name);
      t.text->clear();
    }
  }
  // Only BCD fields may have decimals. Both the declared and physical counts are zeroed.
  if (field.type != kTypeBcd && field.decimals != 0) {
    fixed("Invalid field decimals for field " + field.name);
    field.decimals = 0;
    field.physicalDecimals = 0;
  }
  // A stored field number must equal the field's 1-based position.
  if (field.number != number) {
    fixed("Invalid field number for field " + field.name);
    field.number = number;
  }
  return usable;
}

}  // namespace

// Marks the run as having problems. ", error fixed" is appended only when repairing, since a
// verification changes nothing.
void CheckRun::Fixed(const std::string& text) {
  problems = true;
  Log(events, repair ? text + ", error fixed" : text);
}

// Also sets `unfixable`, and the text is logged as given.
void CheckRun::Unfixable(const std::string& text) {
  problems = true;
  unfixable = true;
  Log(events, text);
}

// Returns with `usable` false on every early exit. Fixes go into `checked`, and only the field
// definitions are written back here, and only when repairing.
CheckedData CheckDataHeader(CheckRun& run, OsFile& data) {
  CheckedData checked;
  uint8_t raw[kDataHeaderSize];
  // A short read means there is no header at all to judge.
  if (data.ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) {
    run.Unfixable("Invalid physical record length in table header, error cannot be fixed");
    return checked;
  }
  DataHeader& header = checked.header;
  TableCipher* cipher = run.cipher.get();
  header = DecodeDataHeader(raw, cipher);
  checked.changeCutShort = header.changeUnderway;
  if (header.changeUnderway) {
    run.Fixed("Change interrupted in table header");
    if (run.repair) header.changeUnderway = false;
  }
  // The key block sits between the header and the definitions of an encrypted table.
  const uint64_t definitionsStart = kDataHeaderSize + (cipher != nullptr ? kKeyBlockSize : 0);
  const uint64_t fileSize = data.Size();
  // A zero count, a count above kMaxFields, or definitions reaching past the end of the file are
  // all fatal. The 64-bit product cannot overflow.
  if (header.fieldCount == 0 || header.fieldCount > kMaxFields ||
      definitionsStart + uint64_t{kFieldDefinitionSize} * header.fieldCount > fileSize) {
    run.Unfixable("Invalid field count in table header, error cannot be fixed");
    return checked;
  }
  std::vector<uint8_t> definitions(size_t{kFieldDefinitionSize} * header.fieldCount);
  data.ReadAt(definitionsStart, definitions.data(), definitions.size());
  if (cipher != nullptr) {
    cipher->Decrypt(CipherUnit::FieldDefinition, 1, definitions.data(), kFieldDefinitionSize, header.fieldCount);
  }
  auto& fields = checked.fields;
  fields.resize(header.fieldCount);
  std::set<std::string> names;
  bool usable = true;
  for (uint16_t i = 0; i < header.fieldCount; ++i) {
    // An unreadable definition keeps the blank name it starts with and is renamed.
    FieldDefinition& field = fields[i];
    (void)DecodeFieldDefinition(definitions.data() + size_t{kFieldDefinitionSize} * i, field);
    // CheckField comes first so that it runs for every field even after one is unusable. That way
    // every fault is logged and every name is registered for the duplicate check.
    usable = CheckField(run, field, static_cast<uint16_t>(i + 1), names) && usable;
  }
  if (!usable) return checked;

  // The layout is computed on a copy, so the stored offsets can be compared with the computed ones
  // field by field.
  std::vector<FieldDefinition> laidOut = fields;
  uint32_t recordSize = AssignFieldLayout(laidOut);
  // Encrypted slots are padded to one cipher unit at least.
  if (cipher != nullptr) recordSize = std::max(recordSize, kMinEncryptedRecordSize);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].offset == laidOut[i].offset && fields[i].physicalSize == laidOut[i].physicalSize &&
        fields[i].physicalDecimals == laidOut[i].physicalDecimals) {
      continue;
    }
    run.Fixed("Invalid field offset for field " + fields[i].name + " in table header");
    fields[i] = laidOut[i];
  }
  // The stored record size must equal the computed one, including the encrypted minimum.
  if (header.recordSize != recordSize) {
    run.Fixed("Invalid physical record length in table header");
    header.recordSize = static_cast<uint16_t>(recordSize);
  }
  checked.dataStart = definitionsStart + uint64_t{kFieldDefinitionSize} * header.fieldCount;
  const uint64_t slotBytes = fileSize - checked.dataStart;
  // For example, with dataStart 1000, a file of 1250 bytes and records of 100 bytes, the remainder
  // is 50. A repair truncates the file to 1200, and both modes count 2 slots.
  if (slotBytes % header.recordSize != 0) {
    run.Fixed("Physical records not aligned on even record size boundaries");
    if (run.repair) data.Truncate(checked.dataStart + slotBytes - slotBytes % header.recordSize);
  }
  checked.slots = static_cast<uint32_t>(slotBytes / header.recordSize);
  // The next record number must be the slot count plus one; for example, 2 slots give 3.
  if (header.nextRecordNumber < 1 || static_cast<uint64_t>(header.nextRecordNumber) != uint64_t{checked.slots} + 1) {
    run.Fixed("Physical record count not correct");
    header.nextRecordNumber = static_cast<int32_t>(checked.slots + 1);
  }
  // 0 means an empty free chain. Negative values, or values past the last slot, cannot name a
  // slot.
  if (header.firstFreeRecord < 0 || static_cast<uint64_t>(header.firstFreeRecord) > checked.slots) {
    run.Fixed("Invalid next free record pointer");
    header.firstFreeRecord = 0;
  }
  if (header.blobFieldCount != BlobFieldCount(fields)) {
    run.Fixed("Invalid BLOB field count in table header");
    header.blobFieldCount = BlobFieldCount(fields);
  }
  // Only a repair stores the rebuilt definitions, re-encrypted when the table is encrypted. The
  // header's own fixes stay in `checked.header`.
  if (run.repair) {
    header.version = kDataFormatVersion;
    for (size_t i = 0; i < fields.size(); ++i) {
      EncodeFieldDefinition(fields[i], definitions.data() + size_t{kFieldDefinitionSize} * i);
    }
    if (cipher != nullptr) {
      cipher->Encrypt(CipherUnit::FieldDefinition, 1, definitions.data(), kFieldDefinitionSize, header.fieldCount);
    }
    data.WriteAt(definitionsStart, definitions.data(), definitions.size());
  }
  // Reached only when every field was usable and the layout could be built.
  checked.usable = true;
  return checked;
}

CheckedBlobs CheckBlobHeader(CheckRun& run, OsFile& blobs, uint32_t blockSize) {
  CheckedBlobs checked;
  // A block size of 0 falls back to 512.
  checked.blockSize = blockSize == 0 ? 512 : blockSize;
  uint8_t raw[kBlobHeaderSize] = {};
  // The buffer starts zeroed and the read's length is ignored, so a missing or short header reads
  // as zeros. Its next-block count then gives -1, which is reported as a bad count.
  blobs.ReadAt(0, raw, kBlobHeaderSize);
  if (run.cipher) run.cipher->Decrypt(CipherUnit::BlobBlock, 0, raw, kBlobHeaderSize);
  // Taking the maximum keeps a file shorter than the header from underflowing the subtraction; it
  // gives 0 block bytes.
  const uint64_t fileSize = std::max<uint64_t>(blobs.Size(), kBlobHeaderSize);
  const uint64_t blockBytes = fileSize - kBlobHeaderSize;
  if (blockBytes % checked.blockSize != 0) {
    run.Fixed("BLOB blocks not aligned on even block size boundaries");
    // For example, with 512-byte blocks and 1300 block bytes, the remainder is 276. The repair
    // cuts the file to the header plus 1024, and `present` is 2.
    if (run.repair) blobs.Truncate(fileSize - blockBytes % checked.blockSize);
  }
  const auto present = static_cast<int32_t>(blockBytes / checked.blockSize);
  // Whole blocks beyond the counted ones are left by a writer stopped before
  // its header write and are no fault; fewer blocks than counted are.
  const int32_t counted = GetInt32LE(raw + kBlobNextBlockOffset) - 1;
  // A valid count lies between 0 and the number of whole blocks present.
  const bool countValid = counted >= 0 && counted <= present;
  if (!countValid) run.Fixed("Physical BLOB block count not correct");
  // Readers go by the header's count, so a reference beyond it is a fault;
  // a repair counts every whole block and keeps the values they hold.
  checked.blockCount = run.repair || !countValid ? present : counted;
  // 0 means the free list is empty. Negative values, or block numbers above the count in use, are
  // reset to 0.
  checked.firstFree = GetInt32LE(raw + kBlobFirstFreeOffset);
  if (checked.firstFree < 0 || checked.firstFree > checked.blockCount) {
    run.Fixed("Invalid free BLOB block pointer in header");
    checked.firstFree = 0;
  }
  return checked;
}

}  // namespace vesk
