/*
 * Tests TDataSet behaviour on the in-memory data set from the fixture. The tests cover the order
 * of events, cursor movement, the messages of misuse, failed and retried posts and deletes,
 * refresh after outside deletions, required fields, edit locks, new-record defaults, calculated
 * fields, bookmarks, Locate and ReadRows. Most tests open people, act on it, then check the state,
 * the rows and log.
 */
#include "engine/components/DataSet.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/components/DataSetFixture.h"

namespace vesk::testing {
namespace {

using DataSetTest = DataSetFixture;

TEST_F(DataSetTest, FiresEventsInOrder) {
  struct Case {
    const char* name;
    std::function<void(TDataSet&)> action;
    std::vector<std::string> expected;
  };
  // Each case starts from a closed set reopened quietly, so the log holds only the action's
  // events.
  const Case cases[] = {
      {"open", [](TDataSet& ds) { ds.Close(), ds.Open(); },
       {"BeforeClose", "StateChange", "AfterClose", "BeforeOpen", "StateChange", "DataChange", "AfterOpen",
        "AfterScroll"}},
      {"insert and post",
       [](TDataSet& ds) {
         // Insert scrolls to the new row. Setting a field logs FieldChange, and Post fires
         // UpdateData before BeforePost.
         ds.Insert();
         ds.FieldByName("LName").SetAsString("NEW");
         ds.Post();
       },
       {"BeforeInsert", "BeforeScroll", "StateChange", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll",
        "FieldChange LName", "UpdateData", "BeforePost", "StateChange", "DataChange", "AfterPost"}},
      {"edit and cancel",
       [](TDataSet& ds) {
         ds.Edit();
         ds.Cancel();
       },
       {"BeforeEdit", "StateChange", "DataChange", "AfterEdit", "BeforeCancel", "StateChange", "DataChange",
        "AfterCancel"}},
      {"delete", [](TDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "DataChange", "AfterDelete", "AfterScroll"}},
      {"scroll", [](TDataSet& ds) { ds.Next(); }, {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"scroll past the end fires nothing",
       [](TDataSet& ds) {
         // Last fires one scroll. Next at the end fires nothing, so only Last's three events
         // appear.
         ds.Last();
         ds.Next();
       },
       {"BeforeScroll", "DataChange", "AfterScroll"}},
      {"moving posts a modified record",
       [](TDataSet& ds) {
         // Moving off a modified edit posts it before scrolling.
         ds.Edit();
         ds.FieldByName("Age").SetAsInteger(41);
         ds.Next();
       },
       {"BeforeEdit", "StateChange", "DataChange", "AfterEdit", "FieldChange Age", "UpdateData",
        "BeforePost", "StateChange", "DataChange", "AfterPost", "BeforeScroll", "DataChange", "AfterScroll"}},
      {"moving cancels an untouched insert",
       [](TDataSet& ds) {
         // Moving off an insert with no changes cancels it instead of posting.
         ds.Insert();
         ds.First();
       },
       {"BeforeInsert", "BeforeScroll", "StateChange", "OnNewRecord", "DataChange", "AfterInsert", "AfterScroll",
        "UpdateData", "BeforeCancel", "StateChange", "DataChange", "AfterCancel", "BeforeScroll", "DataChange",
        "AfterScroll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    people.Close();
    OpenQuietly();
    c.action(people);
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(DataSetTest, NavigatesWithBofAndEof) {
  people.Open();
  EXPECT_TRUE(people.Bof());
  EXPECT_FALSE(people.Eof());
  EXPECT_EQ(LName(), "DUPONT");
  EXPECT_EQ(people.RecNo(), 1);
  // MoveBy returns the rows actually moved. From record 1, asking for 5 moves 2 and sets Eof, and
  // asking for 1 more moves 0. From record 2, -9 moves -1 and sets Bof.
  EXPECT_EQ(people.MoveBy(5), 2);
  EXPECT_TRUE(people.Eof());
  EXPECT_EQ(LName(), "DURAND");
  EXPECT_EQ(people.MoveBy(1), 0);
  people.Prior();
  EXPECT_FALSE(people.Eof());
  EXPECT_EQ(LName(), "Martin");
  EXPECT_EQ(people.MoveBy(-9), -1);
  EXPECT_TRUE(people.Bof());
  people.SetRecNo(3);
  EXPECT_EQ(LName(), "DURAND");
  EXPECT_EQ(people.RecordCount(), 3);
  people.Last();
  EXPECT_TRUE(people.Eof());
  EXPECT_FALSE(people.Bof());
}

TEST_F(DataSetTest, EmptyDataSetHasNoRecord) {
  MemoryDataSet empty({{"Name", ftString, 10}}, {});
  empty.Open();
  EXPECT_TRUE(empty.Bof());
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_TRUE(empty.FieldByName("Name").IsNull());
  EXPECT_TRUE(empty.GetBookmark().empty());
  EXPECT_THROW(empty.Delete(), EDatabaseError);
  // With no record to edit, Edit starts an insert.
  empty.Edit();  // nothing to edit: starts an insert
  EXPECT_EQ(empty.State(), dsInsert);
  empty.FieldByName("Name").SetAsString("first");
  empty.Post();
  EXPECT_EQ(empty.RecordCount(), 1);
  EXPECT_FALSE(empty.Bof() || empty.Eof());
}

TEST_F(DataSetTest, RaisesOnMisuse) {
  // Returns the EDatabaseError text, or "no error" when the action throws nothing.
  auto message = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const EDatabaseError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { people.Next(); }), kClosedDataSetMessage);
  EXPECT_EQ(message([&] { people.Edit(); }), kClosedDataSetMessage);
  people.Open();
  EXPECT_EQ(message([&] { people.AddField("More", ftString, 5); }), kOpenDataSetMessage);
  EXPECT_EQ(message([&] { people.FieldByName("Nope"); }), "Field 'Nope' not found");
  EXPECT_EQ(message([&] { people.FieldByName("LName").SetAsString("x"); }), kNotEditingMessage);
  // Locate checks every listed field name, so an unknown second name fails the whole call.
  EXPECT_EQ(message([&] { people.Locate("LName;Zip", {Text("a"), Text("b")}); }), "Field 'Zip' not found");
  people.readOnly = true;
  EXPECT_EQ(message([&] { people.Edit(); }), "Cannot modify a read-only dataset");
  // The refused Edit leaves the set in browse state.
  EXPECT_EQ(people.State(), dsBrowse);
  // Field lookups ignore case.
  EXPECT_EQ(&people.FieldByName("lname"), people.FindField("LNAME"));
}

TEST_F(DataSetTest, PersistentFieldsMustExistInTheSource) {
  MemoryDataSet table({{"A", ftString, 5}}, {});
  table.AddField("B", ftString, 5);
  // A field added while closed must exist in the source, or Open throws and the set stays
  // inactive.
  EXPECT_THROW(table.Open(), EDatabaseError);
  EXPECT_FALSE(table.Active());
}

TEST_F(DataSetTest, FailedPostKeepsTheEditBuffer) {
  OpenQuietly();
  people.Insert();
  people.FieldByName("LName").SetAsString("ROSSI");
  // postError makes the memory engine's post fail with that code. The insert, its buffer and the
  // Modified flag all stay.
  people.postError = VDB_KEYVIOL;
  try {
    people.Post();
    FAIL() << "post should fail";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_KEYVIOL);  // the engine's error passes through unchanged
  }
  EXPECT_EQ(people.State(), dsInsert);
  EXPECT_EQ(LName(), "ROSSI");
  EXPECT_TRUE(people.Modified());
  EXPECT_EQ(std::count(log.begin(), log.end(), "AfterPost"), 0);

  people.postError.reset();
  people.Post();
  EXPECT_EQ(people.State(), dsBrowse);
  EXPECT_EQ(people.RecordCount(), 4);
  EXPECT_EQ(LName(), "ROSSI");
  // ID is assigned only when the row is stored, so 4 here shows the buffer was reloaded from the
  // stored row.
  EXPECT_EQ(people.FieldByName("ID").AsInteger(), 4);  // the current buffer holds the record as stored
}

TEST_F(DataSetTest, PostErrorHandlerMayRetry) {
  people.Open();
  people.Edit();
  people.FieldByName("Age").SetAsInteger(50);
  people.postError = VDB_RECLOCKFAILED;
  int calls = 0;
  // Returning Retry reruns the post. The handler clears the error, so the second try succeeds and
  // the handler runs once.
  people.OnPostError = [&](TDataSet&, const std::exception&) {
    ++calls;
    people.postError.reset();
    return TDataAction::Retry;
  };
  people.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(people.Rows()[0].values[3], Int(50));
  // The lock taken by Edit is released once the retried post succeeds.
  EXPECT_EQ(people.editLocks, 0);
}

TEST_F(DataSetTest, FailedDeleteKeepsTheRecord) {
  people.Open();
  people.Edit();
  people.deleteError = VDB_RECLOCKFAILED;
  log.clear();
  EXPECT_THROW(people.Delete(), EVdbEngineError);
  EXPECT_EQ(people.State(), dsEdit);
  EXPECT_EQ(people.RecordCount(), 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "AfterDelete"), 0);
  // With Retry and the error cleared, the delete goes through and the next record, Martin, becomes
  // current.
  people.OnDeleteError = [&](TDataSet&, const std::exception&) {
    people.deleteError.reset();
    return TDataAction::Retry;
  };
  people.Delete();
  EXPECT_EQ(people.RecordCount(), 2);
  EXPECT_EQ(LName(), "Martin");
}

TEST_F(DataSetTest, RefreshShowsOtherUsersDeletions) {
  people.Open();
  people.Next();
  // Removes the first stored row without events. Refresh keeps the current record while it exists
  // and otherwise moves to the next one. Trace: cursor on Martin; DUPONT goes and Martin stays as
  // record 1; Martin goes and DURAND is current; DURAND goes and the set is empty.
  people.DeleteBehindTheCursor(0);
  people.Refresh();
  EXPECT_EQ(LName(), "Martin");  // still there: stays
  EXPECT_EQ(people.RecNo(), 1);
  people.DeleteBehindTheCursor(0);
  people.Refresh();
  EXPECT_EQ(LName(), "DURAND");  // gone: the following record
  people.DeleteBehindTheCursor(0);
  people.Refresh();
  EXPECT_TRUE(people.IsEmpty());
  EXPECT_TRUE(people.FieldByName("LName").IsNull());
}

TEST_F(DataSetTest, RequiredFieldIsCheckedAfterBeforePost) {
  MemoryDataSet table({{"Name", ftString, 10, true}}, {});
  table.Open();
  table.Insert();
  // The required check runs after BeforePost, so a handler that fills the field lets the same post
  // succeed.
  EXPECT_THROW(table.Post(), EDatabaseError);
  EXPECT_EQ(table.State(), dsInsert);
  table.BeforePost = [](TDataSet& ds) { ds.FieldByName("Name").SetAsString("filled in"); };
  table.Post();
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(DataSetTest, EditCancelAndDeleteReleaseTheRecord) {
  people.Open();
  people.Edit();
  people.FieldByName("LName").SetAsString("CHANGED");
  // The first field change under Edit holds one record lock, and Cancel releases it.
  EXPECT_EQ(people.editLocks, 1);
  people.Cancel();
  EXPECT_EQ(people.editLocks, 0);
  EXPECT_EQ(LName(), "DUPONT");
  people.Last();
  people.Edit();
  // Deleting the record being edited releases its lock. Since it was the last record, the new last
  // record, Martin, becomes current.
  people.Delete();  // deleting the record being edited
  EXPECT_EQ(people.editLocks, 0);
  EXPECT_EQ(people.State(), dsBrowse);
  EXPECT_EQ(LName(), "Martin");  // the last one went, the new last one is current
  people.Insert();
  people.Delete();  // an insert is only cancelled
  EXPECT_EQ(people.RecordCount(), 2);
}

TEST_F(DataSetTest, NewRecordDefaultsDoNotCountAsModified) {
  people.OnNewRecord = [](TDataSet& ds) { ds.FieldByName("FName").SetAsString("default"); };
  people.Open();
  people.Append();
  EXPECT_EQ(people.FieldByName("FName").AsString(), "default");
  // Values set in OnNewRecord do not count as changes.
  EXPECT_FALSE(people.Modified());
  people.Next();  // unmodified: dropped
  EXPECT_EQ(people.RecordCount(), 3);
  people.Append();
  people.FieldByName("LName").SetAsString("LAST");
  people.First();  // modified: posted
  EXPECT_EQ(people.RecordCount(), 4);
  // The appended row is stored after the three originals, at index 3, and LName is column 1.
  EXPECT_EQ(std::get<std::string>(people.Rows()[3].values[1]), "LAST");
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRecord) {
  people.AddField("FullName", ftString, 61, TFieldKind::Calculated);
  int calculations = 0;
  people.OnCalcFields = [&](TDataSet& ds) {
    ++calculations;
    // The handler runs in dsCalcFields state. The value is recomputed on scroll, on each field
    // change while editing, on cancel and on post.
    EXPECT_EQ(ds.State(), dsCalcFields);
    ds.FieldByName("FullName").SetAsString(ds.FieldByName("FName").AsString() + " " + ds.FieldByName("LName").AsString());
  };
  people.Open();
  TField& full = people.FieldByName("FullName");
  EXPECT_EQ(full.AsString(), "Jean DUPONT");
  people.Next();
  EXPECT_EQ(full.AsString(), "Anne Martin");
  people.Edit();
  people.FieldByName("FName").SetAsString("Anna");
  EXPECT_EQ(full.AsString(), "Anna Martin");  // recomputed while editing
  people.Cancel();
  EXPECT_EQ(full.AsString(), "Anne Martin");
  people.Edit();
  people.FieldByName("LName").SetAsString("MARTINI");
  people.Post();
  EXPECT_EQ(full.AsString(), "Anne MARTINI");
  EXPECT_THROW(full.SetAsString("x"), EDatabaseError);  // only OnCalcFields writes it
  EXPECT_GT(calculations, 0);
  people.Close();
  people.Open();  // persistent calculated field survives a reopen
  // A calculated field added while closed stays after close and reopen.
  EXPECT_EQ(people.FieldByName("FullName").AsString(), "Jean DUPONT");
}

TEST_F(DataSetTest, RemovedCalculatedFieldLeavesTheOthersTheirValues) {
  TField& first = people.AddField("Upper", ftString, 30, TFieldKind::Calculated);
  people.AddField("Lower", ftString, 30, TFieldKind::Calculated);
  people.OnCalcFields = [](TDataSet& ds) {
    // FindField lets the handler keep working once Upper has been removed.
    if (TField* upper = ds.FindField("Upper")) upper->SetAsString("U" + ds.FieldByName("LName").AsString());
    ds.FieldByName("Lower").SetAsString("L" + ds.FieldByName("LName").AsString());
  };
  people.RemoveField(first);
  EXPECT_EQ(people.FindField("Upper"), nullptr);
  people.Open();
  EXPECT_EQ(people.FieldByName("Lower").AsString(), "LDUPONT");
  // Fields can be removed only while the set is closed.
  EXPECT_THROW(people.RemoveField(people.FieldByName("Lower")), EDatabaseError);  // only while closed
  people.Close();
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecord) {
  people.Open();
  people.Next();
  const TBookmark mark = people.GetBookmark();
  people.Last();
  EXPECT_TRUE(people.BookmarkValid(mark));
  people.GotoBookmark(mark);
  EXPECT_EQ(LName(), "Martin");
  people.Delete();
  // Deleting the marked record makes its bookmark invalid, and going to it throws. An empty
  // bookmark is never valid.
  EXPECT_FALSE(people.BookmarkValid(mark));
  EXPECT_THROW(people.GotoBookmark(mark), EDatabaseError);
  EXPECT_FALSE(people.BookmarkValid({}));
}

TEST_F(DataSetTest, LocateMatchesByOptions) {
  struct Case {
    const char* fields;
    std::vector<FieldValue> values;
    LocateOptions options;
    const char* expected;  // LName found, nullptr when none
  };
  // Every case starts on Martin, and a miss stays there. partialKey matches a prefix, and also
  // accepts "dur*" with a trailing asterisk. All listed fields must match the same row, so DUPONT
  // with Luc finds nothing. Names split on ";" ignoring spaces and case. Text is converted to the
  // field's type, and empty text matches null.
  const Case cases[] = {
      {"LName", {Text("Martin")}, {}, "Martin"},
      {"LName", {Text("MARTIN")}, {}, nullptr},
      {"LName", {Text("MARTIN")}, {.caseInsensitive = true}, "Martin"},
      {"LName", {Text("DUR")}, {}, nullptr},
      {"LName", {Text("DUR")}, {.partialKey = true}, "DURAND"},
      {"LName", {Text("dur*")}, {.caseInsensitive = true, .partialKey = true}, "DURAND"},
      {"LName;FName", {Text("DUPONT"), Text("Luc")}, {}, nullptr},
      {"lname ; fname", {Text("DURAND"), Text("Luc")}, {}, "DURAND"},
      {"Age", {Text("31")}, {}, "Martin"},  // text converted to the field's type
      {"Age", {kNull}, {}, "DURAND"},
      {"FName;Age", {Text("Luc"), Text("")}, {}, "DURAND"},  // empty text asks for null
  };
  people.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    people.First();
    people.Next();  // start away from the first record
    EXPECT_EQ(people.Locate(c.fields, c.values, c.options), c.expected != nullptr);
    EXPECT_EQ(LName(), c.expected != nullptr ? c.expected : "Martin");  // a miss stays put
  }
}

TEST_F(DataSetTest, LocateFindsCalculatedValues) {
  people.AddField("Initial", ftString, 1, TFieldKind::Calculated);
  people.OnCalcFields = [](TDataSet& ds) { ds.FieldByName("Initial").SetAsString(ds.FieldByName("FName").AsString().substr(0, 1)); };
  people.Open();
  // Locate computes the calculated field for each row it tries. After a miss, the current record
  // keeps its calculated value.
  ASSERT_TRUE(people.Locate("Initial", {Text("L")}));
  EXPECT_EQ(LName(), "DURAND");
  EXPECT_EQ(people.FieldByName("Initial").AsString(), "L");
  EXPECT_FALSE(people.Locate("Initial", {Text("Z")}));
  EXPECT_EQ(people.FieldByName("Initial").AsString(), "L");
}

TEST_F(DataSetTest, ReadRowsLeavesTheCursorAlone) {
  people.AddField("Upper", ftString, 30, TFieldKind::Calculated);
  people.OnCalcFields = [](TDataSet& ds) { ds.FieldByName("Upper").SetAsString(ds.FieldByName("FName").AsString() + "!"); };
  people.Open();
  people.Next();
  people.Edit();
  people.FieldByName("FName").SetAsString("Edited");
  log.clear();
  const std::vector<TField*> columns = people.GetFieldList("LName;Upper");
  // The start is one-based, and the count is capped by the rows that exist, so 1 to 10 gives 3.
  // The pending edit shows in row 2. No event fires, and the edit state stays.
  const auto rows = people.ReadRows(1, 10, columns);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<FieldValue>{Text("DUPONT"), Text("Jean!")}));
  EXPECT_EQ(rows[1], (std::vector<FieldValue>{Text("Martin"), Text("Edited!")}));  // the pending edit shows
  EXPECT_EQ(rows[2], (std::vector<FieldValue>{Text("DURAND"), Text("Luc!")}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(people.State(), dsEdit);
  EXPECT_EQ(people.FieldByName("Upper").AsString(), "Edited!");
  people.Post();
  EXPECT_EQ(people.RecNo(), 2);
  // Starting at row 3 leaves one row.
  EXPECT_EQ(people.ReadRows(3, 5, columns).size(), 1u);
}

}  // namespace
}  // namespace vesk::testing
