// Keys of the index file. A key is, per key field in order, a null-flag
// byte (1 value, 0 null) and the value in sortable form, then the record ID
// (4 bytes, sortable) when the index is not unique. Sortable forms:
//
// | Field type                       | Bytes         | Form                                       |
// |----------------------------------|---------------|--------------------------------------------|
// | string                           | size + 1      | characters, zero-terminated and -padded;   |
// |                                  |               | upper-cased in a case-insensitive index    |
// | int32, date, time, auto-inc      | 4             | big-endian, sign bit inverted              |
// | uint32                           | 4             | big-endian                                 |
// | int16                            | 2             | big-endian, sign bit inverted              |
// | boolean, uint16                  | 2             | big-endian                                 |
// | float, timestamp                 | 8             | IEEE bits, sign set for >= 0, negatives    |
// |                                  |               | inverted, big-endian                       |
// | BCD                              | 8             | fixed point (4 decimals) as int64          |
// | int64                            | 8             | big-endian, sign bit inverted              |
// | other                            | physical size | raw bytes                                  |
//
// A null field is its flag 0 and zero bytes. With language 0 a descending
// field of an ascending index is stored inverted bit by bit (a string keeps
// its last byte, the terminator), so plain byte order sorts it downwards.
// Physical-record index: status byte (0 active, 1 deleted) + record ID.
// Text index: byte 1, field number (uint16 big-endian), word (61 bytes), ID.

#include "engine/files/KeyCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/files/Ascii.h"
#include "engine/files/Coding.h"
#include "engine/files/Collation.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/Utf8.h"

namespace vesk {
namespace {

constexpr uint32_t kRecordIdSize = 4;
constexpr uint32_t kTextWordOffset = 3;  // marker byte + field number
constexpr uint32_t kTextWordSize = 61;
constexpr int64_t kBcdScale = 10000;     // four decimals of the currency form

// One compared region of a key: a key field (flag + value), or a plain part
// of the fixed keys of the text index.
struct KeyPart {
  FieldDefinition field;
  uint32_t offset = 0;
  uint32_t length = 0;  // including the flag byte
  // False for the two parts of the text index, which have no null-flag byte; CompareString,
  // FillFrom and PrefixMatches then start the text at the part's offset.
  bool hasFlag = true;
  bool isString = false;
  bool descending = false;
};

// Length of the zero-terminated text in [p, p + n).
size_t TextLength(const uint8_t* p, size_t n) {
  // With no zero byte in the range the whole range counts as text, so a string that fills its
  // region still has a length.
  const void* zero = std::memchr(p, 0, n);
  return zero != nullptr ? static_cast<const uint8_t*>(zero) - p : n;
}

std::string_view TextAt(const uint8_t* p, size_t n) {
  return std::string_view(reinterpret_cast<const char*>(p), TextLength(p, n));
}

// Bytes taken by the first `chars` characters of a UTF-8 text.
size_t Utf8CharsBytes(std::string_view text, size_t chars) {
  size_t cut = 0;
  // Each pass takes one lead byte and every continuation byte (10xxxxxx) after it. Example: "é"
  // (two bytes) then "x" with chars = 1 gives 2; a count beyond the text stops at text.size().
  for (size_t n = 0; cut < text.size() && n < chars; ++n) {
    ++cut;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  }
  return cut;
}

// Fixed-point value (×10,000) of a packed BCD: precision, sign and places, digits.
int64_t BcdToScaled(const uint8_t* p) {
  // Precision is clamped to 64 digits and places to the precision, so at most 32 digit bytes after
  // the two header bytes are read.
  const uint32_t precision = std::min<uint32_t>(p[0], 64);
  const uint32_t places = std::min<uint32_t>(p[1] & 0x3F, precision);
  const bool negative = (p[1] & 0x80) != 0;
  __int128 value = 0;
  // The running value saturates at INT64_MAX × 10,000, which stays inside __int128 even for 64
  // digits and still clamps to INT64_MAX after rescaling.
  const __int128 limit = static_cast<__int128>(INT64_MAX) * 10000;
  for (uint32_t i = 0; i < precision; ++i) {
    // Digits are packed two per byte, high nibble first, from byte 2; a nibble above 9 counts as
    // 9.
    uint32_t digit = (i % 2 == 0) ? (p[2 + i / 2] >> 4) : (p[2 + i / 2] & 0x0F);
    value = value * 10 + std::min<uint32_t>(digit, 9);
    if (value > limit) value = limit;
  }
  // Rescales to four decimals: places = 2 with digits 12345 (123.45) multiplies twice to 1234500;
  // places = 6 divides twice, dropping the last two digits.
  for (uint32_t i = places; i < 4; ++i) value *= 10;
  for (uint32_t i = 4; i < places; ++i) value /= 10;
  value = std::min<__int128>(value, INT64_MAX);
  return static_cast<int64_t>(negative ? -value : value);
}

// Fixed-point value (×10,000) of a decimal text; false when it is not a number.
bool TextToScaled(std::string_view text, int64_t& out) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative || (!text.empty() && text[0] == '+')) text.remove_prefix(1);
  __int128 value = 0;
  int decimals = -1;
  bool digits = false;
  for (char c : text) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      // Digits after the fourth decimal are skipped, not rounded: "-12.3456789" gives -123456. A
      // second '.' falls to the last branch and rejects the text.
      if (decimals >= 4) continue;
      if (decimals >= 0) ++decimals;
      value = std::min<__int128>(value * 10 + (c - '0'), static_cast<__int128>(INT64_MAX) * 10000);
    } else {
      return false;
    }
  }
  // Pads to four decimals; decimals stays -1 without a point, so "7" becomes 70000 and "1.5"
  // becomes 15000.
  for (int i = std::max(decimals, 0); i < 4; ++i) value *= 10;
  value = std::min<__int128>(value, INT64_MAX);
  out = static_cast<int64_t>(negative ? -value : value);
  // A text with no digit at all, such as "", "-" or ".", is rejected although the loop accepted
  // it.
  return digits;
}

}  // namespace

uint32_t IndexedFieldSize(const FieldDefinition& field) {
  // Checked before the type, so an auto-increment field takes 4 bytes whatever its stored type.
  if (field.IsAutoInc()) return 4;
  switch (field.type) {
    case kTypeString:
      return field.size + 1u;
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime:
    case kTypeUInt32:
      return 4;
    case kTypeSmallInt:
    case kTypeBoolean:
    case kTypeWord:
      return 2;
    case kTypeFloat:
    case kTypeTimestamp:
    case kTypeBcd:
    case kTypeLargeInt:
      return 8;
    default:
      return field.physicalSize;
  }
}

std::string KeyUpperCase(std::string_view text, const TableLocale& locale) {
  if (locale.languageId == 0 && IsAscii(text)) return AsciiUpper(text);
  return UpperCase(text, locale.languageId, locale.sortId);
}

struct KeyCodec::Impl {
  std::string table;
  TableLocale locale;
  int slot = 0;
  uint32_t keySize = 0;
  uint32_t fieldBytes = 0;  // key bytes before the record-ID suffix
  bool unique = true;
  bool descending = false;
  bool caseInsensitive = false;
  // True when Compare may memcmp the whole key; only a non-zero language with a string or a
  // descending field turns it off.
  bool byteOrder = true;    // whole key compared as bytes
  std::vector<KeyPart> parts;
  std::shared_ptr<const Collator> collator;

  // Only a language-0 ascending index stores descending fields inverted; a descending index
  // reverses the whole comparison instead.
  bool FlipsFields() const { return locale.languageId == 0 && !descending; }

  void PutText(std::string_view text, uint8_t* out, uint32_t capacity) const {
    std::string upper;
    if (caseInsensitive) {
      upper = KeyUpperCase(text, locale);
      text = upper;
    }
    // The limit of capacity - 1 keeps the region's last byte for the terminator, which the zeroed
    // output already holds.
    text = Utf8Prefix(text, capacity - 1);
    std::memcpy(out, text.data(), text.size());
  }

  // Sortable value of a field from its slot bytes; `out` is zero on entry.
  void PutSlotValue(const KeyPart& part, const uint8_t* slot, uint8_t* out) const {
    const FieldDefinition& f = part.field;
    // An auto-increment field takes the slot's record ID and is never null, whatever its flag byte
    // in the slot.
    if (f.IsAutoInc()) {
      out[0] = 1;
      PutSortableInt32(out + 1, SlotRecordId(slot));
      return;
    }
    // A zero flag byte in the slot leaves the key field all zero, which sorts before every
    // non-null value in byte order.
    if (slot[f.offset] == 0) return;
    out[0] = 1;
    const uint8_t* v = slot + f.offset + 1;
    uint8_t* o = out + 1;
    switch (f.type) {
      case kTypeString:
        PutText(TextAt(v, f.physicalSize), o, part.length - 1);
        break;
      case kTypeInteger:
      case kTypeDate:
      case kTypeTime:
        // Slot values are little-endian; the sortable form is big-endian with the sign bit
        // inverted, so -1 becomes 7F FF FF FF and 0 becomes 80 00 00 00, and memcmp orders them.
        PutSortableInt32(o, GetInt32LE(v));
        break;
      case kTypeUInt32:
        PutUInt32BE(o, GetUInt32LE(v));
        break;
      case kTypeSmallInt:
        PutSortableInt16(o, GetInt16LE(v));
        break;
      case kTypeBoolean:
      case kTypeWord:
        PutUInt16BE(o, GetUInt16LE(v));
        break;
      case kTypeFloat:
      case kTypeTimestamp:
        PutSortableDouble(o, GetDoubleLE(v));
        break;
      case kTypeBcd:
        PutSortableInt64(o, BcdToScaled(v));
        break;
      case kTypeLargeInt:
        PutSortableInt64(o, GetInt64LE(v));
        break;
      default:
        std::memcpy(o, v, part.length - 1);
        break;
    }
  }

  [[noreturn]] void BadValue(const KeyPart& part) const {
    ThrowFieldError(VDB_INVALIDFLDTYPE, table, part.field.name);
  }

  int64_t ToInteger(const KeyPart& part, const FieldValue& value) const {
    if (auto* i = std::get_if<int64_t>(&value)) return *i;
    // Doubles are rounded to the nearest integer, halves away from zero: 2.5 gives 3.
    if (auto* d = std::get_if<double>(&value)) return static_cast<int64_t>(std::llround(*d));
    if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (auto* d = std::get_if<Date>(&value)) return d->day;
    if (auto* t = std::get_if<Time>(&value)) return t->ms;
    if (auto* s = std::get_if<std::string>(&value)) {
      try {
        size_t used = 0;
        // The whole string must parse: "12x" stops after 2 of 3 characters and falls to BadValue,
        // as does any string stoll throws on.
        int64_t v = std::stoll(*s, &used);
        if (used == s->size()) return v;
      } catch (const std::exception&) {
      }
    }
    BadValue(part);
  }

  double ToDouble(const KeyPart& part, const FieldValue& value) const {
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* t = std::get_if<Timestamp>(&value)) return t->ms;
    if (auto* s = std::get_if<std::string>(&value)) {
      try {
        size_t used = 0;
        double v = std::stod(*s, &used);
        if (used == s->size()) return v;
      } catch (const std::exception&) {
      }
      BadValue(part);
    }
    // Integers, booleans, dates and times reach the double through ToInteger; a string that is not
    // a full double was already rejected above.
    return static_cast<double>(ToInteger(part, value));
  }

  std::string ToText(const KeyPart& part, const FieldValue& value) const {
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    BadValue(part);
  }

  // Sortable value of a field from a caller's value; `out` is zero on entry.
  void PutValue(const KeyPart& part, const FieldValue& value, uint8_t* out) const {
    if (IsNull(value)) return;
    const FieldDefinition& f = part.field;
    uint8_t* o = out + 1;
    out[0] = 1;
    if (f.IsAutoInc()) {
      PutSortableInt32(o, static_cast<int32_t>(ToInteger(part, value)));
      return;
    }
    switch (f.type) {
      case kTypeString: {
        std::string text = ToText(part, value);
        // Trailing spaces are dropped (npos + 1 wraps to 0 and clears an all-space text), and an
        // empty result is stored with flag 0, like a null.
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) out[0] = 0;
        PutText(text, o, part.length - 1);
        break;
      }
      case kTypeInteger:
      case kTypeDate:
      case kTypeTime:
        PutSortableInt32(o, static_cast<int32_t>(ToInteger(part, value)));
        break;
      case kTypeUInt32:
        PutUInt32BE(o, static_cast<uint32_t>(ToInteger(part, value)));
        break;
      case kTypeSmallInt:
        PutSortableInt16(o, static_cast<int16_t>(ToInteger(part, value)));
        break;
      case kTypeBoolean:
        PutUInt16BE(o, ToInteger(part, value) != 0 ? 1 : 0);
        break;
      case kTypeWord:
        PutUInt16BE(o, static_cast<uint16_t>(ToInteger(part, value)));
        break;
      case kTypeFloat:
      case kTypeTimestamp:
        PutSortableDouble(o, ToDouble(part, value));
        break;
      case kTypeBcd: {
        int64_t scaled = 0;
        if (auto* b = std::get_if<Bcd>(&value)) {
          if (!TextToScaled(b->text, scaled)) BadValue(part);
        } else {
          // Other numbers are scaled and rounded: 1.23456 × 10,000 gives 12346.
          scaled = static_cast<int64_t>(std::llround(ToDouble(part, value) * kBcdScale));
        }
        PutSortableInt64(o, scaled);
        break;
      }
      case kTypeLargeInt:
        PutSortableInt64(o, ToInteger(part, value));
        break;
      default: {
        const Bytes* bytes = std::get_if<Bytes>(&value);
        if (bytes == nullptr) BadValue(part);
        // Byte values are copied up to the field's width; a shorter value leaves the rest zero, a
        // longer one is cut.
        std::memcpy(o, bytes->data(), std::min<size_t>(bytes->size(), part.length - 1));
        break;
      }
    }
  }

  void Flip(const KeyPart& part, uint8_t* field, uint32_t length) const {
    if (!part.descending || !FlipsFields()) return;
    // A full string field keeps its terminator uninverted; a shorter search prefix inverts all its
    // bytes. The flag is inverted too, so a null (00) becomes FF and sorts after values (FE).
    uint32_t n = part.isString && length == part.length ? length - 1 : length;
    for (uint32_t i = 0; i < n; ++i) field[i] = static_cast<uint8_t>(~field[i]);
  }

  // Pads [from, keySize) of a search key.
  void FillFrom(uint8_t* key, uint32_t from, Fill fill) const {
    if (fill == Fill::Low) {
      std::memset(key + from, 0, keySize - from);
      return;
    }
    // In byte order, FF padding puts the search key after every stored key sharing its given
    // prefix; Low padding puts it before them.
    std::memset(key + from, 0xFF, keySize - from);
    if (collator == nullptr) return;
    // Strings compare through the collator: pad them with its highest character.
    const std::string& high = collator->HighestCharacter();
    for (const KeyPart& part : parts) {
      if (!part.isString || part.offset + part.length <= from) continue;
      uint32_t begin = std::max(from, part.offset + (part.hasFlag ? 1 : 0));
      uint32_t end = part.offset + part.length;
      std::memset(key + begin, 0, end - begin);
      // Copies stop while at least one byte of the part stays zero as terminator. Example: begin
      // 1, end 11 and a 2-byte character fill bytes 1 to 8 and leave 9 and 10 zero.
      for (uint32_t p = begin; p + high.size() < end; p += static_cast<uint32_t>(high.size()))
        std::memcpy(key + p, high.data(), high.size());
    }
  }

  int CompareString(const KeyPart& part, const uint8_t* a, const uint8_t* b) const {
    uint32_t begin = part.offset;
    if (part.hasFlag) {
      // Null flags are compared as bytes first; only texts with equal flags reach the collator.
      if (a[begin] != b[begin]) return a[begin] < b[begin] ? -1 : 1;
      ++begin;
    }
    const uint32_t n = part.offset + part.length - begin;
    return collator->Compare(TextAt(a + begin, n), TextAt(b + begin, n));
  }

  int CompareParts(const uint8_t* a, const uint8_t* b) const {
    for (const KeyPart& part : parts) {
      int c = part.isString ? CompareString(part, a, b)
                            : std::memcmp(a + part.offset, b + part.offset, part.length);
      // The result is reversed when the field or the index is descending; both together still
      // reverse only once.
      if (c != 0) return (part.descending || descending) == (c < 0) ? 1 : -1;
    }
    // The record-ID suffix is compared as plain ascending bytes even for a descending index; for a
    // unique index its length is 0.
    return std::memcmp(a + fieldBytes, b + fieldBytes, keySize - fieldBytes);
  }
};

KeyCodec::KeyCodec(const IndexDefinition& index, int slot, const std::vector<FieldDefinition>& fields,
                   TableLocale locale, const std::string& table)
    : impl_(std::make_unique<Impl>()) {
  Impl& k = *impl_;
  k.table = table;
  k.locale = locale;
  k.slot = slot;
  k.keySize = index.keySize;
  k.unique = index.unique;
  k.descending = index.descending;
  k.caseInsensitive = index.caseInsensitive;
  // Text index: a fixed head (marker and field number) compared as bytes, then the word compared
  // as a string; the index counts as case-insensitive.
  if (slot == kTextIndexSlot) {
    k.caseInsensitive = true;
    KeyPart head;
    head.length = kTextWordOffset;
    head.hasFlag = false;
    KeyPart word;
    word.offset = kTextWordOffset;
    word.length = kTextWordSize;
    word.hasFlag = false;
    word.isString = true;
    k.parts = {head, word};
    k.fieldBytes = kTextWordOffset + kTextWordSize;
  } else if (slot != kPhysicalIndexSlot) {
    uint32_t offset = 0;
    for (size_t i = 0; i < index.fieldNumbers.size(); ++i) {
      uint16_t number = index.fieldNumbers[i];
      // Field numbers are 1-based; 0 or a number past the table's fields makes the index
      // description invalid.
      if (number == 0 || number > fields.size()) ThrowIndexError(VDB_INVALIDIDXDESC, table, index.name);
      KeyPart part;
      part.field = fields[number - 1];
      part.offset = offset;
      part.length = IndexedFieldSize(part.field) + 1;
      part.isString = part.field.type == kTypeString;
      part.descending = i < index.fieldDescending.size() && index.fieldDescending[i];
      offset += part.length;
      k.parts.push_back(std::move(part));
    }
    k.fieldBytes = offset;
    // One int32 field, for example, takes 5 bytes with its flag, so the stored key size must be 5
    // for a unique index and 9 for a non-unique one.
    if (k.fieldBytes + (k.unique ? 0 : kRecordIdSize) != k.keySize)
      ThrowIndexError(VDB_INVALIDKEY, table, index.name);
  } else {
    k.fieldBytes = k.keySize;
  }
  // A non-zero language compares strings through the locale's collator, which turns whole-key byte
  // order off.
  if (locale.languageId != 0 && slot != kPhysicalIndexSlot) {
    k.collator = Collator::ForLanguage(locale.languageId, locale.sortId, table);
    k.byteOrder = std::none_of(k.parts.begin(), k.parts.end(), [](const KeyPart& p) { return p.isString; });
  }
  // Language 0 always keeps byteOrder true: Flip and the whole-key reversal in Compare cover its
  // directions.
  if (k.byteOrder && locale.languageId != 0) {
    // Without strings a non-zero language still orders descending fields at comparison time.
    k.byteOrder = std::none_of(k.parts.begin(), k.parts.end(), [](const KeyPart& p) { return p.descending; });
  }
}

KeyCodec::~KeyCodec() = default;
KeyCodec::KeyCodec(KeyCodec&&) noexcept = default;

size_t KeyCodec::KeySize() const { return impl_->keySize; }

std::vector<uint8_t> KeyCodec::RecordKey(const uint8_t* recordSlot) const {
  std::vector<uint8_t> key(impl_->keySize);
  PutRecordKey(recordSlot, key.data());
  return key;
}

void KeyCodec::PutRecordKey(const uint8_t* recordSlot, uint8_t* key) const {
  const Impl& k = *impl_;
  // Zeroing first supplies null fields, padding and terminators; the writers below fill only what
  // a value needs.
  std::memset(key, 0, k.keySize);
  if (k.slot == kPhysicalIndexSlot) {
    // Deleted records (1) sort after active ones (0), each group by record ID.
    key[0] = SlotIsDeleted(recordSlot) ? 1 : 0;
    PutSortableInt32(key + 1, SlotRecordId(recordSlot));
    return;
  }
  for (const KeyPart& part : k.parts) {
    if (!part.hasFlag) continue;
    k.PutSlotValue(part, recordSlot, key + part.offset);
    k.Flip(part, key + part.offset, part.length);
  }
  // The sortable record ID makes every key of a non-unique index distinct and orders duplicates by
  // ID.
  if (!k.unique) PutSortableInt32(key + k.fieldBytes, SlotRecordId(recordSlot));
}

std::vector<uint8_t> KeyCodec::SearchKey(const std::vector<FieldValue>& values, size_t partialLength, Fill fill,
                                         size_t& matchLength) const {
  const Impl& k = *impl_;
  std::vector<uint8_t> key(k.keySize, 0);
  const size_t given = std::min(values.size(), k.parts.size());
  uint32_t end = 0;
  for (size_t i = 0; i < given; ++i) {
    const KeyPart& part = k.parts[i];
    uint8_t* field = key.data() + part.offset;
    // Only the last given value can be a prefix, and only when it is a non-null string with a
    // flag.
    bool partial = i + 1 == given && partialLength > 0 && part.isString && part.hasFlag && !IsNull(values[i]);
    if (!partial) {
      k.PutValue(part, values[i], field);
      k.Flip(part, field, part.length);
      end = part.offset + part.length;
      continue;
    }
    // Leading characters of a string: flag and characters, no terminator.
    std::string text = k.ToText(part, values[i]);
    // partialLength counts characters, not bytes: "éa" with 1 keeps the two bytes of "é".
    text.resize(Utf8CharsBytes(text, partialLength));
    std::memset(field, 0, part.length);
    field[0] = 1;
    k.PutText(text, field + 1, part.length - 1);
    // Measured after PutText because upper-casing may change the byte count; "ab" gives 3 (flag
    // and two bytes), no terminator.
    uint32_t length = 1 + static_cast<uint32_t>(TextLength(field + 1, part.length - 1));
    k.Flip(part, field, length);
    end = part.offset + length;
  }
  // Padding starts right after the last encoded byte, so matchLength never covers padding.
  k.FillFrom(key.data(), end, fill);
  matchLength = end;
  return key;
}

int KeyCodec::Compare(const uint8_t* a, const uint8_t* b) const {
  const Impl& k = *impl_;
  if (k.byteOrder) {
    int c = std::memcmp(a, b, k.keySize);
    // The descending index reverses the whole memcmp, record-ID suffix included.
    return k.descending ? -c : c;
  }
  return k.CompareParts(a, b);
}

// A descending index reverses its byte order, so it does not count as plain byte order.
bool KeyCodec::ComparesBytes() const { return impl_->byteOrder && !impl_->descending; }

bool KeyCodec::PrefixMatches(const uint8_t* key, const uint8_t* search, size_t matchLength) const {
  const Impl& k = *impl_;
  if (k.byteOrder) return std::memcmp(key, search, matchLength) == 0;
  for (const KeyPart& part : k.parts) {
    // Parts at or beyond matchLength were not given and match anything.
    if (part.offset >= matchLength) return true;
    const uint32_t end = part.offset + part.length;
    if (!part.isString) {
      if (std::memcmp(key + part.offset, search + part.offset, std::min<size_t>(end, matchLength) - part.offset) != 0)
        return false;
      continue;
    }
    uint32_t begin = part.offset;
    if (part.hasFlag) {
      if (key[begin] != search[begin]) return false;
      ++begin;
    }
    std::string_view wanted = TextAt(search + begin, std::min<size_t>(end, matchLength) - begin);
    std::string_view have = TextAt(key + begin, end - begin);
    if (matchLength < end) {
      // A partial string: compare as many characters of the key as were given.
      size_t chars = 0;
      // Counts the given characters by their lead bytes and cuts the key's text to as many
      // characters, so a search for "AB" is compared with the first two characters of a stored
      // "ABC".
      for (unsigned char c : wanted) chars += (c & 0xC0) != 0x80;
      have = have.substr(0, Utf8CharsBytes(have, chars));
    }
    if (k.collator->Compare(have, wanted) != 0) return false;
  }
  // The record-ID suffix counts only when matchLength reaches into it.
  return matchLength <= k.fieldBytes ||
         std::memcmp(key + k.fieldBytes, search + k.fieldBytes, matchLength - k.fieldBytes) == 0;
}

}  // namespace vesk
