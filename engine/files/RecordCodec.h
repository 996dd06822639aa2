#pragma once
// Field values in and out of a record slot image, with the storage rules:
// null flags, normalisation of strings (right-trim, character case, cut at a
// character boundary, empty = null), booleans as 0/1, defaults and validity.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/Calendar.h"
#include "engine/files/FieldTypes.h"
#include "engine/files/ValueText.h"

namespace vesk {

// The locale of the table, used by the character-case rule of string fields.
struct TableLocale {
  uint16_t languageId = 0;
  uint16_t sortId = 0;
};

// A string field's text in place: its bytes up to the first zero (empty
// when the field is null or empty). The caller checks the type.
std::string_view StoredText(const FieldDefinition& field, const uint8_t* slot);

// Reads one field of a slot. An auto-increment field reads the record ID.
// BLOB fields read as null or as int64 first block number (use the BLOB calls).
FieldValue GetFieldValue(const FieldDefinition& field, const uint8_t* slot);
// Puts one field into a slot, converting from any compatible value (text to
// number, number to text, ...). Raises 10000 (naming the field) when the
// value cannot be converted to the field's type.
void PutFieldValue(const FieldDefinition& field, uint8_t* slot, const FieldValue& value, const TableLocale& locale,
                   const std::string& table);
bool FieldIsNull(const FieldDefinition& field, const uint8_t* slot);

// The slot of a BLOB field: first block number in the BLOB file (0 = no
// value, the field is then null) and the value's signature.
struct BlobRef {
  int32_t firstBlock = 0;
  int32_t signature = 0;
};
BlobRef GetBlobRef(const FieldDefinition& field, const uint8_t* slot);
void PutBlobRef(const FieldDefinition& field, uint8_t* slot, BlobRef ref);
// A BLOB field's value from the bytes read from the BLOB file: null when
// there are none, text for a memo, bytes otherwise.
FieldValue BlobFieldValue(const FieldDefinition& field, std::vector<uint8_t> bytes);

// A cursor parks a handle of its own (a negative number) in a BLOB
// reference's block number while the value is open; null flag and signature
// stay as they are.
void PutBlobFirstBlock(const FieldDefinition& field, uint8_t* slot, int32_t firstBlock);

// The record prefix that every slot begins with:
//   0    1   byte        status: 0 active, 1 deleted (free)
//   1    4   int32       active: its own slot number; free: next free slot (0 = end of chain)
//   5    4   int32       record ID (the value of auto-increment fields)
constexpr uint32_t kSlotStatusOffset = 0;
constexpr uint32_t kSlotLinkOffset = 1;
constexpr uint32_t kSlotRecordIdOffset = 5;
constexpr uint8_t kSlotActive = 0;
constexpr uint8_t kSlotFree = 1;

inline bool SlotIsDeleted(const uint8_t* slot) { return slot[kSlotStatusOffset] != kSlotActive; }
int32_t SlotRecordId(const uint8_t* slot);
void SetSlotRecordId(uint8_t* slot, int32_t id);
// The link bytes: an active record's own number, a free slot's next free one.
int32_t SlotLink(const uint8_t* slot);
// Makes the slot an active record carrying its own number `number`.
void MarkSlotActive(uint8_t* slot, uint32_t number);
// Makes the slot free, linked to `nextFree` (0: end of the chain).
void MarkSlotFree(uint8_t* slot, int32_t nextFree);
// An active record's link bytes become its own number (a slot read from the
// file may hold a stale one); a free slot's link is left alone.
void PutOwnNumber(uint8_t* slot, uint32_t number);
// Whether a slot is a record or a free slot at all: a status other than 0 or
// 1, or an active record without a record ID (a zeroed block, say), is damage
// and must never be read as a record.
inline bool SlotIsSound(const uint8_t* slot) {
  const uint8_t status = slot[kSlotStatusOffset];
  return status == kSlotFree || (status == kSlotActive && SlotRecordId(slot) > 0);
}

// An empty record with the fields' defaults (CURRENT_DATE, CURRENT_TIME,
// CURRENT_TIMESTAMP evaluated now).
void InitRecord(const std::vector<FieldDefinition>& fields, uint8_t* slot, size_t recordSize, const TableLocale& locale,
                const std::string& table);
// Required (9732), minimum (9730), maximum (9731): the first failing field raises.
void CheckRecordValidity(const std::vector<FieldDefinition>& fields, const uint8_t* slot, const std::string& table);
// Whether CheckRecordValidity can fail for a record of `fields`: some field
// (not an auto-increment one) is required or bounded.
bool RecordsNeedValidityChecks(const std::vector<FieldDefinition>& fields);

// Three-way comparison of two non-null values of one field's type.
int CompareValues(const FieldDefinition& field, const FieldValue& a, const FieldValue& b);

}  // namespace vesk
