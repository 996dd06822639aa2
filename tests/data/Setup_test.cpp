#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <QDir>
#include <QProcess>

#include "app/IniFile.h"
#include "data/DatMod.h"

namespace vesk::testing {
namespace {

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("vesk-setup-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  QString Path(const char* name) const { return QString::fromStdString((root_ / name).string()); }

  // Runs the installation; returns its exit code.
  int RunSetup(const QStringList& extra) {
    QProcess setup;
    setup.start(QStringLiteral(VESK_SETUP_PROGRAM),
                QStringList{"--program-dir", Path("program"), "--data-dir", Path("data")} + extra);
    EXPECT_TRUE(setup.waitForFinished(60000));
    output_ = QString::fromUtf8(setup.readAllStandardOutput() + setup.readAllStandardError());
    return setup.exitCode();
  }

  std::filesystem::path root_;
  QString output_;
};

TEST_F(SetupTest, InstallsAFolderTheDataModuleOpensInEveryLanguage) {
  ASSERT_EQ(RunSetup({"--demo", "30"}), 0) << output_.toStdString();

  const IniFile ini(Path("program") + "/Vesk.ini");
  EXPECT_EQ(ini.ReadInteger("Database", "nbalias", 0), 1);
  EXPECT_EQ(ini.ReadString("Alias1", "name", ""), "Vesk");
  EXPECT_EQ(ini.ReadString("Alias1", "path", ""), Path("data"));
  const QDir shippedLanguages(QStringLiteral(VESK_SOURCE_DIR "/resources/lang"));
  for (const QString& file : shippedLanguages.entryList({"*.ini", "*.lng"}, QDir::Files)) {
    EXPECT_TRUE(QFile::exists(Path("program") + "/" + file)) << file.toStdString();
  }

  TDatMod dm(TDatModHooks{.GetMessageText = [](int) { return QString(); }});
  for (const QChar letter : QStringLiteral("FEDM")) {
    dm.PointLookupTables(letter);
    dm.ConnectDataFolder(Path("data"), Path("program"));
    for (TVdbTable* lookup : {&dm.CategoryTable, &dm.CountryTable, &dm.TitleTable}) {
      EXPECT_GT(lookup->RecordCount(), 0) << lookup->TableName();
    }
  }
  dm.RebuildQuery({});
  EXPECT_EQ(dm.Query.RecordCount(), 30);
  EXPECT_NE(dm.Query.FieldByName("CompName").AsString(), "");
  for (TVdbTable* table : {&dm.LabsTable, &dm.EnvTable, &dm.Tips, &dm.PrintTable}) {
    table->Open();
    EXPECT_EQ(table->IsEmpty(), table == &dm.PrintTable) << table->TableName();
    table->Close();
  }
  dm.RequestTable.Open();
  EXPECT_TRUE(dm.RequestTable.IsEmpty());
  dm.RequestTable.Close();
  dm.Query.Close();

  // Running it again keeps what is there and registers nothing twice.
  ASSERT_EQ(RunSetup({"--demo", "5"}), 0) << output_.toStdString();
  EXPECT_EQ(ini.ReadInteger("Database", "nbalias", 0), 1);
  dm.RebuildQuery({});
  EXPECT_EQ(dm.Query.RecordCount(), 35);
}

TEST_F(SetupTest, RefusesADemoCountThatIsNotANumber) {
  EXPECT_EQ(RunSetup({"--demo", "many"}), 2);
  EXPECT_FALSE(std::filesystem::exists(root_ / "program"));
}

}  // namespace
}  // namespace vesk::testing
