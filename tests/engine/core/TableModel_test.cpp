// Long random runs of appends, changes and deletes against a model, with the
// integrity walkers of the index and BLOB files after the run and after a
// reopen: every index in the right order, every memo intact, nothing lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "TableFixture.h"
#include "engine/files/BTree.h"
#include "engine/files/Collation.h"
#include "engine/files/TextIndex.h"

namespace vesk::testing {
namespace {

// Cursor positions counted from 0. ModelDefinition numbers the same fields from 1.
constexpr size_t kId = 0, kName = 1, kAge = 2, kNotes = 3;

struct Row {
  std::string name;
  int64_t age;
  std::string notes;
};

TableDefinition ModelDefinition() {
  TableDefinition definition;
  definition.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 30),
                            MakeField("Age", kTypeInteger), MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  // With 128-byte blocks, most memos take chains of several blocks, so growth, shrinking and
  // freeing of chains all occur.
  definition.data.blobBlockSize = 128;
  definition.primary = MakeIndex("", {1}, true);
  IndexDefinition names = MakeIndex("NameIndex", {2}, false, true);
  names.compression = kCompressFull;
  // AgeIndex sorts on Age, then Name. Only Age is descending, and duplicate compression packs the
  // many repeated ages.
  IndexDefinition ages = MakeIndex("AgeIndex", {3, 2});
  ages.fieldDescending = {true, false};
  ages.compression = kCompressDuplicate;
  definition.secondaries = {names, ages};
  // A text index over Notes (field 4 counted from 1).
  definition.textIndexFields = {4};
  return definition;
}

struct ModelRun {
  const char* name;
  bool exclusive;
  // The data and BLOB cache limits in bytes, written into the session settings before the table is
  // created.
  uint32_t dataCacheBytes;  // small caches make every path through eviction and read-ahead run
  uint32_t blobCacheBytes;
};

class TableModelTest : public TableTest, public ::testing::WithParamInterface<ModelRun> {
 protected:
  // Compares the table with the model through NameIndex, AgeIndex and the text index, then runs
  // the index and BLOB integrity walkers.
  void Verify(TDataCursor& cursor, const std::map<int64_t, Row>& model) {
    ASSERT_EQ(cursor.RecordCount(), model.size());
    // NameIndex: upper-cased name, then record ID.
    std::vector<std::pair<std::string, int64_t>> byName;
    // The model of the case-insensitive NameIndex: names are upper-cased with the same collation
    // routine, and ties are broken by ID. "Martin3" and "martin3" therefore sort by ID.
    for (auto& [id, row] : model) byName.emplace_back(UpperCase(row.name, 0), id);
    std::sort(byName.begin(), byName.end());
    cursor.SetIndexName("NameIndex");
    std::vector<uint8_t> record;
    size_t i = 0;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext(), ++i) {
      cursor.GetCurrent(record);
      const int64_t id = std::get<int64_t>(cursor.GetField(record, kId));
      ASSERT_LT(i, byName.size());
      ASSERT_EQ(id, byName[i].second) << "position " << i;
      const Row& row = model.at(id);
      FieldValue notes = cursor.GetField(record, kNotes);
      std::vector<uint8_t> memo = cursor.ReadBlob(record, kNotes);
      ASSERT_EQ(std::string(memo.begin(), memo.end()), row.notes);
      ASSERT_EQ(std::get<int64_t>(cursor.GetField(record, kAge)), row.age);
    }
    ASSERT_EQ(i, model.size());
    // AgeIndex: age descending, then name ascending (case-sensitive), then ID.
    std::vector<std::tuple<int64_t, std::string, int64_t>> byAge;
    // Negating the age makes an ascending sort give ages from high to low. Names then compare byte
    // by byte, which is case-sensitive.
    for (auto& [id, row] : model) byAge.emplace_back(-row.age, row.name, id);
    std::sort(byAge.begin(), byAge.end());
    cursor.SetIndexName("AgeIndex");
    i = 0;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext(), ++i) {
      cursor.GetCurrent(record);
      ASSERT_EQ(std::get<int64_t>(cursor.GetField(record, kId)), std::get<2>(byAge[i]));
    }
    // The text index holds one key per distinct word per record.
    size_t words = 0;
    const TextIndexParameters parameters = DefaultTextIndexParameters();
    // The expected number of text-index keys is the sum, over records, of the distinct words found
    // with the default parameters. This assumes the table was created with those parameters.
    for (auto& [id, row] : model) words += TextIndexWords(row.notes, parameters, {}).size();
    EXPECT_EQ(cursor.Table().Indexes().Tree(kTextIndexSlot).Count(), words);

    // An empty report means the walker found nothing wrong in any index tree.
    EXPECT_EQ(cursor.Table().Indexes().CheckIntegrity(), "");
    // Replaced chains go back to the free list once the changes are on the device.
    cursor.FlushBuffers();
    std::vector<std::pair<int32_t, int32_t>> chains;
    cursor.SetIndexName("");
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      // A first block of 0 means the record has no memo. Every other chain, with its signature, is
      // handed to the BLOB file's walker.
      BlobRef ref = GetBlobRef(cursor.Fields()[kNotes], record.data());
      if (ref.firstBlock != 0) chains.emplace_back(ref.firstBlock, ref.signature);
    }
    EXPECT_EQ(cursor.Table().Blobs()->CheckIntegrity(chains), "");
  }
};

TEST_P(TableModelTest, RandomChangesKeepEveryStructureSound) {
  const bool exclusive = GetParam().exclusive;
  session_->Settings().maxTableDataBufferSize = GetParam().dataCacheBytes;
  session_->Settings().maxTableBlobBufferSize = GetParam().blobCacheBytes;
  directory_->CreateTable("Model", ModelDefinition(), IfExists::Refuse);
  std::map<int64_t, Row> model;
  // Fixed seeds per mode make each run repeatable, while shared and exclusive runs see different
  // sequences.
  std::mt19937 random(exclusive ? 7 : 11);
  const std::vector<std::string> names = {"Martin", "martin", "Bernard", "Élodie", "Zoé", "Durand", "Petit", "Roux"};
  const std::vector<std::string> words = {"rendez-vous", "client", "the", "fidèle", "appel", "Paris", "lundi", "note"};
  auto randomNotes = [&] {
    std::string text;
    // Values 0 to 10 give a count of zero or less, so about 11 in 61 memos are empty, and the rest
    // run up to 50 words.
    const int count = std::uniform_int_distribution<int>(0, 60)(random) - 10;
    // Every seventh word ends a line with ".\n", so the text has sentence breaks and repeated
    // words for the text index.
    for (int i = 0; i < count; ++i) text += words[random() % words.size()] + (i % 7 == 6 ? ".\n" : " ");
    return text;
  };
  {
    auto cursor = Open("Model", exclusive);
    std::vector<uint8_t> shown, record;
    for (int step = 0; step < 3000; ++step) {
      const int action = static_cast<int>(random() % 10);
      // Roughly half of the steps append, three in ten edit and two in ten delete. An empty model
      // always appends.
      if (model.empty() || action < 5) {
        // A base name plus a number below 50 gives many equal names and many that differ only in
        // case or accent.
        Row row{names[random() % names.size()] + std::to_string(random() % 50), static_cast<int64_t>(random() % 90),
                randomNotes()};
        Add(*cursor, {{kName, row.name}, {kAge, row.age}, {kNotes, row.notes}});
        cursor->GetCurrent(record);
        // After Append, the cursor stands on the new record, whose auto-increment ID becomes its
        // key in the model.
        model[std::get<int64_t>(cursor->GetField(record, kId))] = row;
        continue;
      }
      // A uniformly chosen live record, found by ID before it is edited or deleted.
      auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
      ASSERT_TRUE(cursor->GotoRecordId(static_cast<int32_t>(it->first)));
      if (action < 8) {
        cursor->GetCurrent(shown);
        cursor->Edit(shown, record);
        if (random() % 2) {
          // An edited name loses its number, which adds further duplicates.
          it->second.name = names[random() % names.size()];
          cursor->PutField(record, kName, it->second.name);
        }
        if (random() % 2) {
          it->second.notes = randomNotes();
          cursor->PutField(record, kNotes, it->second.notes);
        }
        // Age changes on every edit, so AgeIndex entries move even when nothing else does.
        it->second.age = static_cast<int64_t>(random() % 90);
        cursor->PutField(record, kAge, it->second.age);
        cursor->Post(record);
      } else {
        cursor->Delete();
        model.erase(it);
      }
    }
    // Checked once through the cursor that made the changes, and again after a reopen, so cached
    // state and what reached the files are both verified.
    Verify(*cursor, model);
  }
  auto reopened = Open("Model");
  Verify(*reopened, model);
}

// The tiny caches (200 and 512 bytes) force eviction and read-ahead on nearly every access.
INSTANTIATE_TEST_SUITE_P(Runs, TableModelTest,
                         ::testing::Values(ModelRun{"Shared", false, 16384, 32768},
                                           ModelRun{"Exclusive", true, 16384, 32768},
                                           ModelRun{"ExclusiveTinyCaches", true, 200, 512}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::testing
