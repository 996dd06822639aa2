/*
 * Runs the maintenance menu items on a main window holding two contacts and checks their reports,
 * messages and the query afterwards. A timer started in SetUp closes each modal window as it
 * appears, keeping the repair window's memo text in reports and the texts of message and error
 * boxes. HoldTable.Act is this same test binary run as a second process that keeps the address
 * table open, so a check can be made to fail against it.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/core/DataCursor.h"
#include "engine/core/DataSession.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/maintenance/TF_Repair.h"

namespace vesk {
namespace {

constexpr const char* kHoldVariable = "VESK_HOLD_TABLE";

// The second process's side: opens the table named in VESK_HOLD_TABLE
// ("folder|table") as another program would, says "ready" and holds it until
// its input closes.
TEST(HoldTable, Act) {
  const char* what = std::getenv(kHoldVariable);
  // Without the variable this is a normal test run, so the child's work is skipped.
  if (what == nullptr) GTEST_SKIP() << "runs only as a second process";
  const std::string text(what);
  const size_t bar = text.find('|');
  auto session = std::make_shared<TDataSession>("Holder");
  auto directory = session->OpenDirectory(text.substr(0, bar));
  // The cursor keeps the table open until the function returns.
  TDataCursor cursor(directory->OpenTable(text.substr(bar + 1), false, false), false);
  // endl flushes, so the parent reading standard output sees ready at once.
  std::cout << "ready" << std::endl;
  std::string line;
  // Reads until end of input, which comes when the parent closes its write channel.
  while (std::getline(std::cin, line)) {
  }
}

class MaintenanceTest : public testing::MainFormTest {
 protected:
  void SetUp() override {
    AddContacts({{{"LName", "Roux"}, {"FName", "Ann"}}, {{"LName", "Abel"}, {"FName", "Bob"}}});
    Start();
    // Every window the maintenance opens is read and closed as it comes.
    closer_.setInterval(10);
    QObject::connect(&closer_, &QTimer::timeout, [this] { CloseModalWindow(); });
    closer_.start();
  }
  void TearDown() override { closer_.stop(); }

  void CloseModalWindow() {
    QWidget* window = QApplication::activeModalWidget();
    if (auto* repair = qobject_cast<TF_Repair*>(window)) {
      reports.push_back(repair->findChild<QPlainTextEdit*>(QStringLiteral("RepairLogMemo"))->toPlainText());
      if (saveReport_) repair->findChild<QPushButton*>(QStringLiteral("B_Save"))->click();
      // Saving adds a line to the memo, so the text is read again after the click.
      if (saveReport_) reports.back() = repair->findChild<QPlainTextEdit*>(QStringLiteral("RepairLogMemo"))->toPlainText();
      repair->accept();
    } else if (auto* box = qobject_cast<TUserDlg*>(window)) {
      lastMessage = box->Lines().join(u'\n');
      box->done(0);
    } else if (auto* error = qobject_cast<QMessageBox*>(window)) {
      lastError = error->text();
      error->done(0);
    }
  }
  void Trigger(const char* name) { Form().findChild<QAction*>(QString::fromLatin1(name))->trigger(); }

  QTimer closer_;
  bool saveReport_ = false;
  QStringList reports;
};

TEST_F(MaintenanceTest, EachCheckAddsItsLineBelowTheEarlierOnes) {
  Trigger("MCheckAdr");
  Trigger("MCheckAdr");
  ASSERT_EQ(reports.size(), 2);
  // Each check appends one line, so the second report holds two and begins with the first.
  EXPECT_EQ(reports[0].count("GAddress.DAT : +"), 1);
  EXPECT_EQ(reports[1].count("GAddress.DAT : +"), 2);
  EXPECT_TRUE(reports[1].startsWith(reports[0])) << reports[1].toStdString();
  EXPECT_TRUE(Data().Query.Active());
  EXPECT_EQ(Data().Query.RecordCount(), 2);
}

TEST_F(MaintenanceTest, RepairsRebuildIndexesOnRequestAndReopenWhatTheProgramKeepsOpen) {
  // Turns index rebuilding on before the repair, so GCatsF.DBK is written.
  Trigger("MBuildIndex");
  Trigger("RepCat");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(Form().findChild<QAction*>(QStringLiteral("MBuildIndex"))->isChecked());
  EXPECT_TRUE(reports[0].endsWith(Form().Message(56) + "GCatsF.DAT"));
  EXPECT_TRUE(Data().CategoryTable.Active());
  EXPECT_TRUE(QFile::exists(dataFolder + "/GCatsF.DBK"));

  Data().LabsTable.Open();
  Trigger("RepLabs");
  EXPECT_FALSE(Data().LabsTable.Active());
  EXPECT_TRUE(lastError.isEmpty()) << lastError.toStdString();
}

TEST_F(MaintenanceTest, AVerifyBlockedByAnotherProcessIsShownAndReportedAndTheListComesBack) {
  QProcess holder;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kHoldVariable, dataFolder + "|GAddress");
  holder.setProcessEnvironment(environment);
  // Starts this binary filtered to HoldTable.Act, with the variable naming the data folder and
  // table.
  holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HoldTable.Act"});
  ASSERT_TRUE(holder.waitForStarted());
  QByteArray output;
  while (!output.contains("ready") && holder.waitForReadyRead(10000)) output += holder.readAllStandardOutput();
  ASSERT_TRUE(output.contains("ready")) << output.toStdString();

  Trigger("MCheckAdr");
  // Closed only after the check, so the table stays held throughout it.
  holder.closeWriteChannel();
  holder.waitForFinished();
  EXPECT_TRUE(lastError.contains("VDB Engine Error")) << lastError.toStdString() << "|" << reports.join("#").toStdString();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains(lastError)) << reports[0].toStdString();
  EXPECT_TRUE(Data().Query.Active());
  EXPECT_EQ(Data().Query.RecordCount(), 2);
}

TEST_F(MaintenanceTest, TheReportIsSavedInTheProgramFolder) {
  saveReport_ = true;
  Trigger("MCheckAdr");
  ASSERT_EQ(reports.size(), 1);
  QFile file(programFolder + "RepairLog.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file holds the report lines each ending in a newline, without the line the memo adds on
  // saving.
  EXPECT_EQ(QString::fromUtf8(file.readAll()), Data().RepairReport.join('\n') + '\n');
  EXPECT_TRUE(reports[0].endsWith(Form().Message(71))) << "the memo says so, the file does not";
}

TEST_F(MaintenanceTest, OptimisingKeepsTheRecordsAndSaysSo) {
  Trigger("MOptimize");
  EXPECT_EQ(lastMessage, Form().Message(148));
  EXPECT_EQ(Data().Query.RecordCount(), 2);
}

}  // namespace
}  // namespace vesk
