#pragma once
// Field types, field definitions as the engine holds them in memory, and the
// value type that moves between record buffers and callers.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// Data type codes stored in offset 84 of a field definition.
enum FieldTypeCode : uint8_t {
  kTypeString = 1,
  kTypeDate = 2,
  kTypeBlob = 3,
  kTypeBoolean = 4,
  kTypeSmallInt = 5,
  kTypeInteger = 6,
  kTypeFloat = 7,
  kTypeBcd = 8,
  kTypeBytes = 9,
  kTypeTime = 10,
  kTypeTimestamp = 11,
  kTypeWord = 12,
  kTypeUInt32 = 13,
  kTypeExtended = 14,
  kTypeVarBytes = 15,
  kTypeLargeInt = 18,
};

// Subtype codes stored in offset 85.
enum FieldSubtypeCode : uint8_t {
  kSubtypeNone = 0,
  kSubtypeMoney = 21,
  kSubtypeMemo = 22,
  kSubtypeFormattedMemo = 24,
  kSubtypeGraphic = 26,
  kSubtypeTypedBinary = 28,
  kSubtypeAutoInc = 29,
  kSubtypeFixedChar = 31,
  kSubtypeWideString = 32,
};

// Whether a field of this type and subtype holds text in the BLOB file (a
// memo, plain or formatted).
constexpr bool IsMemoType(uint8_t type, uint8_t subtype) {
  return type == kTypeBlob && (subtype == kSubtypeMemo || subtype == kSubtypeFormattedMemo);
}

enum CharCase : uint8_t { kCaseUnchanged = 0, kCaseLower = 1, kCaseUpper = 2 };

// One field as held in memory (the 768-byte definition without its trailing
// in-memory area).
struct FieldDefinition {
  uint16_t number = 0;        // 1-based, equals the position
  std::string name;           // at most 30 bytes
  std::string description;    // at most 50 bytes
  uint8_t type = 0;           // FieldTypeCode
  uint8_t subtype = 0;        // FieldSubtypeCode
  uint8_t size = 0;           // declared size: strings, bytes, varbytes
  uint8_t decimals = 0;       // BCD only
  uint8_t physicalSize = 0;   // bytes of the value in the record slot
  uint8_t physicalDecimals = 0;
  uint16_t offset = 0;        // of the null-flag byte; 5 for auto-increment fields
  bool required = false;
  uint8_t charCase = kCaseUnchanged;
  std::string minValue;       // texts, empty = none
  std::string maxValue;
  std::string defaultValue;

  bool IsAutoInc() const { return type == kTypeInteger && subtype == kSubtypeAutoInc; }
  bool IsBlob() const { return type == kTypeBlob; }
  bool IsMemo() const { return IsMemoType(type, subtype); }
};

struct Date {
  int32_t day = 0;  // 1 January 0001 = day 1
  friend bool operator==(const Date&, const Date&) = default;
};
struct Time {
  int32_t ms = 0;  // milliseconds since midnight
  friend bool operator==(const Time&, const Time&) = default;
};
struct Timestamp {
  double ms = 0;  // day number x 86,400,000 + milliseconds since midnight
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
struct Bcd {
  std::string text;  // decimal text, '.' as separator, optional leading '-'
  friend bool operator==(const Bcd&, const Bcd&) = default;
};
using Bytes = std::vector<uint8_t>;

// A field's value. std::monostate is null (an empty string is null too).
// Integers of every width travel as int64_t, floats and money as double,
// booleans as bool. BLOB values are read and written through the BLOB calls,
// not through FieldValue.
using FieldValue = std::variant<std::monostate, std::string, int64_t, double, bool, Date, Time, Timestamp, Bcd, Bytes>;

inline bool IsNull(const FieldValue& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace vesk
