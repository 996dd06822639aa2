// The edit cycle of the main window on the real program: edit mode and its
// buttons, new records and the category question, deletion, the mark
// button, the field reactions and the window's own keys.

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "components/TWarningLight.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/widgets/TDBEdit.h"
#include "ui/widgets/TDBListGrid.h"
#include "ui/widgets/TDBMemo.h"
#include "ui/widgets/TGradBtn.h"

namespace vesk {
namespace {

// Shared fixture for the edit-cycle tests: it finds widgets by object name, clicks them, reads
// fields of the current query row and counts the stored records.
class MainFormEditTest : public testing::MainFormTest {
 protected:
  template <typename T = QWidget>
  T* Find(const char* name) {
    T* object = Form().findChild<T*>(QString::fromLatin1(name));
    // A missing object is recorded as a failure but still returned as null.
    EXPECT_NE(object, nullptr) << name;
    return object;
  }
  // A real mouse click, so the button's enabled state counts: clicking a disabled button does
  // nothing.
  void Click(const char* button) { QTest::mouseClick(Find<QAbstractButton>(button), Qt::LeftButton); }
  std::string Field(const char* name) { return Data().Query.FieldByName(name).AsString(); }
  bool Enabled(const char* name) { return Find(name)->isEnabled(); }
  // Opens its own table on `GAddress` in the data folder, so the count shows what has been stored,
  // not what the form's query holds.
  int StoredRecords() {
    TVdbTable table;
    table.SetDatabaseName(dataFolder.toStdString());
    table.SetTableName("GAddress");
    table.Open();
    return table.RecordCount();
  }
};

TEST_F(MainFormEditTest, EditButtonSwitchesTheCommandsThePanelAndTheCaptions) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}});
  TMainForm& form = Start();
  const QColor main = form.MainColor();
  EXPECT_TRUE(Enabled("B_Edit"));
  for (const char* name : {"B_Insert", "B_Cancel", "B_Delete", "B_Appoint"}) EXPECT_FALSE(Enabled(name)) << name;
  // Outside edit mode the data source does not switch to editing by itself, so typing in a field
  // does not start an edit.
  EXPECT_FALSE(Data().AddressSource.AutoEdit());

  Click("B_Edit");
  EXPECT_TRUE(form.EditMode());
  EXPECT_TRUE(Data().AddressSource.AutoEdit());
  for (const char* name : {"B_Insert", "B_Cancel", "B_Delete", "B_Appoint"}) EXPECT_TRUE(Enabled(name)) << name;
  // While editing, the `PEdit` panel turns red; when edit mode ends it goes back to the colour
  // read from `MainColor()` before the first click.
  EXPECT_EQ(Find("PEdit")->palette().color(QPalette::Window), QColor(Qt::red));
  EXPECT_EQ(Find<QAbstractButton>("B_Edit")->text(), form.Message(44));
  EXPECT_EQ(Find<QAction>("PopM_Edit")->text(), form.Message(5));

  Click("B_Edit");
  EXPECT_FALSE(form.EditMode());
  for (const char* name : {"B_Insert", "B_Cancel", "B_Delete", "B_Appoint"}) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_EQ(Find("PEdit")->palette().color(QPalette::Window), main);
  EXPECT_EQ(Find<QAbstractButton>("B_Edit")->text(), form.Message(45));
  EXPECT_EQ(Find<QAction>("PopM_Edit")->text(), form.Message(6));
}

TEST_F(MainFormEditTest, NewRecordOnARecordWithoutCategoryAsksFirst) {
  AddContacts({{{"LName", "abel"}}});
  TMainForm& form = Start();
  Click("B_Edit");

  // Answer 0 accepts the offer to pick a category first, so no record is inserted and the list
  // stays on abel.
  AnswerNextMessage(0);  // "yes, I will pick a category first"
  Click("B_Insert");
  EXPECT_TRUE(lastMessage.contains(QStringLiteral("abel")));
  EXPECT_EQ(Data().Query.State(), dsBrowse);
  EXPECT_EQ(Field("LName"), "abel");

  AnswerNextMessage(1);
  Click("B_Insert");
  EXPECT_EQ(Data().Query.State(), dsInsert);
  // Message 12 is the data module's default `Country` for a new record.
  EXPECT_EQ(Field("Country"), form.Message(12).toStdString()) << "the data module's defaults";

  Click("B_Cancel");
  EXPECT_EQ(Data().Query.State(), dsBrowse);
  // Cancelling the insert leaves only the original record on disk.
  EXPECT_EQ(StoredRecords(), 1);
}

TEST_F(MainFormEditTest, ANewRecordIsPostedWhenEditModeEndsAndTheCategoryQuestionCanKeepItOn) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}});
  TMainForm& form = Start();
  Click("B_Edit");
  Click("B_Insert");  // the current record has a category: no question
  ASSERT_EQ(Data().Query.State(), dsInsert);
  QTest::keyClicks(Find("LNameEdit"), QStringLiteral("zorro"));

  // Ending edit mode with a new record that has no category asks again; answer 0 keeps both edit
  // mode and the unposted insert.
  AnswerNextMessage(0);  // the new record has no category yet
  Click("B_Edit");
  EXPECT_TRUE(lastMessage.contains(QStringLiteral("zorro")));
  EXPECT_TRUE(form.EditMode());
  EXPECT_EQ(Data().Query.State(), dsInsert);

  AnswerNextMessage(1);
  Click("B_Edit");
  EXPECT_FALSE(form.EditMode());
  // Answer 1 ends edit mode and posts the new record, giving two records on disk.
  EXPECT_EQ(StoredRecords(), 2);
  // The new record had no number when edit mode ended: the list stays where the rebuild put it.
  EXPECT_EQ(Field("LName"), "abel");
}

TEST_F(MainFormEditTest, DeletingAsksAndOnlyTheFirstAnswerDeletes) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}, {{"LName", "brun"}, {"Category", "Amis"}}});
  Start();
  Click("B_Edit");
  // Answer 1 declines, so both records remain; only answer 0 deletes.
  AnswerNextMessage(1);
  Click("B_Delete");
  EXPECT_TRUE(lastMessage.contains(QStringLiteral("abel")));
  EXPECT_EQ(StoredRecords(), 2);
  AnswerNextMessage(0);
  Click("B_Delete");
  EXPECT_EQ(StoredRecords(), 1);
  // After abel is deleted, the next record, brun, becomes current.
  EXPECT_EQ(Field("LName"), "brun");
}

TEST_F(MainFormEditTest, TheMarkButtonWorksOnlyInEditMode) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}});
  Start();
  auto* light = Find<TWarningLight>("WLMarked");
  // Outside edit mode the mark button changes neither the field nor the `WLMarked` light.
  Click("Button2");
  EXPECT_FALSE(Data().Query.FieldByName("Marked").AsBoolean());
  EXPECT_FALSE(light->On());

  Click("B_Edit");
  Click("Button2");
  // The toggle is posted straight away, so the query is back in browse state rather than left in
  // edit.
  EXPECT_EQ(Data().Query.State(), dsBrowse) << "posted at once";
  EXPECT_TRUE(Data().Query.FieldByName("Marked").AsBoolean());
  EXPECT_TRUE(light->On());
  Click("Button2");
  EXPECT_FALSE(Data().Query.FieldByName("Marked").AsBoolean());
  EXPECT_FALSE(light->On());
}

TEST_F(MainFormEditTest, ButtonsBesideTheFieldsFollowTheRecord) {
  // abel has an email that starts with "!" and a home phone; brun has a plain email and a web
  // address but no phone.
  AddContacts({{{"LName", "abel"}, {"Email1", "!abel@example.org"}, {"HPhone", "01 23"}},
               {{"LName", "brun"}, {"Email1", "brun@example.org"}, {"URL", "brun.example.org"}}});
  Start();
  EXPECT_FALSE(Enabled("BB_Email1")) << "an address switched off with '!'";
  EXPECT_TRUE(Enabled("BBHome"));
  // An enabled phone button gets the pointing-hand cursor; a disabled one goes back to the arrow,
  // as checked after moving to brun.
  EXPECT_EQ(Find("BBHome")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(Enabled("BBWork"));
  EXPECT_TRUE(Find("L_URL")->isHidden());
  EXPECT_TRUE(Find<QAction>("MProgPhone")->isEnabled());
  EXPECT_FALSE(Find<QAction>("MProgEmail")->isEnabled());

  // Moving to brun must update every button, label and menu action without any other step.
  Data().Query.Next();
  EXPECT_TRUE(Enabled("BB_Email1"));
  EXPECT_FALSE(Enabled("BBHome"));
  EXPECT_EQ(Find("BBHome")->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(Find("L_URL")->isHidden());
  EXPECT_FALSE(Find<QAction>("MProgPhone")->isEnabled());
  EXPECT_TRUE(Find<QAction>("MProgEmail")->isEnabled());
}

TEST_F(MainFormEditTest, LeavingFieldsTrimsThemFillsTheSalutationAndCopiesTheAddress) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}});
  Start();
  Click("B_Edit");
  auto* firstName = Find<TDBEdit>("FNameEdit");
  firstName->setFocus();
  QTest::keyClicks(firstName, QStringLiteral("  Lise  "));
  QFocusEvent leave(QEvent::FocusOut);
  // Trimming happens when focus leaves the field, so a focus-out event is sent by hand.
  QApplication::sendEvent(firstName, &leave);
  EXPECT_EQ(Field("FName"), "Lise");
  // `FullTitleEdit` is the exception that does not trim on exit.
  EXPECT_FALSE(Find<TDBEdit>("FullTitleEdit")->TrimOnExit());

  QTest::keyClicks(Find("AddressMemo"), QStringLiteral("1 rue"));
  // The memo writes into `MAddress` as keys are typed, without waiting for focus to leave.
  EXPECT_EQ(Field("MAddress"), "1 rue");

  auto* title = Find<QComboBox>("TitleCombo");
  ASSERT_GT(title->count(), 0);
  title->setCurrentIndex(0);
  // Activation is emitted by hand because setting the index alone is not a user choice. Together
  // with the focus-out it posts the record, fills `FullTitle` and copies `MAddress` into
  // `Address`.
  emit title->activated(0);
  QApplication::sendEvent(title, &leave);
  EXPECT_EQ(Data().Query.State(), dsBrowse) << "posted at once";
  EXPECT_EQ(Field("FullTitle"), title->itemText(0).toStdString());
  EXPECT_EQ(Field("Address"), "1 rue");
}

TEST_F(MainFormEditTest, TheSharedPopupSwitchesTheModeAndWorksOnTheFocusedField) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}});
  TMainForm& form = Start();
  auto* popup = Find<QMenu>("PopupM");
  auto* lastName = Find<TDBEdit>("LNameEdit");
  // Any field's context menu request opens the shared `PopupM`, which is hidden again before its
  // actions are used.
  emit lastName->customContextMenuRequested(QPoint(2, 2));
  EXPECT_TRUE(popup->isVisible());
  popup->hide();

  Find<QAction>("PopM_Edit")->trigger();
  EXPECT_TRUE(form.EditMode());
  lastName->setFocus();
  lastName->selectAll();
  Find<QAction>("PopM_Copier")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abel"));
  // Cutting the selected "abel" empties the field and leaves "abel" on the clipboard, so pasting
  // twice gives "abelabel".
  Find<QAction>("PopM_Couper")->trigger();
  EXPECT_TRUE(lastName->text().isEmpty());
  Find<QAction>("PopM_Coller")->trigger();
  Find<QAction>("PopM_Coller")->trigger();
  EXPECT_EQ(lastName->text(), QStringLiteral("abelabel"));
}

TEST_F(MainFormEditTest, QuittingKeepsWhatWasTyped) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}});
  Start();
  Click("B_Edit");
  Find("FNameEdit")->setFocus();
  QTest::keyClicks(Find("FNameEdit"), QStringLiteral("Rose"));
  // The typed text has put the query into edit state but it is not yet posted.
  ASSERT_EQ(Data().Query.State(), dsEdit);
  Find<QAction>("MQuitter")->trigger();
  TVdbTable table;
  table.SetDatabaseName(dataFolder.toStdString());
  table.SetTableName("GAddress");
  table.Open();
  // Quitting while editing posts the change: a table opened separately reads "Rose" from disk.
  EXPECT_EQ(table.FieldByName("FName").AsString(), "Rose");
}

TEST_F(MainFormEditTest, PageKeysGoToTheEndsAndAltLettersSearchThroughTheTabs) {
  AddContacts({{{"LName", "abel"}}, {{"LName", "brun"}}, {{"LName", "cole"}}});
  Start();
  QWidget* list = Find("ListGrid");
  // PageDown and PageUp on the list jump to the last and first records rather than moving one
  // page.
  QTest::keyClick(list, Qt::Key_PageDown);
  EXPECT_EQ(Field("LName"), "cole");
  QTest::keyClick(list, Qt::Key_PageUp);
  EXPECT_EQ(Field("LName"), "abel");

  auto* tabs = Form().findChild<QTabBar*>(QStringLiteral("TabControl1"));
  // Alt+B moves to the first record whose last name starts with B and selects the B tab, even with
  // focus in a field.
  QTest::keyClick(Find("LNameEdit"), Qt::Key_B, Qt::AltModifier);
  EXPECT_EQ(Field("LName"), "brun");
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "B");
  // A is also the mnemonic of a menu and of a button: the tab still wins.
  QTest::keyClick(list, Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(Field("LName"), "abel");
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "A");
}

}  // namespace
}  // namespace vesk
