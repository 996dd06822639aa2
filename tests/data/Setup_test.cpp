/*
 * Runs the installation program as a separate process on fresh program and data folders, then
 * checks what it leaves behind. The checks cover the settings file and its alias sections, copied
 * language files, tables that verify and hold the shipped lookup rows, demo contacts that are the
 * same on every run, and exit codes: 0 on success, 1 for a refused demo fill and 2 for a bad
 * command line. Rows reads tables straight through TVdbTable, and a data module is also connected
 * to show that the folder opens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "app/IniFile.h"
#include "data/DatMod.h"
#include "engine/components/VdbTable.h"
#include "tests/support/TestFolder.h"

namespace vesk::testing {
namespace {

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = FreshTestFolder("vesk-setup"); }
  void TearDown() override { std::filesystem::remove_all(root_); }

  QString Path(const char* name) const { return QString::fromStdString((root_ / name).string()); }

  // Runs the installation; returns its exit code.
  int RunSetup(const QStringList& extra) {
    // Waits up to 60 seconds. Standard output and error are kept together so that failing
    // assertions can print them.
    QProcess setup;
    setup.start(QStringLiteral(VESK_SETUP_PROGRAM),
                QStringList{"--program-dir", Path("program"), "--data-dir", Path("data")} + extra);
    EXPECT_TRUE(setup.waitForFinished(60000));
    output_ = QString::fromUtf8(setup.readAllStandardOutput() + setup.readAllStandardError());
    return setup.exitCode();
  }

  // The text of `fields` (joined by "|") in every row of a table, in table order.
  static std::vector<std::string> Rows(const QString& folder, const char* table, std::vector<const char*> fields) {
    // Opens the table by folder and name and walks it from First to Eof, so rows come in the
    // table's own order.
    TVdbTable t;
    t.SetDatabaseName(folder.toStdString());
    t.SetTableName(table);
    t.Open();
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      for (const char* field : fields) row += (row.empty() ? "" : "|") + t.FieldByName(field).AsString();
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }

  std::filesystem::path root_;
  QString output_;
};

TEST_F(SetupTest, InstallsAFolderTheDataModuleOpensInEveryLanguage) {
  ASSERT_EQ(RunSetup({"--demo", "30"}), 0) << output_.toStdString();

  const IniFile ini(Path("program") + "/Vesk.ini");
  // A fresh install registers the data folder as the single alias, Alias1, named Vesk.
  EXPECT_EQ(ini.ReadInteger("Database", "nbalias", 0), 1);
  EXPECT_EQ(ini.ReadString("Alias1", "name", ""), "Vesk");
  EXPECT_EQ(ini.ReadString("Alias1", "path", ""), Path("data"));
  const QDir shippedLanguages(QStringLiteral(VESK_SOURCE_DIR "/resources/lang"));
  for (const QString& file : shippedLanguages.entryList({"*.ini", "*.lng"}, QDir::Files)) {
    EXPECT_TRUE(QFile::exists(Path("program") + "/" + file)) << file.toStdString();
  }

  TDatMod dm(DatModHooks{.GetMessageText = [](int) { return QString(); }});
  // Reconnecting once per language letter checks that each language's category, country and title
  // tables exist and hold rows.
  for (const QChar letter : QStringLiteral("FEDM")) {
    dm.PointLookupTables(letter);
    dm.ConnectDataFolder(Path("data"), Path("program"));
    for (TVdbTable* lookup : {&dm.CategoryTable, &dm.CountryTable, &dm.TitleTable}) {
      EXPECT_GT(lookup->RecordCount(), 0) << lookup->TableName();
    }
  }
  dm.RebuildQuery({});
  // The main query sees exactly the 30 contacts asked for by --demo 30.
  EXPECT_EQ(dm.Query.RecordCount(), 30);
  EXPECT_NE(dm.Query.FieldByName("CompName").AsString(), "");
  for (TVdbTable* table : {&dm.LabsTable, &dm.EnvTable, &dm.Tips, &dm.PrintTable}) {
    table->Open();
    // Labels, envelopes and tips ship with rows, while the Print table starts empty.
    EXPECT_EQ(table->IsEmpty(), table == &dm.PrintTable) << table->TableName();
    table->Close();
  }
  dm.RequestTable.Open();
  EXPECT_TRUE(dm.RequestTable.IsEmpty());
  dm.RequestTable.Close();
  dm.Query.Close();

  // Running it again keeps what is there and registers nothing twice.
  ASSERT_EQ(RunSetup({"--demo", "5", "--force"}), 0) << output_.toStdString();
  EXPECT_EQ(ini.ReadInteger("Database", "nbalias", 0), 1);
  dm.RebuildQuery({});
  // With --force the 5 new contacts join the 30 already there: 35.
  EXPECT_EQ(dm.Query.RecordCount(), 35);
}

TEST_F(SetupTest, ShipsSoundTablesWithFormatsTipsAndCallingCodes) {
  ASSERT_EQ(RunSetup({"--demo", "200"}), 0) << output_.toStdString();

  const IniFile ini(Path("program") + "/Vesk.ini");
  // The version only needs to begin with digits, a dot and digits.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+").match(ini.ReadString("Settings", "version", "")).hasMatch());
  EXPECT_EQ(ini.ReadString("Options", "language", ""), "Français");

  int verified = 0;
  for (const char* folder : {"program", "data"}) {
    for (const QString& file : QDir(Path(folder)).entryList({"*.DAT"}, QDir::Files)) {
      TVdbTable table;
      table.SetDatabaseName(Path(folder).toStdString());
      table.SetTableName(file.chopped(4).toStdString());
      EXPECT_TRUE(table.VerifyTable()) << file.toStdString();
      ++verified;
    }
  }
  // 18 tables verify: 4 plus 2 plus 3 for each of the four language letters.
  EXPECT_EQ(verified, 4 + 2 + 3 * 4);

  EXPECT_GE(Rows(Path("program"), "LabSets", {"Height"}).size(), 6u);
  const std::vector<std::string> envelopes = Rows(Path("program"), "EnvSets", {"Length", "Width"});
  for (const char* size : {"220|110", "229|162", "162|114", "324|229"}) {  // DL, C5, C6, C4
    EXPECT_NE(std::find(envelopes.begin(), envelopes.end(), size), envelopes.end()) << size;
  }
  std::vector<std::string> questions = Rows(Path("program"), "Tips", {"Description"});
  EXPECT_GE(questions.size(), 15u);
  std::sort(questions.begin(), questions.end());
  // After sorting, std::unique returns end only when no two descriptions are equal.
  EXPECT_EQ(std::unique(questions.begin(), questions.end()), questions.end()) << "the list finds the first of twins";

  for (const char* table : {"GCountryF", "GCountryE", "GCountryD", "GCountryM"}) {
    const std::vector<std::string> countries = Rows(Path("data"), table, {"Country", "Code"});
    EXPECT_GE(countries.size(), 25u) << table;
    for (const std::string& country : countries) {
      // Each row must be a non-empty country with no '|', then a calling code of 1 to 4 digits.
      EXPECT_TRUE(QRegularExpression("^[^|]+\\|\\d{1,4}$").match(QString::fromStdString(country)).hasMatch())
          << table << ": " << country;
    }
  }
  const std::vector<std::string> french = Rows(Path("data"), "GCountryF", {"Country", "Code"});
  EXPECT_NE(std::find(french.begin(), french.end(), "France|33"), french.end());
}

TEST_F(SetupTest, DemoContactsAreTheSameOnEveryInstallation) {
  const std::vector<const char*> fields{"LName",    "FName",       "Company",   "Address",
                                        "MAddress", "Appointment", "IsBirthday"};
  ASSERT_EQ(RunSetup({"--demo", "300"}), 0) << output_.toStdString();
  // The whole folder is removed between the two runs, so equal rows show that the demo contacts
  // don't vary between installations.
  const std::vector<std::string> first = Rows(Path("data"), "GAddress", fields);
  std::filesystem::remove_all(root_);
  ASSERT_EQ(RunSetup({"--demo", "300"}), 0) << output_.toStdString();
  EXPECT_EQ(Rows(Path("data"), "GAddress", fields), first);

  // Enough variety for a demonstration: companies, two-line addresses kept
  // in their memo copy, and birthdays.
  int companies = 0, twoLines = 0, birthdays = 0;
  for (const std::string& row : first) {
    const QStringList cells = QString::fromStdString(row).split('|');
    // Cells follow the order of fields: 2 is Company, 3 Address, 4 MAddress, 6 IsBirthday, whose
    // true value reads back as "True".
    companies += !cells[2].isEmpty();
    twoLines += cells[3].contains("\r\n");
    birthdays += cells[6] == "True";
    EXPECT_EQ(cells[3], cells[4]);
  }
  EXPECT_GT(companies, 30);
  EXPECT_GT(twoLines, 30);
  EXPECT_GT(birthdays, 30);
}

TEST_F(SetupTest, AWrongCommandLineDoesNothing) {
  // A non-numeric count, a stray positional argument and an unknown option each exit with 2 before
  // any folder is made.
  for (const QStringList& arguments : {QStringList{"--demo", "many"}, QStringList{"stray-folder", "--demo", "5"},
                                       QStringList{"--demo", "5", "--unknown"}}) {
    EXPECT_EQ(RunSetup(arguments), 2) << arguments.join(' ').toStdString();
    EXPECT_FALSE(std::filesystem::exists(root_ / "program")) << arguments.join(' ').toStdString();
    EXPECT_FALSE(std::filesystem::exists(root_ / "data")) << arguments.join(' ').toStdString();
  }
}

TEST_F(SetupTest, DemoContactsGoOnlyIntoAnEmptyBookUnlessForced) {
  // The first run adds no contacts, so the second run finds an empty book and takes its 3.
  ASSERT_EQ(RunSetup({}), 0) << output_.toStdString();
  ASSERT_EQ(RunSetup({"--demo", "3"}), 0) << output_.toStdString();
  const std::vector<const char*> fields{"LName", "FName", "Company"};
  const std::vector<std::string> book = Rows(Path("data"), "GAddress", fields);
  ASSERT_EQ(book.size(), 3u);

  // The book is no longer empty, so the demo fill is refused with exit 1, a hint at --force, and
  // the book unchanged.
  EXPECT_EQ(RunSetup({"--demo", "5"}), 1);
  EXPECT_TRUE(output_.contains("--force")) << output_.toStdString();
  EXPECT_EQ(Rows(Path("data"), "GAddress", fields), book);

  ASSERT_EQ(RunSetup({"--demo", "5", "--force"}), 0) << output_.toStdString();
  // Forced, the 5 contacts are added to the 3: 8.
  EXPECT_EQ(Rows(Path("data"), "GAddress", fields).size(), 8u);
}

TEST_F(SetupTest, AMistypedCountOfAliasesRegistersTheFolderAfterTheAliasesThatExist) {
  struct Case {
    const char* count;
    int aliases;  // what the installation leaves in nbalias
  };
  // With 2147483647 the folder is registered as Alias2 after the existing Alias1. With -7 it goes
  // into Alias1 and nbalias becomes 1.
  for (const Case& c : {Case{"2147483647", 2}, Case{"-7", 1}}) {
    SCOPED_TRACE(c.count);
    std::filesystem::remove_all(root_);
    QDir().mkpath(Path("program"));
    QFile settings(Path("program") + "/Vesk.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray("[Database]\nnbalias=") + c.count + "\n[Alias1]\nname=Old\npath=/old\n");
    settings.close();

    ASSERT_EQ(RunSetup({}), 0) << output_.toStdString();
    const IniFile ini(Path("program") + "/Vesk.ini");
    EXPECT_EQ(ini.ReadInteger("Database", "nbalias", 0), c.aliases);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Alias%1").arg(c.aliases), "path", ""), Path("data"));
    // No section is named from the negative count plus one.
    EXPECT_FALSE(ini.HasSection("Alias-6"));
  }
}

}  // namespace
}  // namespace vesk::testing
