/*
 * Exercises TDataCursor on a six-row People table: walking each index in its order, the error for
 * an unknown index name, RecNo, RecordCount, ranges and filters, FindKey, FindNearest and
 * bookmarks, and Locate with or without an index. It also covers post repositioning and duplicate
 * keys, deletes that reuse freed slots, memo storage, optimistic and pessimistic locking, and a
 * second cursor keeping its place through changes. A last test on the bare table fixture checks
 * that a locale table orders and compares keys by its collation. Each CursorTest adds its rows in
 * a fixed order, so the autoinc ZIndex values 1..6 follow that list.
 */
#include "engine/core/DataCursor.h"

#include <gtest/gtest.h>

#include "TableFixture.h"
#include "engine/files/EngineError.h"

namespace vesk::testing {
namespace {

// Zero-based field positions for GetField and PutField.
constexpr size_t kZIndex = 0, kLName = 1, kFName = 2, kAge = 3, kNotes = 4;

class CursorTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("People", PeopleDefinition(), IfExists::Refuse);
    cursor_ = Open("People");
    // Rows are added in this order, giving Martin ZIndex 1 through Bernard ZIndex 6.
    const std::vector<std::tuple<std::string, std::string, int>> people = {
        {"Martin", "Paul", 40}, {"dupont", "Anne", 31}, {"Dupont", "Jean", 52},
        {"Zola", "Emile", 62},  {"Élie", "Marc", 25},   {"Bernard", "Lucie", 18}};
    for (auto& [last, first, age] : people) {
      Add(*cursor_, {{kLName, last}, {kFName, first}, {kAge, int64_t{age}}});
    }
  }
  void TearDown() override {
    cursor_.reset();
    TableTest::TearDown();
  }
  std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(CursorTest, WalksEachIndexInItsOrder) {
  // Column gives each record's field formatted as text, in walk order.
  EXPECT_EQ(Column(*cursor_, kZIndex), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  cursor_->SetIndexName("lnameindex");
  // Case-insensitive, byte order of the upper-cased text: equal names by record ID, É after Z.
  EXPECT_EQ(Column(*cursor_, kLName),
            (std::vector<std::string>{"Bernard", "dupont", "Dupont", "Martin", "Zola", "Élie"}));
  cursor_->SetIndexName("NameIndex");
  // NameIndex orders by LName and then FName in byte order with case kept: Bernard, Dupont,
  // Martin, Zola, dupont, Élie.
  EXPECT_EQ(Column(*cursor_, kFName), (std::vector<std::string>{"Lucie", "Jean", "Paul", "Emile", "Anne", "Marc"}));
  // An empty name returns to the primary index.
  cursor_->SetIndexName("");
  EXPECT_EQ(cursor_->IndexSlot(), kPrimarySlot);
  EXPECT_EQ(cursor_->RecordCount(), 6u);
}

TEST_F(CursorTest, UnknownIndexNameRaises10022) {
  try {
    cursor_->SetIndexName("NoSuchIndex");
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_INVALIDINDEXNAME);
    // The full message is pinned: the error number, the index name as given, and the table name.
    EXPECT_STREQ(error.what(), "VDB Engine Error # 10022 Invalid secondary index name 'NoSuchIndex' specified "
                               "for the table 'People'");
  }
}

TEST_F(CursorTest, RecNoRecordCountAndRangesAgree) {
  // Index names resolve regardless of case here; both "lnameindex" and "LNameIndex" select the
  // same index.
  cursor_->SetIndexName("LNameIndex");
  // In case-insensitive order, Bernard, dupont, Dupont, Martin puts Martin at position 4.
  ASSERT_TRUE(cursor_->SetRecNo(4));
  std::vector<uint8_t> record;
  cursor_->GetCurrent(record);
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kLName)), "Martin");
  EXPECT_EQ(cursor_->RecNo(), 4u);

  // On the case-insensitive index both bounds cover the two Dupont rows, with Anne (ZIndex 2)
  // before Jean (ZIndex 3).
  cursor_->SetRange({std::string("DUPONT")}, {std::string("dupont")});
  EXPECT_EQ(cursor_->RecordCount(), 2u);
  EXPECT_EQ(Column(*cursor_, kFName), (std::vector<std::string>{"Anne", "Jean"}));
  ASSERT_TRUE(cursor_->MoveLast());
  EXPECT_EQ(cursor_->RecNo(), 2u);
  cursor_->CancelRange();
  EXPECT_EQ(cursor_->RecordCount(), 6u);

  // Keeps Martin 40, dupont 31, Dupont 52 and Zola 62, and drops Élie 25 and Bernard 18.
  cursor_->AddFilter([&](const uint8_t* r) { return std::get<int64_t>(GetFieldValue(cursor_->Fields()[kAge], r)) > 30; });
  EXPECT_EQ(cursor_->RecordCount(), 4u);
  EXPECT_EQ(Column(*cursor_, kLName), (std::vector<std::string>{"dupont", "Dupont", "Martin", "Zola"}));
}

TEST_F(CursorTest, FindKeyFindNearestAndBookmarks) {
  cursor_->SetIndexName("NameIndex");
  EXPECT_TRUE(cursor_->FindKey({std::string("Dupont"), std::string("Jean")}));
  // The bookmark is taken on Dupont / Jean and is used at the end.
  std::vector<uint8_t> bookmark = cursor_->Bookmark();
  EXPECT_FALSE(cursor_->FindKey({std::string("Dupont"), std::string("Zoé")}));
  EXPECT_TRUE(cursor_->FindKey({std::string("Zola")}));  // fewer fields: prefix match
  // A key past every entry is not found, but the cursor still moves to the last key.
  EXPECT_FALSE(cursor_->FindNearest({std::string("ÿ")}));
  std::vector<uint8_t> record;
  cursor_->GetCurrent(record);
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kLName)), "Élie") << "beyond the last key lands on the last";
  // Martin is the first key at or after "Mar".
  EXPECT_TRUE(cursor_->FindNearest({std::string("Mar")}, 3));
  cursor_->GetCurrent(record);
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kLName)), "Martin");
  ASSERT_TRUE(cursor_->GotoBookmark(bookmark));
  cursor_->GetCurrent(record);
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kFName)), "Jean");
}

TEST_F(CursorTest, LocateUsesAnIndexOrScans) {
  struct Case {
    std::vector<size_t> fields;
    std::vector<FieldValue> values;
    LocateOptions options;
    const char* expectFirstName;  // nullptr: not found
  };
  const Case cases[] = {
      {{kLName}, {std::string("DUP")}, {true, true}, "Anne"},          // case-insensitive index, partial
      {{kLName}, {std::string("dup*")}, {true, true}, "Anne"},         // trailing asterisk dropped
      {{kLName}, {std::string("Dupont")}, {false, false}, "Jean"},     // case-sensitive index
      {{kLName, kFName}, {std::string("dupont"), std::string("Anne")}, {false, false}, "Anne"},
      {{kAge}, {int64_t{62}}, {}, "Emile"},                            // no index: scan
      {{kFName}, {std::string("lu")}, {true, true}, "Lucie"},          // scan, partial, case-insensitive
      {{kFName}, {std::string("lu")}, {false, true}, nullptr},
      {{kAge}, {std::monostate{}}, {}, nullptr},                       // null tests for null
  };
  for (const Case& c : cases) {
    // Each case starts in primary order, and a successful Locate must leave that order in place.
    cursor_->SetIndexName("");
    bool found = cursor_->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.expectFirstName != nullptr);
    if (found) {
      std::vector<uint8_t> record;
      cursor_->GetCurrent(record);
      EXPECT_EQ(FormatValue(cursor_->GetField(record, kFName)), c.expectFirstName);
      EXPECT_EQ(cursor_->IndexSlot(), kPrimarySlot) << "the data set stays in its own order";
    }
  }
}

TEST_F(CursorTest, EditPostRepositionsAndDuplicateKeyLeavesBuffer) {
  cursor_->SetIndexName("LNameIndex");
  // Zola has ZIndex 4. Renaming it to Aaron moves it to the front of LNameIndex.
  ASSERT_TRUE(cursor_->Locate({kLName}, {std::string("Zola")}, {}));
  std::vector<uint8_t> shown, record;
  cursor_->GetCurrent(shown);
  cursor_->Edit(shown, record);
  cursor_->PutField(record, kLName, std::string("Aaron   "));
  cursor_->Post(record);
  EXPECT_EQ(cursor_->RecNo(), 1u);
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kLName)), "Aaron") << "trailing spaces are trimmed";
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kZIndex)), "4") << "the record ID is kept";

  // Give record 5 the primary key of record 4: the post fails and nothing changes.
  cursor_->SetSuppressAutoInc(true);
  ASSERT_TRUE(cursor_->Locate({kLName}, {std::string("Élie")}, {}));
  cursor_->GetCurrent(shown);
  cursor_->Edit(shown, record);
  cursor_->PutField(record, kZIndex, int64_t{4});
  try {
    cursor_->Post(record);
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_STREQ(error.what(), "VDB Engine Error # 9729 Duplicate key found in the index '' of the table 'People'");
  }
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kZIndex)), "4") << "the edit buffer is kept for correction";
  // Cancelling discards the failed edit, and the primary walk shows no change.
  cursor_->CancelEdit(record);
  cursor_->SetIndexName("");
  EXPECT_EQ(Column(*cursor_, kZIndex), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(CursorTest, DeleteMovesToTheNextRecordAndSlotsAreReused) {
  cursor_->SetIndexName("");
  // In primary order position 3 is ZIndex 3; after the delete the cursor is on ZIndex 4.
  ASSERT_TRUE(cursor_->SetRecNo(3));
  cursor_->Delete();
  std::vector<uint8_t> record;
  ASSERT_TRUE(cursor_->GetCurrent(record));
  EXPECT_EQ(FormatValue(cursor_->GetField(record, kZIndex)), "4");
  // With 3 gone, position 4 now holds ZIndex 5.
  ASSERT_TRUE(cursor_->SetRecNo(4));  // ZIndex 5
  cursor_->Delete();
  EXPECT_EQ(cursor_->RecordCount(), 4u);
  Add(*cursor_, {{kLName, std::string("New1")}});
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 5u) << "the last freed slot is reused first";
  Add(*cursor_, {{kLName, std::string("New2")}});
  // Freed slots are reused last-freed-first (5, then 3), while the new ZIndex values carry on with
  // 7 and 8.
  EXPECT_EQ(cursor_->CurrentRecordNumber(), 3u);
  EXPECT_EQ(Column(*cursor_, kZIndex), (std::vector<std::string>{"1", "2", "4", "6", "7", "8"}));
  // An empty string from CheckIntegrity means every index checked out.
  EXPECT_EQ(cursor_->Table().Indexes().CheckIntegrity(), "");
}

TEST_F(CursorTest, MemosAreStoredReadAndFreed) {
  std::vector<uint8_t> shown, record;
  ASSERT_TRUE(cursor_->MoveFirst());
  cursor_->GetCurrent(shown);
  cursor_->Edit(shown, record);
  // The 1500-character memo is read back through ReadBlob from a freshly fetched record.
  const std::string text(1500, 'm');
  cursor_->PutField(record, kNotes, text);
  cursor_->Post(record);
  std::vector<uint8_t> again;
  cursor_->GetCurrent(again);
  std::vector<uint8_t> value = cursor_->ReadBlob(again, kNotes);
  EXPECT_EQ(std::string(value.begin(), value.end()), text);

  cursor_->Edit(again, record);
  // Writing an empty string turns the memo into null, and its old chain is released.
  cursor_->PutField(record, kNotes, std::string());
  cursor_->Post(record);
  cursor_->GetCurrent(again);
  EXPECT_TRUE(IsNull(cursor_->GetField(again, kNotes))) << "an empty memo is null";
  ASSERT_NE(cursor_->Table().Blobs(), nullptr);
  // Replaced chains go back to the free list once the change is on the device.
  cursor_->FlushBuffers();
  EXPECT_EQ(cursor_->Table().Blobs()->CheckIntegrity({}), "");
}

TEST_F(CursorTest, OptimisticSecondPostFailsWith8708) {
  // In optimistic mode both cursors may Edit the same record; the first Post wins.
  session_->Settings().lockProtocol = LockProtocol::Optimistic;
  auto other = Open("People");
  std::vector<uint8_t> shownA, a, shownB, b;
  ASSERT_TRUE(cursor_->MoveFirst());
  ASSERT_TRUE(other->MoveFirst());
  cursor_->GetCurrent(shownA);
  other->GetCurrent(shownB);
  cursor_->Edit(shownA, a);
  other->Edit(shownB, b);
  cursor_->PutField(a, kAge, int64_t{41});
  cursor_->Post(a);
  other->PutField(b, kAge, int64_t{42});
  // The second post fails with VDB_KEYORRECDELETED, and a retry fails the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      other->Post(b);
      FAIL();
    } catch (const EVdbEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), VDB_KEYORRECDELETED);
    }
  }
}

TEST_F(CursorTest, PessimisticEditOfALockedRecordFailsWith10258) {
  auto other = Open("People");
  std::vector<uint8_t> shown, record;
  ASSERT_TRUE(cursor_->MoveFirst());
  ASSERT_TRUE(other->MoveFirst());
  cursor_->GetCurrent(shown);
  // Under the session's default protocol, Edit locks the record; another cursor can neither edit
  // it nor delete it.
  cursor_->Edit(shown, record);
  other->GetCurrent(shown);
  try {
    other->Edit(shown, record);
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_RECLOCKFAILED);
  }
  EXPECT_THROW(other->Delete(), EVdbEngineError);
  cursor_->CancelEdit(record);
  other->GetCurrent(shown);
  // After CancelEdit the lock is released, and other can edit.
  other->Edit(shown, record);  // free again
  other->CancelEdit(record);
}

TEST_F(CursorTest, ASecondCursorSeesChangesAndKeepsItsPlace) {
  auto other = Open("People");
  other->SetIndexName("LNameIndex");
  // other sits on Martin, position 4 in Bernard, dupont, Dupont, Martin.
  ASSERT_TRUE(other->Locate({kLName}, {std::string("Martin")}, {}));
  cursor_->SetIndexName("LNameIndex");
  ASSERT_TRUE(cursor_->Locate({kLName}, {std::string("Bernard")}, {}));
  // Bernard goes and Abel arrives before dupont, so Martin stays at position 4. Nadal then follows
  // Martin, and the count becomes 6 - 1 + 2 = 7.
  cursor_->Delete();
  Add(*cursor_, {{kLName, std::string("Abel")}});
  Add(*cursor_, {{kLName, std::string("Nadal")}});
  EXPECT_EQ(other->RecNo(), 4u);
  ASSERT_TRUE(other->MoveNext());
  std::vector<uint8_t> record;
  other->GetCurrent(record);
  EXPECT_EQ(FormatValue(other->GetField(record, kLName)), "Nadal");
  EXPECT_EQ(other->RecordCount(), 7u);
}

}  // namespace
}  // namespace vesk::testing

namespace vesk::testing {
namespace {

// A French table: keys follow the locale, where accents do not separate names.
TEST_F(TableTest, ALocaleTableOrdersAndComparesByItsCollation) {
  TableDefinition definition;
  definition.data.languageId = 0x040C;
  definition.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 30)};
  definition.primary = MakeIndex("", {1}, true);
  // NameIndex is case-insensitive, and UniqueName adds uniqueness on the same column.
  definition.secondaries = {MakeIndex("NameIndex", {2}, false, true), MakeIndex("UniqueName", {2}, true, true)};
  directory_->CreateTable("Noms", definition, IfExists::Refuse);
  auto cursor = Open("Noms");
  for (const char* name : {"Zoé", "eric", "Émile", "Ada", "Ève"}) Add(*cursor, {{1, std::string(name)}});
  cursor->SetIndexName("NameIndex");
  // Under the collation accents do not separate letters, so Émile, eric and Ève order by m, r, v.
  EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"Ada", "Émile", "eric", "Ève", "Zoé"}));
  // EVE matches Ève case-insensitively through the index.
  EXPECT_TRUE(cursor->Locate({1}, {std::string("EVE")}, {true, false})) << "found through the index";
  try {
    // Emile equals Émile under the collation, so UniqueName rejects it, and the error context
    // names that index.
    Add(*cursor, {{1, std::string("Emile")}});
    FAIL() << "Emile and Émile are one key under the locale";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_KEYVIOL);
    EXPECT_EQ(error.Context().indexName, "UniqueName");
  }
  // The rejected add leaves five records and intact indexes.
  EXPECT_EQ(cursor->RecordCount(), 5u);
  EXPECT_EQ(cursor->Table().Indexes().CheckIntegrity(), "");
}

}  // namespace
}  // namespace vesk::testing
