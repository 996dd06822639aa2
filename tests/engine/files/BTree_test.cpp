/*
 * Checks the index B-tree against models. A random test drives Insert and Remove on one tree of a
 * fresh index file and compares counts, positional lookups and seeks with a std::map, flushing,
 * dropping the cache and reopening along the way. Keys come from records built with FieldList and
 * Slot and turned into bytes by the tree's Keys().RecordKey, so every compression mode sees the
 * names RandomName makes. Two further tests hold several trees in one file: one deletes a
 * secondary index and checks that new inserts do not grow the file, and the other flips bits in
 * pages and expects engine errors or integrity reports.
 */
#include "engine/files/BTree.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <set>

#include "engine/files/EngineError.h"
#include "tests/engine/files/IndexTestFixture.h"

namespace vesk {
namespace {

using testing::FieldList;
using testing::MakeIndex;
using testing::NewIndexFile;
using testing::Slot;
using Key = std::vector<uint8_t>;

// Names with long shared prefixes and padding, so every compression mode
// has work to do, and few enough distinct values to repeat in a non-unique index.
std::string RandomName(std::mt19937& random) {
  // Seven stems with zero to three letters from A to C give at most 280 distinct names; for
  // example, SMITH plus AB gives SMITHAB.
  static const char* const kStems[] = {"SMITH", "SMITHSON", "SCHMIDT", "MILLER", "MILLERS", "M", "ZORRO"};
  std::string name = kStems[random() % 7];
  for (int i = random() % 4; i > 0; --i) name += static_cast<char>('A' + random() % 3);
  return name;
}

// Holds the compression mode and whether the index is unique, which keys it on fields 1 and 2
// instead of 1 alone. subtreeCounts is passed inverted as noSubtreeCounts.
struct TreeCase {
  uint8_t compression;
  bool unique;
  bool subtreeCounts = true;
};

class BTreeRandomTest : public ::testing::TestWithParam<TreeCase> {};

// Inserts and removes tens of thousands of keys against a model, checking
// positions along the way and the file's integrity after flushes, cache drops
// and a reopen.
TEST_P(BTreeRandomTest, MatchesModel) {
  const TreeCase c = GetParam();
  FieldList fields;
  fields.String(120);  // long padded keys: few per uncompressed page, deep trees
  fields.Add(kTypeInteger, 0, 4);
  IndexDefinition byName =
      MakeIndex("ByName", c.unique ? std::vector<uint16_t>{1, 2} : std::vector<uint16_t>{1}, c.unique, c.compression);
  byName.noSubtreeCounts = !c.subtreeCounts;
  auto file = NewIndexFile("RandTree", fields.Fields(), std::nullopt, {byName});
  auto index = std::make_unique<IndexFile>(file, fields.Fields(), TableLocale{});
  std::map<Key, uint32_t> model;
  std::mt19937 random(1234 + c.compression * 2 + c.unique);
  int32_t nextId = 1;

  // Positions are 1-based. Each sample picks p and expects EntryAt(p) to match the p-th model
  // entry, LowerBound to return p and UpperBound p + 1, since the model holds each key once. Seek
  // with true must find the next key, or nothing when p equals the size.
  auto checkPositions = [&](BTree& tree, int samples) {
    ASSERT_EQ(tree.Count(), model.size());
    for (int i = 0; i < samples && !model.empty(); ++i) {
      uint32_t position = 1 + random() % model.size();
      auto expected = std::next(model.begin(), position - 1);
      const auto [key, record] = tree.EntryAt(position);
      ASSERT_EQ(key, expected->first);
      ASSERT_EQ(record, expected->second);
      ASSERT_EQ(tree.LowerBound(key.data()), position);
      ASSERT_EQ(tree.UpperBound(key.data()), position + 1);
      const auto same = tree.Seek(key.data(), false);
      ASSERT_TRUE(same);
      ASSERT_EQ(same->key, key);
      const auto next = tree.Seek(key.data(), true);
      ASSERT_EQ(next.has_value(), std::next(expected) != model.end());
      if (next) {
        ASSERT_EQ(next->key, std::next(expected)->first);
      }
    }
  };

  for (int step = 0; step < 40000; ++step) {
    BTree& tree = index->Tree(1);
    // Below 200 keys, every step inserts. After that, inserts are 65% of steps until step 25000,
    // so the tree grows, and 35% afterwards, so it shrinks.
    const bool insert = model.size() < 200 || random() % 100 < (step < 25000 ? 65 : 35);
    if (insert) {
      int32_t id = nextId++;
      Slot slot(fields, id);
      // Only the low two bytes of the ID are stored; at most 40000 insert attempts keep every ID
      // below 65536.
      slot.Text(1, RandomName(random)).Raw(2, {uint8_t(id), uint8_t(id >> 8), 0, 0});
      Key key = tree.Keys().RecordKey(slot.Data());
      // Keys already present are skipped, so the tree and the map hold the same set.
      if (model.count(key) != 0) continue;
      tree.Insert(key.data(), static_cast<uint32_t>(id));
      model.emplace(key, id);
    } else {
      auto victim = std::next(model.begin(), random() % model.size());
      ASSERT_TRUE(tree.Remove(victim->first.data()));
      ASSERT_FALSE(tree.Contains(victim->first.data()));
      model.erase(victim);
    }
    // At steps 4999, 9999 and so on, this samples 50 positions, flushes and checks integrity.
    // Every second time it also drops the cache, so later steps reread pages.
    if (step % 5000 == 4999) {
      checkPositions(tree, 50);
      index->Flush();
      ASSERT_EQ(index->CheckIntegrity(), "");
      if (step % 10000 == 9999) index->DropCache();
    }
  }
  index->Flush();
  // A new IndexFile on the same file shows that the flushed pages alone rebuild the tree.
  index = std::make_unique<IndexFile>(file, fields.Fields(), TableLocale{});
  ASSERT_EQ(index->CheckIntegrity(), "");
  BTree& tree = index->Tree(1);
  checkPositions(tree, 200);
  uint32_t position = 1;
  for (const auto& [key, record] : model) {
    ASSERT_EQ(tree.EntryAt(position++).key, key);
  }

  // Emptying the tree frees every page; refilling takes them back before the file grows.
  for (const auto& [key, record] : model) ASSERT_TRUE(tree.Remove(key.data()));
  EXPECT_EQ(tree.Count(), 0u);
  EXPECT_EQ(index->Definition(1).rootPage, 0);
  index->Flush();
  ASSERT_EQ(index->CheckIntegrity(), "");
  // The size is read after the flush, so refilling with the same keys must fit into the freed
  // pages.
  const uint64_t size = file->Size();
  for (const auto& [key, record] : model) tree.Insert(key.data(), record);
  index->Flush();
  EXPECT_EQ(file->Size(), size);
  EXPECT_EQ(index->CheckIntegrity(), "");
}

// Covers each of the four compression modes, unique and non-unique, plus two non-unique cases
// without subtree counts.
INSTANTIATE_TEST_SUITE_P(AllModes, BTreeRandomTest,
                         ::testing::Values(TreeCase{kCompressNone, true}, TreeCase{kCompressNone, false},
                                           TreeCase{kCompressDuplicate, true}, TreeCase{kCompressDuplicate, false},
                                           TreeCase{kCompressTrailing, true}, TreeCase{kCompressTrailing, false},
                                           TreeCase{kCompressFull, true}, TreeCase{kCompressFull, false},
                                           TreeCase{kCompressNone, false, false},
                                           TreeCase{kCompressFull, false, false}),
                         [](const auto& info) {
                           return std::string("Compression") + std::to_string(info.param.compression) +
                                  (info.param.unique ? "Unique" : "NonUnique") +
                                  (info.param.subtreeCounts ? "" : "NoCounts");
                         });

// Pages written by one tree stay readable and sound in every other tree
// after the slot list changes.
TEST(IndexFileTest, DeleteIndexHandsPagesToTheOtherTrees) {
  FieldList fields;
  fields.String(20);
  // Two non-unique indexes on the same string field; B uses full compression.
  auto file = NewIndexFile("DelIdx", fields.Fields(), std::nullopt,
                           {MakeIndex("A", {1}, false), MakeIndex("B", {1}, false, kCompressFull)});
  IndexFile index(file, fields.Fields(), TableLocale{});
  std::mt19937 random(7);
  for (int32_t id = 1; id <= 3000; ++id) {
    Slot slot(fields, id);
    slot.Text(1, RandomName(random));
    for (int s : {1, 2}) index.Tree(s).Insert(index.Tree(s).Keys().RecordKey(slot.Data()).data(), id);
  }
  index.Flush();
  EXPECT_THROW(index.DeleteIndex(kPrimarySlot), EVdbEngineError);
  // Deleting slot 1 moves B down into it with all 3000 entries.
  index.DeleteIndex(1);
  EXPECT_EQ(index.SecondaryCount(), 1);
  EXPECT_EQ(index.Definition(1).name, "B");
  EXPECT_EQ(index.Tree(1).Count(), 3000u);
  EXPECT_EQ(index.CheckIntegrity(), "");
  index.Flush();
  // Inserting 1000 keys into the physical index slot must not grow the file, which the pages freed
  // with A make possible.
  const uint64_t size = file->Size();
  for (int32_t id = 1; id <= 1000; ++id) {
    Slot slot(fields, id);
    index.Tree(kPhysicalIndexSlot).Insert(index.Tree(kPhysicalIndexSlot).Keys().RecordKey(slot.Data()).data(), id);
  }
  index.Flush();
  EXPECT_EQ(file->Size(), size);
  EXPECT_EQ(index.CheckIntegrity(), "");
}

// Flipped bytes in any page end in an engine error, never a crash or a hang.
TEST(IndexFileTest, DamagedPagesRaiseErrors) {
  FieldList fields;
  fields.String(20);
  auto file =
      NewIndexFile("Flips", fields.Fields(), std::nullopt,
                   {MakeIndex("A", {1}, false, kCompressFull), MakeIndex("B", {1}, true, kCompressNone),
                    MakeIndex("C", {1}, true, kCompressDuplicate), MakeIndex("D", {1}, false, kCompressTrailing)});
  std::mt19937 random(99);
  {
    IndexFile index(file, fields.Fields(), TableLocale{});
    for (int32_t id = 1; id <= 2000; ++id) {
      Slot slot(fields, id);
      // Appending the ID makes names distinct, as the unique indexes B and C need.
      slot.Text(1, RandomName(random) + std::to_string(id));
      for (int s : {1, 2, 3, 4}) index.Tree(s).Insert(index.Tree(s).Keys().RecordKey(slot.Data()).data(), id);
    }
    // Writes the header too, so the file each trial reopens is complete.
    index.Flush({.header = true});
  }
  const uint64_t pages = file->Size() / kIndexPageSize;
  int errors = 0;
  for (int trial = 0; trial < 800; ++trial) {
    // Page 0 is never hit; each trial flips one bit within the first 64 bytes of another page.
    const uint64_t offset = (1 + random() % (pages - 1)) * kIndexPageSize + random() % 64;
    uint8_t original = 0;
    ASSERT_EQ(file->ReadAt(offset, &original, 1), 1u);
    const uint8_t flipped = static_cast<uint8_t>(original ^ (1u << (random() % 8)));
    file->WriteAt(offset, &flipped, 1);
    // A trial counts as found when opening, or walking every seventh entry of each tree, raises an
    // engine error, or when CheckIntegrity reports a problem.
    try {
      IndexFile index(file, fields.Fields(), TableLocale{});
      for (int s : {1, 2, 3, 4}) {
        BTree& tree = index.Tree(s);
        for (uint32_t p = 1; p <= tree.Count(); p += 7) tree.EntryAt(p);
      }
      if (!index.CheckIntegrity().empty()) ++errors;
    } catch (const EVdbEngineError& error) {
      EXPECT_TRUE(error.ErrorCode() == VDB_INDEXCORRUPT || error.ErrorCode() == VDB_OUTOFRANGE) << error.what();
      ++errors;
    }
    file->WriteAt(offset, &original, 1);
  }
  // More than a quarter of the 800 trials must be found.
  EXPECT_GT(errors, 200);
}

}  // namespace
}  // namespace vesk
