/*
 * Tests TableUpkeep on a fixture folder that holds two addresses. Verifying writes one result line
 * per table into the module's RepairReport. Repairing backs up table files and rebuilds indexes.
 * An engine error is written to the report before it propagates, and optimising keeps the
 * remaining records. Each test also checks which of the module's tables are open afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/TableUpkeep.h"
#include "engine/files/EngineError.h"
#include "tests/data/DataFolderFixture.h"

namespace vesk::testing {
namespace {

class TableUpkeepTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    DatMod().RebuildQuery({.editMode = true});
    AddAddress({{"LName", "Roux"}, {"FName", "Ann"}});
    AddAddress({{"LName", "Abel"}, {"FName", "Bob"}});
  }
  // Returns empty bytes when the file can't be opened.
  QByteArray FileBytes(const QString& name) const {
    QFile file(QDir(dataFolder_).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(TableUpkeepTest, VerifyReportsEachTableInOrderAndReopensTheLookupTables) {
  TableUpkeep upkeep(DatMod());
  upkeep.VerifyAddresses();
  EXPECT_FALSE(DatMod().Query.Active()) << "the caller rebuilds the main query";
  upkeep.VerifyOthers();
  const QStringList& report = DatMod().RepairReport;
  ASSERT_FALSE(report.isEmpty());
  EXPECT_EQ(report.first(), "GAddress.DAT : +");
  QStringList results;
  // The report holds other lines too, so only the per-table result lines ending in " : +" or " :
  // -" are compared.
  for (const QString& line : report) {
    if (line.endsWith(" : +") || line.endsWith(" : -")) results << line;
  }
  // The address table comes first, then the language-F lookups, then the request, print, label,
  // tips and envelope tables, and every one passes.
  EXPECT_EQ(results, QStringList({"GAddress.DAT : +", "GCatsF.DAT : +", "GCountryF.DAT : +", "GTitleF.DAT : +",
                                  "GRequest.DAT : +", "Print.DAT : +", "LabSets.DAT : +", "Tips.DAT : +",
                                  "EnvSets.DAT : +"}));
  EXPECT_TRUE(DatMod().CategoryTable.Active());
  EXPECT_TRUE(DatMod().TitleTable.Active());
  // The request table is not among those reopened after verifying.
  EXPECT_FALSE(DatMod().RequestTable.Active());
}

TEST_F(TableUpkeepTest, RepairKeepsABackupAndTheRecordsAndRebuildsALostIndex) {
  // The query is closed first, so the data file read here is what the backup must match byte for
  // byte.
  DatMod().Query.Close();
  const QByteArray data = FileBytes("GAddress.DAT");
  ASSERT_TRUE(QFile::remove(QDir(dataFolder_).filePath("GAddress.IDX")));
  TableUpkeep upkeep(DatMod());
  // Number 1 works on the address table, as the report's GAddress.DAT line shows.
  upkeep.Repair(1, false);
  EXPECT_EQ(FileBytes("GAddress.DBK"), data);
  EXPECT_FALSE(QFile::exists(QDir(dataFolder_).filePath("GAddress.IBK"))) << "no index to back up";
  // Message 56 has no text in the fixture, so it reads "msg56" followed by the file name.
  EXPECT_EQ(DatMod().RepairReport.last(), "msg56GAddress.DAT");
  EXPECT_TRUE(DatMod().RepairReport.contains("Invalid indexes fixed")) << DatMod().RepairReport.join('\n').toStdString();
  DatMod().RebuildQuery({.sortColumn = "LName"});
  // A live result needs the LName index again, which the repair rebuilt.
  EXPECT_TRUE(DatMod().Query.ResultIsLive()) << "the name index is back";
  EXPECT_EQ(DatMod().Query.RecordCount(), 2);
}

TEST_F(TableUpkeepTest, RepairReopensTheTablesTheProgramKeepsOpen) {
  TableUpkeep upkeep(DatMod());
  QStringList steps;
  upkeep.OnProgress = [&steps](const std::string& step, int) { steps << QString::fromStdString(step); };
  // Number 2 works on GCatsF, the open category table, which is reopened afterwards.
  upkeep.Repair(2, true);
  EXPECT_TRUE(steps.contains("Rebuilding indexes")) << steps.join(", ").toStdString();
  EXPECT_TRUE(DatMod().CategoryTable.Active());
  EXPECT_TRUE(DatMod().RepairReport.contains("msg56GCatsF.DAT"));
  DatMod().LabsTable.Open();
  // Repairing number 6 leaves the label table closed even though it was open before.
  upkeep.Repair(6, false);
  EXPECT_FALSE(DatMod().LabsTable.Active()) << "the label windows open it when they need it";
}

TEST_F(TableUpkeepTest, AnEngineErrorIsReportedThenRaised) {
  DatMod().Query.Close();
  // A second handle opens GCatsF exclusively after the module's category table is closed, so
  // verifying it fails in the engine.
  TVdbTable holder;
  holder.SetDatabaseName(dataFolder_.toStdString());
  holder.SetTableName("GCatsF");
  holder.SetExclusive(true);
  DatMod().CategoryTable.Close();
  holder.Open();
  TableUpkeep upkeep(DatMod());
  EXPECT_THROW(upkeep.VerifyOthers(), EVdbEngineError);
  holder.Close();
  ASSERT_FALSE(DatMod().RepairReport.isEmpty());
  // The error text is the last report line, written before the exception left VerifyOthers.
  EXPECT_TRUE(DatMod().RepairReport.last().contains("VDB Engine Error")) << DatMod().RepairReport.last().toStdString();
}

TEST_F(TableUpkeepTest, OptimisingKeepsEveryRecord) {
  // One of the two addresses is deleted, so the optimised table must still hold exactly one.
  DatMod().Query.Delete();
  int steps = 0;
  TableUpkeep upkeep(DatMod());
  upkeep.OnProgress = [&steps](const std::string&, int) { ++steps; };
  upkeep.OptimizeAddresses();
  EXPECT_GT(steps, 0);
  DatMod().RebuildQuery({});
  EXPECT_EQ(DatMod().Query.RecordCount(), 1);
}

TEST(BackUpTableFiles, ReplacesOlderBackupsAndDropsThoseOfLostFiles) {
  const QTemporaryDir folder;
  const QDir dir(folder.path());
  const auto write = [&](const char* name, const char* text) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  write("people.dat", "data");
  write("people.idx", "index");
  write("people.dbk", "old data");
  write("PEOPLE.BBK", "old blobs");
  // Table files are found regardless of letter case. The old people.dbk is overwritten, and the
  // index backup is created under the name given. The blob backup is dropped because there is no
  // blob file, and no temporary file is left behind.
  BackUpTableFiles(folder.path().toStdString(), "People.DAT");
  QFile data(dir.filePath("people.dbk"));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_EQ(data.readAll(), "data");
  EXPECT_TRUE(QFile::exists(dir.filePath("People.IBK")));
  EXPECT_FALSE(QFile::exists(dir.filePath("PEOPLE.BBK")));
  EXPECT_EQ(dir.entryList({"*.tmp"}, QDir::Files), QStringList());
}

}  // namespace
}  // namespace vesk::testing
