/*
 * Translates between a record slot's bytes and FieldValues. Coerce brings a value to the kind its
 * field stores, PutFieldValue writes it with its null flag, and GetFieldValue reads it back, with
 * BCD and 80-bit floats converted by their own helpers. Around these sit accessors for the slot's
 * status, link and record ID, BLOB references, the filling of a new record with defaults, the
 * required and bound checks, and a comparison that coerces both sides first.
 */
#include "engine/files/RecordCodec.h"

// Field slot in a record (little-endian):
//
//   offset      size            meaning
//   0           1               null flag: 1 value present, 0 null (value bytes then zero)
//   1           physical size   the value:
//     string        size + 1      UTF-8 text, zero-terminated, cut at a character boundary
//     date          4             int32 day number, 1 January 0001 = 1
//     BLOB          8             int32 first block number, int32 signature
//     boolean       2             uint16 0 or 1
//     16-bit int    2             int16;  word: uint16
//     32-bit int    4             int32;  32-bit unsigned: uint32
//     float         8             IEEE double
//     BCD           34            precision, sign (bit 7) and places (bits 0-5), 32 bytes of
//                                 two digits each, most significant first, digits left-aligned
//     bytes         size          raw bytes, zero-padded
//     time          4             int32 milliseconds since midnight
//     timestamp     8             double day number x 86,400,000 + milliseconds
//     extended      10            80-bit float: 64-bit mantissa with explicit integer bit,
//                                 15-bit exponent (bias 16383) and sign in the last two bytes
//     64-bit int    8             int64
//
// An auto-increment field has no slot: its value is the record ID at offset 5.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/files/Coding.h"
#include "engine/files/Collation.h"
#include "engine/files/Decimal.h"
#include "engine/files/EngineError.h"
#include "engine/files/Utf8.h"

namespace vesk {
namespace {

// BCD byte 1 holds the sign in bit 7 and the decimal places in its low six bits, so at most 63
// places.
constexpr uint8_t kBcdSignBit = 0x80;
constexpr uint8_t kBcdPlacesMask = 0x3F;
constexpr int kExtendedBias = 16383;

// ---- conversion to a field's own kind of value --------------------------

std::string_view TrimSpaces(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Each kind goes through decimal text or DecimalOfDouble. Booleans, dates, times and bytes have no
// decimal form and give false.
bool DecimalOfValue(const FieldValue& value, Decimal& out) {
  if (const auto* i = std::get_if<int64_t>(&value)) return ParseDecimal(std::to_string(*i), out);
  if (const auto* d = std::get_if<double>(&value)) return DecimalOfDouble(*d, out);
  if (const auto* b = std::get_if<Bcd>(&value)) return ParseDecimal(b->text, out);
  if (const auto* s = std::get_if<std::string>(&value)) return ParseDecimal(TrimSpaces(*s), out);
  return false;
}

// Converts `value` (not null) to the kind of value the field stores.
bool Coerce(const FieldDefinition& field, const FieldValue& value, FieldValue& out) {
  // Text is the one kind with paths of its own. It can clear a field, goes unchanged into string
  // and byte fields, and is parsed as a constant for every other field except BCD, which falls
  // through to the rounding below.
  if (const auto* text = std::get_if<std::string>(&value)) {
    std::string_view trimmed = TrimSpaces(*text);
    // A string field keeps even all-space text; NormaliseString trims it when it is stored.
    if (trimmed.empty() && field.type != kTypeString) {
      out = std::monostate{};  // an empty text clears a field of any type
      return true;
    }
    if (field.type == kTypeString) {
      out = *text;
      return true;
    }
    if (field.type == kTypeBytes || field.type == kTypeVarBytes) {
      out = Bytes(text->begin(), text->end());
      return true;
    }
    // BCD text is rounded to the field's decimals below, like any other number.
    if (field.type != kTypeBcd) return ParseConstant(field, std::string(trimmed), out);
  }
  int64_t low = 0, high = 0;
  // For integer fields, the value becomes an int64 that must lie within [low, high].
  // IntegerFieldRange decides which fields count as integers and gives their bounds.
  if (IntegerFieldRange(field, low, high)) {
    int64_t v = 0;
    if (const auto* i = std::get_if<int64_t>(&value)) {
      v = *i;
    } else if (const auto* b = std::get_if<bool>(&value)) {
      v = *b ? 1 : 0;
    } else if (const auto* d = std::get_if<double>(&value)) {
      // Doubles that are not finite or lie outside ±9.2e18, just inside int64's range, are refused
      // so that llround cannot overflow. llround rounds halves away from zero: 2.5 gives 3 and
      // -2.5 gives -3.
      if (!(std::isfinite(*d) && *d > -9.2e18 && *d < 9.2e18)) return false;
      v = std::llround(*d);
    } else if (Decimal dec; !DecimalOfValue(value, dec) || !Int64OfDecimal(dec, v)) {
      return false;
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
  }
  switch (field.type) {
    case kTypeString:
      // Any kind other than bytes is turned into its text.
      if (std::holds_alternative<Bytes>(value)) return false;
      out = FormatValue(value);
      return true;
    case kTypeBoolean:
      if (const auto* b = std::get_if<bool>(&value)) return out = *b, true;
      if (const auto* i = std::get_if<int64_t>(&value)) return out = (*i != 0), true;
      return false;
    case kTypeFloat:
    case kTypeExtended: {
      if (const auto* d = std::get_if<double>(&value)) return out = *d, true;
      if (const auto* i = std::get_if<int64_t>(&value)) return out = static_cast<double>(*i), true;
      Decimal dec;
      double d = 0;
      if (!DecimalOfValue(value, dec) || !DoubleOfDecimal(dec, d)) return false;
      out = d;
      return true;
    }
    case kTypeBcd: {
      Decimal dec;
      if (!DecimalOfValue(value, dec)) return false;
      // The value is rounded to the field's places first; then its integer digits plus the places
      // must fit in kBcdDigits.
      dec = RoundDecimal(dec, field.decimals);
      if (dec.integer.size() + field.decimals > kBcdDigits) return false;
      out = Bcd{DecimalText(dec)};
      return true;
    }
    case kTypeDate:
      if (const auto* d = std::get_if<Date>(&value)) return out = *d, true;
      if (const auto* t = std::get_if<Timestamp>(&value)) {
        int32_t day, ms;
        // A date taken from a timestamp keeps the day and drops the time of day.
        SplitTimestamp(t->ms, day, ms);
        return out = Date{day}, true;
      }
      return false;
    case kTypeTime:
      if (const auto* t = std::get_if<Time>(&value)) return out = *t, true;
      if (const auto* ts = std::get_if<Timestamp>(&value)) {
        int32_t day, ms;
        SplitTimestamp(ts->ms, day, ms);
        return out = Time{ms}, true;
      }
      return false;
    case kTypeTimestamp:
      if (const auto* t = std::get_if<Timestamp>(&value)) return out = *t, true;
      // A date becomes midnight of its day, the day number times kMillisecondsPerDay. A time is
      // placed on day kDayOfTimeOnly.
      if (const auto* d = std::get_if<Date>(&value)) return out = Timestamp{double(d->day) * kMillisecondsPerDay}, true;
      if (const auto* t = std::get_if<Time>(&value)) {
        return out = Timestamp{double(kDayOfTimeOnly) * kMillisecondsPerDay + t->ms}, true;
      }
      return false;
    case kTypeBytes:
    case kTypeVarBytes:
      if (const auto* b = std::get_if<Bytes>(&value)) return out = *b, true;
      return false;
    default:
      return false;
  }
}

// Right-trimmed, cased and cut to the declared size; the result views `text`
// or, when the case changes, `scratch`.
std::string_view NormaliseString(const FieldDefinition& field, std::string_view text, const TableLocale& locale,
                                 std::string& scratch) {
  // Trailing spaces go first, then the field's case is applied under the table locale, then
  // Utf8Prefix cuts to field.size. `scratch` must outlive the returned view whenever the case
  // changes.
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  if (field.charCase == kCaseUpper) {
    scratch = UpperCase(text, locale.languageId, locale.sortId);
    text = scratch;
  } else if (field.charCase == kCaseLower) {
    scratch = LowerCase(text, locale.languageId, locale.sortId);
    text = scratch;
  }
  return Utf8Prefix(text, field.size);
}

// Whether `value` already is the kind the field stores and needs no checks.
bool HoldsStoredKind(const FieldDefinition& field, const FieldValue& value) {
  // A true result lets PutFieldValue skip Coerce. Integers and BCD always go through Coerce, so
  // their range checks and rounding are always applied.
  switch (field.type) {
    case kTypeString: return std::holds_alternative<std::string>(value);
    case kTypeDate: return std::holds_alternative<Date>(value);
    case kTypeTime: return std::holds_alternative<Time>(value);
    case kTypeTimestamp: return std::holds_alternative<Timestamp>(value);
    case kTypeBoolean: return std::holds_alternative<bool>(value);
    case kTypeFloat:
    case kTypeExtended: return std::holds_alternative<double>(value);
    case kTypeBytes:
    case kTypeVarBytes: return std::holds_alternative<Bytes>(value);
    default: return false;  // integers need range checks, BCD its rounding
  }
}

// ---- BCD and extended float in their stored forms -------------------------

void PutBcd(uint8_t* p, const std::string& text, uint8_t places) {
  // Expects value bytes zeroed beforehand, as PutFieldValue does, since digits are ORed into their
  // nibbles. The fraction is padded with zeros to `places`: with places 2, "-12.5" gives the
  // digits "1250", byte 0 = 4, byte 1 = 0x82, and then 0x12 and 0x50.
  Decimal d;
  ParseDecimal(text, d);  // the text comes from Coerce, so it is well formed
  std::string digits = d.integer + d.fraction + std::string(places - d.fraction.size(), '0');
  if (digits.empty()) digits = "0";
  p[0] = static_cast<uint8_t>(digits.size());
  p[1] = static_cast<uint8_t>((d.negative ? kBcdSignBit : 0) | (places & kBcdPlacesMask));
  for (size_t i = 0; i < digits.size(); ++i) {
    auto nibble = static_cast<uint8_t>(digits[i] - '0');
    p[2 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
  }
}

FieldValue GetBcd(const FieldDefinition& field, const uint8_t* p) {
  // Precision is capped at kBcdDigits and places at precision, so a damaged header reads at most
  // kBcdDigits digits. A nibble above 9 raises VDB_FILECORRUPT.
  size_t precision = p[0] < kBcdDigits ? p[0] : kBcdDigits;
  size_t places = p[1] & kBcdPlacesMask;
  if (places > precision) places = precision;
  std::string digits;
  for (size_t i = 0; i < precision; ++i) {
    uint8_t nibble = i % 2 == 0 ? p[2 + i / 2] >> 4 : p[2 + i / 2] & 0x0F;
    if (nibble > 9) ThrowFieldError(VDB_FILECORRUPT, {}, field.name);
    digits += static_cast<char>('0' + nibble);
  }
  std::string text = (p[1] & kBcdSignBit) ? "-" : "";
  // The text is rebuilt as sign, integer digits, point, fraction digits and a trailing "0", so a
  // value with no places still has a digit after the point. Digits "1250" with 2 places and the
  // sign set give "-12.500", which ParseDecimal and DecimalText then normalise.
  text += digits.substr(0, precision - places) + "." + digits.substr(precision - places) + "0";
  Decimal d;
  ParseDecimal(text, d);
  return Bcd{DecimalText(d)};
}

void PutExtended(uint8_t* p, double v) {
  // The sign comes from signbit, so -0.0 keeps its sign with a zero exponent and a zero mantissa.
  uint16_t signAndExponent = std::signbit(v) ? 0x8000 : 0;
  uint64_t mantissa = 0;
  if (std::isnan(v)) {
    signAndExponent |= 0x7FFF;
    // NaN is stored with the integer bit and the top fraction bit set, and infinity with the
    // integer bit only, both under the all-ones exponent.
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    signAndExponent |= 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (v != 0) {
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1), so scaling it by 2^64 sets bit 63, the explicit integer
    // bit, and the value equals 1.f x 2^(exponent - 1). For example, 1.0 gives the mantissa
    // 0x8000000000000000 and an exponent field of 16383.
    double fraction = std::frexp(std::fabs(v), &exponent);  // [0.5, 1) x 2^exponent
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    signAndExponent |= static_cast<uint16_t>(exponent - 1 + kExtendedBias);
  }
  PutUInt64LE(p, mantissa);
  PutUInt16LE(p + 8, signAndExponent);
}

double GetExtended(const uint8_t* p) {
  uint64_t mantissa = GetUInt64LE(p);
  uint16_t signAndExponent = GetUInt16LE(p + 8);
  int exponent = signAndExponent & 0x7FFF;
  double sign = (signAndExponent & 0x8000) ? -1.0 : 1.0;
  // Under the all-ones exponent, shifting out the integer bit leaves only the fraction. Zero means
  // an infinity of the stored sign; anything else means a quiet NaN.
  if (exponent == 0x7FFF) {
    return (mantissa << 1) == 0 ? sign * std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::quiet_NaN();
  }
  // The 64-bit mantissa is read as an integer, so it is scaled by 2^(exponent - 16383 - 63): a
  // mantissa of 2^63 with exponent 16383 gives 1.0.
  return sign * std::ldexp(static_cast<double>(mantissa), exponent - kExtendedBias - 63);
}

}  // namespace

// ---- record prefix --------------------------------------------------------

int32_t SlotRecordId(const uint8_t* slot) { return GetInt32LE(slot + kSlotRecordIdOffset); }
void SetSlotRecordId(uint8_t* slot, int32_t id) { PutInt32LE(slot + kSlotRecordIdOffset, id); }
int32_t SlotLink(const uint8_t* slot) { return GetInt32LE(slot + kSlotLinkOffset); }

// An active slot's link holds its own record number, while a free slot's holds the next free slot,
// chaining the free slots together.
void MarkSlotActive(uint8_t* slot, uint32_t number) {
  slot[kSlotStatusOffset] = kSlotActive;
  PutUInt32LE(slot + kSlotLinkOffset, number);
}

void MarkSlotFree(uint8_t* slot, int32_t nextFree) {
  slot[kSlotStatusOffset] = kSlotFree;
  PutInt32LE(slot + kSlotLinkOffset, nextFree);
}

// Slots that SlotIsDeleted reports are left alone, so their link keeps its place in the free
// chain.
void PutOwnNumber(uint8_t* slot, uint32_t number) {
  if (!SlotIsDeleted(slot)) PutUInt32LE(slot + kSlotLinkOffset, number);
}

// ---- field values ---------------------------------------------------------

bool FieldIsNull(const FieldDefinition& field, const uint8_t* slot) {
  // An auto-increment field is never null, because its value is the record ID.
  return field.IsAutoInc() ? false : slot[field.offset] == 0;
}

// The scan stops at field.physicalSize, so a value without its terminating zero still ends inside
// the slot.
std::string_view StoredText(const FieldDefinition& field, const uint8_t* slot) {
  if (slot[field.offset] == 0) return {};
  const auto* text = reinterpret_cast<const char*>(slot + field.offset + 1);
  // Most stored texts are short names: a plain loop is done before a
  // library call has set itself up, which shows in scans over many records.
  size_t length = 0;
  while (length < field.physicalSize && text[length] != 0) ++length;
  return {text, length};
}

// An empty BLOB reads as null. Memo fields come back as text and all others as bytes.
FieldValue BlobFieldValue(const FieldDefinition& field, std::vector<uint8_t> bytes) {
  if (bytes.empty()) return std::monostate{};
  if (field.IsMemo()) return std::string(bytes.begin(), bytes.end());
  return Bytes(std::move(bytes));
}

FieldValue GetFieldValue(const FieldDefinition& field, const uint8_t* slot) {
  if (field.IsAutoInc()) return int64_t{SlotRecordId(slot)};
  if (slot[field.offset] == 0) return std::monostate{};
  const uint8_t* p = slot + field.offset + 1;
  switch (field.type) {
    case kTypeString: {
      const std::string_view text = StoredText(field, slot);
      // A present but empty string reads as null, matching PutFieldValue, which never sets the
      // flag for one.
      if (text.empty()) return std::monostate{};
      return std::string(text);
    }
    case kTypeDate: return Date{GetInt32LE(p)};
    // Here a BLOB field reads as its first block number only; GetBlobRef gives the signature too.
    case kTypeBlob: return int64_t{GetInt32LE(p)};
    case kTypeBoolean: return GetUInt16LE(p) != 0;
    case kTypeSmallInt: return int64_t{GetInt16LE(p)};
    case kTypeInteger: return int64_t{GetInt32LE(p)};
    case kTypeFloat: return GetDoubleLE(p);
    case kTypeBcd: return GetBcd(field, p);
    case kTypeBytes:
    // Fixed-size bytes come back at their full physical size, zero padding included.
    case kTypeVarBytes: return Bytes(p, p + field.physicalSize);
    case kTypeTime: return Time{GetInt32LE(p)};
    case kTypeTimestamp: return Timestamp{GetDoubleLE(p)};
    case kTypeWord: return int64_t{GetUInt16LE(p)};
    case kTypeUInt32: return int64_t{GetUInt32LE(p)};
    case kTypeExtended: return GetExtended(p);
    case kTypeLargeInt: return GetInt64LE(p);
    default: return std::monostate{};
  }
}

void PutFieldValue(const FieldDefinition& field, uint8_t* slot, const FieldValue& value, const TableLocale& locale,
                   const std::string& table) {
  // Values already of the stored kind are written as given. Others go through Coerce, and a value
  // it refuses raises VDB_INVALIDFLDTYPE.
  FieldValue converted;
  const FieldValue* stored = &value;
  if (!IsNull(value) && !HoldsStoredKind(field, value)) {
    if (!Coerce(field, value, converted)) ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
    stored = &converted;
  }
  const FieldValue& v = *stored;
  if (field.IsAutoInc()) {
    // An auto-increment field has no slot. A non-null value overwrites the record ID, and a null
    // one leaves it unchanged.
    if (!IsNull(v)) SetSlotRecordId(slot, static_cast<int32_t>(std::get<int64_t>(v)));
    return;
  }
  uint8_t* flag = slot + field.offset;
  uint8_t* p = flag + 1;
  // The value bytes and the flag are cleared before the switch. A null, an empty string or empty
  // bytes therefore leaves zeros with flag 0, and the flag becomes 1 only after a value was
  // written.
  std::memset(p, 0, field.physicalSize);
  *flag = 0;
  if (IsNull(v)) return;
  switch (field.type) {
    case kTypeString: {
      std::string scratch;
      std::string_view text = NormaliseString(field, std::get<std::string>(v), locale, scratch);
      if (text.empty()) return;
      std::memcpy(p, text.data(), text.size());
      break;
    }
    case kTypeDate: PutInt32LE(p, std::get<Date>(v).day); break;
    case kTypeBoolean: PutUInt16LE(p, std::get<bool>(v) ? 1 : 0); break;
    case kTypeSmallInt: PutInt16LE(p, static_cast<int16_t>(std::get<int64_t>(v))); break;
    case kTypeInteger: PutInt32LE(p, static_cast<int32_t>(std::get<int64_t>(v))); break;
    case kTypeWord: PutUInt16LE(p, static_cast<uint16_t>(std::get<int64_t>(v))); break;
    case kTypeUInt32: PutUInt32LE(p, static_cast<uint32_t>(std::get<int64_t>(v))); break;
    case kTypeLargeInt: PutInt64LE(p, std::get<int64_t>(v)); break;
    case kTypeFloat: PutDoubleLE(p, std::get<double>(v)); break;
    case kTypeExtended: PutExtended(p, std::get<double>(v)); break;
    case kTypeBcd: PutBcd(p, std::get<Bcd>(v).text, field.decimals); break;
    case kTypeTime: PutInt32LE(p, std::get<Time>(v).ms); break;
    case kTypeTimestamp: PutDoubleLE(p, std::get<Timestamp>(v).ms); break;
    case kTypeBytes:
    case kTypeVarBytes: {
      const Bytes& bytes = std::get<Bytes>(v);
      if (bytes.empty()) return;
      // Longer byte values are cut to physicalSize; shorter ones keep the zeros left by the
      // memset.
      std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), field.physicalSize));
      break;
    }
    default: ThrowFieldError(VDB_INVALIDFLDTYPE, table, field.name);
  }
  *flag = 1;
}

// Reads whatever the null flag says. A null BLOB, as PutBlobRef writes it, reads as first block 0
// and signature 0.
BlobRef GetBlobRef(const FieldDefinition& field, const uint8_t* slot) {
  const uint8_t* p = slot + field.offset + 1;
  return {GetInt32LE(p), GetInt32LE(p + 4)};
}

void PutBlobRef(const FieldDefinition& field, uint8_t* slot, BlobRef ref) {
  uint8_t* p = slot + field.offset + 1;
  // First block 0 means no BLOB, so the signature is zeroed and the flag cleared; an absent BLOB
  // always stores eight zero bytes.
  if (ref.firstBlock == 0) ref.signature = 0;
  slot[field.offset] = ref.firstBlock != 0 ? 1 : 0;
  PutInt32LE(p, ref.firstBlock);
  PutInt32LE(p + 4, ref.signature);
}

// Only the block number changes; the flag and the signature stay as they were.
void PutBlobFirstBlock(const FieldDefinition& field, uint8_t* slot, int32_t firstBlock) {
  PutInt32LE(slot + field.offset + 1, firstBlock);
}

// ---- defaults and validity --------------------------------------------------

void InitRecord(const std::vector<FieldDefinition>& fields, uint8_t* slot, size_t recordSize, const TableLocale& locale,
                const std::string& table) {
  // The whole slot is zeroed first, so every field starts null. Then each field with a default
  // gets it, except auto-increment and BLOB fields. Current keywords are evaluated at this moment,
  // and a default that parses as neither a keyword nor a constant raises VDB_INVALIDVCHKSTRUCT.
  std::memset(slot, 0, recordSize);
  for (const FieldDefinition& field : fields) {
    if (field.defaultValue.empty() || field.IsAutoInc() || field.IsBlob()) continue;
    FieldValue value;
    if (IsCurrentKeyword(field, field.defaultValue)) {
      value = CurrentKeywordValue(field, field.defaultValue);
    } else if (!ParseConstant(field, field.defaultValue, value)) {
      ThrowFieldError(VDB_INVALIDVCHKSTRUCT, table, field.name);
    }
    PutFieldValue(field, slot, value, locale, table);
  }
}

// A null field raises VDB_REQDERR when it is required. Otherwise bounds are parsed from their text
// on every call, and a bound that fails to parse, or parses to null, is skipped.
void CheckRecordValidity(const std::vector<FieldDefinition>& fields, const uint8_t* slot, const std::string& table) {
  for (const FieldDefinition& field : fields) {
    // The record ID is handed out after this check; BLOB values have no bounds.
    if (field.IsAutoInc()) continue;
    if (FieldIsNull(field, slot)) {
      if (field.required) ThrowFieldError(VDB_REQDERR, table, field.name);
      continue;
    }
    if (field.IsBlob() || (field.minValue.empty() && field.maxValue.empty())) continue;
    FieldValue value = GetFieldValue(field, slot);
    FieldValue bound;
    if (!field.minValue.empty() && ParseConstant(field, field.minValue, bound) && !IsNull(bound) &&
        CompareValues(field, value, bound) < 0) {
      ThrowFieldError(VDB_MINVALERR, table, field.name);
    }
    if (!field.maxValue.empty() && ParseConstant(field, field.maxValue, bound) && !IsNull(bound) &&
        CompareValues(field, value, bound) > 0) {
      ThrowFieldError(VDB_MAXVALERR, table, field.name);
    }
  }
}

// Mirrors the fields CheckRecordValidity can reject, so a caller may skip that call when this
// returns false.
bool RecordsNeedValidityChecks(const std::vector<FieldDefinition>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const FieldDefinition& field) {
    return !field.IsAutoInc() && (field.required || !field.minValue.empty() || !field.maxValue.empty());
  });
}

// Both sides are coerced to the field's kind. When either fails, their formatted texts are
// compared instead.
int CompareValues(const FieldDefinition& field, const FieldValue& a, const FieldValue& b) {
  FieldValue x, y;
  if (!Coerce(field, a, x) || !Coerce(field, b, y)) {
    int c = FormatValue(a).compare(FormatValue(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Empty text coerces to null for non-string fields. Such a null sorts before any value, and two
  // of them are equal.
  if (IsNull(x) || IsNull(y)) return int(!IsNull(x)) - int(!IsNull(y));
  auto three = [](auto l, auto r) { return l < r ? -1 : (r < l ? 1 : 0); };
  if (const auto* s = std::get_if<std::string>(&x)) {
    // Strings compare in std::string's byte order, not by the table's collation.
    int c = s->compare(std::get<std::string>(y));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (const auto* i = std::get_if<int64_t>(&x)) return three(*i, std::get<int64_t>(y));
  if (const auto* d = std::get_if<double>(&x)) return three(*d, std::get<double>(y));
  if (const auto* f = std::get_if<bool>(&x)) return three(*f, std::get<bool>(y));
  if (const auto* d = std::get_if<Date>(&x)) return three(d->day, std::get<Date>(y).day);
  if (const auto* t = std::get_if<Time>(&x)) return three(t->ms, std::get<Time>(y).ms);
  if (const auto* t = std::get_if<Timestamp>(&x)) return three(t->ms, std::get<Timestamp>(y).ms);
  if (const auto* n = std::get_if<Bcd>(&x)) {
    Decimal l, r;
    ParseDecimal(n->text, l);
    ParseDecimal(std::get<Bcd>(y).text, r);
    // BCD values compare as decimals rather than as text, so "9" comes before "10".
    return CompareDecimal(l, r);
  }
  // Whatever is left must be bytes. Vectors compare element by element with a prefix first, so {1,
  // 2} comes before {1, 2, 0}.
  const Bytes& l = std::get<Bytes>(x);
  const Bytes& r = std::get<Bytes>(y);
  return three(l, r);
}

}  // namespace vesk
