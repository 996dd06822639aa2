#pragma once
// Field types of the data-set framework and the conversions between a
// field's value and the shapes callers read and write: the type's native
// FieldValue, text, integers, floats, booleans and date-times.

#include <cstdint>
#include <string>

#include "engine/files/FieldTypes.h"

namespace vesk {

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftAutoInc,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftMemo,
  ftBlob,
  ftGraphic,
};

// The framework's type of an engine field: auto-increment, money, memo and
// graphic subtypes have types of their own; unsigned 32-bit values need a
// large integer; extended floats are floats.
TFieldType FieldTypeOf(const FieldDefinition& definition);
// The size a data set gives an engine field: the declared size of strings
// and byte fields, 0 for the others.
int DeclaredSizeOf(const FieldDefinition& definition);

// A date-time as callers handle it: days since 30 December 1899, the time
// of day as the fraction (so 1.5 is 31 December 1899 at noon).
using TDateTime = double;
// Day number (1 January 0001 = day 1) of 30 December 1899, day 0 of TDateTime.
inline constexpr int32_t kDateTimeEpochDay = 693594;
inline constexpr double kMsPerDay = 86'400'000.0;

TDateTime ToDateTime(Date date);
TDateTime ToDateTime(Time time);
TDateTime ToDateTime(Timestamp stamp);
Date DateOf(TDateTime value);            // the whole days
Time TimeOf(TDateTime value);            // the fraction, rounded to the millisecond
Timestamp TimestampOf(TDateTime value);  // rounded to the millisecond

// The value in the alternative that fields of `type` hold: texts (string,
// memo) as std::string with "" turned into null, integer kinds as int64_t
// (range-checked for smallint, word, integer and auto-increment), float and
// currency as double, BCD as Bcd, boolean as bool, date, time and date-time
// as Date, Time and Timestamp, binary kinds as Bytes. Null stays null.
// Raises EDatabaseError naming `fieldName` when the value cannot be converted.
FieldValue ToNativeValue(TFieldType type, const FieldValue& value, const std::string& fieldName);

// Readers for any alternative. Null reads as "", 0, false, 0.0; a value that
// has no such reading raises EDatabaseError naming `fieldName`.
std::string ValueToText(const FieldValue& value);
int64_t ValueToInteger(const FieldValue& value, const std::string& fieldName);
double ValueToFloat(const FieldValue& value, const std::string& fieldName);
bool ValueToBoolean(const FieldValue& value, const std::string& fieldName);
TDateTime ValueToDateTime(const FieldValue& value, const std::string& fieldName);

}  // namespace vesk
