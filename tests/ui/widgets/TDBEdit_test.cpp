/*
 * Tests the data-aware line edit bound to `LName` of the fixture's three-row table. Typed text
 * stays in the edit until a post, a move to another record or leaving the control writes it to the
 * field. Without AutoEdit the edit is read-only, unless the table is already in edit. Upper case
 * is applied while typing, trimming only on exit. A post that refuses the value keeps the typed
 * text.
 */
#include "ui/widgets/TDBEdit.h"

#include <QTest>

#include "tests/ui/widgets/WidgetDatabaseFixture.h"

namespace vesk {
namespace {

class DBEditTest : public testing::WidgetDatabaseTest {
 protected:
  void SetUp() override {
    WidgetDatabaseTest::SetUp();
    edit = new TDBEdit(&window);
    edit->SetDataSource(&source);
    edit->SetDataField("LName");
    // A second control, moved out from under the edit, gives the focus somewhere to go when a test
    // leaves the edit.
    other = new QLineEdit(&window);
    other->move(0, 40);
  }
  // `Stored` moves the table's cursor, so a test calls it only once it is done with the current
  // record.
  std::string Stored(int recNo) {
    table.SetRecNo(recNo);
    return table.FieldByName("LName").AsString();
  }

  TDBEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(DBEditTest, TypedTextIsPostedIntoTheTable) {
  EXPECT_EQ(edit->text(), "Arnaud");
  Focus(edit);
  edit->selectAll();
  QTest::keyClicks(edit, "Bernard");
  EXPECT_EQ(table.State(), dsEdit);
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(table.FieldByName("LName").AsString(), "Arnaud") << "the text waits for the exit or the post";
  table.Post();
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_FALSE(edit->Modified());
  // Closing and reopening the table reads the record back from the table, showing that the post
  // reached it and that the edit follows the reopened record.
  table.Close();
  table.Open();
  EXPECT_EQ(Stored(1), "Bernard");
  EXPECT_EQ(edit->text(), "Bernard");
}

TEST_F(DBEditTest, MovingToAnotherRecordPostsThePendingText) {
  Focus(edit);
  QTest::keyClicks(edit, "e");
  // No explicit post: moving off the record writes the pending "Arnaud" + "e" and posts it, and
  // the edit then shows the next record.
  table.Next();
  EXPECT_EQ(edit->text(), "Martin");
  EXPECT_EQ(Stored(1), "Arnaude");
}

TEST_F(DBEditTest, LeavingWritesTheFieldAndShowsTheRecordAfterMoves) {
  Focus(edit);
  QTest::keyClicks(edit, "x");
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(table.FieldByName("LName").AsString(), "Arnaudx");
  EXPECT_TRUE(table.Modified());
  // Cancel drops the field change written when the focus left, and the edit shows the stored value
  // again.
  table.Cancel();
  EXPECT_EQ(edit->text(), "Arnaud") << "cancel shows the stored value again";
  table.Last();
  EXPECT_EQ(edit->text(), "Zola");
}

TEST_F(DBEditTest, WithoutAutoEditTheEditIsReadOnly) {
  source.SetAutoEdit(false);
  Focus(edit);
  EXPECT_TRUE(edit->isReadOnly());
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(edit->text(), "Arnaud");
  EXPECT_EQ(table.State(), dsBrowse);
  source.SetAutoEdit(true);
  EXPECT_FALSE(edit->isReadOnly()) << "typing is allowed at once, without leaving the field";
  source.SetAutoEdit(false);
  table.Edit();  // the program's own edit lets the user type
  EXPECT_FALSE(edit->isReadOnly());
}

TEST_F(DBEditTest, UpperCaseAndTrimmingOnExit) {
  edit->SetDataField("City");
  edit->SetCharCase(TDBEdit::CharCase::Upper);
  edit->SetTrimOnExit(true);
  Focus(edit);
  QTest::keyClicks(edit, "  paris ");
  // Upper case applies to each typed key, but the spaces stay until the focus leaves.
  EXPECT_EQ(edit->text(), "  PARIS ");
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(edit->text(), "PARIS");
  table.Post();
  EXPECT_EQ(table.FieldByName("City").AsString(), "PARIS");
}

TEST_F(DBEditTest, ARefusedValueKeepsTheTypedText) {
  edit->SetDataField("ZIndex");
  // The test clears ZIndex's read-only flag so that the edit may try to write it.
  table.FieldByName("ZIndex").SetReadOnly(false);
  Focus(edit);
  edit->selectAll();
  QTest::keyClicks(edit, "not a number");
  // "not a number" cannot be converted for the integer field, so the post throws and the table
  // stays in edit.
  EXPECT_THROW(table.Post(), std::exception);
  EXPECT_EQ(table.State(), dsEdit);
  EXPECT_EQ(edit->text(), "not a number");
  EXPECT_TRUE(edit->Modified());
  table.Cancel();
  // "1" is the first record's stored ZIndex.
  EXPECT_EQ(edit->text(), "1");
}

}  // namespace
}  // namespace vesk
