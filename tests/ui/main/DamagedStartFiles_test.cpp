// Starts over settings and language files a person or a crash damaged: the
// program comes up in the saved language, tells what it had to replace, and
// leaves the settings file as it found it.

#include <QFile>
#include <QTabWidget>
#include <functional>

#include "app/MessageList.h"
#include "tests/ui/main/MainFormFixture.h"

namespace vesk {
namespace {

class DamagedStartFilesTest : public testing::MainFormTest {
 protected:
  QByteArray Bytes(const QString& name) const {
    QFile file(programFolder + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  void Damage(const QString& name, const QByteArray& bytes, QIODevice::OpenMode mode) const {
    QFile file(programFolder + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
    file.write(bytes);
  }
  void SetAliasCount(const char* count) const { Settings().WriteString("Database", "nbalias", count); }
};

TEST_F(DamagedStartFilesTest, TheProgramStartsInTheSavedLanguageAndLeavesTheSettingsAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    QString firstPage;  // caption of the first record page: the language of the windows
    QString message;    // what the start tells, "" for nothing
  };
  const Case cases[] = {
      {"a count of aliases far beyond the sections", [this] { SetAliasCount("2147483647"); }, "&Personnel", ""},
      {"a line that is not UTF-8 in the translation file",
       [this] { Damage("Français.ini", "B_Edit.Caption=\xff\xfe\xc3(\n", QIODevice::Append); }, "&Personnel", ""},
      {"a saved language without its translation file",
       [this] {
         Settings().WriteString("Options", "language", "Klingon");
         ASSERT_TRUE(QFile::copy(programFolder + "English.lng", programFolder + "Klingon.lng"));
       },
       "&Privat", ""},
      {"an empty message file", [this] { Damage("Français.lng", "", QIODevice::Truncate); }, "&Personnel",
       "Le fichier de messages " + programFolder + "Français.lng est incomplet ou endommagé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    const QByteArray settings = Bytes("Vesk.ini");
    lastMessage.clear();
    if (!c.message.isEmpty()) AnswerNextMessage(0);

    Start();
    EXPECT_EQ(Form().findChild<QTabWidget*>(QStringLiteral("PC"))->tabText(0), c.firstPage);
    EXPECT_EQ(lastMessage.left(c.message.size()), c.message);
    EXPECT_EQ(Form().Settings().aliases, QStringList{"Vesk;" + dataFolder});
    EXPECT_EQ(Form().Messages().Count(), MessageList::kMessagesUsed);
    EXPECT_EQ(Bytes("Vesk.ini"), settings);
    program.reset();

    // The next case starts from a sound installation.
    for (const char* name : {"Français.ini", "Français.lng"}) {
      QFile::remove(programFolder + name);
      ASSERT_TRUE(QFile::copy(QStringLiteral(":/lang/") + name, programFolder + name));
      QFile::setPermissions(programFolder + name, QFile::ReadOwner | QFile::WriteOwner);
    }
    Settings().WriteString("Options", "language", "Français");
    SetAliasCount("1");
  }
}

TEST_F(DamagedStartFilesTest, ANegativeCountOfAliasesIsNone) {
  SetAliasCount("-7");
  EXPECT_TRUE(InstallWhenNeeded(programFolder)) << "no alias: the first start's installation";
  EXPECT_EQ(Settings().ReadInteger("Database", "nbalias", 0), 1);
  EXPECT_EQ(Settings().ReadString("Alias1", "path", ""), dataFolder);
  EXPECT_FALSE(Bytes("Vesk.ini").contains("Alias-")) << Bytes("Vesk.ini").toStdString();
}

}  // namespace
}  // namespace vesk
