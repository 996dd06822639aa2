// Index page image (4096 bytes, little-endian numbers):
//
// | Offset | Size | Content                                                        |
// |--------|------|----------------------------------------------------------------|
// | 0      | 1    | Type: 0 root branch, 1 branch, 2 leaf, 3 root leaf, 4 parameter |
// | 1      | 2    | Number of entries (0 in a free page)                            |
// | 3      | 4    | Left neighbour at the same level (0 = none)                     |
// | 7      | 4    | Right neighbour (in a free page: next free page of the index)   |
// | 11     | 2    | Bytes of entry data in use                                      |
// | 13     | 4083 | Entries, then zeros                                             |
//
// Branch entry: key, int32 child page, int32 keys below the child (absent
// without subtree counts). Leaf entry by key compression, each ending with
// the int32 record number:
//   0 none       key
//   1 duplicate  byte d (leading bytes shared with the previous key), key[d..]
//   2 trailing   byte t (zero bytes before the record-ID suffix of a
//                non-unique key), key without them, the 4-byte suffix
//   3 full       byte d, byte t, the bytes between them; a non-unique key
//                keeps its 4-byte suffix whole while d leaves at least 5
//                bytes, otherwise t counts the zeros at the very end.
// The first entry of a page always has d = 0; d and t are at most 255.

#include "engine/files/IndexPage.h"

#include <algorithm>
#include <cstring>

#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexFile.h"

namespace vesk {
namespace {

// Non-unique keys end with this suffix. Trailing and full compression can store it whole after the
// trimmed body.
constexpr uint32_t kSuffixSize = 4;  // sortable record ID ending a non-unique key
// d and t each take one byte in the entry, hence this cap.
constexpr uint32_t kMaxPackCount = 255;

// Describes how one leaf entry is shortened relative to its predecessor. It is computed
// identically for measuring and for encoding.
struct Packing {
  uint32_t d = 0;         // leading bytes taken from the previous key
  uint32_t t = 0;         // zero bytes left out
  bool keepSuffix = false;  // suffix stored whole after the trimmed body
};

// Capped at 255 even when more bytes match, so d always fits its byte.
uint32_t CommonPrefix(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return std::min(i, kMaxPackCount);
}

// Counts zeros backwards from to down to from, capped at 255. For example, a range ending in 7, 0,
// 0 gives 2.
uint32_t TrailingZeros(const uint8_t* key, uint32_t from, uint32_t to) {
  uint32_t t = 0;
  while (to > from && key[to - 1] == 0 && t < kMaxPackCount) {
    --to;
    ++t;
  }
  return t;
}

Packing PackingOf(const PageLayout& layout, const uint8_t* previous, const uint8_t* key) {
  const uint32_t k = layout.keySize;
  const uint32_t suffix = layout.keySuffix ? kSuffixSize : 0;
  Packing p;
  switch (layout.compression) {
    case kCompressDuplicate:
      p.d = previous != nullptr ? CommonPrefix(previous, key, k) : 0;
      break;
    case kCompressTrailing:
      p.t = TrailingZeros(key, 0, k - suffix);
      p.keepSuffix = suffix != 0;
      break;
    case kCompressFull:
      p.d = previous != nullptr ? CommonPrefix(previous, key, k) : 0;
      // The suffix is kept whole only while d + 4 + 1 ≤ k. With k = 20, d = 8 keeps it and t
      // counts zeros in bytes 8 to 15. With d = 16 it is not kept, and t counts zeros up to byte
      // 20.
      p.keepSuffix = suffix != 0 && p.d + kSuffixSize + 1 <= k;
      p.t = TrailingZeros(key, p.d, p.keepSuffix ? k - kSuffixSize : k);
      break;
    default:
      break;
  }
  return p;
}

// Control bytes per entry: two for full (d and t), none without compression, one otherwise.
uint32_t CountBytes(uint8_t compression) { return compression == kCompressFull ? 2 : (compression == 0 ? 0 : 1); }

// The size is control bytes, plus key bytes neither shared nor trimmed, plus the 4-byte record
// number. For example, full compression with k = 20, d = 8, t = 3 gives 2 + 9 + 4 = 15.
uint16_t PackedSize(const PageLayout& layout, const uint8_t* previous, const uint8_t* key) {
  Packing p = PackingOf(layout, previous, key);
  return static_cast<uint16_t>(CountBytes(layout.compression) + layout.keySize - p.d - p.t + 4);
}

[[noreturn]] void Corrupt(const std::string& table) { ThrowTableError(VDB_INDEXCORRUPT, table); }

}  // namespace

// Only leaves of a compressed index track packed sizes. Branches and uncompressed leaves are
// measured by entry count.
bool UsesCompressedLeaves(const PageLayout& layout, const IndexPage& page) {
  return page.IsLeaf() && layout.compression != kCompressNone;
}

void IndexPage::InsertEntry(const PageLayout& layout, uint32_t i, const uint8_t* key, uint32_t value, uint32_t count) {
  const size_t k = layout.keySize;
  keys.insert(keys.begin() + i * k, key, key + k);
  values.insert(values.begin() + i, value);
  // Counts exist only on branches of a layout with subtree counts.
  if (!IsLeaf() && layout.subtreeCounts) counts.insert(counts.begin() + i, count);
  if (UsesCompressedLeaves(layout, *this)) {
    packed.insert(packed.begin() + i, PackedSize(layout, i > 0 ? Key(layout, i - 1) : nullptr, key));
    packedTotal += packed[i];
    // The entry now at i + 1 was packed against its old predecessor, so its size is recomputed
    // against the inserted key.
    if (i + 1 < Size()) {
      packedTotal -= packed[i + 1];
      packed[i + 1] = PackedSize(layout, key, Key(layout, i + 1));
      packedTotal += packed[i + 1];
    }
  }
}

void IndexPage::EraseEntries(const PageLayout& layout, uint32_t from, uint32_t to) {
  const size_t k = layout.keySize;
  keys.erase(keys.begin() + from * k, keys.begin() + to * k);
  values.erase(values.begin() + from, values.begin() + to);
  // counts is empty on leaves and without subtree counts, so it is only trimmed when filled.
  if (!counts.empty()) counts.erase(counts.begin() + from, counts.begin() + to);
  if (UsesCompressedLeaves(layout, *this)) {
    for (uint32_t i = from; i < to; ++i) packedTotal -= packed[i];
    packed.erase(packed.begin() + from, packed.begin() + to);
    // The entry that slides into from has a new predecessor, or none when from is 0, so its size
    // is recomputed.
    if (from < Size()) {
      packedTotal -= packed[from];
      packed[from] = PackedSize(layout, from > 0 ? Key(layout, from - 1) : nullptr, Key(layout, from));
      packedTotal += packed[from];
    }
  }
}

void IndexPage::MoveTailTo(const PageLayout& layout, uint32_t from, IndexPage& other) {
  const size_t k = layout.keySize;
  other.keys.insert(other.keys.begin(), keys.begin() + from * k, keys.end());
  other.values.insert(other.values.begin(), values.begin() + from, values.end());
  if (!counts.empty()) other.counts.insert(other.counts.begin(), counts.begin() + from, counts.end());
  keys.resize(from * k);
  values.resize(from);
  if (!counts.empty()) counts.resize(from);
  // Both pages are repacked: the moved head becomes other's first entry with d = 0, and other's
  // old first entry now has a predecessor.
  Repack(layout);
  other.Repack(layout);
}

void IndexPage::TakeHeadFrom(const PageLayout& layout, IndexPage& other, uint32_t n) {
  const size_t k = layout.keySize;
  keys.insert(keys.end(), other.keys.begin(), other.keys.begin() + n * k);
  values.insert(values.end(), other.values.begin(), other.values.begin() + n);
  if (!other.counts.empty()) counts.insert(counts.end(), other.counts.begin(), other.counts.begin() + n);
  other.keys.erase(other.keys.begin(), other.keys.begin() + n * k);
  other.values.erase(other.values.begin(), other.values.begin() + n);
  if (!other.counts.empty()) other.counts.erase(other.counts.begin(), other.counts.begin() + n);
  // Both sides change neighbours: the taken entries follow this page's last key, and other has a
  // new first entry.
  Repack(layout);
  other.Repack(layout);
}

void IndexPage::SetKey(const PageLayout& layout, uint32_t i, const uint8_t* key) {
  std::memcpy(Key(layout, i), key, layout.keySize);
}

void IndexPage::Clear() {
  keys.clear();
  values.clear();
  counts.clear();
  packed.clear();
  packedTotal = 0;
}

// Branches and uncompressed leaves are checked by entry count against the layout's capacities.
// Compressed leaves are checked by packed bytes against the data area.
bool IndexPage::Fits(const PageLayout& layout) const {
  if (!IsLeaf()) return Size() <= layout.BranchCapacity();
  if (layout.compression == kCompressNone) return Size() <= layout.LeafCapacity();
  return packedTotal <= kPageDataSize;
}

void IndexPage::Repack(const PageLayout& layout) {
  packed.clear();
  packedTotal = 0;
  if (!UsesCompressedLeaves(layout, *this)) return;
  packed.resize(Size());
  for (uint32_t i = 0; i < Size(); ++i) {
    packed[i] = PackedSize(layout, i > 0 ? Key(layout, i - 1) : nullptr, Key(layout, i));
    packedTotal += packed[i];
  }
}

// Entries are written from kPageHeaderSize first. The header fields come last because the
// used-bytes field is the distance p has moved.
void EncodeIndexPage(const PageLayout& layout, const IndexPage& page, uint8_t* out) {
  std::memset(out, 0, kIndexPageSize);
  const uint32_t k = layout.keySize;
  uint8_t* p = out + kPageHeaderSize;
  uint8_t* const end = out + kIndexPageSize;
  for (uint32_t i = 0; i < page.Size(); ++i) {
    const uint8_t* key = page.Key(layout, i);
    if (!page.IsLeaf()) {
      // A branch entry is the key, the child page and, with subtree counts, the count below that
      // child.
      const uint32_t entry = k + (layout.subtreeCounts ? 8 : 4);
      // The encoder has no table name, so the overflow error carries an empty one.
      if (p + entry > end) ThrowTableError(VDB_INDEXCORRUPT, {});
      std::memcpy(p, key, k);
      PutUInt32LE(p + k, page.values[i]);
      if (layout.subtreeCounts) PutUInt32LE(p + k + 4, page.counts[i]);
      p += entry;
      continue;
    }
    // The packing is recomputed from the previous key, so it matches the sizes PackedSize gave.
    Packing pk = PackingOf(layout, i > 0 ? page.Key(layout, i - 1) : nullptr, key);
    const uint32_t suffix = pk.keepSuffix ? kSuffixSize : 0;
    const uint32_t body = k - suffix - pk.d - pk.t;
    if (p + CountBytes(layout.compression) + body + suffix + 4 > end) ThrowTableError(VDB_INDEXCORRUPT, {});
    if (layout.compression == kCompressDuplicate || layout.compression == kCompressFull) *p++ = uint8_t(pk.d);
    if (layout.compression == kCompressTrailing || layout.compression == kCompressFull) *p++ = uint8_t(pk.t);
    std::memcpy(p, key + pk.d, body);
    p += body;
    // With keepSuffix the key's last 4 bytes follow the trimmed body. Otherwise suffix is 0 and
    // nothing is copied.
    std::memcpy(p, key + k - suffix, suffix);
    p += suffix;
    PutUInt32LE(p, page.values[i]);
    p += 4;
  }
  out[0] = page.type;
  PutUInt16LE(out + 1, static_cast<uint16_t>(page.Size()));
  PutInt32LE(out + 3, page.left);
  PutInt32LE(out + 7, page.right);
  PutUInt16LE(out + 11, static_cast<uint16_t>(p - out - kPageHeaderSize));
}

IndexPage DecodeIndexPage(const PageLayout& layout, const uint8_t* in, const std::string& table) {
  IndexPage page;
  page.type = in[0];
  // Types above root leaf, including parameter pages (4), are rejected.
  if (page.type > kPageRootLeaf) Corrupt(table);
  const uint32_t n = GetUInt16LE(in + 1);
  page.left = GetInt32LE(in + 3);
  page.right = GetInt32LE(in + 7);
  const uint32_t used = GetUInt16LE(in + 11);
  if (used > kPageDataSize) Corrupt(table);
  const uint32_t k = layout.keySize;
  const uint8_t* p = in + kPageHeaderSize;
  const uint8_t* const end = p + used;
  page.keys.resize(size_t(n) * k);
  page.values.resize(n);
  if (!page.IsLeaf()) {
    const uint32_t entry = k + (layout.subtreeCounts ? 8 : 4);
    // Branch entries are fixed-size, so used must equal n × entry exactly. For example, k = 20
    // with counts gives 10 entries × 28 = 280 bytes.
    if (size_t(n) * entry != used) Corrupt(table);
    if (layout.subtreeCounts) page.counts.resize(n);
    for (uint32_t i = 0; i < n; ++i, p += entry) {
      std::memcpy(page.Key(layout, i), p, k);
      page.values[i] = GetUInt32LE(p + k);
      if (layout.subtreeCounts) page.counts[i] = GetUInt32LE(p + k + 4);
    }
    return page;
  }
  const uint32_t countBytes = CountBytes(layout.compression);
  const uint32_t suffixSize = layout.keySuffix ? kSuffixSize : 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (end - p < countBytes) Corrupt(table);
    uint32_t d = 0;
    uint32_t t = 0;
    if (layout.compression == kCompressDuplicate || layout.compression == kCompressFull) d = *p++;
    if (layout.compression == kCompressTrailing || layout.compression == kCompressFull) t = *p++;
    // The d shared bytes are copied from the previous decoded key. The first entry must therefore
    // have d = 0, and no d may exceed the key size.
    if (d > k || (i == 0 && d != 0)) Corrupt(table);
    uint32_t suffix = 0;
    // Repeats PackingOf's suffix rule with the stored d, so decoder and encoder agree on whether a
    // whole 4-byte suffix follows the body.
    if (layout.compression == kCompressTrailing) suffix = suffixSize;
    if (layout.compression == kCompressFull && suffixSize != 0 && d + kSuffixSize + 1 <= k) suffix = kSuffixSize;
    // Larger totals would make body wrap below zero.
    if (d + t + suffix > k) Corrupt(table);
    const uint32_t body = k - suffix - d - t;
    if (uint32_t(end - p) < body + suffix + 4) Corrupt(table);
    uint8_t* key = page.Key(layout, i);
    // The key buffer is contiguous, so key - k is the previous entry's already decoded key.
    if (d > 0) std::memcpy(key, key - k, d);
    std::memcpy(key + d, p, body);
    p += body;
    // The t trimmed bytes come back as zeros between the body and the suffix.
    std::memset(key + d + body, 0, t);
    std::memcpy(key + k - suffix, p, suffix);
    p += suffix;
    page.values[i] = GetUInt32LE(p);
    p += 4;
  }
  // Used bytes left over after n entries mean the page is damaged.
  if (p != end) Corrupt(table);
  // Rebuilds the packed sizes so Fits can measure the decoded entries against the data area.
  page.Repack(layout);
  if (!page.Fits(layout)) Corrupt(table);
  return page;
}

// A free page is stored as a leaf with no entries. Its right-neighbour field holds the next free
// page, and 0 ends the chain.
void EncodeFreePage(int32_t nextFree, uint8_t* out) {
  std::memset(out, 0, kIndexPageSize);
  out[0] = kPageLeaf;
  PutInt32LE(out + 7, nextFree);
}

int32_t DecodeFreePage(const uint8_t* in, const std::string& table) {
  // Only the entry count is checked; a nonzero count means the page is not free.
  if (GetUInt16LE(in + 1) != 0) Corrupt(table);
  return GetInt32LE(in + 7);
}

}  // namespace vesk
