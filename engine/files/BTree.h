#pragma once
// The B-tree of one index over the page cache of its index file. Positions
// are logical record numbers: 1 is the first key in index order, Count() the
// last. Subtree counts make every positional call O(log n).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/IndexPageCache.h"
#include "engine/files/KeyCodec.h"

namespace vesk {

// The order of `count` keys of `codec` (KeySize() bytes each, side by side)
// in the index: positions into `keys`, equal keys kept in their given order
// as one-by-one inserts would leave them (for BTree::BuildSorted).
[[nodiscard]] std::vector<uint32_t> SortEntries(const KeyCodec& codec, const std::vector<uint8_t>& keys);

class BTree {
 public:
  // `index` is the definition slot in the header; it must outlive the tree.
  BTree(IndexPageCache& cache, IndexDefinition& index, int slot, KeyCodec keys);

  // One entry: a key and the record number (data file slot) it stands for.
  struct Entry {
    std::vector<uint8_t> key;
    uint32_t recordNumber = 0;
  };

  const KeyCodec& Keys() const { return keys_; }
  // Inserts a key with its record number (slot number in the data file).
  // Raises 9479 when the file cannot grow, 8965 on a damaged page.
  void Insert(const uint8_t* key, uint32_t recordNumber);
  // Removes the entry with exactly this key; false when absent.
  bool Remove(const uint8_t* key);
  // Whether an entry has exactly these key bytes. Under a locale, keys that
  // differ in bytes may still compare equal (accents): a unique-key check
  // compares the entry at LowerBound with Keys().Compare instead.
  bool Contains(const uint8_t* key);

  uint32_t Count();
  // Position of the first key >= `key` (Count() + 1 when none).
  uint32_t LowerBound(const uint8_t* key);
  // Position of the first key > `key` (Count() + 1 when none).
  uint32_t UpperBound(const uint8_t* key);
  // The entry at `position` (1..Count()).
  Entry EntryAt(uint32_t position);
  // The first entry whose key is >= `key` (> `key` when `after`), found by
  // key alone: O(log n) also in indexes without subtree counts, such as the
  // text index. Nothing when there is none.
  std::optional<Entry> Seek(const uint8_t* key, bool after);
  // Visits the entries at positions first..last (clamped to 1..Count()) in
  // order, walking the leaf level: O(log n + k) where positions one by one
  // cost O(k log n). `visit` sees a key valid only during the call and must
  // not change the tree.
  using EntryVisitor = std::function<void(const uint8_t* key, uint32_t recordNumber)>;
  void ForEachEntry(uint32_t first, uint32_t last, const EntryVisitor& visit);
  // Adds entries at once, already in index order (see SortEntries): `feed`
  // hands each to the function it is given, key and record number, the key
  // valid during the call only. An empty tree is written level by level with
  // full pages, far faster than one Insert per entry; otherwise each entry
  // is inserted.
  using EntryFeed = std::function<void(const EntryVisitor& add)>;
  void BuildSorted(const EntryFeed& feed);
  // The same from `count` entries side by side: `keys` holds KeySize() bytes
  // per entry and `records` their record numbers.
  void BuildSorted(const uint8_t* keys, const uint32_t* records, size_t count);

  const PageLayout& Layout() const { return layout_; }
  // Every page of the tree (for freeing a whole tree).
  void CollectPages(std::vector<int32_t>& pages);
  // Walks the tree checking order, counts, parent keys and links; marks
  // each page in `seen` and returns a description of the first fault.
  std::string Check(std::vector<uint8_t>& seen);

 private:
  struct Split {
    std::vector<uint8_t> key;
    int32_t page = 0;
    uint32_t count = 0;
  };
  enum class Found { Yes, No, PastEnd };

  IndexPage& Node(int32_t number, int depth);
  IndexPage& NewNode(uint8_t type, int32_t& number);
  uint32_t CountOf(const IndexPage& page) const;
  Entry EntryOf(const IndexPage& leaf, uint32_t i) const;
  uint32_t LeafBound(const IndexPage& page, const uint8_t* key, bool upper) const;
  uint32_t ChildFor(const IndexPage& page, const uint8_t* key, bool upper) const;
  uint32_t Bound(const uint8_t* key, bool upper);
  uint32_t LeavesBefore(int32_t leaf);
  int32_t FirstLeaf();
  IndexPage& LeafAfter(int32_t number, int32_t steps);
  static constexpr int32_t kCachedWalkLeaves = 64;
  // The same for a walk that only reads (IndexPageCache::Peek).
  const IndexPage& ReadLeafAfter(int32_t number, int32_t steps, IndexPage& scratch);
  void CheckLeafStep(int32_t number, int32_t steps) const;

  // One level of a bulk build: the lowest key, page number and key count of each page.
  struct LevelEntries {
    std::vector<uint8_t> keys;
    std::vector<uint32_t> pages;
    std::vector<uint32_t> counts;
  };
  // Hands each entry of a level to the function it is given: key, value (a
  // record number in a leaf, a page number above) and, above the leaves,
  // the key count of that page.
  using LevelEntryAdd = std::function<void(const uint8_t* key, uint32_t value, uint32_t count)>;
  using LevelFeed = std::function<void(const LevelEntryAdd& add)>;
  // Writes pages of one level holding the entries `feed` gives and returns
  // what the level above must hold.
  LevelEntries BuildLevel(bool leaf, const LevelFeed& feed);
  std::optional<Split> InsertInto(int32_t number, const uint8_t* key, uint32_t record, int depth);
  std::optional<Split> SplitPage(int32_t number, IndexPage& page);
  Found Locate(int32_t number, const uint8_t* key, bool remove, int depth);
  void Rebalance(IndexPage& parent, uint32_t i, int depth);
  void Unlink(const IndexPage& page, int depth);
  void CollapseRoot();
  std::string CheckPage(int32_t number, int depth, std::vector<uint8_t>& seen, std::vector<int32_t>& lastAtLevel,
                        std::vector<uint8_t>& lastKey, int& leafDepth, uint32_t& count);

  IndexPageCache& cache_;
  IndexDefinition& index_;
  int slot_;
  KeyCodec keys_;
  PageLayout layout_;
};

}  // namespace vesk
