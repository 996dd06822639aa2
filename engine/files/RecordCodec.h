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

// Record prefix accessors.
inline bool SlotIsDeleted(const uint8_t* slot) { return slot[0] != 0; }
int32_t SlotRecordId(const uint8_t* slot);
void SetSlotRecordId(uint8_t* slot, int32_t id);
// Whether a slot is a record or a free slot at all: a status other than 0 or
// 1, or an active record without a record ID (a zeroed block, say), is damage
// and must never be read as a record.
inline bool SlotIsSound(const uint8_t* slot) { return slot[0] == 1 || (slot[0] == 0 && SlotRecordId(slot) > 0); }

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
