// Optimise, copy, empty, restructure and upgrade: records, IDs and BLOBs
// survive; argument errors and a stopped restructure leave the table as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "TableFixture.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableOptimize.h"
#include "engine/core/TableRepair.h"
#include "engine/core/TableRestructure.h"
#include "engine/core/TableUpgrade.h"
#include "engine/files/BTree.h"
#include "engine/files/EngineError.h"
#include "engine/files/TextIndex.h"

namespace vesk::testing {
namespace {

// Cursor positions of the People fields, counted from 0, while index and restructure definitions
// number the same fields from 1 (ZIndex is 1, Age is 4, Notes is 5).
constexpr size_t kId = 0, kLName = 1, kFName = 2, kAge = 3, kNotes = 4;

// One record as these tests compare it: ID, both names and the memo text. Age is left out, so
// equality ignores it.
struct Person {
  int64_t id;
  std::string lname, fname;
  std::string notes;
  friend bool operator==(const Person&, const Person&) = default;
};

class TableMaintenanceTest : public TableTest {
 protected:
  // Builds People with 300 records, then deletes those whose ID is a multiple of 3. IDs run 1 to
  // 300, so 100 go and 200 remain, with gaps in the file.
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    auto cursor = Open("People");
    for (int i = 0; i < 300; ++i) {
      std::vector<uint8_t> record;
      cursor->InitRecord(record);
      // 37 and 101 share no factor, so i·37 mod 101 visits all 101 names in scattered order (i=1
      // gives L37, i=2 L74, i=3 L10). The physical order is therefore not the name order.
      cursor->PutField(record, kLName, "L" + std::to_string((i * 37) % 101));
      cursor->PutField(record, kFName, "F" + std::to_string(i));
      cursor->PutField(record, kAge, int64_t{i % 90});
      // Every fourth record gets no memo. The others get i·3 x's, so i=5 gives 15 x's.
      const std::string notes = i % 4 == 0 ? "" : std::string(static_cast<size_t>(i * 3), 'x');
      // An empty memo is never written, so that record's BLOB field stays unset, and People reads
      // it back as an empty string.
      if (!notes.empty()) cursor->WriteBlob(record, kNotes, {notes.begin(), notes.end()});
      cursor->Append(record);
    }
    std::vector<uint8_t> record;
    // After a delete, the cursor may already stand on the following record. That record is
    // examined without a MoveNext so it is not skipped, and MoveNext runs only when the cursor is
    // off every record.
    for (bool ok = cursor->MoveFirst(); ok;) {
      cursor->GetCurrent(record);
      if (std::get<int64_t>(cursor->GetField(record, kId)) % 3 == 0) {
        cursor->Delete();
        ok = cursor->OnRecord() || cursor->MoveNext();
      } else {
        ok = cursor->MoveNext();
      }
    }
  }

  // Reads every record through a cursor of its own, opened on the named table in the fixture's
  // directory or the one given. Results come out in the cursor's default order, so two reads of
  // unchanged data compare equal element by element.
  std::vector<Person> People(const std::string& table = "People", TDataDirectory* directory = nullptr) {
    std::vector<Person> people;
    auto cursor = std::make_unique<TDataCursor>((directory ? *directory : *directory_).OpenTable(table, false, true), true);
    std::vector<uint8_t> record;
    for (bool ok = cursor->MoveFirst(); ok; ok = cursor->MoveNext()) {
      cursor->GetCurrent(record);
      std::vector<uint8_t> notes = cursor->ReadBlob(record, kNotes);
      auto text = [&](size_t f) {
        FieldValue v = cursor->GetField(record, f);
        // A null text field becomes an empty string, so null and empty compare the same in Person.
        return IsNull(v) ? std::string() : std::get<std::string>(v);
      };
      people.push_back({std::get<int64_t>(cursor->GetField(record, kId)), text(kLName), text(kFName),
                        std::string(notes.begin(), notes.end())});
    }
    return people;
  }

  // The whole file as bytes, used to prove that a refused operation rewrote nothing, headers
  // included. A file that cannot be opened yields an empty vector.
  std::vector<uint8_t> Bytes(const std::string& file) {
    std::ifstream in(folder_ / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  bool Sound(const std::string& table = "People") {
    return VerifyTable(directory_, table, {});
  }

  // A request that restructures People into itself. Each field is paired with its current 1-based
  // number, and the indexes are copied unchanged. Tests change one thing in it to isolate one
  // effect.
  RestructureRequest SameStructure() {
    RestructureRequest request;
    const TableDefinition definition = PeopleDefinition();
    for (size_t i = 0; i < definition.data.fields.size(); ++i) {
      request.fields.push_back({static_cast<uint16_t>(i + 1), definition.data.fields[i]});
    }
    request.primary = definition.primary;
    request.secondaries = definition.secondaries;
    return request;
  }
};

TEST_F(TableMaintenanceTest, OptimiseStoresRecordsInIndexOrderWithoutGapsAndKeepsIds) {
  const std::vector<Person> before = People();
  // Optimising along NameIndex must keep every record, its ID and its memo, and must leave DBK,
  // IBK and BLB backups of the three files.
  OptimizeTable(directory_, "People", "NameIndex", false, {});
  EXPECT_TRUE(Sound());
  EXPECT_EQ(People(), before);
  for (const char* backup : {"People.DBK", "People.IBK", "People.BBK"}) {
    EXPECT_TRUE(std::filesystem::exists(folder_ / backup)) << backup;
  }
  auto table = directory_->OpenTable("People", true, false);
  // The rewritten file holds only the 200 live records, with no free list. lastRecordId stays at
  // 300, so later appends do not reuse the IDs of the deleted records.
  EXPECT_EQ(table->Data().SlotCount(), before.size());
  EXPECT_EQ(table->Data().Header().firstFreeRecord, 0);
  EXPECT_EQ(table->Data().Header().lastRecordId, 300);
  TDataCursor physical(table, true);
  physical.SetIndexSlot(kPhysicalOrder);
  // Read in file order, the records follow NameIndex (LName then FName), so their LName values
  // come out sorted.
  std::vector<std::string> names = Column(physical, kLName);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(TableMaintenanceTest, CopyKeepsIdsAndBlobsAndReplacesTheTarget) {
  const std::vector<Person> before = People();
  auto other = session_->OpenDirectory((folder_ / "other").string());
  std::filesystem::create_directories(folder_ / "other");
  other->CreateTable("Copy", PeopleDefinition(), IfExists::Refuse);
  {
    auto source = directory_->OpenTable("People", false, true);
    // CopyTable replaces the existing empty Copy table in the other directory.
    CopyTable(source, kPrimarySlot, *other, "Copy", {});
    // Naming the source itself as the target, even with different letter case, is refused with an
    // engine error.
    EXPECT_THROW(CopyTable(source, kPrimarySlot, *directory_, "people", {}), EVdbEngineError);
  }
  EXPECT_EQ(People("Copy", other.get()), before);
  EXPECT_TRUE(VerifyTable(other, "Copy", {}));
  // The source is read again after the copy, to show that the copy left it untouched.
  EXPECT_EQ(People(), before);
}

// In file order, a run of slots is read at once with its deleted slots
// among the others: the copy and the optimised table leave those out.
TEST_F(TableMaintenanceTest, CopyAndOptimiseInFileOrderLeaveOutTheDeletedSlots) {
  const std::vector<Person> before = People();
  std::filesystem::create_directories(folder_ / "other");
  auto other = session_->OpenDirectory((folder_ / "other").string());
  CopyTable(directory_->OpenTable("People", false, true), kPhysicalOrder, *other, "Copy", {});
  EXPECT_EQ(People("Copy", other.get()), before);
  EXPECT_TRUE(VerifyTable(other, "Copy", {}));
  OptimizeTable(directory_, "People", "", true, {});
  EXPECT_EQ(People(), before);
  EXPECT_TRUE(Sound());
  // The deleted slots do not come back: the optimised file has exactly one slot per live record.
  EXPECT_EQ(directory_->OpenTable("People", true, false)->Data().SlotCount(), before.size());
}

// A copy takes its indexes from the source's trees only while they agree
// with the records: an index that does not must not reach the copy, whose
// indexes are then built from the records.
TEST_F(TableMaintenanceTest, CopyAndOptimiseMakeSoundIndexesFromASourceIndexThatDisagreesWithItsRecords) {
  using Entry = std::pair<std::vector<uint8_t>, uint32_t>;
  struct Fault {
    const char* name;
    // Each fault damages NameIndex in Work. Its arguments are the tree, two live entries and the
    // number of the slot just deleted.
    std::function<void(BTree&, const Entry& a, const Entry& b, uint32_t deletedSlot)> make;
  };
  const Fault faults[] = {
      {"StaleKey",
       [](BTree& tree, const Entry& a, const Entry&, uint32_t) {
         std::vector<uint8_t> other = a.first;
         // Changing one key byte leaves an entry whose key no longer matches the fields of the
         // record it points to.
         other[1] = 'Z';
         tree.Remove(a.first.data());
         tree.Insert(other.data(), a.second);
       }},
      {"MissingEntry", [](BTree& tree, const Entry& a, const Entry&, uint32_t) { tree.Remove(a.first.data()); }},
      {"EntryForADeletedSlot",
       [](BTree& tree, const Entry& a, const Entry&, uint32_t deleted) {
         tree.Remove(a.first.data());
         tree.Insert(a.first.data(), deleted);
       }},
      {"TwoRecordsSwapped",
       [](BTree& tree, const Entry& a, const Entry& b, uint32_t) {
         tree.Remove(a.first.data());
         tree.Remove(b.first.data());
         tree.Insert(a.first.data(), b.second);
         tree.Insert(b.first.data(), a.second);
       }},
  };
  const std::vector<Person> before = People();
  std::filesystem::create_directories(folder_ / "other");
  auto other = session_->OpenDirectory((folder_ / "other").string());
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Every fault starts from a fresh copy of People, made without gaps, which replaces the Work
    // left by the previous fault.
    CopyTable(directory_->OpenTable("People", false, true), kPrimarySlot, *directory_, "Work", {});
    {
      auto work = directory_->OpenTable("Work", true, false);
      BTree& tree = work->Indexes().Tree(*work->Indexes().FindIndex("NameIndex"));
      std::vector<Entry> entries;
      std::vector<bool> indexed(work->Data().SlotCount() + 1, false);
      // Entries are counted from 1, so 1 to Count() walks the whole tree. Each key has the tree's
      // fixed key size.
      tree.ForEachEntry(1, tree.Count(), [&](const uint8_t* key, uint32_t number) {
        entries.emplace_back(std::vector<uint8_t>(key, key + tree.Keys().KeySize()), number);
        indexed[number] = true;
      });
      // One NameIndex entry for each of the 200 live records.
      ASSERT_EQ(entries.size(), before.size());
      // Work is a copy without gaps: a deleted slot is made by a delete.
      TDataCursor cursor(work, false);
      cursor.SetIndexSlot(kPhysicalOrder);
      ASSERT_TRUE(cursor.MoveLast());
      cursor.Delete();
      // Work has no gaps, so its last physical slot is numbered SlotCount, and the delete leaves
      // the slot count as it was.
      const uint32_t deleted = static_cast<uint32_t>(work->Data().SlotCount());
      // The delete also took that record's entry out of the tree. Dropping it here keeps
      // entries[10] and entries[20] pointing at live records.
      entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.second == deleted; }),
                    entries.end());
      fault.make(tree, entries[10], entries[20], deleted);
      // The damaged tree and its header are written out, so the following opens of Work see the
      // fault.
      work->Indexes().Flush({.header = true});
    }
    EXPECT_FALSE(Sound("Work"));
    // Read through the primary index, which the fault did not touch, so this is the set of records
    // any sound copy must hold.
    const std::vector<Person> kept = People("Work");
    CopyTable(directory_->OpenTable("Work", false, true), kPrimarySlot, *other, "Copy", {});
    EXPECT_TRUE(VerifyTable(other, "Copy", {}));
    EXPECT_EQ(People("Copy", other.get()), kept);
    // Optimising in place must also rebuild NameIndex from the records and end sound, with the
    // same records.
    OptimizeTable(directory_, "Work", "", true, {});
    EXPECT_TRUE(Sound("Work"));
    EXPECT_EQ(People("Work"), kept);
  }
}

// A copy along an index that lists a deleted record leaves the record out,
// so every record after it goes one slot earlier than the index promised:
// the copy's indexes must follow its records, not the source's index.
TEST_F(TableMaintenanceTest, ACopyAlongAnIndexThatListsADeletedRecordLeavesItOutAndStaysSound) {
  CopyTable(directory_->OpenTable("People", false, true), kPrimarySlot, *directory_, "Work", {});
  std::vector<Person> kept;
  {
    auto work = directory_->OpenTable("Work", true, false);
    BTree& primary = work->Indexes().Tree(kPrimarySlot);
    std::vector<uint8_t> key;
    // For the 200-slot gapless copy, middle is slot 100.
    const uint32_t middle = static_cast<uint32_t>(work->Data().SlotCount() / 2);
    primary.ForEachEntry(1, primary.Count(), [&](const uint8_t* entry, uint32_t number) {
      if (number == middle) key.assign(entry, entry + primary.Keys().KeySize());
    });
    ASSERT_FALSE(key.empty());
    TDataCursor cursor(work, false);
    cursor.SetIndexSlot(kPhysicalOrder);
    ASSERT_TRUE(cursor.MoveFirst());
    // MoveFirst lands on slot 1, so middle−1 further moves reach slot middle. This holds only
    // because Work has no gaps.
    for (uint32_t n = 1; n < middle; ++n) ASSERT_TRUE(cursor.MoveNext());
    cursor.Delete();
    // The delete removed the record's primary entry; putting the old key back makes the primary
    // index list a deleted slot.
    primary.Insert(key.data(), middle);
    work->Indexes().Flush({.header = true});
  }
  EXPECT_FALSE(Sound("Work"));
  std::filesystem::create_directories(folder_ / "other");
  auto other = session_->OpenDirectory((folder_ / "other").string());
  CopyTable(directory_->OpenTable("Work", false, true), kPrimarySlot, *other, "Copy", {});
  EXPECT_TRUE(VerifyTable(other, "Copy", {}));
  std::vector<Person> expected = People();
  std::vector<Person> copied = People("Copy", other.get());
  // The copy follows the damaged primary index, but leaves the deleted record out: 199 records
  // against People's 200.
  EXPECT_EQ(copied.size(), expected.size() - 1);
}

TEST_F(TableMaintenanceTest, CopyAndOptimiseKeepAnEncryptedTable) {
  TableDefinition definition = PeopleDefinition();
  definition.data.encrypted = true;
  definition.data.password = "s3cret";
  // The session must know the password to open Secret and any copy of it.
  session_->AddPassword("s3cret");
  directory_->CreateTable("Secret", definition, IfExists::Refuse);
  {
    auto cursor = Open("Secret");
    for (int i = 0; i < 200; ++i) {
      std::vector<uint8_t> record;
      cursor->InitRecord(record);
      cursor->PutField(record, kLName, "L" + std::to_string((i * 53) % 71));
      cursor->PutField(record, kFName, "F" + std::to_string(i));
      // Memos grow by 7 bytes per record (1, 8, 15, …) and cycle through the 26 lowercase letters,
      // so each one differs.
      const std::string notes(static_cast<size_t>(1 + i * 7), static_cast<char>('a' + i % 26));
      cursor->WriteBlob(record, kNotes, {notes.begin(), notes.end()});
      cursor->Append(record);
      // The record just appended is deleted when i is a multiple of 5, so 40 of the 200 go and 160
      // remain.
      if (i % 5 == 0) cursor->Delete();
    }
  }
  const std::vector<Person> before = People("Secret");
  ASSERT_EQ(before.size(), 160u);
  auto other = session_->OpenDirectory((folder_ / "other").string());
  std::filesystem::create_directories(folder_ / "other");
  CopyTable(directory_->OpenTable("Secret", false, true), kPrimarySlot, *other, "Secret", {});
  EXPECT_EQ(People("Secret", other.get()), before);
  EXPECT_TRUE(VerifyTable(other, "Secret", {}));
  // Optimised along the case-insensitive LNameIndex, the encrypted table must still hold exactly
  // its live records.
  OptimizeTable(directory_, "Secret", "LNameIndex", true, {});
  EXPECT_EQ(People("Secret"), before);
  EXPECT_TRUE(Sound("Secret"));
  EXPECT_EQ(directory_->OpenTable("Secret", true, false)->Data().SlotCount(), before.size());
}

TEST_F(TableMaintenanceTest, EmptyingRestartsIdsAndKeepsTextParameters) {
  TableDefinition definition = PeopleDefinition();
  // Notes is field 5 counted from 1, so the text index covers the memo.
  definition.textIndexFields = {5};
  TextIndexParameters parameters;
  parameters.stopWords = {"THE"};
  const std::vector<uint8_t> stored = EncodeTextIndexParameters(parameters);
  CreateTableWith(*directory_, "Texts", definition, stored);
  auto cursor = Open("Texts", true);
  Add(*cursor, {{kLName, std::string("A")}});
  Add(*cursor, {{kLName, std::string("B")}});
  cursor->Table().EmptyTable();
  EXPECT_EQ(cursor->RecordCount(), 0u);
  Add(*cursor, {{kLName, std::string("C")}});
  std::vector<uint8_t> record;
  ASSERT_TRUE(cursor->MoveFirst());
  cursor->GetCurrent(record);
  // After emptying, numbering restarts: the first new record gets ID 1.
  EXPECT_EQ(std::get<int64_t>(cursor->GetField(record, kId)), 1);
  EXPECT_EQ(TextParametersOf(cursor->Table()), stored);
}

// One invalid restructure request: a name for the trace, the error code it must raise, and the
// change applied to SameStructure.
struct BadArguments {
  const char* name;
  uint16_t code;
  std::function<void(RestructureRequest&)> change;
};

TEST_F(TableMaintenanceTest, ArgumentErrorsLeaveTheTableUnchanged) {
  // Each case breaks exactly one rule: a password of blanks or of 16 characters, an unknown
  // language, a last auto-increment of −2, 1025 fields, 32-byte BLOB blocks, field type 0, an
  // index on field 9 of five, or a second LNameIndex.
  const BadArguments cases[] = {
      {"blank password", VDB_INVALIDPASSWORD, [](auto& r) { r.encrypted = true, r.password = "   "; }},
      {"long password", VDB_INVALIDPASSWORD, [](auto& r) { r.encrypted = true, r.password = std::string(16, 'p'); }},
      {"unknown language", VDB_CANNOTLOADLDDRV, [](auto& r) { r.languageId = 9999; }},
      {"auto-increment below -1", VDB_FLDLIMIT, [](auto& r) { r.lastAutoInc = -2; }},
      {"too many fields", VDB_FLDLIMIT, [](auto& r) { r.fields.resize(1025, r.fields.back()); }},
      {"small BLOB blocks", VDB_BLOBLIMIT, [](auto& r) { r.blobBlockSize = 32; }},
      {"unknown field type", VDB_INVALIDFLDTYPE, [](auto& r) { r.fields[2].definition.type = 0; }},
      {"index on a missing field", VDB_INVALIDIDXDESC, [](auto& r) { r.secondaries[0].fieldNumbers = {9}; }},
      {"duplicate index", VDB_INDEXEXISTS, [](auto& r) { r.secondaries.push_back(r.secondaries[0]); }},
  };
  // Taken once, before the cases. Each case must then leave all three files identical byte for
  // byte, so a refusal must come before anything is written.
  const auto data = Bytes("People.DAT"), index = Bytes("People.IDX"), blobs = Bytes("People.BLB");
  for (const BadArguments& c : cases) {
    SCOPED_TRACE(c.name);
    RestructureRequest request = SameStructure();
    c.change(request);
    try {
      (void)RestructureTable(directory_, "People", request, {}, {});
      ADD_FAILURE() << "no error";
    } catch (const EVdbEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code) << error.what();
    }
    EXPECT_TRUE(data == Bytes("People.DAT") && index == Bytes("People.IDX") && blobs == Bytes("People.BLB"));
  }
}

TEST_F(TableMaintenanceTest, ConversionLossesAreReportedAndAStopLeavesTheTableUnchanged) {
  RestructureRequest request = SameStructure();
  request.fields[kFName].definition = MakeField("FName", kTypeInteger);  // "F12" is no number
  const auto data = Bytes("People.DAT"), index = Bytes("People.IDX");
  std::vector<std::pair<DataLossCause, std::string>> losses;
  // Setting go to false at the first loss stops the restructure. It returns false, with the data
  // and index files unchanged and no DBK backup made.
  auto stop = [&](DataLossCause cause, const std::string& context, bool& go, bool&) {
    losses.emplace_back(cause, context);
    go = false;
  };
  EXPECT_FALSE(RestructureTable(directory_, "People", request, {}, stop));
  ASSERT_EQ(losses.size(), 1u);
  // The report names the cause and the field whose value failed to convert.
  EXPECT_EQ(losses[0], std::make_pair(DataLossCause::FieldConversion, std::string("FName")));
  EXPECT_TRUE(data == Bytes("People.DAT") && index == Bytes("People.IDX"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "People.DBK"));

  // Going on leaves out every record whose value does not convert.
  int asked = 0;
  // This callback leaves go as it is, so the restructure goes on past each loss.
  auto goOn = [&](DataLossCause, const std::string&, bool&, bool&) { ++asked; };
  EXPECT_TRUE(RestructureTable(directory_, "People", request, {}, goOn));
  // Every live FName ("F1", "F2", …) fails to convert to an integer, so each of the 200 records is
  // reported once and dropped, leaving the table empty.
  EXPECT_EQ(asked, 200);
  EXPECT_TRUE(Sound());
  EXPECT_EQ(Open("People")->RecordCount(), 0u);
}

TEST_F(TableMaintenanceTest, ShorterFieldsCutValuesAndDeletedFieldsAreReportedButRecordsStay) {
  const std::vector<Person> before = People();
  RestructureRequest request = SameStructure();
  // With size 2, a first name such as "F123" is cut to "F1"; the loop below compares against
  // substr(0, 2).
  request.fields[kFName].definition.size = 2;
  request.fields.erase(request.fields.begin() + kAge);  // Age goes; Notes moves to field 4
  request.secondaries = {request.secondaries[0]};
  std::set<std::string> deleted;
  auto note = [&](DataLossCause cause, const std::string& context, bool&, bool&) {
    // Cutting a value is not reported through this callback; only the deletion of Age is, once.
    EXPECT_EQ(cause, DataLossCause::FieldDeletion);
    deleted.insert(context);
  };
  EXPECT_TRUE(RestructureTable(directory_, "People", request, {}, note));
  EXPECT_EQ(deleted, std::set<std::string>{"Age"});
  EXPECT_TRUE(Sound());
  auto cursor = Open("People");
  ASSERT_EQ(cursor->RecordCount(), before.size());
  std::vector<uint8_t> record;
  size_t i = 0;
  // Records come back in primary order, matching before element by element. ID, cut first name and
  // memo are checked for each.
  for (bool ok = cursor->MoveFirst(); ok; ok = cursor->MoveNext(), ++i) {
    cursor->GetCurrent(record);
    EXPECT_EQ(std::get<int64_t>(cursor->GetField(record, kId)), before[i].id);
    EXPECT_EQ(std::get<std::string>(cursor->GetField(record, kFName)), before[i].fname.substr(0, 2));
    // With Age gone, Notes sits at cursor position 3.
    std::vector<uint8_t> notes = cursor->ReadBlob(record, 3);
    EXPECT_EQ(std::string(notes.begin(), notes.end()), before[i].notes);
  }
}

TEST_F(TableMaintenanceTest, IndexChangesAloneAreMadeInPlace) {
  const std::vector<Person> before = People();
  RestructureRequest request = SameStructure();
  request.secondaries.erase(request.secondaries.begin());
  // Field 4 counted from 1 is Age.
  request.secondaries.push_back(MakeIndex("AgeIndex", {4}));
  request.description = "people";
  request.lastAutoInc = 1000;
  EXPECT_TRUE(RestructureTable(directory_, "People", request, {}, {}));
  // Only the index file is rebuilt, so it alone gets a backup.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "People.IBK"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "People.DBK"));
  EXPECT_TRUE(Sound());
  EXPECT_EQ(People(), before);
  auto table = directory_->OpenTable("People", false, false);
  EXPECT_FALSE(table->Indexes().FindIndex("LNameIndex"));
  EXPECT_TRUE(table->Indexes().FindIndex("AgeIndex"));
  EXPECT_EQ(table->Data().Header().description, "people");
  // lastAutoInc from the request becomes the header's lastRecordId, rising from 300 to 1000.
  EXPECT_EQ(table->Data().Header().lastRecordId, 1000);
}

TEST_F(TableMaintenanceTest, UpgradeOfACurrentTableOnlyLogs) {
  std::vector<std::string> lines;
  MaintenanceEvents events;
  events.log = [&](const std::string& line) { lines.push_back(line); };
  const auto data = Bytes("People.DAT");
  UpgradeTable(directory_, "People", events);
  // A table already at the current version gets just this log line and no rewrite.
  EXPECT_EQ(lines, std::vector<std::string>{"People is already at the highest table version of 3.00, upgrade aborted"});
  EXPECT_EQ(data, Bytes("People.DAT"));
}

}  // namespace
}  // namespace vesk::testing
