/*
 * Checks field definitions against the engine's rules and places each field in the record slot.
 * LayoutFields normalises a new table's definitions: it trims and checks names, fills in and
 * orders the field numbers, and clears the sizes and decimals a type does not use. It then
 * validates the value texts, calls AssignFieldLayout, and checks the table-wide limits and the
 * password. IsValidStoredLayout applies the same rules to definitions read back from a file. It
 * recomputes the layout on a copy, so stored offsets and sizes must equal what AssignFieldLayout
 * gives for that order.
 */
#include "engine/files/FieldLayout.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/files/BlobFile.h"
#include "engine/files/Collation.h"
#include "engine/files/DataFile.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/EngineError.h"
#include "engine/files/Utf8.h"
#include "engine/files/ValueText.h"

namespace vesk {
namespace {

constexpr uint8_t kMaxDeclaredSize = 250;
constexpr uint8_t kMaxBcdDecimals = 63;  // six bits of the sign-and-places byte
constexpr uint32_t kAutoIncOffset = 5;   // the record ID

// Bytes of a value in the slot for each type; 0 for an unknown type.
uint32_t PhysicalSizeOf(uint8_t type, uint8_t size) {
  // A declared size of zero gives 0 for bytes and varbytes, so IsKnownType names those two types
  // outright instead of relying on a nonzero size.
  switch (type) {
    case kTypeString: return size + 1u;
    case kTypeBytes:
    case kTypeVarBytes: return size;
    case kTypeBoolean:
    case kTypeSmallInt:
    case kTypeWord: return 2;
    case kTypeDate:
    case kTypeInteger:
    case kTypeTime:
    case kTypeUInt32: return 4;
    case kTypeBlob:
    case kTypeFloat:
    case kTypeTimestamp:
    case kTypeLargeInt: return 8;
    case kTypeExtended: return 10;
    case kTypeBcd: return 34;
    default: return 0;
  }
}

bool IsKnownType(uint8_t type) { return type == kTypeBytes || type == kTypeVarBytes || PhysicalSizeOf(type, 0) != 0; }
bool HasDeclaredSize(uint8_t type) { return type == kTypeString || type == kTypeBytes || type == kTypeVarBytes; }

bool StartsWithLetter(const std::string& name) {
  if (name.empty()) return false;
  int32_t i = 0;
  UChar32 c = 0;
  // U8_NEXT decodes only the first code point and sets c negative on an ill-formed sequence, which
  // counts as not a letter.
  U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), i, static_cast<int32_t>(name.size()), c);
  return c >= 0 && u_isalpha(c);
}

std::string Trimmed(const std::string& text) {
  // Every byte up to the space, control characters included, counts as blank. The reverse search
  // stops at begin, so an all-blank text becomes empty.
  auto blank = [](unsigned char c) { return c <= ' '; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank).base();
  return std::string(begin, end);
}

size_t CharacterCount(const std::string& text) {
  // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (C3 A9) counts as one
  // character.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool ValidTexts(const FieldDefinition& field) {
  for (const std::string* text : {&field.minValue, &field.maxValue, &field.defaultValue}) {
    // The length cap is checked before any text is parsed.
    if (text->size() > kDefinitionTextCapacity) return false;
  }
  return IsValidConstantText(field, field.defaultValue, true) && IsValidConstantText(field, field.minValue, false) &&
         IsValidConstantText(field, field.maxValue, false);
}

}  // namespace

uint32_t AssignFieldLayout(std::vector<FieldDefinition>& fields) {
  uint32_t offset = kRecordPrefixSize;
  for (FieldDefinition& field : fields) {
    field.physicalSize = static_cast<uint8_t>(PhysicalSizeOf(field.type, field.size));
    field.physicalDecimals = field.decimals;
    // Auto-increment fields read the value at offset 5 and take no space of their own. Every other
    // field takes its null-flag byte plus its value: a string of size 20 moves the offset on by
    // 22.
    if (field.IsAutoInc()) {
      field.offset = kAutoIncOffset;
    } else {
      field.offset = static_cast<uint16_t>(offset);
      offset += field.physicalSize + 1u;
    }
  }
  return offset;
}

uint16_t BlobFieldCount(const std::vector<FieldDefinition>& fields) {
  return static_cast<uint16_t>(std::count_if(fields.begin(), fields.end(), [](auto& f) { return f.IsBlob(); }));
}

void LayoutFields(DataFileParams& params, const std::string& table) {
  std::vector<FieldDefinition>& fields = params.fields;
  std::set<std::string> names;
  for (FieldDefinition& field : fields) {
    field.name = std::string(Utf8Prefix(Trimmed(field.name), kFieldNameCapacity));
    // Names are keyed by their UpperCase form, so two names that differ only in case collide.
    if (!StartsWithLetter(field.name) || !names.insert(UpperCase(field.name, 0)).second) {
      ThrowFieldError(VDB_INVALIDFIELDNAME, table, field.name);
    }
  }
  // Number 0 means "its position"; the definitions are stored in number order.
  std::set<uint16_t> numbers;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].number == 0) fields[i].number = static_cast<uint16_t>(i + 1);
    // Together with uniqueness, this leaves the numbers a permutation of 1..n. Numbers 0, 0, 1
    // become 1, 2, 1, and the third field throws as a duplicate.
    if (fields[i].number > fields.size() || !numbers.insert(fields[i].number).second) {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table, fields[i].name);
    }
  }
  std::stable_sort(fields.begin(), fields.end(), [](auto& a, auto& b) { return a.number < b.number; });

  for (FieldDefinition& field : fields) {
    if (!IsKnownType(field.type)) ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    if (!HasDeclaredSize(field.type)) {
      // A zeroed size keeps new definitions in line with the stored check, which wants size 0 for
      // these types.
      field.size = 0;
    } else if (field.size > kMaxDeclaredSize) {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    }
    if (field.type != kTypeBcd) {
      field.decimals = 0;
    } else if (field.decimals > kMaxBcdDecimals) {
      ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    }
    field.description = std::string(Utf8Prefix(field.description, kDefinitionTextCapacity));
  }
  for (const FieldDefinition& field : fields) {
    if (!ValidTexts(field)) ThrowFieldError(VDB_INVALIDVCHKSTRUCT, table, field.name);
  }
  // The layout runs after the sort, so offsets follow number order.
  uint32_t recordSize = AssignFieldLayout(fields);

  if (fields.size() > kMaxFields) ThrowTableError(VDB_FLDLIMIT, table);
  if (BlobFieldCount(fields) > kMaxBlobFields || params.blobBlockSize < kMinBlobBlockSize) {
    ThrowTableError(VDB_BLOBLIMIT, table);
  }
  if (recordSize > kMaxRecordSize) ThrowTableError(VDB_RECTOOBIG, table);
  if (params.encrypted) {
    params.password = Trimmed(params.password);
    // The password limit counts characters, not bytes.
    if (params.password.empty() || CharacterCount(params.password) > kMaxPasswordLength) {
      ThrowTableError(VDB_INVALIDPASSWORD, table);
    }
  } else {
    // An unencrypted table keeps no password.
    params.password.clear();
  }
  if (!IsSupportedLanguage(params.languageId, params.sortId)) ThrowTableError(VDB_CANNOTLOADLDDRV, table);
}

bool IsValidStoredLayout(const std::vector<FieldDefinition>& fields, uint32_t recordSize, uint16_t blobFieldCount,
                         uint32_t minRecordSize) {
  std::vector<FieldDefinition> expected = fields;
  // A stored record shorter than minRecordSize is padded: a layout of 12 bytes with a minimum of
  // 16 must be stored as 16.
  if (std::max(AssignFieldLayout(expected), minRecordSize) != recordSize || BlobFieldCount(fields) != blobFieldCount) {
    return false;
  }
  std::set<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDefinition& f = fields[i];
    // Requiring number == i + 1 means stored definitions must already be in number order with no
    // gaps.
    bool valid = StartsWithLetter(f.name) && names.insert(UpperCase(f.name, 0)).second && f.number == i + 1 &&
                 IsKnownType(f.type) && (HasDeclaredSize(f.type) ? f.size <= kMaxDeclaredSize : f.size == 0) &&
                 (f.type == kTypeBcd || f.decimals == 0) && ValidTexts(f) &&
                 f.physicalSize == expected[i].physicalSize && f.offset == expected[i].offset;
    if (!valid) return false;
  }
  return true;
}

}  // namespace vesk
