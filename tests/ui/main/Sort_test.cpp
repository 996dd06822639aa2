/*
 * Checks the sort and display menus on a main window filled per test: each sort item rewrites the
 * query's ORDER BY, updates the saved settings and the checked item, and the display items choose
 * the list's column. SortTest builds the Program and the SortMenu itself, setting the saved sort
 * index before showing the window. Tests read results through the query's SQL text and current
 * record, and through the checked state of the menu actions looked up by object name.
 */
#include "ui/main/SortMenu.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include "app/TranslationFile.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/main/SearchPanel.h"
#include "ui/widgets/FormTranslator.h"
#include "ui/widgets/TDBListGrid.h"

namespace vesk {
namespace {

using testing::MainFormTest;

class SortTest : public MainFormTest {
 protected:
  // Creates the program with its sort menu as the window does, then shows it.
  void StartSorting() {
    program = std::make_unique<Program>(programFolder, QString());
    sort = std::make_unique<SortMenu>(Form(), sortMenu, displayMenu, List());
    // The saved index is applied before show, so the list opens already sorted.
    sort->SetSortIndex(Form().Settings().sortIndex);
    Form().show();
  }
  TDBListGrid* List() { return Form().findChild<TDBListGrid*>(QStringLiteral("ListGrid")); }
  // Searches the sort menu first, then the display menu, by object name.
  QAction& Item(const char* name) {
    auto* item = sortMenu.findChild<QAction*>(QString::fromLatin1(name));
    if (item == nullptr) item = displayMenu.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    return *item;
  }
  std::string Current(const char* field) { return Data().Query.FieldByName(field).AsString(); }
  const std::string& Sql() { return Data().Query.SQL(); }

  QMenu sortMenu;
  QMenu displayMenu;
  std::unique_ptr<SortMenu> sort;
};

TEST_F(SortTest, TheListOpensOnTheFirstNameBeginningWithALetterOrDigit) {
  // The first contact has no LName and the second starts with a parenthesis; both sort before
  // abel.
  AddContacts({{{"FName", "sans nom"}}, {{"LName", "(Club)"}}, {{"LName", "abel"}}, {{"LName", "Zola"}}});
  StartSorting();
  EXPECT_EQ(Current("LName"), "abel") << "the empty name and the parenthesis are passed over";

  Item("MTriDESC").trigger();
  EXPECT_EQ(Current("LName"), "Zola");
  EXPECT_TRUE(Item("MTriDESC").isChecked());
  EXPECT_FALSE(Item("MTriASC").isChecked());
  EXPECT_EQ(Form().Settings().sortOrder, QStringLiteral("DESC"));
  // The descending order is written into the SQL with NOCASE, as ascending is in the loop below.
  EXPECT_EQ(Sql(), "SELECT * FROM GAddress ORDER BY LName DESC NOCASE");

  Item("MTriASC").trigger();
  EXPECT_EQ(Current("LName"), "abel");
}

TEST_F(SortTest, EachSortItemSortsByItsColumnAndIsTheOnlyOneChecked) {
  StartSorting();
  const struct {
    const char* item;
    const char* column;
  } cases[] = {{"MTriNom", "LName"},       {"MTriPrenom", "FName"},      {"MTriSociete", "Company"},
               {"MTriCountry", "Country"}, {"MTriCreation", "CreationDate"}, {"MTriHPhone", "HPhone"},
               {"MTriWPhone", "WPhone"},   {"MTriMPhone", "MPhone"},     {"MTriZip1", "Zip"},
               {"MTriZip2", "BZip"}};
  // cases lists the columns in sort-index order, so the position in it is both the sortIndex saved
  // and the column in the SQL.
  for (int index = 0; index < SortMenu::kSortKeys; ++index) {
    Item(cases[index].item).trigger();
    EXPECT_EQ(Form().Settings().sortIndex, index) << cases[index].item;
    EXPECT_EQ(Form().View().sortColumn, cases[index].column);
    EXPECT_EQ(Sql(), std::string("SELECT * FROM GAddress ORDER BY ") + cases[index].column + " ASC NOCASE");
    for (int other = 0; other < SortMenu::kSortKeys; ++other) {
      // Each trigger must leave exactly one sort item checked.
      EXPECT_EQ(sort->SortItem(other).isChecked(), other == index) << cases[index].item << " / " << other;
    }
  }
  EXPECT_EQ(Item("MTriNom").shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Item("MTriDESC").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
}

TEST_F(SortTest, SortedByCreationDateTheListOpensOnItsFirstRecord) {
  AddContacts({{{"LName", "Zola"}, {"CreationDate", "2020-01-01"}}});
  {
    // Appends a record with no CreationDate straight into the table; the block ends the table
    // before the program opens the data.
    TVdbTable table;
    table.SetDatabaseName(dataFolder.toStdString());
    table.SetTableName("GAddress");
    table.Open();
    table.Append();
    table.FieldByName("LName").SetAsString("abel");
    table.FieldByName("CreationDate").Clear();
    table.Post();
  }
  StartSorting();
  Item("MTriCreation").trigger();
  // The undated record sorts first and stays current rather than being skipped.
  EXPECT_EQ(Data().Query.RecNo(), 1);
  EXPECT_EQ(Current("LName"), "abel") << "the record without a date stays current";
}

TEST_F(SortTest, InEditModeTheListIsUnorderedUntilEditModeEnds) {
  AddContacts({{{"LName", "abel"}, {"FName", "Zoé"}, {"Category", "Amis"}},
               {{"LName", "bob"}, {"FName", "Anne"}, {"Category", "Amis"}}});
  StartSorting();
  // In edit mode the query drops ORDER BY; leaving edit mode applies the FName sort chosen
  // meanwhile.
  Form().SwitchEditMode();
  Item("MTriPrenom").trigger();
  EXPECT_EQ(Sql().find("ORDER BY"), std::string::npos) << Sql();

  Form().SwitchEditMode();
  EXPECT_EQ(Sql(), "SELECT * FROM GAddress ORDER BY FName ASC NOCASE");
}

TEST_F(SortTest, ASortChangeReturnsToTheRecordOfTheLastEditModeSwitch) {
  AddContacts({{{"LName", "abel"}, {"FName", "Zoé"}},
               {{"LName", "bob"}, {"FName", "Anne"}, {"Category", "Amis"}},
               {{"LName", "Zola"}}});
  StartSorting();
  ASSERT_TRUE(Data().Query.Locate("LName", {std::string("bob")}));
  // Switching edit mode on and off with bob current records bob; moving to the first record
  // afterwards shows sort changes return to bob, not to the cursor.
  Form().SwitchEditMode();
  Form().SwitchEditMode();
  Data().Query.First();

  Item("MTriDESC").trigger();
  EXPECT_EQ(Current("LName"), "bob");
  Item("MTriPrenom").trigger();
  EXPECT_EQ(Current("LName"), "bob");
}

TEST_F(SortTest, ASavedSortOutsideTheMenuSortsByName) {
  AddContacts({{{"LName", "abel"}}, {{"LName", "Zola"}}});
  Settings().WriteBool(QStringLiteral("Start"), QStringLiteral("keepsort"), true);
  // 42 lies past the last sort key, so the index falls back to 0, LName; down is not ASC and reads
  // as descending.
  Settings().WriteInteger(QStringLiteral("Database"), QStringLiteral("sortfield"), 42);
  Settings().WriteString(QStringLiteral("Database"), QStringLiteral("sortorder"), QStringLiteral("down"));
  StartSorting();
  EXPECT_TRUE(Item("MTriNom").isChecked());
  EXPECT_EQ(Form().Settings().sortIndex, 0);
  EXPECT_TRUE(Item("MTriDESC").isChecked()) << "an order other than ASC is taken as descending";
  EXPECT_EQ(Sql(), "SELECT * FROM GAddress ORDER BY LName DESC NOCASE");
  EXPECT_EQ(Current("LName"), "Zola");
}

TEST_F(SortTest, TheDisplayItemsChooseTheListColumn) {
  AddContacts({{{"LName", "abel"}, {"Appointment", "2026-12-24"}}});
  StartSorting();
  EXPECT_TRUE(Item("MDisplayCompName").isChecked());
  EXPECT_EQ(displayMenu.defaultAction(), &Item("MDisplayCompName"));

  Item("MDisplayAlarm").trigger();
  EXPECT_FALSE(Item("MDisplayCompName").isChecked());
  EXPECT_EQ(List()->DataField(), QStringLiteral("Appointment"));
  EXPECT_EQ(List()->model()->index(0, 0).data().toString(), QStringLiteral("2026-12-24"));
  Item("MDisplayFirst").trigger();
  EXPECT_EQ(List()->DataField(), QStringLiteral("FName"));
}

TEST_F(SortTest, TheMenusAndTheSearchPanelFollowTheLanguage) {
  StartSorting();
  QWidget window;
  // Carries the main form's object name, so TranslateForm applies the main window's keys to the
  // panel and menus made under it.
  window.setObjectName(QStringLiteral("MainForm"));
  SearchPanel panel(Form(), &window);
  QMenu sortItems(&window);
  QMenu displayItems(&window);
  // A null list grid is passed, as only the menu texts are checked here.
  SortMenu menus(Form(), sortItems, displayItems, nullptr);
  const auto english = TranslationFile::Load(programFolder + QStringLiteral("English.ini"));
  ASSERT_TRUE(english);

  TranslateForm(window, *english);
  EXPECT_EQ(panel.title(), QStringLiteral("Search"));
  EXPECT_EQ(panel.Combo().itemText(4), QStringLiteral("by work phone"));
  EXPECT_EQ(sortItems.title(), QStringLiteral("&Sort"));
  // SortItem(6) is the WPhone sort, per the order in cases.
  EXPECT_EQ(menus.SortItem(6).text(), QStringLiteral("work"));
  EXPECT_EQ(displayItems.findChild<QAction*>(QStringLiteral("MDisplayAlarm"))->text(), QStringLiteral("Alarms"));
}

}  // namespace
}  // namespace vesk
