// Bulk building of an empty B-tree from entries in index order: the leaf
// level is written left to right, each page filled as far as its compressed
// size allows, then each branch level above it from the lowest key, page
// number and key count of the pages below, until one page remains as root.
// The pages are those one-by-one inserts produce, only fuller.

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/files/BTree.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"

namespace vesk {
namespace {

constexpr size_t kBulkCachedPages = 1024;  // new pages a bulk build keeps in memory before writing them

}  // namespace

std::vector<uint32_t> SortEntries(const KeyCodec& codec, const std::vector<uint8_t>& keys) {
  const size_t k = codec.KeySize();
  std::vector<uint32_t> order(k == 0 ? 0 : keys.size() / k);
  std::iota(order.begin(), order.end(), 0u);
  const auto before = [&](uint32_t a, uint32_t b) {
    return codec.Compare(keys.data() + a * k, keys.data() + b * k) < 0;
  };
  // Keys collected in slot order often come in index order already (a copy
  // written in the order of its primary key); one pass spares the sort.
  if (std::is_sorted(order.begin(), order.end(), before)) return order;
  if (!codec.ComparesBytes()) {
    std::stable_sort(order.begin(), order.end(), before);
    return order;
  }
  // Keys in byte order: most comparisons end in their first sixteen bytes,
  // held beside each position as two numbers, with the last eight bytes as
  // a third. Many keys are a short text padded with zeros, then a record
  // ID: two of them with zeros between are ordered by the three numbers
  // without a look at the key. Equal keys keep their order through the
  // position.
  struct Entry {
    uint64_t head;
    uint64_t next;
    uint64_t last;
    uint32_t position;
    bool zeroMiddle;  // the bytes between the first sixteen and the last eight are all zero
  };
  const size_t headBytes = std::min<size_t>(k, sizeof(uint64_t));
  const size_t nextBytes = std::min<size_t>(k - headBytes, sizeof(uint64_t));
  const size_t middleStart = headBytes + nextBytes;
  const size_t lastStart = std::max(middleStart, k - std::min<size_t>(k, sizeof(uint64_t)));
  std::vector<Entry> entries(order.size());
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const uint8_t* key = keys.data() + size_t{i} * k;
    entries[i] = {LeadingBytesBE(key, headBytes), LeadingBytesBE(key + headBytes, nextBytes),
                  LeadingBytesBE(key + lastStart, k - lastStart), i,
                  std::all_of(key + middleStart, key + lastStart, [](uint8_t byte) { return byte == 0; })};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    if (a.zeroMiddle && b.zeroMiddle) {
      if (a.last != b.last) return a.last < b.last;
    } else {
      const int c = std::memcmp(keys.data() + size_t{a.position} * k + middleStart,
                                keys.data() + size_t{b.position} * k + middleStart, k - middleStart);
      if (c != 0) return c < 0;
    }
    return a.position < b.position;
  });
  for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].position;
  return order;
}

void BTree::BuildSorted(const uint8_t* keys, const uint32_t* records, size_t count) {
  const size_t k = Keys().KeySize();
  BuildSorted([&](const EntryVisitor& add) {
    for (size_t i = 0; i < count; ++i) add(keys + i * k, records[i]);
  });
}

void BTree::BuildSorted(const EntryFeed& feed) {
  if (index_.rootPage != 0) {
    feed([&](const uint8_t* key, uint32_t record) { Insert(key, record); });
    return;
  }
  // Pages are written in the background while the next ones are built; no
  // write outlives the build.
  const size_t k = layout_.keySize;
  LevelEntries level;
  try {
    level = BuildLevel(true, [&](const LevelEntryAdd& add) {
      feed([&](const uint8_t* key, uint32_t record) { add(key, record, 0); });
    });
    while (level.pages.size() > 1) {
      LevelEntries below = std::move(level);
      level = BuildLevel(false, [&](const LevelEntryAdd& add) {
        for (size_t i = 0; i < below.pages.size(); ++i) add(below.keys.data() + i * k, below.pages[i], below.counts[i]);
      });
    }
  } catch (...) {
    cache_.AwaitWrites(false);
    throw;
  }
  cache_.FinishBackgroundWrites();
  if (level.pages.empty()) return;
  IndexPage& root = cache_.Load(static_cast<int32_t>(level.pages[0]), layout_, slot_);
  root.type = root.IsLeaf() ? kPageRootLeaf : kPageRootBranch;
  root.dirty = true;
  index_.rootPage = static_cast<int32_t>(level.pages[0]);
  cache_.DefinitionChanged();
}

BTree::LevelEntries BTree::BuildLevel(bool leaf, const LevelFeed& feed) {
  const size_t k = layout_.keySize;
  LevelEntries above;
  int32_t number = 0;
  // What the cache keeps after a trim (every branch page, recent leaves of
  // every index) may itself exceed a batch: batches count from there.
  size_t cachedAfterWrite = cache_.CachedPages();
  IndexPage* page = nullptr;
  // A new page gets room for a page of uncompressed entries at once: growing
  // its arrays entry by entry cost more than the build itself.
  const size_t perPage = kPageDataSize / (k + sizeof(uint32_t)) + 1;
  auto newPage = [&]() -> IndexPage& {
    IndexPage& fresh = NewNode(leaf ? kPageLeaf : kPageBranch, number);
    fresh.keys.reserve(perPage * k);
    fresh.values.reserve(perPage);
    if (!leaf) fresh.counts.reserve(perPage);
    if (leaf) fresh.packed.reserve(perPage);
    return fresh;
  };
  // Closes the page in hand: the level above gets its entry.
  auto close = [&] {
    above.keys.insert(above.keys.end(), page->keys.begin(), page->keys.begin() + k);
    above.pages.push_back(static_cast<uint32_t>(number));
    above.counts.push_back(CountOf(*page));
  };
  feed([&](const uint8_t* key, uint32_t value, uint32_t count) {
    if (page == nullptr) page = &newPage();
    const uint32_t at = page->Size();
    page->InsertEntry(layout_, at, key, value, count);
    if (page->Fits(layout_)) return;
    if (at == 0) ThrowTableError(VDB_INDEXCORRUPT, cache_.Table());
    page->EraseEntries(layout_, at, at + 1);
    close();
    const int32_t previous = number;
    // Nothing is held across the cache's trimming; the full page is reloaded
    // to link it. Finished pages go out in batches, so that their memory
    // serves the pages still to come.
    cache_.BeginOperation();
    if (cache_.CachedPages() >= cachedAfterWrite + kBulkCachedPages) {
      cache_.WriteDirty(true);
      cache_.Trim();
      cachedAfterWrite = cache_.CachedPages();
    }
    IndexPage& next = newPage();
    next.left = previous;
    IndexPage& full = cache_.Load(previous, layout_, slot_);
    full.right = number;
    full.dirty = true;
    page = &next;
    page->InsertEntry(layout_, 0, key, value, count);
  });
  if (page != nullptr) close();
  return above;
}

}  // namespace vesk
