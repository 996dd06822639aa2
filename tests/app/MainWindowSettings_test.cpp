#include "app/MainWindowSettings.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "app/ActivityLog.h"
#include "app/IniFile.h"
#include "app/MessageList.h"

namespace vesk {
namespace {

class MainWindowSettingsTest : public testing::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    // The message list must be loaded before any Read. The country fields in
    // EmptyFileGivesEveryDefault come from it, not from the ini.
    ASSERT_TRUE(messages_.LoadFile(Write("Français.lng", testing::NumberedMessages(MessageList::kMessagesUsed))));
  }
  // Every call overwrites the same Vesk.ini, so each Read sees only the text it was given.
  MainWindowSettings Read(const QString& ini) {
    return MainWindowSettings::ReadAtCreation(IniFile(Write("Vesk.ini", ini)), messages_);
  }

  MessageList messages_;
};

TEST_F(MainWindowSettingsTest, EmptyFileGivesEveryDefault) {
  // With an empty ini every field takes its default value. phoneCountry, phoneCode and
  // defaultCountry still come from the message file.
  const MainWindowSettings s = Read("");
  EXPECT_EQ(s.language, "");
  EXPECT_TRUE(s.aliases.isEmpty());
  EXPECT_EQ(s.version, "?");
  EXPECT_EQ(s.phoneCountry, "France");
  EXPECT_EQ(s.phoneCode, "33");
  EXPECT_EQ(s.defaultCountry, "France");
  EXPECT_EQ(s.phoneIntl, "0");
  EXPECT_EQ(s.dialCommand, "ATDT");
  EXPECT_EQ(std::tuple(s.dialMode, s.comPort, s.confirmDial, s.confirmUrl), std::tuple(1, 1, true, true));
  EXPECT_EQ(std::tuple(s.showPersonal, s.showBusiness, s.showOther, s.showHint, s.colorScheme),
            std::tuple(true, true, true, true, 0));
  EXPECT_DOUBLE_EQ(s.windowSize, 1.0);
  EXPECT_EQ(std::tuple(s.autoSave, s.autoDelete, s.autoAlarm, s.searchMode), std::tuple(true, true, false, 0));
  EXPECT_EQ(std::tuple(s.soundTick, s.soundSort, s.soundFound, s.soundNogo, s.soundMode),
            std::tuple(true, true, true, true, false));
  EXPECT_EQ(std::tuple(s.logMax, s.logData, s.logPhone, s.logEmail, s.logUrl), std::tuple(100, true, true, true, true));
  EXPECT_EQ(std::tuple(s.postalCivil, s.postalState, s.postalCountry), std::tuple(true, false, false));
  EXPECT_EQ(QStringList({s.postalAddress, s.postalFirstLast, s.postalCityZip, s.postalCompName, s.postalOnePhone}),
            QStringList({"0", "1", "0", "0", "0"}));
  EXPECT_EQ(std::tuple(s.showQuickHelp, s.keepFilter, s.keepSort), std::tuple(true, false, false));
  EXPECT_EQ(std::tuple(s.sortIndex, s.sortOrder), std::tuple(0, QString("ASC")));
}

TEST_F(MainWindowSettingsTest, AliasesAndStoredValuesAreRead) {
  // nbalias=2 makes the reader visit [Alias1] and [Alias2]. locfield is read into searchMode.
  const MainWindowSettings s = Read(
      "[Options]\nlanguage=English\ncolor=5\nwindowsize=1.1\n"
      "[Database]\nnbalias=2\nlocfield=3\nautoalarm=1\n"
      "[Alias1]\nname=Vesk\npath=/data/vesk\n[Alias2]\nname=Work\n"
      "[Phone]\ncountry=Belgique\n[Log]\nmax=0\n");
  EXPECT_EQ(s.language, "English");
  // Each alias is its name and path joined by ';'. Alias2 has no path, so it gives "Work;" and is
  // not dropped.
  EXPECT_EQ(s.aliases, QStringList({"Vesk;/data/vesk", "Work;"}));
  EXPECT_EQ(s.colorScheme, 5);
  EXPECT_EQ(s.searchMode, 3);
  EXPECT_TRUE(s.autoAlarm);
  EXPECT_EQ(s.phoneCountry, "Belgique");
  // Only phoneCountry follows [Phone] country. defaultCountry keeps the message-file value.
  EXPECT_EQ(s.defaultCountry, "France");
  // A stored 0 is kept as 0 rather than replaced by the default of 100.
  EXPECT_EQ(s.logMax, 0);
}

TEST_F(MainWindowSettingsTest, KeepSwitchesDecideWhatIsRestored) {
  // The keep switches are appended after [Start], so they belong to that section.
  const QString stored =
      "[Database]\nsortfield=4\nsortorder=DESC\nlocfield=2\n"
      "[Start]\nreqfilter=Category = \"Amis\"\nreqmark=Marked = TRUE\nreqname=Amis\nreqtype=1\n";
  const MainWindowSettings off = Read(stored + "keepsort=0\nkeepfilter=0\n");
  // With both switches off, sortfield and sortorder give way to 0 and "ASC", and the filter fields
  // stay empty. searchMode is still read from locfield=2.
  EXPECT_EQ(std::tuple(off.sortIndex, off.sortOrder, off.searchMode), std::tuple(0, QString("ASC"), 2));
  EXPECT_EQ(std::tuple(off.filterCondition, off.markCondition, off.filterName, off.filterKind),
            std::tuple(QString(), QString(), QString(), 0));

  const MainWindowSettings on = Read(stored + "keepsort=1\nkeepfilter=1\n");
  EXPECT_EQ(std::tuple(on.sortIndex, on.sortOrder, on.searchMode), std::tuple(4, QString("DESC"), 2));
  EXPECT_EQ(std::tuple(on.filterCondition, on.markCondition, on.filterName, on.filterKind),
            std::tuple(QString("Category = \"Amis\""), QString("Marked = TRUE"), QString("Amis"), 1));
}

TEST_F(MainWindowSettingsTest, ExitWritesSortAlwaysAndTheFilterOnlyWhenKept) {
  const QString stored = "[Start]\nkeepfilter=0\nreqfilter=old\n[Database]\nsortfield=4\n";
  MainWindowSettings s = Read(stored);
  s.filterCondition = "LName LIKE \"a%\"";
  // keepFilter is false here. WriteAtExit still rewrites [Database] with the current sort (0, 0,
  // "ASC" replacing sortfield=4), but leaves reqfilter=old instead of the new condition.
  s.WriteAtExit(IniFile(PathOf("Vesk.ini")));
  EXPECT_EQ(Content("Vesk.ini"),
            "[Start]\nkeepfilter=0\nreqfilter=old\n[Database]\nsortfield=0\nlocfield=0\nsortorder=ASC\n");

  s.keepFilter = true;
  s.filterName = "A";
  s.filterKind = 4;
  s.markCondition = "Marked = TRUE";
  s.WriteAtExit(IniFile(PathOf("Vesk.ini")));
  // The replace guarantees the reread file says keepfilter=1, so Read restores what the second
  // write stored.
  MainWindowSettings back = Read(Content("Vesk.ini").replace("keepfilter=0", "keepfilter=1"));
  EXPECT_EQ(std::tuple(back.filterCondition, back.markCondition, back.filterName, back.filterKind),
            std::tuple(s.filterCondition, s.markCondition, s.filterName, 4));
}

TEST_F(MainWindowSettingsTest, AFilterTooLongToComeBackWholeIsNotKept) {
  MainWindowSettings s = Read("[Start]\nkeepfilter=1\n");
  // 11 + 600 × 4 + 2 = 2413 characters. By the test's name, this is too long to come back whole.
  s.filterCondition = "ZIndex IN (" + QString("1 , ").repeated(600) + "2)";
  s.filterName = "list";
  s.filterKind = 6;
  s.markCondition = "Marked = TRUE";
  s.WriteAtExit(IniFile(PathOf("Vesk.ini")));
  const MainWindowSettings back = Read(Content("Vesk.ini"));
  // Only the filter condition, name and kind are dropped. The mark condition still comes back.
  EXPECT_EQ(std::tuple(back.filterCondition, back.filterName, back.filterKind, back.markCondition),
            std::tuple(QString(), QString(), 0, QString("Marked = TRUE")));
}

TEST_F(MainWindowSettingsTest, ALogThatCannotBeSavedStopsTheCloseBeforeTheSettings) {
  MainWindowSettings s = Read("[Log]\nmax=2\n");
  s.sortIndex = 5;
  ActivityLog log;
  log.AddLogLine("a", "1");
  // Saving the log into a folder that does not exist throws runtime_error. The ini keeps its old
  // text, so the log is written before the settings.
  EXPECT_THROW(s.SaveAtClose(log, PathOf("missing/Vesk.log"), IniFile(PathOf("Vesk.ini"))), std::runtime_error);
  EXPECT_EQ(Content("Vesk.ini"), "[Log]\nmax=2\n");
  s.SaveAtClose(log, PathOf("Vesk.log"), IniFile(PathOf("Vesk.ini")));
  // With a writable log path, the same call reaches the ini and stores sortIndex 5 as sortfield.
  EXPECT_EQ(IniFile(PathOf("Vesk.ini")).ReadInteger("Database", "sortfield", 0), 5);
}

TEST_F(MainWindowSettingsTest, CountryDefaultsFollowTheLanguageFile) {
  MessageList english;
  QString lines = testing::NumberedMessages(MessageList::kMessagesUsed);
  ASSERT_TRUE(english.LoadFile(Write("English.lng", lines.replace("France\n33\n", "United Kingdom\n44\n"))));
  const MainWindowSettings s = MainWindowSettings::ReadAtCreation(IniFile(Write("Vesk.ini", "")), english);
  EXPECT_EQ(std::tuple(s.phoneCountry, s.phoneCode, s.defaultCountry),
            std::tuple(QString("United Kingdom"), QString("44"), QString("United Kingdom")));
}

TEST_F(MainWindowSettingsTest, CreationLoadsLogLanguageMessagesThenSettings) {
  ActivityLog log;
  MessageList messages;
  Write("Vesk.ini", "[Options]\nlanguage=Deutsch\n");
  // With neither Deutsch.lng nor Vesk.log present yet, LoadAtCreation throws.
  EXPECT_THROW((void)LoadAtCreation(Folder(), log, messages), std::runtime_error);

  Write("Deutsch.lng", testing::NumberedMessages(MessageList::kMessagesUsed).replace("France", "Deutschland"));
  Write("Vesk.log", "one\ntwo\n");
  const MainWindowSettings s = LoadAtCreation(Folder(), log, messages);
  EXPECT_EQ(log.Lines(), QStringList({"one", "two"}));
  EXPECT_EQ(s.language, "Deutsch");
  // "Deutschland" can only come from Deutsch.lng. This shows the settings were read after the
  // language named in the ini was loaded.
  EXPECT_EQ(s.defaultCountry, "Deutschland");
}

}  // namespace
}  // namespace vesk
