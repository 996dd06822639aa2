#pragma once
// Byte encoding used by every slot, page and block: little-endian for stored
// numbers, big-endian for sortable key forms. Built from shifts only, so the
// host's byte order never leaks into a file.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vesk {

inline void PutUInt16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutUInt32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutUInt64LE(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutInt16LE(uint8_t* p, int16_t v) { PutUInt16LE(p, static_cast<uint16_t>(v)); }
inline void PutInt32LE(uint8_t* p, int32_t v) { PutUInt32LE(p, static_cast<uint32_t>(v)); }
inline void PutInt64LE(uint8_t* p, int64_t v) { PutUInt64LE(p, static_cast<uint64_t>(v)); }
inline void PutDoubleLE(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutUInt64LE(p, bits);
}

inline uint16_t GetUInt16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetUInt32LE(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t GetUInt64LE(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline int16_t GetInt16LE(const uint8_t* p) { return static_cast<int16_t>(GetUInt16LE(p)); }
inline int32_t GetInt32LE(const uint8_t* p) { return static_cast<int32_t>(GetUInt32LE(p)); }
inline int64_t GetInt64LE(const uint8_t* p) { return static_cast<int64_t>(GetUInt64LE(p)); }
inline double GetDoubleLE(const uint8_t* p) {
  uint64_t bits = GetUInt64LE(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void PutUInt16BE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutUInt32BE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
inline void PutUInt64BE(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (7 - i)));
}
inline uint16_t GetUInt16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetUInt32BE(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t GetUInt64BE(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}
// The first min(length, 8) bytes as a big-endian number, zero-padded: two
// such numbers that differ order as their byte strings do, so a sort can
// compare them before looking at the bytes.
inline uint64_t LeadingBytesBE(const uint8_t* p, size_t length) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < length ? p[i] : 0u);
  return v;
}

// Sortable forms: signed integers big-endian with the sign bit inverted, so
// that unsigned byte comparison orders them numerically.
inline void PutSortableInt16(uint8_t* p, int16_t v) { PutUInt16BE(p, static_cast<uint16_t>(v) ^ 0x8000u); }
inline void PutSortableInt32(uint8_t* p, int32_t v) { PutUInt32BE(p, static_cast<uint32_t>(v) ^ 0x80000000u); }
inline void PutSortableInt64(uint8_t* p, int64_t v) {
  PutUInt64BE(p, static_cast<uint64_t>(v) ^ 0x8000000000000000ull);
}
inline int32_t GetSortableInt32(const uint8_t* p) { return static_cast<int32_t>(GetUInt32BE(p) ^ 0x80000000u); }
// Doubles: sign bit set for values >= 0, all bits inverted for negative values.
inline void PutSortableDouble(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
  PutUInt64BE(p, bits);
}

// Fixed "string[N]" texts of headers and definitions: a length byte, then N
// bytes zero-padded. Reading clamps a damaged length to N.
inline void PutShortString(uint8_t* p, size_t capacity, std::string_view text) {
  size_t n = text.size() < capacity ? text.size() : capacity;
  p[0] = static_cast<uint8_t>(n);
  std::memset(p + 1, 0, capacity);
  std::memcpy(p + 1, text.data(), n);
}
inline std::string GetShortString(const uint8_t* p, size_t capacity) {
  size_t n = p[0] < capacity ? p[0] : capacity;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace vesk
