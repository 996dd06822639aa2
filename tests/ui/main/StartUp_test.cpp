/*
 * Runs the whole start-up on a fresh temporary program folder: installation into its Data
 * subfolder, the main window showing the data in the saved language, and what closing writes for
 * the next start. Each first Program lives in its own scope so it is closed and destroyed before
 * files or settings are read back or a second Program starts.
 */
#include "ui/main/StartUp.h"

#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/IniFile.h"
#include "data/Installation.h"
#include "tests/OffscreenApp.h"
#include "ui/widgets/TDBListGrid.h"

namespace vesk {
namespace {

class StartUpTest : public testing::WidgetTest {
 protected:
  QTemporaryDir folder;
  // Ends with a slash because file names are appended straight to it.
  const QString programFolder = folder.path() + u'/';
  const QString dataFolder = programFolder + QStringLiteral("Data");

  IniFile Settings() const { return IniFile(programFolder + QStringLiteral("Vesk.ini")); }

  static QString StatusText(TMainForm& form) { return form.findChild<QLabel*>(QStringLiteral("StatusRecord"))->text(); }
  static int ListedRows(TMainForm& form) {
    return form.findChild<TDBListGrid*>(QStringLiteral("ListGrid"))->model()->rowCount();
  }
};

TEST_F(StartUpTest, AFirstStartInstallsItselfAndTheNextShowsTheContactsOfTheAlias) {
  ASSERT_TRUE(InstallWhenNeeded(programFolder));
  EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("/GAddress.DAT")));
  {
    Program program(programFolder, QString());
    program.MainForm().show();
    EXPECT_EQ(program.MainForm().DataFolder(), dataFolder);
    EXPECT_EQ(ListedRows(program.MainForm()), 0);
    // No contacts yet, so the status reads zero of zero in the default French wording.
    EXPECT_EQ(StatusText(program.MainForm()), QStringLiteral("Fiche 0 / 0"));
    EXPECT_EQ(program.MainForm().findChild<QLabel*>(QStringLiteral("StatusFolder"))->text(), dataFolder);
    program.MainForm().close();
  }

  // A folder already holding the data is not installed again, so the call returns false.
  EXPECT_FALSE(InstallWhenNeeded(programFolder)) << "an installed folder is left alone";
  AddDemoContacts(dataFolder, 30);
  Settings().WriteString(QStringLiteral("Options"), QStringLiteral("language"), QStringLiteral("English"));
  Program program(programFolder, QString());
  program.MainForm().show();
  EXPECT_EQ(ListedRows(program.MainForm()), 30);
  const std::string zIndex = program.DatMod().Query.FieldByName("ZIndex").AsString();
  // The status shows the current record's ZIndex, not its position, over the 30 rows.
  EXPECT_EQ(StatusText(program.MainForm()), QStringLiteral("Record %1 / 30").arg(QString::fromStdString(zIndex)));
  EXPECT_EQ(program.MainForm().windowTitle(), QStringLiteral("VESK " VESK_VERSION_TEXT " (Vesk)"))
      << "the window names the open alias";
  // The window is translated into the saved language.
  EXPECT_EQ(program.MainForm().findChild<QTabWidget*>(QStringLiteral("PC"))->tabText(0), QStringLiteral("&Personal"));

  // A later copy's request brings a minimised window back.
  program.MainForm().showMinimized();
  ASSERT_TRUE(program.MainForm().isMinimized());
  // Restores the window from minimised, as a later copy's raise request does.
  program.MainForm().BringToFront();
  EXPECT_FALSE(program.MainForm().isMinimized());
}

TEST_F(StartUpTest, ClosingSavesTheLogAndTheSortThatTheNextStartRestores) {
  ASSERT_TRUE(InstallWhenNeeded(programFolder));
  AddDemoContacts(dataFolder, 5);
  Settings().WriteBool(QStringLiteral("Start"), QStringLiteral("keepsort"), true);
  {
    Program program(programFolder, QString());
    program.MainForm().show();
    program.MainForm().Log().AddLogLine(QStringLiteral("Appel"), QStringLiteral("Dupont"));
    // Index 2 is the Company sort; with keepsort on, closing saves it as sortfield 2 and the next
    // Program restores column and order.
    program.MainForm().Settings().sortIndex = 2;
    program.MainForm().Settings().sortOrder = QStringLiteral("DESC");
    program.MainForm().close();
  }
  QFile log(programFolder + QStringLiteral("Vesk.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("Dupont"));
  EXPECT_EQ(Settings().ReadInteger(QStringLiteral("Database"), QStringLiteral("sortfield"), 0), 2);

  Program program(programFolder, QString());
  EXPECT_EQ(program.MainForm().View().sortColumn, "Company");
  EXPECT_EQ(program.MainForm().View().sortOrder, "DESC");
}

}  // namespace
}  // namespace vesk
