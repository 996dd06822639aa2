/*
 * Tests for ActivityLog: trimming a loaded log to its newest lines and saving it, and the form of
 * the lines AddLogLine builds. Files live in the fixture's program folder.
 */
#include "app/ActivityLog.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "TestFiles.h"

namespace vesk {
namespace {

class ActivityLogTest : public testing::ProgramFolderTest {
 protected:
  // One test sets a French default locale for the whole process, so resetting it keeps later tests
  // from formatting dates the French way.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(ActivityLogTest, TrimKeepsTheNewestLinesUnlessTheMaximumIsZero) {
  struct Case {
    int max;
    QString expected;
  };
  // With five lines, 3 keeps c, d and e, while 0, -1 and 9 keep all five. The CRLF input comes
  // back with LF endings.
  for (const Case& c :
       {Case{3, "c\nd\ne\n"}, {0, "a\nb\nc\nd\ne\n"}, {-1, "a\nb\nc\nd\ne\n"}, {9, "a\nb\nc\nd\ne\n"}, {1, "e\n"}}) {
    ActivityLog log;
    log.Load(Write("Vesk.log", "a\r\nb\r\nc\r\nd\r\ne\r\n"));
    log.TrimAndSave(PathOf("Vesk.log"), c.max);
    EXPECT_EQ(Content("Vesk.log"), c.expected) << c.max;
  }
}

TEST_F(ActivityLogTest, LinesAreDateTimeThenTextAndSubjectUnseparated) {
  // The French locale puts the day first, so 5 March 2024 becomes 05/03/2024.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  ActivityLog log;
  log.Load(PathOf("absent.log"));
  EXPECT_TRUE(log.Lines().isEmpty());
  log.AddLogLine(" Appel du ", "0123456789", QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
  log.AddLogLine("x", "y", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
  EXPECT_EQ(log.Lines(), QStringList({"05/03/2024 09:07:02 Appel du 0123456789", "31/12/2024 23:59:59xy"}));
}

}  // namespace
}  // namespace vesk
