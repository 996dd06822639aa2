// Every write, rename, truncate, unlink and sync of the operations that
// replace a table's files, each made the point where the process stops or
// the power fails: the table opens afterwards (the open finishes the step),
// verifies clean and holds every record as it was or as the operation makes
// it, field for field, memos included.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "TableFixture.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableOptimize.h"
#include "engine/core/TableRepair.h"
#include "engine/core/TableRestructure.h"
#include "engine/core/TableSwap.h"
#include "support/FaultWalk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "secret";

// Every record as text by record ID: the fields by name, memos whole.
using Contents = std::map<int64_t, std::string>;

Contents Read(TDataDirectory& folder, const std::string& table) {
  Contents contents;
  TDataCursor cursor(folder.OpenTable(table, false, true), true);
  const std::vector<FieldDefinition>& fields = cursor.Table().Fields();
  std::vector<uint8_t> record;
  for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
    cursor.GetCurrent(record);
    std::string text;
    for (size_t i = 1; i < fields.size(); ++i) {
      text += fields[i].name + "=";
      if (fields[i].IsBlob()) {
        const std::vector<uint8_t> value = cursor.ReadBlob(record, i);
        text.append(value.begin(), value.end());
      } else {
        const FieldValue value = cursor.GetField(record, i);
        text += IsNull(value) ? "<null>" : FormatValue(value);
      }
      text += "|";
    }
    contents[std::get<int64_t>(cursor.GetField(record, 0))] = text;
  }
  return contents;
}

// The state every walk starts from: "People" (memos, deleted slots) and
// "Source" (other records, for the copy), kept aside and laid down again
// before each run.
class TableSwapWalkTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    session_->AddPassword(kPassword);
    Fill("People", 14, "p");
    Fill("Source", 6, "s");
    pristine_ = folder_.string() + "-pristine";
    fs::remove_all(pristine_);
    fs::copy(folder_, pristine_);
    old_ = Read(*directory_, "People");
    source_ = Read(*directory_, "Source");
  }
  void TearDown() override {
    fs::remove_all(pristine_);
    TableTest::TearDown();
  }

  void Fill(const std::string& name, int count, const std::string& tag) {
    directory_->CreateTable(name, PeopleDefinition(), IfExists::Refuse);
    auto cursor = Open(name);
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> record;
      cursor->InitRecord(record);
      cursor->PutField(record, 1, tag + std::to_string((i * 5) % 7));
      cursor->PutField(record, 2, tag + std::to_string(i));
      cursor->PutField(record, 3, int64_t{i});
      const std::string notes(static_cast<size_t>(30 + i * 90), static_cast<char>('a' + i % 26));
      cursor->WriteBlob(record, 4, {notes.begin(), notes.end()});
      cursor->Append(record);
    }
    for (int i = 0; i < count / 4; ++i) {
      ASSERT_TRUE(cursor->MoveFirst());
      cursor->MoveBy(i * 2);
      cursor->Delete();
    }
  }

  void LayDown() {
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(pristine_))
      fs::copy(entry.path(), folder_ / entry.path().filename());
  }

  // Walks `operation` (run in a child with a session of its own) over every
  // stop, with and without the loss of unsynced bytes, and checks after
  // each that People holds `old_` or `expected` and nothing else is left.
  void Walk(const std::function<void(const std::shared_ptr<TDataDirectory>&)>& operation, const Contents& expected,
            std::vector<FaultEffect> effects = {FaultEffect::Stop, FaultEffect::StopLosingUnsynced},
            const Contents* expectedSource = nullptr) {
    const auto work = [&] {
      auto session = std::make_shared<TDataSession>("Walk");
      session->AddPassword(kPassword);
      operation(session->OpenDirectory(folder_.string()));
    };
    const auto check = [&](const FaultPoint&) {
      std::vector<std::string> log;
      MaintenanceEvents events;
      events.log = [&](const std::string& line) { log.push_back(line); };
      // Opened as the program opens it: the journal step, then a change an
      // in-place step left marked under way is put right.
      ASSERT_NO_THROW((void)directory_->OpenTable("People", false, false));
      Contents now;
      ASSERT_NO_THROW(now = Read(*directory_, "People"));
      EXPECT_TRUE(VerifyTable(directory_, "People", events)) << ::testing::PrintToString(log);
      EXPECT_TRUE(now == old_ || now == expected) << ::testing::PrintToString(now);
      if (expectedSource != nullptr) {
        // One step over both tables: both old or both new.
        EXPECT_TRUE(VerifyTable(directory_, "Source", {}));
        EXPECT_EQ(Read(*directory_, "Source"), now == old_ ? source_ : *expectedSource);
      }
      for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind("People.", 0) == 0 || name.rfind("Source.", 0) == 0) << name << " left behind";
      }
    };
    for (FaultEffect effect : effects) {
      WalkEveryStop([&] { LayDown(); }, work, check, effect);
      if (HasFatalFailure()) return;
    }
    LayDown();
    work();
    EXPECT_EQ(Read(*directory_, "People"), expected);
  }

  RestructureRequest Restructured(bool encrypted, bool dropFirstName, bool addIndex) {
    RestructureRequest request;
    const TableDefinition definition = PeopleDefinition();
    for (size_t i = 0; i < definition.data.fields.size(); ++i) {
      if (dropFirstName && i == 2) continue;
      request.fields.push_back({static_cast<uint16_t>(i + 1), definition.data.fields[i]});
    }
    request.primary = definition.primary;
    request.secondaries = {definition.secondaries[0]};
    if (!dropFirstName) request.secondaries.push_back(definition.secondaries[1]);
    if (addIndex) request.secondaries.push_back(MakeIndex("AgeIndex", {4}));
    request.encrypted = encrypted;
    if (encrypted) request.password = kPassword;
    return request;
  }

  std::string pristine_;
  Contents old_;
  Contents source_;
};

TEST_F(TableSwapWalkTest, Optimise) {
  Walk([](auto& folder) { OptimizeTable(folder, "People", "NameIndex", false, {}); }, old_);
}

TEST_F(TableSwapWalkTest, RestructureWithoutAPassword) {
  Contents expected;
  for (const auto& [id, text] : old_) {
    // The first name goes: "LName=..|FName=..|Age=..|Notes=..|" loses its second field.
    const size_t from = text.find("FName=");
    expected[id] = text.substr(0, from) + text.substr(text.find('|', from) + 1);
  }
  Walk([&](auto& folder) { (void)RestructureTable(folder, "People", Restructured(false, true, false), {}, {}); },
       expected);
}

// Every run makes a new key block, which the child and the check each
// derive keys from at some cost: the power cut alone is walked here (the
// swap is the same as without a password, walked with both effects).
TEST_F(TableSwapWalkTest, RestructureWithAPassword) {
  Walk([&](auto& folder) { (void)RestructureTable(folder, "People", Restructured(true, false, false), {}, {}); }, old_,
       {FaultEffect::StopLosingUnsynced});
}

TEST_F(TableSwapWalkTest, RestructureOfIndexesInPlace) {
  Walk([&](auto& folder) { (void)RestructureTable(folder, "People", Restructured(false, false, true), {}, {}); }, old_);
}

TEST_F(TableSwapWalkTest, CopyOverAnExistingTable) {
  Walk(
      [](auto& folder) {
        auto source = folder->OpenTable("Source", false, true);
        CopyTable(source, kPrimarySlot, *folder, "People", {});
      },
      source_);
}

// The journal can name several tables: the step is one for all of them.
TEST_F(TableSwapWalkTest, TwoTablesSwapTheirRecordsInOneStep) {
  Walk(
      [](auto& folder) {
        auto people = folder->OpenTable("People", true, false);
        auto source = folder->OpenTable("Source", true, false);
        TemporaryTable newPeople(folder, "People"), newSource(folder, "Source");
        for (auto [from, to] : {std::pair{source.get(), &newPeople}, std::pair{people.get(), &newSource}}) {
          CreateTableWith(*folder, to->Name(), DefinitionOf(*from), {});
          auto target = folder->OpenTable(to->Name(), true, false);
          const MaintenanceEvents events;
          ProgressPacer pacer(events, 20, "");
          CopyRecords(*from, kPrimarySlot, pacer, *target, true);
        }
        TableSwap swap(*folder);
        swap.Replace("People", newPeople, false);
        swap.Replace("Source", newSource, false);
        swap.Commit();
      },
      source_, {FaultEffect::Stop, FaultEffect::StopLosingUnsynced}, &old_);
}

TEST_F(TableSwapWalkTest, Empty) {
  Walk([](auto& folder) { folder->OpenTable("People", true, false)->EmptyTable(); }, {});
}

}  // namespace
}  // namespace vesk::testing
