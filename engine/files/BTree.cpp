// B-tree of one index. Branch entries hold the lowest key of their child
// and, unless the index has none, the number of keys below it, which makes
// positions (logical record numbers) O(log n). Pages at one level are linked
// left and right. A root is type 0 (branch) or 3 (leaf); other pages 1 or 2.

#include "engine/files/BTree.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/files/EngineError.h"

namespace vesk {
namespace {

// A chain of branch pages this deep is taken as a damaged index, so a cycle in the child links
// ends in VDB_INDEXCORRUPT instead of endless descent.
constexpr int kMaxTreeDepth = 64;

}  // namespace

BTree::BTree(IndexPageCache& cache, IndexDefinition& index, int slot, KeyCodec keys)
    : cache_(cache), index_(index), slot_(slot), keys_(std::move(keys)) {
  layout_.keySize = index.keySize;
  layout_.compression = index.compression;
  layout_.keySuffix = !index.unique;
  // The text index slot never keeps subtree counts, so its positional calls fall back to walking
  // the leaf level.
  layout_.subtreeCounts = !index.noSubtreeCounts && slot != kTextIndexSlot;
}

// Only depth 0 may be a root, so a child link back to the root, or a root number naming an inner
// page, throws VDB_INDEXCORRUPT.
IndexPage& BTree::Node(int32_t number, int depth) {
  if (depth >= kMaxTreeDepth) ThrowTableError(VDB_INDEXCORRUPT, cache_.Table());
  IndexPage& page = cache_.Load(number, layout_, slot_);
  if (page.IsRoot() != (depth == 0)) ThrowTableError(VDB_INDEXCORRUPT, cache_.Table());
  return page;
}

// `number` is filled in by the cache, and the type is set at once so that IsLeaf and IsRoot answer
// correctly for the new page.
IndexPage& BTree::NewNode(uint8_t type, int32_t& number) {
  IndexPage& page = cache_.Allocate(index_, layout_, slot_, number);
  page.type = type;
  return page;
}

// A leaf counts its own entries and a branch sums its per-child counts.
uint32_t BTree::CountOf(const IndexPage& page) const {
  if (page.IsLeaf()) return page.Size();
  return std::accumulate(page.counts.begin(), page.counts.end(), 0u);
}

// First entry >= key (or > key when `upper`).
uint32_t BTree::LeafBound(const IndexPage& page, const uint8_t* key, bool upper) const {
  // Binary search over [low, high). For leaf keys 10, 20, 20, 30 and key 20, the lower bound gives
  // 1 and the upper bound gives 3.
  uint32_t low = 0;
  uint32_t high = page.Size();
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    int c = keys_.Compare(page.Key(layout_, mid), key);
    if (c < 0 || (upper && c == 0)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// The child holding the bound: the last whose lowest key is below the key
// (at most the key when `upper`), else the first.
uint32_t BTree::ChildFor(const IndexPage& page, const uint8_t* key, bool upper) const {
  // For child keys 10, 40, 70 and key 50, LeafBound gives 2, so child 1 (lowest key 40) is chosen.
  // For key 40 without `upper` it picks child 0, since equal keys may end that child. A key below
  // all (5) goes to child 0.
  uint32_t i = LeafBound(page, key, upper);
  return i > 0 ? i - 1 : 0;
}

// Follows the first child down from the root. Callers make sure the root exists, and Node's depth
// check ends a cyclic descent.
int32_t BTree::FirstLeaf() {
  int32_t number = index_.rootPage;
  for (int depth = 0;; ++depth) {
    IndexPage& page = Node(number, depth);
    if (page.IsLeaf()) return number;
    number = static_cast<int32_t>(page.values[0]);
  }
}

// Keys in the leaves left of `leaf`, by walking the leaf level (indexes
// without subtree counts).
uint32_t BTree::LeavesBefore(int32_t leaf) {
  // Costs one step per leaf. The step limit in LeafAfter throws if the chain never reaches `leaf`.
  uint32_t before = 0;
  int32_t number = FirstLeaf();
  for (int32_t steps = 0; number != leaf; ++steps) {
    IndexPage& page = LeafAfter(number, steps);
    before += page.Size();
    number = page.right;
  }
  return before;
}

// One step of a walk along the leaf level; a broken or circular chain is 8965.
IndexPage& BTree::LeafAfter(int32_t number, int32_t steps) {
  CheckLeafStep(number, steps);
  return cache_.Load(number, layout_, slot_);
}

const IndexPage& BTree::ReadLeafAfter(int32_t number, int32_t steps, IndexPage& scratch) {
  CheckLeafStep(number, steps);
  return cache_.Peek(number, layout_, scratch);
}

void BTree::CheckLeafStep(int32_t number, int32_t steps) const {
  // Page 0 means the chain ended early. A step count at the cache's page limit means more steps
  // than pages exist, which is a loop.
  if (number == 0 || steps >= cache_.PageLimit()) ThrowTableError(VDB_INDEXCORRUPT, cache_.Table());
}

uint32_t BTree::Count() {
  // An empty index has no root page.
  if (index_.rootPage == 0) return 0;
  IndexPage& root = Node(index_.rootPage, 0);
  // A leaf root, or a tree with counts, answers from the root alone; otherwise the whole leaf
  // level is walked.
  if (root.IsLeaf() || layout_.subtreeCounts) return CountOf(root);
  uint32_t count = 0;
  int32_t steps = 0;
  for (int32_t number = FirstLeaf(); number != 0; ++steps) {
    IndexPage& page = LeafAfter(number, steps);
    count += page.Size();
    number = page.right;
  }
  return count;
}

uint32_t BTree::Bound(const uint8_t* key, bool upper) {
  // An empty tree gives 1, which is Count() + 1.
  if (index_.rootPage == 0) return 1;
  uint32_t before = 0;
  int32_t number = index_.rootPage;
  for (int depth = 0;; ++depth) {
    IndexPage& page = Node(number, depth);
    if (page.IsLeaf()) {
      if (!layout_.subtreeCounts) before = LeavesBefore(number);
      // Positions are 1-based. If the bound lies past the chosen leaf's last key, LeafBound
      // returns the leaf size, which is still right: the first position of the next leaf. Example:
      // counts 3, 4, 5 with child 2 chosen gives before = 7, and bound 2 there gives position 10.
      return before + LeafBound(page, key, upper) + 1;
    }
    uint32_t i = ChildFor(page, key, upper);
    // Adds the counts of every child left of the chosen one. Without counts, `before` stays 0
    // until LeavesBefore replaces it at the leaf.
    if (layout_.subtreeCounts) before += std::accumulate(page.counts.begin(), page.counts.begin() + i, 0u);
    number = static_cast<int32_t>(page.values[i]);
  }
}

uint32_t BTree::LowerBound(const uint8_t* key) {
  // Each public call starts a cache operation before any page is touched.
  cache_.BeginOperation();
  return Bound(key, false);
}

uint32_t BTree::UpperBound(const uint8_t* key) {
  cache_.BeginOperation();
  return Bound(key, true);
}

BTree::Entry BTree::EntryOf(const IndexPage& leaf, uint32_t i) const {
  const uint8_t* key = leaf.Key(layout_, i);
  // The key bytes are copied, so the Entry stays valid after the page leaves the cache.
  return {std::vector<uint8_t>(key, key + layout_.keySize), leaf.values[i]};
}

BTree::Entry BTree::EntryAt(uint32_t position) {
  cache_.BeginOperation();
  // The range check relies on Count(), which itself walks the leaves when there are no counts.
  if (position < 1 || position > Count()) ThrowTableError(VDB_OUTOFRANGE, cache_.Table());
  uint32_t rest = position - 1;
  int32_t number = index_.rootPage;
  // Without counts, whole leaves are skipped by their sizes. With leaves of 3 and 4 entries,
  // position 5 gives rest 4, then 1, which is entry 1 of the second leaf.
  if (!layout_.subtreeCounts) {
    number = FirstLeaf();
    for (int32_t steps = 0;; ++steps) {
      IndexPage& page = LeafAfter(number, steps);
      if (rest < page.Size()) {
        return EntryOf(page, rest);
      }
      rest -= page.Size();
      number = page.right;
    }
  }
  for (int depth = 0;; ++depth) {
    IndexPage& page = Node(number, depth);
    if (page.IsLeaf()) {
      // A position that passes the range check yet lands past the leaf's end means the counts
      // disagree with the pages.
      if (rest >= page.Size()) ThrowTableError(VDB_INDEXCORRUPT, cache_.Table());
      return EntryOf(page, rest);
    }
    // Skips children whose counts lie wholly before `rest`, but never the last child. With counts
    // 3, 4, 5 and rest 8, the loop reaches child 2 with rest 1.
    uint32_t i = 0;
    while (i + 1 < page.Size() && rest >= page.counts[i]) rest -= page.counts[i++];
    number = static_cast<int32_t>(page.values[i]);
  }
}

void BTree::ForEachEntry(uint32_t first, uint32_t last, const EntryVisitor& visit) {
  cache_.BeginOperation();
  const uint32_t count = Count();
  // A position of 0 becomes 1, and `last` is cut to Count(); an empty tree therefore returns at
  // once.
  first = std::max<uint32_t>(first, 1);
  last = std::min(last, count);
  if (first > last) return;
  // Find the leaf holding `first` and the entry's place in it.
  uint32_t rest = first - 1;
  int32_t number = index_.rootPage;
  if (layout_.subtreeCounts) {
    for (int depth = 0;; ++depth) {
      IndexPage& page = Node(number, depth);
      if (page.IsLeaf()) break;
      uint32_t i = 0;
      while (i + 1 < page.Size() && rest >= page.counts[i]) rest -= page.counts[i++];
      number = static_cast<int32_t>(page.values[i]);
    }
  } else {
    // Without counts, the walk starts at the first leaf with `rest` still first - 1, and the leaf
    // loop below skips whole leaves.
    number = FirstLeaf();
  }
  uint32_t position = first;
  IndexPage scratch;
  for (int32_t steps = 0; position <= last; ++steps) {
    // The first leaves stay cached, as after any look-up (a short walk is
    // often repeated); a long walk keeps none of the others.
    const IndexPage& page =
        steps < kCachedWalkLeaves ? LeafAfter(number, steps) : ReadLeafAfter(number, steps, scratch);
    // If `rest` is at least the leaf size, nothing in this leaf is visited.
    for (uint32_t i = rest; i < page.Size() && position <= last; ++i, ++position) {
      visit(page.Key(layout_, i), page.values[i]);
    }
    // Example: rest 5 with leaves of 3 and 4 entries. The first leaf is skipped, leaving rest 2,
    // so the second leaf starts at index 2; every later leaf starts at 0.
    rest = rest >= page.Size() ? rest - page.Size() : 0;
    // If the right link is 0 before `last` is reached, the next LeafAfter throws, since Count()
    // promised more entries.
    number = page.right;
    // No page is held from here on, so a long walk may trim the cache.
    cache_.BeginOperation();
  }
}

std::optional<BTree::Entry> BTree::Seek(const uint8_t* key, bool after) {
  cache_.BeginOperation();
  if (index_.rootPage == 0) return std::nullopt;
  int32_t number = index_.rootPage;
  for (int depth = 0;; ++depth) {
    IndexPage& page = Node(number, depth);
    if (!page.IsLeaf()) {
      // Descends by key alone, so no counts are needed.
      number = static_cast<int32_t>(page.values[ChildFor(page, key, after)]);
      continue;
    }
    uint32_t i = LeafBound(page, key, after);
    IndexPage* leaf = &page;
    if (i == page.Size()) {
      // Past this leaf: the answer is the first entry of the next one.
      if (page.right == 0) return std::nullopt;
      // Rebalance removes emptied children, so the next leaf is expected to hold an entry 0.
      leaf = &cache_.Load(page.right, layout_, slot_);
      i = 0;
    }
    return EntryOf(*leaf, i);
  }
}

void BTree::Insert(const uint8_t* key, uint32_t recordNumber) {
  cache_.BeginOperation();
  // The first key creates a root leaf. The new root number goes into the definition, and the cache
  // is told that the definition changed.
  if (index_.rootPage == 0) {
    int32_t number = 0;
    IndexPage& root = NewNode(kPageRootLeaf, number);
    root.InsertEntry(layout_, 0, key, recordNumber, 0);
    index_.rootPage = number;
    cache_.DefinitionChanged();
    return;
  }
  std::optional<Split> split = InsertInto(index_.rootPage, key, recordNumber, 0);
  if (!split) return;
  // The root split: a new root branch above the two halves.
  int32_t oldNumber = index_.rootPage;
  IndexPage& old = Node(oldNumber, 0);
  // The old root is demoted before it gets a parent; otherwise Node's root-at-depth-0 check would
  // fail for it at depth 1.
  old.type = old.IsLeaf() ? kPageLeaf : kPageBranch;
  int32_t number = 0;
  IndexPage& root = NewNode(kPageRootBranch, number);
  // The old root comes first and the new right half second, each with its lowest key and count.
  root.InsertEntry(layout_, 0, old.Key(layout_, 0), static_cast<uint32_t>(oldNumber), CountOf(old));
  root.InsertEntry(layout_, 1, split->key.data(), static_cast<uint32_t>(split->page), split->count);
  index_.rootPage = number;
  cache_.DefinitionChanged();
}

std::optional<BTree::Split> BTree::InsertInto(int32_t number, const uint8_t* key, uint32_t record, int depth) {
  IndexPage& page = Node(number, depth);
  if (page.IsLeaf()) {
    // The upper bound places a new key after any equal ones, so equal keys keep their insertion
    // order.
    page.InsertEntry(layout_, LeafBound(page, key, true), key, record, 0);
  } else {
    uint32_t i = ChildFor(page, key, true);
    std::optional<Split> split = InsertInto(static_cast<int32_t>(page.values[i]), key, record, depth + 1);
    // Only a key below child 0's lowest key can land here. It becomes the new lowest key, keeping
    // each branch key equal to its child's first key, which Check verifies.
    if (keys_.Compare(key, page.Key(layout_, i)) < 0) page.SetKey(layout_, i, key);
    if (layout_.subtreeCounts) page.counts[i] += 1;
    if (split) {
      // Example: a count of 10 becomes 11 with the new key. If the split moves 6 keys away, 5
      // remain and the new sibling entry carries 6.
      if (layout_.subtreeCounts) page.counts[i] -= split->count;
      page.InsertEntry(layout_, i + 1, split->key.data(), static_cast<uint32_t>(split->page), split->count);
    }
  }
  page.dirty = true;
  // An overfull page splits, and its new sibling goes up to the caller to be inserted there.
  if (page.Fits(layout_)) return std::nullopt;
  return SplitPage(number, page);
}

std::optional<BTree::Split> BTree::SplitPage(int32_t number, IndexPage& page) {
  int32_t rightNumber = 0;
  // The sibling takes the inner type; root splits get their new root in Insert.
  IndexPage& right = NewNode(page.IsLeaf() ? kPageLeaf : kPageBranch, rightNumber);
  // With 7 entries, entries 4 onward move, so 4 stay left and 3 go right.
  page.MoveTailTo(layout_, (page.Size() + 1) / 2, right);
  // Compressed sizes vary per entry: shift entries until both halves fit.
  while (!page.Fits(layout_) && page.Size() > 1) page.MoveTailTo(layout_, page.Size() - 1, right);
  while (!right.Fits(layout_) && right.Size() > 1) page.TakeHeadFrom(layout_, right, 1);
  // Even a single entry failing to fit on its page means the page is damaged.
  if (!page.Fits(layout_) || !right.Fits(layout_)) ThrowTableError(VDB_INDEXCORRUPT, cache_.Table());

  // Splices the sibling into the level chain between the page and its old right neighbour.
  right.left = number;
  right.right = page.right;
  if (page.right != 0) {
    IndexPage& next = cache_.Load(page.right, layout_, slot_);
    next.left = rightNumber;
    next.dirty = true;
  }
  page.right = rightNumber;
  Split split;
  // The parent's entry for the sibling is the sibling's lowest key.
  split.key.assign(right.Key(layout_, 0), right.Key(layout_, 0) + layout_.keySize);
  split.page = rightNumber;
  split.count = CountOf(right);
  return split;
}

bool BTree::Remove(const uint8_t* key) {
  cache_.BeginOperation();
  if (index_.rootPage == 0) return false;
  if (Locate(index_.rootPage, key, true, 0) != Found::Yes) return false;
  // A removal may leave the root empty or with a single child.
  CollapseRoot();
  return true;
}

bool BTree::Contains(const uint8_t* key) {
  cache_.BeginOperation();
  return index_.rootPage != 0 && Locate(index_.rootPage, key, false, 0) == Found::Yes;
}

// Finds the entry with exactly these key bytes (keys may compare equal
// without being equal under a locale), removing it when asked.
BTree::Found BTree::Locate(int32_t number, const uint8_t* key, bool remove, int depth) {
  IndexPage& page = Node(number, depth);
  if (page.IsLeaf()) {
    // Scans the entries that compare equal for one with identical bytes. PastEnd means the scan
    // hit the leaf's end, so equal keys may go on in the next leaf; No means it stopped at a
    // greater key.
    uint32_t i = LeafBound(page, key, false);
    for (; i < page.Size() && keys_.Compare(page.Key(layout_, i), key) == 0; ++i) {
      if (std::memcmp(page.Key(layout_, i), key, layout_.keySize) != 0) continue;
      if (remove) {
        page.EraseEntries(layout_, i, i + 1);
        page.dirty = true;
      }
      return Found::Yes;
    }
    return i == page.Size() ? Found::PastEnd : Found::No;
  }
  uint32_t i = ChildFor(page, key, false);
  Found found = Locate(static_cast<int32_t>(page.values[i]), key, remove, depth + 1);
  // While a child reports PastEnd, the next child is tried as long as its lowest key still
  // compares equal.
  while (found == Found::PastEnd && i + 1 < page.Size() && keys_.Compare(page.Key(layout_, i + 1), key) == 0)
    found = Locate(static_cast<int32_t>(page.values[++i]), key, remove, depth + 1);
  // PastEnd with a child still to the right means that child's key was greater, so the search ends
  // with No. At the last child, PastEnd passes up so the grandparent tries its next child.
  if (found != Found::Yes) return found == Found::PastEnd && i + 1 < page.Size() ? Found::No : found;
  if (!remove) return found;
  // Only the count on the path to the removed entry drops.
  if (layout_.subtreeCounts) page.counts[i] -= 1;
  IndexPage& child = Node(static_cast<int32_t>(page.values[i]), depth + 1);
  // The removed entry may have been the child's first. An emptied child keeps its old key until
  // Rebalance drops it.
  if (child.Size() > 0) page.SetKey(layout_, i, child.Key(layout_, 0));
  page.dirty = true;
  // The parent is already marked dirty here, which covers the changes Rebalance makes to it.
  Rebalance(page, i, depth + 1);
  return found;
}

// Splices the page out of its level chain. The neighbours sit at the same depth, so they are
// loaded with Node's check.
void BTree::Unlink(const IndexPage& page, int depth) {
  if (page.left != 0) {
    IndexPage& left = Node(page.left, depth);
    left.right = page.right;
    left.dirty = true;
  }
  if (page.right != 0) {
    IndexPage& right = Node(page.right, depth);
    right.left = page.left;
    right.dirty = true;
  }
}

// After a removal below entry `i` of `parent`: an empty child leaves the
// tree; an underfull branch or uncompressed leaf is merged with or balanced
// against its neighbour (compressed leaves stay until they are empty).
void BTree::Rebalance(IndexPage& parent, uint32_t i, int depth) {
  const int32_t childNumber = static_cast<int32_t>(parent.values[i]);
  IndexPage& child = Node(childNumber, depth);
  // The parent may empty in turn, which its own parent's Rebalance handles one level up; an empty
  // root is left to CollapseRoot.
  if (child.Size() == 0) {
    Unlink(child, depth);
    parent.EraseEntries(layout_, i, i + 1);
    cache_.Release(index_, childNumber);
    return;
  }
  if (UsesCompressedLeaves(layout_, child)) return;
  const uint32_t capacity = child.IsLeaf() ? layout_.LeafCapacity() : layout_.BranchCapacity();
  // With capacity 10, a child of 5 entries stays and one of 4 is merged or balanced. A parent with
  // only this child has no neighbour to use.
  if (child.Size() * 2 >= capacity || parent.Size() < 2) return;

  // The child pairs with its left neighbour, or with its right one when it is first.
  const uint32_t l = i == 0 ? 0 : i - 1;
  const uint32_t r = l + 1;
  const int32_t rightNumber = static_cast<int32_t>(parent.values[r]);
  IndexPage& left = Node(static_cast<int32_t>(parent.values[l]), depth);
  IndexPage& right = Node(rightNumber, depth);
  left.dirty = right.dirty = true;
  // Merges when both fit on one page: the right page drains into the left and its parent entry
  // goes.
  if (left.Size() + right.Size() < capacity) {
    left.TakeHeadFrom(layout_, right, right.Size());
    Unlink(right, depth);
    if (layout_.subtreeCounts) parent.counts[l] += parent.counts[r];
    parent.EraseEntries(layout_, r, r + 1);
    cache_.Release(index_, rightNumber);
    return;
  }
  // Otherwise the pair is split evenly. Left 4 and right 9 give target 6, so 2 move left; left 9
  // and right 4 keep 6 on the left and move 3 right.
  const uint32_t target = (left.Size() + right.Size()) / 2;
  if (left.Size() < target) {
    left.TakeHeadFrom(layout_, right, target - left.Size());
  } else {
    left.MoveTailTo(layout_, target, right);
  }
  // Only the right page's lowest key changes, so only entry r needs a new key.
  parent.SetKey(layout_, r, right.Key(layout_, 0));
  if (layout_.subtreeCounts) {
    parent.counts[l] = CountOf(left);
    parent.counts[r] = CountOf(right);
  }
}

// A root branch with a single child hands the root to it; an empty root
// leaves the index without pages.
void BTree::CollapseRoot() {
  // Loops because a promoted child branch may itself have one child.
  while (index_.rootPage != 0) {
    const int32_t number = index_.rootPage;
    IndexPage& root = Node(number, 0);
    if (root.Size() == 0) {
      index_.rootPage = 0;
    } else if (!root.IsLeaf() && root.Size() == 1) {
      IndexPage& child = Node(static_cast<int32_t>(root.values[0]), 1);
      // The promoted child takes the root type so that Node accepts it at depth 0.
      child.type = child.IsLeaf() ? kPageRootLeaf : kPageRootBranch;
      child.dirty = true;
      index_.rootPage = static_cast<int32_t>(root.values[0]);
    } else {
      return;
    }
    cache_.Release(index_, number);
    cache_.DefinitionChanged();
  }
}

void BTree::CollectPages(std::vector<int32_t>& pages) {
  if (index_.rootPage == 0) return;
  // Depth-first with an explicit stack, root first. Depths travel with page numbers so that Node's
  // root check holds.
  std::vector<std::pair<int32_t, int>> stack = {{index_.rootPage, 0}};
  while (!stack.empty()) {
    auto [number, depth] = stack.back();
    stack.pop_back();
    pages.push_back(number);
    IndexPage& page = Node(number, depth);
    if (page.IsLeaf()) continue;
    for (uint32_t child : page.values) stack.emplace_back(static_cast<int32_t>(child), depth + 1);
  }
}

std::string BTree::Check(std::vector<uint8_t>& seen) {
  if (index_.rootPage == 0) return {};
  // lastAtLevel holds the page most recently visited at each level, and lastKey the last leaf key
  // seen anywhere. The left-to-right walk checks links and order against them.
  std::vector<int32_t> lastAtLevel;
  std::vector<uint8_t> lastKey;
  int leafDepth = -1;
  uint32_t count = 0;
  std::string fault = CheckPage(index_.rootPage, 0, seen, lastAtLevel, lastKey, leafDepth, count);
  if (!fault.empty()) return "index " + std::to_string(slot_) + ": " + fault;
  for (size_t level = 0; level < lastAtLevel.size(); ++level) {
    // After the walk, the last page of each level must end its chain.
    if (Node(lastAtLevel[level], static_cast<int>(level)).right != 0)
      return "index " + std::to_string(slot_) + ": last page of a level has a right neighbour";
  }
  return {};
}

std::string BTree::CheckPage(int32_t number, int depth, std::vector<uint8_t>& seen, std::vector<int32_t>& lastAtLevel,
                             std::vector<uint8_t>& lastKey, int& leafDepth, uint32_t& count) {
  const std::string where = "page " + std::to_string(number) + ": ";
  // The caller sizes `seen` to the page numbers the file can hold.
  if (number < 1 || size_t(number) >= seen.size()) return where + "out of the file";
  if (seen[number]) return where + "used twice";
  seen[number] = 1;
  IndexPage& page = Node(number, depth);
  if (page.Size() == 0) return where + "empty";
  if (!page.Fits(layout_)) return where + "overfull";
  if (lastAtLevel.size() <= size_t(depth)) lastAtLevel.resize(depth + 1, 0);
  // The left link must name the previously visited page at this level, or 0 for the level's first
  // page.
  if (page.left != lastAtLevel[depth]) return where + "wrong left neighbour";
  if (lastAtLevel[depth] != 0 && Node(lastAtLevel[depth], depth).right != number)
    return where + "not the right neighbour of its left page";
  lastAtLevel[depth] = number;
  if (page.IsLeaf()) {
    if (leafDepth >= 0 && leafDepth != depth) return where + "leaf at another depth";
    leafDepth = depth;
    for (uint32_t i = 0; i < page.Size(); ++i) {
      const uint8_t* key = page.Key(layout_, i);
      // Keys must rise strictly along the whole leaf level. lastKey carries over from leaf to
      // leaf, so the check also spans leaf boundaries.
      if (!lastKey.empty() && keys_.Compare(lastKey.data(), key) >= 0) return where + "keys out of order";
      lastKey.assign(key, key + layout_.keySize);
    }
    count = page.Size();
    return {};
  }
  count = 0;
  for (uint32_t i = 0; i < page.Size(); ++i) {
    uint32_t below = 0;
    const int32_t child = static_cast<int32_t>(page.values[i]);
    std::string fault = CheckPage(child, depth + 1, seen, lastAtLevel, lastKey, leafDepth, below);
    if (!fault.empty()) return fault;
    IndexPage& childPage = Node(child, depth + 1);
    // The branch key must equal the child's first key byte for byte.
    if (std::memcmp(page.Key(layout_, i), childPage.Key(layout_, 0), layout_.keySize) != 0)
      return where + "entry key is not the lowest key of its child";
    // Each stored count must equal the number of keys found below that child.
    if (layout_.subtreeCounts && page.counts[i] != below) return where + "wrong subtree count";
    count += below;
  }
  return {};
}

}  // namespace vesk
