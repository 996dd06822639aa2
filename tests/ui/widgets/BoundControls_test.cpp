// The data-aware controls beside the edit, over a real table: each shows the
// current record, writes a user's change through an edit of the record, and
// leaves the record alone while the source does not allow editing.

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/engine/components/MemoryDataSet.h"
#include "tests/ui/widgets/WidgetDatabaseFixture.h"
#include "ui/widgets/TDBCheckBox.h"
#include "ui/widgets/TDBLookupComboBox.h"
#include "ui/widgets/TDBMemo.h"
#include "ui/widgets/TDBNavigator.h"
#include "ui/widgets/TDBRadioGroup.h"

namespace vesk {
namespace {

class BoundControlsTest : public testing::WidgetDatabaseTest {
 protected:
  void SetUp() override {
    WidgetDatabaseTest::SetUp();
    table.Edit();
    table.FieldByName("Marked").SetAsBoolean(true);
    table.FieldByName("Title").SetAsString("Mme");
    table.FieldByName("City").SetAsString("Lyon");
    table.FieldByName("Comment").SetAsString("ligne un\r\nligne deux");
    table.Post();
    titles.Open();
  }

  testing::MemoryDataSet titles{{{"Title", ftString, 20}, {"Long", ftString, 40}},
                                {{std::string("M."), std::string("Monsieur")},
                                 {std::string("Mme"), std::string("Madame")},
                                 {std::string("Dr"), std::string("Docteur")}}};
  TDataSource titleSource{&titles};
};

TEST_F(BoundControlsTest, CheckBoxFollowsAndWritesABooleanField) {
  auto* box = new TDBCheckBox(&window);
  box->SetDataSource(&source);
  box->SetDataField("Marked");
  EXPECT_TRUE(box->isChecked());
  table.Next();
  EXPECT_FALSE(box->isChecked());

  source.SetAutoEdit(false);
  box->click();
  EXPECT_FALSE(box->isChecked()) << "no edit allowed: the box shows the field";
  EXPECT_EQ(table.State(), dsBrowse);

  source.SetAutoEdit(true);
  box->click();
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(table.State(), dsEdit);
  table.Post();
  EXPECT_TRUE(table.FieldByName("Marked").AsBoolean());
}

TEST_F(BoundControlsTest, RadioGroupMapsItemsOrValuesToTheField) {
  auto* group = new TDBRadioGroup(&window);
  group->SetItems({"Paris", "Lyon"});
  group->SetDataSource(&source);
  group->SetDataField("City");
  EXPECT_EQ(group->ItemIndex(), 1);
  table.Next();
  EXPECT_EQ(group->ItemIndex(), -1) << "a value of no item checks none";

  group->SetValues({"75", "69"});
  group->Button(1)->click();
  table.Post();
  EXPECT_EQ(table.FieldByName("City").AsString(), "69");
  EXPECT_EQ(group->ItemIndex(), 1);

  source.SetAutoEdit(false);
  group->Button(0)->click();
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(table.FieldByName("City").AsString(), "69");
}

TEST_F(BoundControlsTest, LookupComboOffersTheListAndStoresTheKey) {
  auto* combo = new TDBLookupComboBox(&window);
  combo->SetDataSource(&source);
  combo->SetDataField("Title");
  combo->SetListSource(&titleSource);
  combo->SetKeyField("Title");
  combo->SetListField("Long");
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), "Madame");
  table.Next();
  EXPECT_EQ(combo->currentText(), "") << "no title: no text, as the category check expects";

  window.show();
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);  // chooses the first item, as a user would
  EXPECT_EQ(table.State(), dsEdit);
  table.Post();
  EXPECT_EQ(table.FieldByName("Title").AsString(), "M.");

  titles.Append();
  titles.FieldByName("Title").SetAsString("Pr");
  titles.Post();
  EXPECT_EQ(combo->count(), 4) << "the list follows its data set";
  titles.Close();
  EXPECT_EQ(combo->count(), 0);
}

TEST_F(BoundControlsTest, MemoShowsLinesAndStoresThemWithCrLf) {
  auto* memo = new TDBMemo(&window);
  memo->SetDataSource(&source);
  memo->SetDataField("Comment");
  EXPECT_EQ(memo->toPlainText(), "ligne un\nligne deux");
  Focus(memo);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "trois");
  EXPECT_TRUE(memo->Modified());
  table.Post();
  EXPECT_EQ(table.FieldByName("Comment").AsString(), "ligne un\r\nligne deux\r\ntrois");

  source.SetAutoEdit(false);
  table.Next();
  EXPECT_EQ(memo->toPlainText(), "");
  Focus(memo);
  EXPECT_TRUE(memo->isReadOnly());
}

TEST_F(BoundControlsTest, NavigatorMovesAndEnablesItsButtons) {
  auto* navigator = new TDBNavigator(&window);
  navigator->SetDataSource(&source);
  auto enabled = [&] {
    std::string states;
    for (auto button : {TDBNavigator::First, TDBNavigator::Prior, TDBNavigator::Next, TDBNavigator::Last}) {
      states += navigator->ButtonAt(button)->isEnabled() ? '1' : '0';
    }
    return states;
  };
  table.First();
  EXPECT_EQ(enabled(), "0011");
  navigator->ButtonAt(TDBNavigator::Last)->click();
  EXPECT_EQ(table.FieldByName("LName").AsString(), "Zola");
  EXPECT_EQ(enabled(), "1100");
  navigator->ButtonAt(TDBNavigator::Prior)->click();
  EXPECT_EQ(table.FieldByName("LName").AsString(), "Martin");
  EXPECT_EQ(enabled(), "1111");
  navigator->ButtonAt(TDBNavigator::First)->click();
  EXPECT_EQ(table.RecNo(), 1);
  table.Close();
  EXPECT_EQ(enabled(), "0000");
}

}  // namespace
}  // namespace vesk
