/*
 * Drives a filter menu and its indicator panel over real contact data and checks which records the
 * shared query lists after each menu item is triggered. The fixture starts the main window, builds
 * the menu and indicators as children of that window, and reads the results back in three ways: as
 * field values of the listed rows, as warning lights and labels on the indicator panel, and as
 * status bar text. Each test seeds contacts before `Open()`, because opening fills the category
 * and mailing list submenus from the data that already exists. Some tests also read the persisted
 * settings, such as `filterKind`, `filterName` and `filterCondition`, to see what a filter stores
 * for later use.
 */
#include "ui/main/FilterMenu.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <set>

#include "app/TranslationFile.h"
#include "components/TWarningLight.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/main/FilterIndicators.h"
#include "ui/widgets/FormTranslator.h"
#include "ui/widgets/TGradBtn.h"

namespace vesk {
namespace {

class FilterMenuTest : public testing::MainFormTest {
 protected:
  // Starts the program and puts a filter menu and its indicators on its window.
  void Open() {
    // The window must exist before anything can be parented to it; the menu and indicators are
    // then owned by the window's Qt object tree, while only the `FilterMenu` itself is held by the
    // fixture.
    Start();
    indicators = new FilterIndicators(&Form());
    menu = new QMenu(&Form());
    filters = std::make_unique<FilterMenu>(Form(), *menu, *indicators, *Form().Controls().editButton);
    // Only the category and mailing list submenus are filled here; the stored-request submenu
    // stays empty until a test calls `RebuildRequestMenu()` itself.
    filters->RebuildCategoryMenu();
    filters->RebuildMailingListMenu();
  }

  QAction* Item(const char* objectName) const {
    auto* item = menu->findChild<QAction*>(QString::fromLatin1(objectName));
    // A missing item is recorded as a failure but still returned as null, so the caller's next
    // call on it will crash the test rather than silently pass.
    EXPECT_NE(item, nullptr) << objectName;
    return item;
  }
  // The item of `submenu` shown as `caption`.
  QAction* SubItem(const char* submenu, const QString& caption) const {
    // Matches the displayed text, so a caption with an ampersand must be passed with it doubled,
    // as "Tom && Jerry", because a single `&` in action text marks a mnemonic. The named submenu
    // is assumed to exist.
    const auto items = menu->findChild<QMenu*>(QString::fromLatin1(submenu))->actions();
    const auto found = std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->text() == caption; });
    return found == items.end() ? nullptr : *found;
  }

  // The values of `field` of the listed records, in list order.
  std::vector<std::string> Listed(const char* field = "LName") {
    TVdbQuery& query = Data().Query;
    // An inactive query, such as one left closed after a failed condition, reads as an empty list
    // rather than as an error.
    if (!query.Active()) return {};
    std::vector<std::string> values;
    // Reads at most the first 1000 rows of the query, which covers every data set these tests
    // build.
    for (const auto& row : query.ReadRows(1, 1000, {&query.FieldByName(field)})) values.push_back(ValueToText(row[0]));
    return values;
  }
  // A set, because the mailing list tests check which records are listed and not the order they
  // come in.
  std::set<std::string> ListedIndexes() {
    const std::vector<std::string> indexes = Listed("ZIndex");
    return {indexes.begin(), indexes.end()};
  }

  bool Lit(const char* light) const { return indicators->findChild<TWarningLight*>(QString::fromLatin1(light))->On(); }
  QString Label(const char* label) const { return indicators->findChild<QLabel*>(QString::fromLatin1(label))->text(); }
  // Whether some panel of the status bar reads `text`.
  bool StatusShows(const QString& text) {
    // The status bar may hold several label panels; a match on any one of them is enough.
    const auto panels = Form().statusBar()->findChildren<QLabel*>();
    return std::any_of(panels.begin(), panels.end(), [&](QLabel* panel) { return panel->text() == text; });
  }

  FilterIndicators* indicators = nullptr;
  QMenu* menu = nullptr;
  std::unique_ptr<FilterMenu> filters;
};

TEST_F(FilterMenuTest, CategoryFilterAndMarkedOnlyCombineAndNoneListsAllAgain) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}, {"Marked", "true"}},
               {{"LName", "bob"}, {"Category", "Amis"}},
               {{"LName", "carl"}, {"Category", "Famille"}, {"Marked", "true"}}});
  Open();
  QAction* friends = SubItem("MOptionsFiltreCat", QStringLiteral("Amis"));
  ASSERT_NE(friends, nullptr);
  friends->trigger();
  // Only the two "Amis" records are left; `Marked` plays no part until the marks display is
  // switched on.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"abel", "bob"}));
  EXPECT_TRUE(StatusShows(Form().Message(7) + QStringLiteral("Amis")));
  EXPECT_EQ(Label("L_Filter"), Form().Message(46));

  Item("MAffMarquees")->trigger();
  // The mark condition is added on top of the category filter rather than replacing it: of abel
  // and bob, only abel is both "Amis" and marked.
  EXPECT_EQ(Listed(), std::vector<std::string>{"abel"});
  EXPECT_TRUE(Lit("FilterLight"));
  EXPECT_TRUE(Lit("MarkedLight"));
  EXPECT_EQ(Label("L_Mark"), Form().Message(49));

  Item("MFilterNone")->trigger();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"abel", "bob", "carl"}));
  EXPECT_FALSE(Lit("FilterLight"));
  EXPECT_FALSE(Lit("MarkedLight")) << "the emptied mark condition puts its light out too";
  EXPECT_FALSE(Item("MAffMarquees")->isChecked());
  EXPECT_TRUE(Item("MAffNoMark")->isEnabled());
  // "None" clears the stored filter kind as well as the listed rows.
  EXPECT_EQ(Form().Settings().filterKind, 0);
}

TEST_F(FilterMenuTest, EachMarksDisplayTogglesAndLocksTheOtherWhileOn) {
  AddContacts({{{"LName", "abel"}, {"Marked", "true"}}, {{"LName", "bob"}, {"Marked", "false"}}});
  Open();
  struct Case {
    const char* item;
    const char* other;
    std::vector<std::string> listed;
    int label;
  };
  // The two mark displays are mirror images, so each case names the item to toggle, the item it
  // must lock, the one record it should leave (abel is marked, bob is not) and the message index
  // shown in `L_Mark`.
  for (const Case& c :
       {Case{"MAffMarquees", "MAffNoMark", {"abel"}, 49}, Case{"MAffNoMark", "MAffMarquees", {"bob"}, 50}}) {
    SCOPED_TRACE(c.item);
    Item(c.item)->trigger();
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_TRUE(Item(c.item)->isChecked());
    EXPECT_FALSE(Item(c.other)->isEnabled());
    EXPECT_EQ(Label("L_Mark"), Form().Message(c.label));

    // A second trigger of the same item toggles it off, which lists both records again and
    // re-enables the other item.
    Item(c.item)->trigger();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"abel", "bob"}));
    EXPECT_FALSE(Item(c.item)->isChecked());
    EXPECT_TRUE(Item(c.other)->isEnabled());
    EXPECT_FALSE(Lit("MarkedLight"));
    EXPECT_EQ(Label("L_Mark"), QString());
  }
}

TEST_F(FilterMenuTest, ClearingAllMarksAsksFirstAndEmptiesTheMarkedOnlyList) {
  AddContacts({{{"LName", "abel"}, {"Marked", "true"}}, {{"LName", "bob"}, {"Marked", "true"}}, {{"LName", "carl"}}});
  Open();
  Item("MAffMarquees")->trigger();

  // Answer 1 refuses the confirmation; the message shown is checked so the refusal is known to
  // come from this question.
  AnswerNextMessage(1);
  Item("MEffacer")->trigger();
  EXPECT_EQ(lastMessage, Form().Message(39));
  EXPECT_EQ(Listed().size(), 2u) << "a refusal keeps the marks";

  AnswerNextMessage(0);
  Item("MEffacer")->trigger();
  // Once the clear is confirmed, the marked-only display is still on but no record is marked any
  // more, so the list is empty.
  EXPECT_TRUE(Listed().empty());
  Item("MAffMarquees")->trigger();
  // Switching the display off again shows that every record, including carl which was never
  // marked, now reads False.
  EXPECT_EQ(Listed("Marked"), (std::vector<std::string>{"False", "False", "False"}));
}

TEST_F(FilterMenuTest, CategoriesAreTakenLiterallyInTheMenuAndInTheCondition) {
  AddContacts({{{"LName", "abel"}, {"Category", "O'Neil"}},
               {{"LName", "bob"}, {"Category", "Tom & Jerry"}},
               {{"LName", "carl"}, {"Category", "Amis"}}});
  Open();
  // The categories are appended after `Open()`, so they appear only once the menu is rebuilt
  // below.
  TVdbTable& categories = Data().CategoryTable;
  for (const char* category : {"O'Neil", "Tom & Jerry"}) {
    categories.Append();
    categories.FieldByName("Category").SetAsString(category);
    categories.Post();
  }
  Form().Settings().importCategory = QStringLiteral("Amis");
  filters->RebuildCategoryMenu();
  // Rebuilding the category menu also resets the settings' `importCategory` to an empty string.
  EXPECT_EQ(Form().Settings().importCategory, QString()) << "a rebuilt menu forgets the import target";
  const QStringList captions = [&] {
    QStringList texts;
    for (QAction* item : menu->findChild<QMenu*>(QStringLiteral("MOptionsFiltreCat"))->actions()) texts << item->text();
    return texts;
  }();
  ASSERT_GE(captions.size(), 2);
  // The new categories are expected to be the last two items. The menu shows "Tom & Jerry" with
  // its ampersand doubled so Qt draws it literally, while the quote in "O'Neil" needs no change.
  EXPECT_EQ(captions.mid(captions.size() - 2), (QStringList{QStringLiteral("O'Neil"), QStringLiteral("Tom && Jerry")}));

  SubItem("MOptionsFiltreCat", QStringLiteral("O'Neil"))->trigger();
  // The quote in "O'Neil" must not break the built condition: exactly the one record with that
  // category is listed.
  EXPECT_EQ(Listed(), std::vector<std::string>{"abel"});
  EXPECT_TRUE(StatusShows(Form().Message(7) + QStringLiteral("O'Neil")));
  SubItem("MOptionsFiltreCat", QStringLiteral("Tom && Jerry"))->trigger();
  EXPECT_EQ(Listed(), std::vector<std::string>{"bob"});
  // The stored filter name keeps the single ampersand; only the menu caption is doubled.
  EXPECT_EQ(Form().Settings().filterName, QStringLiteral("Tom & Jerry"));
}

TEST_F(FilterMenuTest, TypeAndAlarmFilters) {
  AddContacts({{{"LName", "abel"}, {"Company", "Acme"}}, {{"LName", "bob"}}, {{"LName", "carl"}}});
  Open();
  Item("MFilterComp")->trigger();
  // The company filter keeps only records with a `Company` value, which here is abel alone; the
  // person filter keeps the rest.
  EXPECT_EQ(Listed(), std::vector<std::string>{"abel"});
  EXPECT_TRUE(StatusShows(Form().Message(8) + QStringLiteral("Sociétés")));
  Item("MFilterLName")->trigger();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"bob", "carl"}));
  EXPECT_EQ(Form().Settings().filterName, QStringLiteral("Personnes privées"));

  QAction* alarms = Item("MFilterAlarm");
  // The alarm item is disabled until record numbers have been handed in through
  // `EnableAlarmFilter`.
  EXPECT_FALSE(alarms->isEnabled());
  filters->EnableAlarmFilter({1, 3});
  ASSERT_TRUE(alarms->isEnabled());
  alarms->trigger();
  // The numbers are joined with " , " inside `IN (...)`. Contacts are numbered in the order they
  // were added, so 1 and 3 are abel and carl.
  EXPECT_EQ(Form().View().filterCondition, "ZIndex IN (1 , 3)");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"abel", "carl"}));
  EXPECT_TRUE(StatusShows(Form().Message(10)));
  // Applying the alarm filter also switches the `PC` tab widget to its `TSh_divers` page.
  EXPECT_EQ(Form().findChild<QTabWidget*>(QStringLiteral("PC"))->currentWidget()->objectName(),
            QStringLiteral("TSh_divers"));
}

TEST_F(FilterMenuTest, MailingListFileGivesTheRecordsOfItsNumberedLines) {
  std::vector<testing::Contact> contacts;
  // Forty-five contacts, so that `ZIndex` values 12 and 40 both exist.
  for (int i = 1; i <= 45; ++i) contacts.push_back({{"LName", "n" + std::to_string(i)}});
  AddContacts(contacts);
  QFile list(dataFolder + QStringLiteral("/Clients.vml"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // Each line starts with a record number. The first line ends in CRLF and the second in LF, and
  // both are accepted. The third line's number is followed by ")" rather than a space, so it adds
  // no record and adds nothing to the condition.
  list.write("12 x\r\n40 y\n3) OR 1=1 z\n");
  list.close();
  Open();

  // Each `.vml` file in the data folder appears in the submenu under its name without the
  // extension.
  QAction* clients = SubItem("MMailingList", QStringLiteral("Clients"));
  ASSERT_NE(clients, nullptr);
  clients->trigger();
  EXPECT_EQ(ListedIndexes(), (std::set<std::string>{"12", "40"}));
  EXPECT_EQ(Label("L_Filter"), Form().Message(142));
  EXPECT_TRUE(StatusShows(QStringLiteral("Clients")));
  // A mailing-list filter stores kind 16, where the "None" item above stores 0.
  EXPECT_EQ(Form().Settings().filterKind, 16);
}

TEST_F(FilterMenuTest, UnreadableOrEmptyMailingListsShowAnErrorAndLoseNothing) {
  AddContacts({{{"LName", "abel"}}, {{"LName", "bob"}}});
  for (const char* name : {"/Empty.vml", "/Gone.vml"}) {
    QFile file(dataFolder + QString::fromLatin1(name));
    // Both files are created empty, so both become items when `Open()` builds the submenu; `file`
    // closes as it leaves scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  Open();
  Item("MFilterComp")->trigger();
  // The file is deleted after the menu was built, so its item is still there but the file can no
  // longer be read.
  ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("/Gone.vml")));

  CloseNextError();
  SubItem("MMailingList", QStringLiteral("Gone"))->trigger();
  EXPECT_FALSE(lastError.isEmpty());
  // The earlier company filter is still in force after the failed read.
  EXPECT_EQ(Form().View().filterCondition, "Company IS NOT NULL") << "a missing file leaves the filter";

  lastError.clear();
  CloseNextError();
  SubItem("MMailingList", QStringLiteral("Empty"))->trigger();
  EXPECT_FALSE(lastError.isEmpty()) << "an empty list is an invalid condition";
  // After the failed empty list, "None" must still be able to bring both records back, so no data
  // has been lost.
  Item("MFilterNone")->trigger();
  EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(FilterMenuTest, StoredRequestsFillTheirSubmenuAndFilterThroughTheEditor) {
  AddContacts({{{"LName", "abel"}, {"Marked", "true"}}, {{"LName", "bob"}}});
  Open();
  TVdbTable& requests = Data().RequestTable;
  // The request table is opened by the test itself here, to check below that rebuilding the menu
  // closes it again.
  requests.Open();
  for (const char* name : {"Paris", "R&D"}) {
    requests.Append();
    requests.FieldByName("ReqName").SetAsString(name);
    requests.Post();
  }
  requests.Close();
  filters->RebuildRequestMenu();
  EXPECT_FALSE(requests.Active()) << "the table is closed again";
  const QList<QAction*> items = menu->findChild<QMenu*>(QStringLiteral("MOptionsFiltreAut"))->actions();
  // The four items are a first item captioned with message 14, a separator, then one item per
  // stored request in the order they were added.
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), Form().Message(14));
  EXPECT_TRUE(items[1]->isSeparator());
  // As with categories, the ampersand in "R&D" is doubled in the caption.
  EXPECT_EQ(items[3]->text(), QStringLiteral("R&&D"));

  // The editor hands back the condition it built for the clicked request.
  filters->OpenRequestEditor = [this](const QString& caption, int tag) {
    // R&D is the second stored request, so the editor is called with tag 2.
    EXPECT_EQ(tag, 2);
    filters->ApplyFilter(FilterKind::Request, caption, "LName LIKE 'b%'");
  };
  items[3]->trigger();
  EXPECT_EQ(Listed(), std::vector<std::string>{"bob"});
  EXPECT_EQ(Label("L_Filter"), Form().Message(9));
  EXPECT_TRUE(StatusShows(Form().Message(9) + QStringLiteral("R&D")));
  // A request filter stores kind 4, shows message 9 in `L_Filter`, and shows message 9 followed by
  // the request name in the status bar.
  EXPECT_EQ(Form().Settings().filterKind, 4);

  // The marks display applies to the whole of a request joined by OR.
  filters->ApplyFilter(FilterKind::Request, QStringLiteral("a or b"), "LName = 'bob' OR LName = 'abel'");
  Item("MAffMarquees")->trigger();
  EXPECT_EQ(Listed(), std::vector<std::string>{"abel"});
}

TEST_F(FilterMenuTest, EveryLanguageNamesTheItemsAndTheTypeFilterShowsTheTranslatedCaption) {
  AddContacts({{{"LName", "abel"}, {"Company", "Acme"}}});
  Open();
  // The menu itself needs a caption too, so it is counted along with every child that has an
  // object name.
  QList<QObject*> named{menu};
  for (QObject* object : menu->findChildren<QObject*>()) {
    if (!object->objectName().isEmpty()) named.append(object);
  }
  // Fourteen named objects in all; a new named item changes this count and needs an entry in every
  // language file.
  ASSERT_EQ(named.size(), 14);
  for (const char* language : {"Français", "English", "Deutsch", "Magyar"}) {
    const auto file = TranslationFile::Load(programFolder + QString::fromUtf8(language) + QStringLiteral(".ini"));
    ASSERT_TRUE(file) << language;
    for (QObject* object : named) {
      const ObjectTranslation* texts = file->Find(QStringLiteral("MainForm"), object->objectName());
      // Each named object needs an entry with a caption in the `MainForm` section of each of the
      // four language files.
      EXPECT_TRUE(texts && texts->caption) << language << " " << object->objectName().toStdString();
    }
  }

  TranslateForm(Form(), *TranslationFile::Load(programFolder + QStringLiteral("English.ini")));
  Item("MFilterComp")->trigger();
  // The company filter takes its stored name from the translated item rather than from a fixed
  // French string.
  EXPECT_EQ(Form().Settings().filterName, QStringLiteral("Companies"));
}

TEST_F(FilterMenuTest, AKeptFilterComesBackWithItsIndicatorsAtTheNextStart) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}, {"Marked", "true"}},
               {{"LName", "bob"}, {"Category", "Amis"}},
               {{"LName", "carl"}, {"Category", "Famille"}}});
  const IniFile ini = Settings();
  // With `keepfilter` set, the filter condition, mark condition, name and type stored under
  // `Start` are what `RestoreKeptFilter` reads back.
  ini.WriteBool(QStringLiteral("Start"), QStringLiteral("keepfilter"), true);
  ini.WriteString(QStringLiteral("Start"), QStringLiteral("reqfilter"), QStringLiteral("Category LIKE 'Amis'"));
  ini.WriteString(QStringLiteral("Start"), QStringLiteral("reqmark"), QStringLiteral("Marked = true"));
  ini.WriteString(QStringLiteral("Start"), QStringLiteral("reqname"), QStringLiteral("Amis"));
  ini.WriteInteger(QStringLiteral("Start"), QStringLiteral("reqtype"), 1);
  Open();
  filters->RestoreKeptFilter();
  // The kept category filter and mark condition combine, leaving only abel.
  EXPECT_EQ(Listed(), std::vector<std::string>{"abel"});
  EXPECT_TRUE(StatusShows(Form().Message(7) + QStringLiteral("Amis")));
  EXPECT_TRUE(Lit("FilterLight"));
  EXPECT_TRUE(Lit("MarkedLight"));
  EXPECT_TRUE(Item("MAffMarquees")->isChecked());
  // Restoring also sets the menu state, so the marks item is checked and the opposite item is
  // locked, as if the user had picked them.
  EXPECT_FALSE(Item("MAffNoMark")->isEnabled());
}

TEST_F(FilterMenuTest, ResetTurnsBothLightsOffAndEnablesEditing) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}, {{"LName", "bob"}, {"Marked", "true"}}});
  Open();
  QWidget* editButton = Form().Controls().editButton;
  // The edit button is disabled first so that the reset's re-enabling of it can be seen.
  editButton->setEnabled(false);
  SubItem("MOptionsFiltreCat", QStringLiteral("Amis"))->trigger();
  Item("MAffNoMark")->trigger();
  ASSERT_TRUE(Lit("FilterLight") && Lit("MarkedLight"));

  filters->ResetFilterAndMarks();
  EXPECT_FALSE(Lit("FilterLight"));
  EXPECT_FALSE(Lit("MarkedLight"));
  EXPECT_FALSE(Item("MAffNoMark")->isChecked());
  EXPECT_TRUE(editButton->isEnabled());
  // The reset leaves a status panel with empty text.
  EXPECT_TRUE(StatusShows(QString()));
  EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(FilterMenuTest, CurrentRecordOnlyAndBack) {
  AddContacts(
      {{{"LName", "abel"}, {"Category", "Amis"}}, {{"LName", "bob"}, {"Category", "Amis"}}, {{"LName", "carl"}}});
  Open();
  SubItem("MOptionsFiltreCat", QStringLiteral("Amis"))->trigger();
  // Moves the query to bob so that he is the current record.
  ASSERT_TRUE(Data().Query.Locate("LName", {FieldValue(std::string("bob"))}));

  ASSERT_TRUE(filters->CurrentRecordOnly());
  EXPECT_EQ(Listed(), std::vector<std::string>{"bob"});
  // A second call while already narrowed to one record does nothing and returns false.
  EXPECT_FALSE(filters->CurrentRecordOnly()) << "one window at a time";

  filters->RestoreAfterCurrentRecord();
  EXPECT_FALSE(filters->IsCurrentRecordOnly());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"abel", "bob"}));
  // Restoring brings back the category filter and keeps bob as the current record, rather than
  // moving back to the first row.
  EXPECT_EQ(Data().Query.FieldByName("LName").AsString(), "bob");
  EXPECT_EQ(Form().Settings().filterCondition, QStringLiteral("Category LIKE 'Amis'"));
}

}  // namespace
}  // namespace vesk
