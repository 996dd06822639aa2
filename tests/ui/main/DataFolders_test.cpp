/*
 * Tests how the main window finds and manages its data folders through the MainFormTest fixture.
 * DataFolderTest makes extra data folders with lookup tables and appends aliases to the settings
 * file before Start reads them. DataLocationMenuTest builds the data location menu with hooks that
 * record each folder opened and each filter reset. DataPathWindowTest drives the TF_Path window
 * with a replaced folder chooser, and StartDataFolderTest calls the start-up folder choice
 * directly. Questions are answered ahead of time with AnswerNextMessage, and table contents are
 * checked by opening the tables with TVdbTable.
 */
#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "MainFormFixture.h"
#include "app/AliasList.h"
#include "app/TranslationFile.h"
#include "ui/main/DataLocationMenu.h"
#include "ui/main/FirstDataFolder.h"
#include "ui/main/TF_Open.h"
#include "ui/main/TF_Path.h"
#include "ui/widgets/FormTranslator.h"
#include "ui/widgets/TRadioGroup.h"

namespace vesk {
namespace {

class DataFolderTest : public testing::MainFormTest {
 protected:
  // A data folder with the French lookup tables and an empty address book.
  QString MakeDataFolder(const QString& name) {
    const QString folder = programFolder + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    CreateDataFolder(folder, BuiltInSchemas(), QStringLiteral("F"));
    return folder;
  }
  // Appends an alias to the settings file, as read when the program starts.
  void AddAlias(const QString& name, const QString& folder) {
    // Aliases sit in sections numbered from 1, Alias1, Alias2 and so on, with nbalias holding the
    // count, so appending takes the next number and raises the count.
    const int count = Settings().ReadInteger("Database", "nbalias", 0) + 1;
    Settings().WriteString(QStringLiteral("Alias%1").arg(count), "name", name);
    Settings().WriteString(QStringLiteral("Alias%1").arg(count), "path", folder);
    Settings().WriteInteger("Database", "nbalias", count);
  }
  // Opens the table fresh from the given folder, so the count reflects the stored rows rather than
  // any open query.
  static int RowsOf(const QString& folder, const std::string& table) {
    TVdbTable data;
    data.SetDatabaseName(folder.toStdString());
    data.SetTableName(table);
    data.Open();
    return data.RecordCount();
  }
  template <typename T>
  T* Child(QWidget& window, const char* name) {
    // A missing child fails the test with its name, and null is still returned to the caller.
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
};

class DataLocationMenuTest : public DataFolderTest {
 protected:
  void StartWithMenu() {
    Start(QStringLiteral("Vesk"));
    pathWindow = std::make_unique<TF_Path>(Form(), &Form());
    DataFolderHooks hooks;
    // The hooks record each folder opened together with its alias index, and count the filter
    // resets.
    hooks.SetDataFolder = [this](const QString& folder, int index) { opened.append({folder, index}); };
    hooks.ResetFilterAndMarks = [this] { ++resets; };
    location = std::make_unique<DataLocationMenu>(Form(), menu, *pathWindow, hooks);
    // Rebuild fills the menu from the aliases read at Start.
    location->Rebuild();
  }
  QStringList Captions() const {
    QStringList captions;
    for (const QAction* item : menu.actions()) captions << item->text();
    return captions;
  }

  QMenu menu;
  std::unique_ptr<TF_Path> pathWindow;
  std::unique_ptr<DataLocationMenu> location;
  QList<std::pair<QString, int>> opened;
  int resets = 0;
};

TEST_F(DataLocationMenuTest, ChoosingAnAliasOpensItsFolderAndEqualNamesOpenTheFirst) {
  AddContacts({{{"LName", "abel"}}});
  const QString other = MakeDataFolder("Other");
  AddContacts({{{"LName", "zola"}}, {{"LName", "yves"}}}, other);
  AddAlias("R&D", other);
  AddAlias("R&D", MakeDataFolder("Third"));
  StartWithMenu();
  ASSERT_EQ(Data().Query.RecordCount(), 1);
  // The menu holds the data location entry, a separator and one entry per alias. An & in a name is
  // doubled so it shows as text instead of marking a shortcut.
  EXPECT_EQ(Captions(), QStringList({Form().Message(14), "", "Vesk", "R&&D", "R&&D"}));

  // Index 4 is the second R&D alias, which points at Third. Choosing it still opens Other, the
  // folder of the first alias with that name, as alias number 2.
  menu.actions()[4]->trigger();
  EXPECT_EQ(Data().Query.RecordCount(), 2) << "the first alias of the name was opened";
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], std::make_pair(other, 2));
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("VESK " VESK_VERSION_TEXT " (R&D)"));
  EXPECT_EQ(Form().findChild<QLabel*>("StatusFolder")->text(), other);

  // Index 2 is the Vesk alias, number 1, which goes back to the original folder and its one
  // record.
  menu.actions()[2]->trigger();
  EXPECT_EQ(Data().Query.RecordCount(), 1);
  EXPECT_EQ(opened.last(), std::make_pair(dataFolder, 1));
}

TEST_F(DataLocationMenuTest, AnAliasWithoutAddressTableIsOfferedForRemovalAndNeverOpened) {
  AddContacts({{{"LName", "abel"}}});
  AddAlias("Gone", programFolder + "Nowhere");
  AddAlias("Last", dataFolder);
  StartWithMenu();

  // The first try answers button 1 to the removal question, so the alias stays; the second answers
  // 0 and removes it.
  AnswerNextMessage(1);
  // Index 3 is Gone, whose folder has no address table, so the menu asks instead of opening it.
  menu.actions()[3]->trigger();
  EXPECT_EQ(lastMessage, Form().Message(141));
  EXPECT_EQ(Form().Settings().aliases.size(), 3) << "kept when the user says no";

  AnswerNextMessage(0);
  menu.actions()[3]->trigger();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(Data().Query.RecordCount(), 1);
  EXPECT_EQ(Captions(), QStringList({Form().Message(14), "", "Vesk", "Last"}));
  // The removal is saved at once: Last moves up to Alias2 and the count drops to 2.
  EXPECT_EQ(Settings().ReadInteger("Database", "nbalias", 0), 2);
  EXPECT_EQ(Settings().ReadString("Alias2", "name", ""), "Last");
}

TEST_F(DataLocationMenuTest, TheFirstItemOpensTheDataLocationWindowWhichRebuildsTheMenuOnClosing) {
  StartWithMenu();
  bool shown = false;
  // The window is modal, so the check and the closing are queued to run inside its loop. Closing
  // must save the newly appended alias and rebuild the menu.
  QTimer::singleShot(0, [&] {
    shown = QApplication::activeModalWidget() == pathWindow.get();
    Form().Settings().aliases.append("Neu;/tmp");
    pathWindow->close();
  });
  menu.actions()[0]->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Captions(), QStringList({Form().Message(14), "", "Vesk", "Neu"}));
  EXPECT_EQ(Settings().ReadString("Alias2", "name", ""), "Neu");
}

class DataPathWindowTest : public DataFolderTest {
 protected:
  void Open() {
    Start(QStringLiteral("Vesk"));
    window = std::make_unique<TF_Path>(Form(), &Form());
    // Search then returns a set folder, and the tests can see which folder the chooser was asked
    // to start in.
    window->SetFolderChooser([this](QWidget&, const QString& start) {
      chooserStart = start;
      return chosenFolder;
    });
    window->show();
  }
  void Search(const QString& folder) {
    chosenFolder = folder;
    QTest::mouseClick(Child<QPushButton>(*window, "B_Search"), Qt::LeftButton);
  }

  std::unique_ptr<TF_Path> window;
  QString chosenFolder, chooserStart;
};

TEST_F(DataPathWindowTest, SearchingRefusesAFolderHoldingTables) {
  Open();
  auto* create = Child<QPushButton>(*window, "B_Create");
  EXPECT_FALSE(create->isEnabled());

  AnswerNextMessage(0);
  // The data folder already holds tables, so searching there shows message 134 and leaves Create
  // disabled, though the window still moves there and lists its files.
  Search(dataFolder);
  EXPECT_EQ(lastMessage, Form().Message(134));
  EXPECT_EQ(QDir(chooserStart), QDir(programFolder));
  EXPECT_EQ(Child<QLineEdit>(*window, "E_Newbase")->text(), dataFolder);
  EXPECT_EQ(window->CurrentFolder(), dataFolder);
  EXPECT_TRUE(Child<QListWidget>(*window, "FLB_Files")->findItems("GAddress.DAT", Qt::MatchExactly).size() == 1);
  EXPECT_FALSE(create->isEnabled());

  lastMessage.clear();
  const QString fresh = programFolder + "Fresh";
  ASSERT_TRUE(QDir().mkpath(fresh));
  // A new empty folder gives no message and enables Create.
  Search(fresh);
  EXPECT_TRUE(lastMessage.isEmpty());
  EXPECT_TRUE(create->isEnabled());
}

TEST_F(DataPathWindowTest, CreatingMakesEmptyTablesOrACopyAndKeepsTheCountries) {
  AddContacts({{{"LName", "abel"}}, {{"LName", "berg"}}});
  const int countries = RowsOf(dataFolder, "GCountryF");
  ASSERT_GT(countries, 0);
  ASSERT_GT(RowsOf(dataFolder, "GCatsF"), 0);
  Open();

  // Mode 0 makes empty tables and mode 1 copies. Only the copy carries the two addresses, and both
  // modes fill the country table.
  for (const auto& [mode, name, addresses] : {std::tuple(0, "Empty", 0), std::tuple(1, "Copy", 2)}) {
    SCOPED_TRACE(name);
    const QString target = programFolder + name;
    ASSERT_TRUE(QDir().mkpath(target));
    Search(target);
    Child<TRadioGroup>(*window, "RG_Mode")->SetItemIndex(mode);
    AnswerNextMessage(0);
    QTest::mouseClick(Child<QPushButton>(*window, "B_Create"), Qt::LeftButton);
    EXPECT_EQ(lastMessage, Form().Message(135));
    EXPECT_GT(Child<QListWidget>(*window, "FLB_Files")->count(), 0) << "the file list was refreshed";

    EXPECT_EQ(RowsOf(target, "GAddress"), addresses);
    EXPECT_EQ(RowsOf(target, "GCountryF"), countries);
    // Category lookups are copied only in mode 1; in mode 0 the count must be zero.
    const int lookups = mode == 0 ? 0 : RowsOf(dataFolder, "GCatsF");
    EXPECT_EQ(RowsOf(target, "GCatsF"), lookups);
    // GTitleF is empty exactly in mode 0, and GRequest is empty in both modes.
    EXPECT_EQ(RowsOf(target, "GTitleF") == 0, mode == 0);
    EXPECT_EQ(RowsOf(target, "GRequest"), 0);
  }
  EXPECT_EQ(Form().Settings().aliases.size(), 1) << "a new folder is not made an alias";
}

TEST_F(DataPathWindowTest, AliasesAreAddedAndRemovedAndSavedWhenTheWindowCloses) {
  AddAlias("Gone", programFolder + "Nowhere");
  const QString other = MakeDataFolder("Other");
  Open();
  auto* aliases = Child<QListWidget>(*window, "LB_Alias");
  auto* name = Child<QLineEdit>(*window, "E_Alias");
  auto* add = Child<QPushButton>(*window, "B_Add");
  // The list holds the start alias and Gone, whose folder does not exist.
  ASSERT_EQ(aliases->count(), 2);

  window->GoToFolder(other);
  // Add stays disabled until a name is typed.
  EXPECT_FALSE(add->isEnabled());
  QTest::keyClicks(name, "Work;s");
  EXPECT_EQ(name->text(), "Works") << "a ';' would split the stored entry";
  ASSERT_TRUE(add->isEnabled());
  QTest::mouseClick(add, Qt::LeftButton);
  // Each alias is stored as one name;path string.
  EXPECT_EQ(Form().Settings().aliases.last(), "Works;" + other);
  EXPECT_EQ(aliases->item(2)->text(), "Works");
  window->GoToFolder(dataFolder);
  EXPECT_TRUE(name->text().isEmpty()) << "moving to another folder empties the name";

  // Clicking an alias moves the tree to its folder, or offers to remove a missing one.
  const auto click = [&](int row) {
    // The click lands on the centre of the row inside the viewport, as a mouse click would, so the
    // list's click handling runs and not just a change of selection.
    QTest::mouseClick(aliases->viewport(), Qt::LeftButton, {}, aliases->visualItemRect(aliases->item(row)).center());
  };
  click(2);
  EXPECT_EQ(window->CurrentFolder(), other);
  AnswerNextMessage(0);
  // Row 1 is Gone, and answering 0 removes it from the aliases.
  click(1);
  EXPECT_EQ(lastMessage, Form().Message(141));
  EXPECT_EQ(AliasNames(Form().Settings().aliases), QStringList({"Vesk", "Works"}));

  // Row 0 is Vesk, and Delete removes the current alias from both the list and the settings.
  aliases->setCurrentRow(0);
  QTest::mouseClick(Child<QPushButton>(*window, "B_Delete"), Qt::LeftButton);
  EXPECT_EQ(AliasNames(Form().Settings().aliases), QStringList({"Works"}));
  EXPECT_EQ(aliases->count(), 1);

  QSignalSpy saved(window.get(), &TF_Path::aliasesSaved);
  // Escape closes the window, which must emit aliasesSaved once and write the one remaining alias
  // as Alias1.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(Settings().ReadInteger("Database", "nbalias", 0), 1);
  EXPECT_EQ(Settings().ReadString("Alias1", "name", ""), "Works");
  EXPECT_EQ(Settings().ReadString("Alias1", "path", ""), other);
}

// Every caption of the named controls, so a language and back can be compared.
QStringList Captions(QWidget& window) {
  QStringList captions = {window.windowTitle()};
  for (QObject* object : window.findChildren<QObject*>()) {
    if (object->objectName().isEmpty()) continue;
    if (auto* group = qobject_cast<TRadioGroup*>(object)) captions << group->Items();
    if (auto* box = qobject_cast<QGroupBox*>(object)) captions << box->title();
    if (auto* button = qobject_cast<QAbstractButton*>(object)) captions << button->text();
    if (auto* label = qobject_cast<QLabel*>(object)) captions << label->text();
  }
  return captions;
}

TEST_F(DataFolderTest, TheWindowsAreTranslatedAndFrenchRestoresTheirDesignCaptions) {
  Start();
  TF_Path path(Form());
  TF_Open open;
  // For each window the French design captions are kept first. Every other language must change
  // each non-empty caption apart from &OK and ?, and loading Français.ini must give back exactly
  // the design captions.
  for (QWidget* window : std::initializer_list<QWidget*>{&path, &open}) {
    SCOPED_TRACE(window->objectName().toStdString());
    const QStringList design = Captions(*window);
    for (const QString language : {"English", "Deutsch", "Magyar"}) {
      const std::optional<TranslationFile> file = TranslationFile::Load(programFolder + language + ".ini");
      ASSERT_TRUE(file);
      TranslateForm(*window, *file);
      const QStringList translated = Captions(*window);
      for (qsizetype i = 0; i < design.size(); ++i) {
        if (!design[i].isEmpty() && design[i] != "&OK" && design[i] != "?") {
          EXPECT_NE(translated[i], design[i]) << language.toStdString();
        }
      }
    }
    TranslateForm(*window, *TranslationFile::Load(programFolder + "Français.ini"));
    EXPECT_EQ(Captions(*window), design);
  }
}

class StartDataFolderTest : public DataFolderTest {
 protected:
  StartDataFolder Choose(const QString& commandLineAlias, const FolderBrowser& browse = {}) {
    // chooser is the alias window handed to the start choice, and browse is the folder dialog used
    // when there is no alias.
    return ChooseStartDataFolder(Form(), chooser, commandLineAlias, browse);
  }
  TF_Open chooser;
};

TEST_F(StartDataFolderTest, WithTwoAliasesAndNoParameterTheStartOffersThemFirstSelected) {
  const QString other = MakeDataFolder("Other");
  AddContacts({{{"LName", "zola"}}}, other);
  AddAlias("Autre", other);
  QStringList offered;
  int selected = -1;
  // The alias chooser opens modally during Start, so this queued step reads its list, notes the
  // selection, picks the second row and confirms.
  QTimer::singleShot(0, [&] {
    auto* open = qobject_cast<TF_Open*>(QApplication::activeModalWidget());
    ASSERT_NE(open, nullptr);
    auto* list = Child<QListWidget>(*open, "LB_Databases");
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    selected = list->currentRow();
    list->setCurrentRow(1);
    QTest::mouseClick(Child<QPushButton>(*open, "B_OK"), Qt::LeftButton);
  });
  Start();
  EXPECT_EQ(offered, QStringList({"Vesk", "Autre"}));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(Form().DataFolder(), other);
  // Choosing row 1 opens alias number 2, with its folder, its one record and its name in the
  // title.
  EXPECT_EQ(Form().AliasIndex(), 2);
  EXPECT_EQ(Data().Query.RecordCount(), 1);
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("VESK " VESK_VERSION_TEXT " (Autre)"));
}

TEST_F(StartDataFolderTest, TheCommandLineOrTheOnlyAliasIsOpenedWithoutAsking) {
  // Cust2 set on alias 1 must show up as the second of the four custom field switches.
  Settings().WriteBool("Alias1", "Cust2", true);
  Start();
  EXPECT_EQ(Choose({}).folder, dataFolder);
  const StartDataFolder named = Choose("Vesk");
  EXPECT_EQ(named.folder, dataFolder);
  EXPECT_EQ(named.customFields, (CustomFieldSwitches{false, true, false, false}));
  // A lowercase name matches no alias, which gives an empty folder and alias index 0.
  const StartDataFolder unknown = Choose("vesk");
  EXPECT_TRUE(unknown.folder.isEmpty()) << "names are compared exactly";
  EXPECT_EQ(unknown.aliasIndex, 0);
}

TEST_F(StartDataFolderTest, WithoutAnyAliasTheUserIsAskedUntilAFolderHoldsAnAddressTable) {
  Start();
  // With no aliases left, the start asks for a folder through the browse callback.
  Form().Settings().aliases.clear();
  const QString empty = programFolder + "Empty";
  ASSERT_TRUE(QDir().mkpath(empty));
  // The three answers are an empty one, a folder without tables, and the data folder. Each try is
  // preceded by message 156, and the next message is answered before the callback returns, so
  // every prompt closes.
  QStringList answers = {QString(), empty, dataFolder};
  QStringList messages;
  AnswerNextMessage(0);
  const StartDataFolder start = Choose({}, [&](QWidget&) {
    messages << lastMessage;
    const QString folder = answers.takeFirst();
    if (!answers.isEmpty()) AnswerNextMessage(0);
    return folder;
  });
  EXPECT_EQ(messages, QStringList(3, Form().Message(156)));
  EXPECT_EQ(start.folder, dataFolder);
  EXPECT_EQ(start.aliasIndex, 1);
  // The folder finally chosen becomes the only alias, saved as Alias1 with a count of 1.
  EXPECT_EQ(Form().Settings().aliases, QStringList({"Vesk;" + dataFolder}));
  EXPECT_EQ(Settings().ReadInteger("Database", "nbalias", 0), 1);
}

}  // namespace
}  // namespace vesk
