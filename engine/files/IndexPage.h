#pragma once
// One 4096-byte page of an index B-tree as held in the cache: entries kept
// uncompressed (fixed-size keys side by side), with each leaf entry's
// compressed size so that the page's compressed size is known at all times.
// Decoding validates every count and length and raises 8965 on bad bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

constexpr uint32_t kPageHeaderSize = 13;  // type + count + left + right + bytes used
constexpr uint32_t kPageDataSize = 4096 - kPageHeaderSize;
static_assert(kPageDataSize == 4083);

enum IndexPageType : uint8_t {
  kPageRootBranch = 0,
  kPageBranch = 1,
  kPageLeaf = 2,
  kPageRootLeaf = 3,
  kPageParameters = 4,
};

// How the entries of one index are stored on its pages.
struct PageLayout {
  uint32_t keySize = 0;
  uint8_t compression = 0;    // KeyCompression
  bool keySuffix = false;     // non-unique: last 4 key bytes are the record ID
  bool subtreeCounts = true;  // branch entries carry the count of keys below

  uint32_t LeafCapacity() const { return kPageDataSize / (keySize + 4); }
  uint32_t BranchCapacity() const { return kPageDataSize / (keySize + (subtreeCounts ? 8 : 4)); }
};

struct IndexPage {
  uint8_t type = kPageRootLeaf;
  int32_t left = 0;
  int32_t right = 0;
  std::vector<uint8_t> keys;      // Size() × keySize bytes
  std::vector<uint32_t> values;   // record numbers (leaf) or child pages (branch)
  std::vector<uint32_t> counts;   // branch with subtree counts: keys below each child
  std::vector<uint16_t> packed;   // compressed leaf: stored bytes of each entry
  uint32_t packedTotal = 0;       // sum of `packed`
  bool dirty = false;

  bool IsLeaf() const { return type == kPageLeaf || type == kPageRootLeaf; }
  bool IsRoot() const { return type == kPageRootBranch || type == kPageRootLeaf; }
  uint32_t Size() const { return static_cast<uint32_t>(values.size()); }
  const uint8_t* Key(const PageLayout& layout, uint32_t i) const { return keys.data() + size_t(i) * layout.keySize; }
  uint8_t* Key(const PageLayout& layout, uint32_t i) { return keys.data() + size_t(i) * layout.keySize; }

  // Entry editing keeps the compressed sizes up to date.
  void InsertEntry(const PageLayout& layout, uint32_t i, const uint8_t* key, uint32_t value, uint32_t count);
  void EraseEntries(const PageLayout& layout, uint32_t from, uint32_t to);
  // Moves entries [from, Size()) of this page to the front of `other`.
  void MoveTailTo(const PageLayout& layout, uint32_t from, IndexPage& other);
  // Moves the first `n` entries of `other` to the end of this page.
  void TakeHeadFrom(const PageLayout& layout, IndexPage& other, uint32_t n);
  void SetKey(const PageLayout& layout, uint32_t i, const uint8_t* key);
  void Clear();

  // Whether the entries fit into one page on disk.
  bool Fits(const PageLayout& layout) const;
  // Recomputes `packed` from the keys (after bulk changes).
  void Repack(const PageLayout& layout);
};

[[nodiscard]] bool UsesCompressedLeaves(const PageLayout& layout, const IndexPage& page);

// Page image <-> cached page. Decoding raises 8965 (naming `table`).
void EncodeIndexPage(const PageLayout& layout, const IndexPage& page, uint8_t* out);
IndexPage DecodeIndexPage(const PageLayout& layout, const uint8_t* in, const std::string& table);

// A free page: no entries, its right pointer naming the next free page.
void EncodeFreePage(int32_t nextFree, uint8_t* out);
// The next free page named by a free page image (8965 when the page holds entries).
int32_t DecodeFreePage(const uint8_t* in, const std::string& table);

}  // namespace vesk
