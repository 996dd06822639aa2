/*
 * Tests for command-line parsing and for choosing the program folder. The first argument is the
 * program itself. NOLOGO counts only in capitals, in any position, and --program-dir takes the
 * next argument or is ignored when none follows.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QDir>

#include "TestFiles.h"

namespace vesk {
namespace {

TEST(CommandLineTest, AliasNoLogoAndProgramDir) {
  struct Case {
    QStringList arguments;
    QString alias;
    bool noLogo;
    QString programDir;
  };
  for (const Case& c :
       {Case{{"/opt/vesk"}, "", false, ""}, Case{{"/opt/vesk", "Work", "NOLOGO"}, "Work", true, ""},
        Case{{"/opt/vesk", "NOLOGO", "Work"}, "Work", true, ""}, Case{{"/opt/vesk", "nologo"}, "nologo", false, ""},
        Case{{"/opt/vesk", "--program-dir", "/p", "Work"}, "Work", false, "/p"},
        Case{{"/opt/vesk", "--program-dir"}, "", false, ""}}) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(std::tuple(line.alias, line.noLogo, line.programDir), std::tuple(c.alias, c.noLogo, c.programDir))
        << c.arguments.join(' ').toStdString();
  }
}

using ProgramFolderChoiceTest = testing::ProgramFolderTest;

TEST_F(ProgramFolderChoiceTest, OverrideThenExecutableFolderWithSettingsThenDataHome) {
  const QString exeDir = dir_.path();
  // With no override and no Vesk.ini beside the executable, the folder is vesk under the XDG data
  // home, or under ~/.local/share when that value is empty.
  EXPECT_EQ(ProgramFolder({}, exeDir, "/xdg", "/home/u"), "/xdg/vesk/");
  EXPECT_EQ(ProgramFolder({}, exeDir, "", "/home/u"), "/home/u/.local/share/vesk/");
  // An empty Vesk.ini in the executable folder is enough to make that folder win over the data
  // home.
  Write("Vesk.ini", "");
  EXPECT_EQ(ProgramFolder({}, exeDir, "/xdg", "/home/u"), Folder());
  CommandLine line;
  line.programDir = "/srv/vesk";
  // An override beats both, every result ends in '/', and a relative override is resolved against
  // the current directory.
  EXPECT_EQ(ProgramFolder(line, exeDir, "/xdg", "/home/u"), "/srv/vesk/");
  line.programDir = "relative/dir";
  EXPECT_EQ(ProgramFolder(line, exeDir, "/xdg", "/home/u"), QDir::currentPath() + "/relative/dir/");
}

}  // namespace
}  // namespace vesk
