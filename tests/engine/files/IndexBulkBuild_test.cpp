/*
 * Tests that building an index tree from sorted entries in one pass gives the same tree as
 * inserting them one at a time, across compression modes, uniqueness and descending
 * case-insensitive order. Keys are made by the tree's own key encoder, ordered by SortEntries and
 * handed to BuildSorted; the trees are compared by walking every entry in order, by lookups at
 * sampled positions and by the file's integrity check after reopening. Other tests cover a build
 * too large to keep in memory and a build into a tree that already holds entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/files/BTree.h"
#include "tests/engine/files/IndexTestFixture.h"

namespace vesk {
namespace {

using testing::FieldList;
using testing::MakeIndex;
using testing::NewIndexFile;
using testing::Slot;
using Key = std::vector<uint8_t>;

// One parameter set: a compression mode, whether the index is unique, and whether both indexes are
// made descending and case insensitive.
struct BulkCase {
  uint8_t compression;
  bool unique;
  bool descendingNoCase = false;
};

class IndexBulkBuildTest : public ::testing::TestWithParam<BulkCase> {};

// Collects every entry from position 1 to Count as a copy of its KeySize-byte key with its record
// number, so two trees compare entry by entry in order.
std::vector<std::pair<Key, uint32_t>> Walk(BTree& tree) {
  std::vector<std::pair<Key, uint32_t>> entries;
  const size_t k = tree.Keys().KeySize();
  tree.ForEachEntry(1, tree.Count(),
                    [&](const uint8_t* key, uint32_t record) { entries.emplace_back(Key(key, key + k), record); });
  return entries;
}

// Sorts the entries (keys side by side) and hands them to BuildSorted.
void BuildFromUnsorted(BTree& tree, const std::vector<uint8_t>& keys, const std::vector<uint32_t>& records) {
  const size_t k = tree.Keys().KeySize();
  std::vector<uint8_t> sortedKeys;
  std::vector<uint32_t> sortedRecords;
  // SortEntries yields entry indexes in key order; each index i takes its key at i * k in the flat
  // buffer together with records[i], so keys and records stay paired.
  for (uint32_t i : SortEntries(tree.Keys(), keys)) {
    sortedKeys.insert(sortedKeys.end(), keys.begin() + i * k, keys.begin() + (i + 1) * k);
    sortedRecords.push_back(records[i]);
  }
  tree.BuildSorted(sortedKeys.data(), sortedRecords.data(), sortedRecords.size());
}

// The same entries go into slot 1 one by one and into slot 2 at once; both
// trees must hold them in the same order and stay sound under later changes.
TEST_P(IndexBulkBuildTest, EqualsOneByOneBuild) {
  const BulkCase c = GetParam();
  FieldList fields;
  fields.String(120);  // long padded keys: deep trees
  // The integer field carries bytes of the id, which the unique indexes key on to keep equal names
  // apart.
  fields.Add(kTypeInteger, 0, 4);
  std::vector<IndexDefinition> definitions;
  for (const char* name : {"OneByOne", "Bulk"}) {
    IndexDefinition index =
        MakeIndex(name, c.unique ? std::vector<uint16_t>{1, 2} : std::vector<uint16_t>{1}, c.unique, c.compression);
    index.descending = index.caseInsensitive = c.descendingNoCase;
    definitions.push_back(index);
  }
  auto file = NewIndexFile("Bulk", fields.Fields(), std::nullopt, definitions);
  auto index = std::make_unique<IndexFile>(file, fields.Fields(), TableLocale{});
  // The seed is fixed per compression mode, so every run draws the same names.
  std::mt19937 random(77 + c.compression);
  // Some share their first sixteen bytes and differ after them.
  static const char* const kStems[] = {"Smith",  "SMITH", "smithson", "Schmidt", "MILLER", "m", "Zorro",
                                       "Smithsonian-Williamson", "Smithsonian-Williams"};
  // A name is a random stem plus zero to two letters from a to c; the id's two low bytes go into
  // the integer field, enough for ids up to 25000.
  auto slotOf = [&](int32_t id) {
    Slot slot(fields, id);
    std::string name = kStems[random() % std::size(kStems)];
    for (int i = random() % 3; i > 0; --i) name += static_cast<char>('a' + random() % 3);
    slot.Text(1, name).Raw(2, {uint8_t(id), uint8_t(id >> 8), 0, 0});
    return slot;
  };

  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
  // Slot 1 takes each entry by Insert as it is made, while the same key and record are kept side
  // by side for the bulk build of slot 2.
  for (int32_t id = 1; id <= 20000; ++id) {
    // The two definitions differ only in their names, so keys made by slot 1's encoder serve slot
    // 2 as well.
    const Key key = index->Tree(1).Keys().RecordKey(slotOf(id).Data());
    keys.insert(keys.end(), key.begin(), key.end());
    records.push_back(static_cast<uint32_t>(id));
    index->Tree(1).Insert(key.data(), static_cast<uint32_t>(id));
  }
  BuildFromUnsorted(index->Tree(2), keys, records);
  index->Flush();
  ASSERT_EQ(index->CheckIntegrity(), "");
  // Reopening makes the comparisons run on a fresh IndexFile over the flushed file.
  index = std::make_unique<IndexFile>(file, fields.Fields(), TableLocale{});
  ASSERT_EQ(index->Tree(2).Count(), 20000u);
  ASSERT_EQ(Walk(index->Tree(1)), Walk(index->Tree(2)));
  for (uint32_t position : {1u, 2u, 9999u, 20000u}) {
    const Key a = index->Tree(1).EntryAt(position).key;
    const Key b = index->Tree(2).EntryAt(position).key;
    EXPECT_EQ(a, b);
    // Each sampled key must lead LowerBound back to the position it was read from, so the bulk
    // tree's search agrees with its order.
    EXPECT_EQ(index->Tree(2).LowerBound(b.data()), position);
  }

  // Later inserts and removals (down to an empty tree in places) keep both alike.
  const size_t k = index->Tree(2).Keys().KeySize();
  std::vector<Key> held;
  // Splits the flat key buffer into one key per record and shuffles them, so the removals below
  // hit random places in both trees.
  for (size_t i = 0; i < records.size(); ++i) held.emplace_back(keys.begin() + i * k, keys.begin() + (i + 1) * k);
  std::shuffle(held.begin(), held.end(), random);
  // Each of the 5000 rounds inserts one new key into both trees and removes one old key from both,
  // keeping 20000 entries; Remove must find each key.
  for (int32_t id = 20001; id <= 25000; ++id) {
    const Key key = index->Tree(1).Keys().RecordKey(slotOf(id).Data());
    for (int slot : {1, 2}) index->Tree(slot).Insert(key.data(), static_cast<uint32_t>(id));
    for (int slot : {1, 2}) ASSERT_TRUE(index->Tree(slot).Remove(held.back().data()));
    held.pop_back();
  }
  index->Flush();
  ASSERT_EQ(index->CheckIntegrity(), "");
  ASSERT_EQ(Walk(index->Tree(1)), Walk(index->Tree(2)));
  const std::vector<std::pair<Key, uint32_t>> left = Walk(index->Tree(2));
  // Removing every remaining entry empties slot 2, and its root page then reads 0.
  for (const auto& [key, record] : left) ASSERT_TRUE(index->Tree(2).Remove(key.data()));
  EXPECT_EQ(index->Definition(2).rootPage, 0);
  index->Flush();
  EXPECT_EQ(index->CheckIntegrity(), "");
}

// Each instantiation is named from its compression number, its uniqueness and the descending flag.
INSTANTIATE_TEST_SUITE_P(AllModes, IndexBulkBuildTest,
                         ::testing::Values(BulkCase{kCompressNone, true}, BulkCase{kCompressNone, false},
                                           BulkCase{kCompressDuplicate, false}, BulkCase{kCompressTrailing, true},
                                           BulkCase{kCompressTrailing, false}, BulkCase{kCompressFull, true},
                                           BulkCase{kCompressFull, false}, BulkCase{kCompressNone, false, true},
                                           BulkCase{kCompressFull, false, true}),
                         [](const auto& info) {
                           return std::string("Compression") + std::to_string(info.param.compression) +
                                  (info.param.unique ? "Unique" : "NonUnique") +
                                  (info.param.descendingNoCase ? "DescendingNoCase" : "");
                         });

// A build of more pages than it keeps in memory writes them out in batches
// while it goes on; all of them must be on file, in order, once it is done.
TEST(IndexBulkBuildLargeTest, WritesBatchesOfPagesWhileBuildingAndKeepsThemAll) {
  FieldList fields;
  fields.String(120);
  auto file = NewIndexFile("BulkLarge", fields.Fields(), std::nullopt, {MakeIndex("ByName", {1}, true)});
  auto index = std::make_unique<IndexFile>(file, fields.Fields(), TableLocale{});
  constexpr uint32_t kEntries = 120000;  // some four thousand leaves
  std::vector<uint32_t> ids(kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) ids[i] = i + 1;
  // A fixed-seed shuffle makes the keys arrive out of order, so they must be sorted before the
  // build.
  std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
  std::vector<uint8_t> keys;
  auto nameOf = [](uint32_t id) {
    std::string name = std::to_string(id);
    // Pads the id to seven digits behind "K", so text order matches numeric order; id 42 becomes
    // "K0000042".
    return "K" + std::string(7 - name.size(), '0') + name;
  };
  for (uint32_t id : ids) {
    const Key key = index->Tree(1).Keys().RecordKey(Slot(fields, static_cast<int32_t>(id)).Text(1, nameOf(id)).Data());
    keys.insert(keys.end(), key.begin(), key.end());
  }
  BuildFromUnsorted(index->Tree(1), keys, ids);
  index->Flush();
  index = std::make_unique<IndexFile>(file, fields.Fields(), TableLocale{});
  ASSERT_EQ(index->CheckIntegrity(), "");
  const std::vector<std::pair<Key, uint32_t>> entries = Walk(index->Tree(1));
  ASSERT_EQ(entries.size(), kEntries);
  // Because name order matches id order, the entry at position i must belong to record i + 1.
  for (uint32_t i = 0; i < kEntries; ++i) ASSERT_EQ(entries[i].second, i + 1) << "entry " << i;
}

// Building into a tree that already holds entries inserts them one by one.
TEST(IndexBulkBuildInUseTest, FillsATreeInUseByInserting) {
  FieldList fields;
  fields.String(20);
  auto file = NewIndexFile("BulkUsed", fields.Fields(), std::nullopt, {MakeIndex("ByName", {1}, false)});
  IndexFile index(file, fields.Fields(), TableLocale{});
  BTree& tree = index.Tree(1);
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
  for (int32_t id = 1; id <= 3000; ++id) {
    // Taking id % 97 gives only 97 distinct names, so this non-unique index holds many duplicates.
    const Key key = tree.Keys().RecordKey(Slot(fields, id).Text(1, "N" + std::to_string(id % 97)).Data());
    // Every third record is inserted before the build, so the tree is already in use; the other
    // 2000 go to the build, and together they must reach 3000.
    if (id % 3 == 0) {
      tree.Insert(key.data(), static_cast<uint32_t>(id));
    } else {
      keys.insert(keys.end(), key.begin(), key.end());
      records.push_back(static_cast<uint32_t>(id));
    }
  }
  BuildFromUnsorted(tree, keys, records);
  EXPECT_EQ(tree.Count(), 3000u);
  index.Flush();
  EXPECT_EQ(index.CheckIntegrity(), "");
}

}  // namespace
}  // namespace vesk
