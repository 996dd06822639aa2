/*
 * Tests the due-date reminders on a main window whose clock a test controls: the manual and
 * start-up checks write the due ZIndex values to Dates.txt and enable the alarm filter, the
 * cleanup clears dates marked for deletion, a date watch re-runs the check after midnight, and the
 * due-date window edits a record's date. StartAt builds the Program, points its clock at clock_
 * and arms a box answer before showing, so a test moves time by assigning clock_. Trigger and
 * DueList return the message text and the due list for comparison.
 */
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "app/TextFile.h"
#include "data/DueDates.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/reminders/AlarmCheck.h"
#include "ui/reminders/DateWatch.h"
#include "ui/reminders/TF_Date.h"

namespace vesk {
namespace {

class RemindersTest : public testing::MainFormTest {
 protected:
  // Creates the program on a clock of the test's and shows it; the start-up
  // check's box, if any, is answered.
  TMainForm& StartAt(const QDateTime& now) {
    clock_ = now;
    program = std::make_unique<Program>(programFolder, QString());
    // Captures this, so each later change to clock_ is what the form reads as now.
    Form().SetClock([this] { return clock_; });
    // Armed before show, since the start-up check may show a box that would otherwise wait.
    AnswerNextMessage(0);
    Form().show();
    // Lets work queued by showing the window run before the test reads anything.
    QApplication::processEvents();
    return Form();
  }
  QAction* Item(const char* name) { return Form().findChild<QAction*>(QString::fromLatin1(name)); }
  // Runs a menu item whose end is a message box, answered; returns its text.
  QString Trigger(const char* name) {
    lastMessage.clear();
    AnswerNextMessage(0);
    Item(name)->trigger();
    return lastMessage;
  }
  // A missing file gives (none), told apart from an existing empty one.
  QString DueList() const { return ReadTextFile(dataFolder + "/Dates.txt").value_or("(none)"); }
  QString StatusFilter() { return Form().findChild<QLabel*>(QStringLiteral("StatusFilter"))->text(); }

  QDateTime clock_;
};

TEST_F(RemindersTest, TheCheckFindsWhatIsDueAndTheFilterFollows) {
  // ZIndex 1 to 4.
  AddContacts({{{"LName", "Spring"}, {"Appointment", "1970-04-02"}, {"Days", "5"}, {"IsBirthday", "true"}},
               {{"LName", "Late"}, {"Appointment", "2026-03-25"}, {"Days", "1"}},
               {{"LName", "Blank"}, {"Days", "5"}},
               {{"LName", "May"}, {"Appointment", "1966-05-04"}, {"Days", "45"}, {"IsBirthday", "true"}}});
  // On 28 March: Spring's birthday falls 5 days ahead within 5; Late's date is past; Blank has
  // none; May's birthday is 37 days ahead within 45.
  StartAt(QDateTime(QDate(2026, 3, 28), QTime(9, 0)));
  EXPECT_FALSE(Item("MFilterAlarm")->isEnabled()) << "no check at start unless asked";

  EXPECT_EQ(Trigger("MCheckDate"), Form().Message(48));
  // Listed in list order Late, May, Spring, that is ZIndex 2, 4, 1.
  EXPECT_EQ(DueList(), "2\n4\n1\n") << "in the order of the list: Late, May, Spring";
  EXPECT_EQ(StatusFilter(), "3" + Form().Message(57));
  ASSERT_TRUE(Item("MFilterAlarm")->isEnabled());
  Item("MFilterAlarm")->trigger();
  EXPECT_EQ(Data().Query.RecordCount(), 3);

  // A day later one more date is due: checked on the filtered list, the
  // check still finds it, and the filter follows.
  clock_ = QDateTime(QDate(2026, 3, 29), QTime(9, 0));
  AddContacts({{{"LName", "Soon"}, {"Appointment", "2026-03-30"}, {"Days", "2"}}});
  EXPECT_EQ(Trigger("MCheckDate"), Form().Message(48));
  // Soon, ZIndex 5, is one day ahead within 2 and is found although the filtered list did not hold
  // it.
  EXPECT_EQ(DueList(), "2\n4\n5\n1\n") << "found beyond the filtered list";
  EXPECT_EQ(Data().Query.RecordCount(), 4);
  // The filter stays on with kind 8 and now shows all four due records.
  EXPECT_EQ(Form().Settings().filterKind, 8);
}

TEST_F(RemindersTest, NothingDueSwitchesTheAlarmFilterOff) {
  AddContacts({{{"LName", "Far"}, {"Appointment", "1970-09-01"}, {"Days", "3"}, {"IsBirthday", "true"}},
               {{"LName", "Never"}, {"Appointment", "2026-03-01"}, {"Days", "0"}}});
  // On 29 August Far's birthday is 3 days ahead, so the first check finds it.
  StartAt(QDateTime(QDate(2026, 8, 29), QTime(9, 0)));
  EXPECT_EQ(Trigger("MCheckDate"), Form().Message(48));
  Item("MFilterAlarm")->trigger();
  clock_ = QDateTime(QDate(2026, 9, 2), QTime(9, 0));
  // By 2 September Far's birthday has passed and Never, with 0 days, is due neither time, so the
  // filter turns off and Dates.txt is left empty.
  EXPECT_EQ(Trigger("MCheckDate"), Form().Message(58));
  EXPECT_FALSE(Item("MFilterAlarm")->isEnabled());
  EXPECT_EQ(Form().Settings().filterKind, 0);
  EXPECT_EQ(Data().Query.RecordCount(), 2);
  EXPECT_EQ(DueList(), "");
}

TEST_F(RemindersTest, CleanupUnderASortNoIndexGivesClearsTheTable) {
  AddContacts({{{"LName", "Gone"}, {"Country", "B"}, {"Appointment", "2026-03-01"}, {"Days", "2"}, {"Delete", "true"},
                {"AppNote", "dentist"}},
               {{"LName", "Kept"}, {"Country", "A"}, {"Appointment", "2026-03-01"}, {"Days", "2"}}});
  Settings().WriteBool("Database", "autodelete", false);
  StartAt(QDateTime(QDate(2026, 3, 28), QTime(9, 0)));
  Item("MTriCountry")->trigger();
  // Sorting by country leaves a result that is not live, so the cleanup has to write through the
  // table itself.
  ASSERT_FALSE(Data().Query.ResultIsLive());
  EXPECT_EQ(Trigger("MCheckForDelete"), Form().Message(138));

  TVdbTable table;
  table.SetDatabaseName(dataFolder.toStdString());
  table.SetTableName("GAddress");
  table.Open();
  ASSERT_TRUE(table.Locate("LName", {std::string("Gone")}));
  // The marked record loses its date, days and note, and its Delete flag is cleared.
  for (const char* field : {"Appointment", "Days", "AppNote"}) EXPECT_TRUE(table.FieldByName(field).IsNull()) << field;
  EXPECT_FALSE(table.FieldByName("Delete").AsBoolean());
  ASSERT_TRUE(table.Locate("LName", {std::string("Kept")}));
  EXPECT_FALSE(table.FieldByName("Appointment").IsNull());
  // The query returns to the country order, with Kept, country A, current.
  EXPECT_EQ(Data().Query.FieldByName("Country").AsString(), "A") << "the sorted list is back";
}

TEST_F(RemindersTest, AtStartTheCleanupComesBeforeTheCheck) {
  AddContacts({{{"LName", "Gone"}, {"Appointment", "2026-03-20"}, {"Days", "3"}, {"Delete", "true"}},
               {{"LName", "Kept"}, {"Appointment", "2026-03-20"}, {"Days", "3"}}});
  Settings().WriteBool("Database", "autoalarm", true);
  StartAt(QDateTime(QDate(2026, 3, 28), QTime(9, 0)));
  EXPECT_EQ(lastMessage, Form().Message(48));
  // Gone is wiped before the start-up check runs, so only Kept, ZIndex 2, is due.
  EXPECT_EQ(DueList(), "2\n") << "the wiped date is due no more";
  ASSERT_TRUE(Data().Query.Locate("LName", {std::string("Gone")}));
  EXPECT_TRUE(Data().Query.FieldByName("Appointment").IsNull());
}

TEST_F(RemindersTest, AtMidnightTheCheckWaitsForTheOpenWindowThenTells) {
  AddContacts({{{"LName", "Tomorrow"}, {"Appointment", "1990-06-11"}, {"Days", "0"}, {"IsBirthday", "true"}}});
  Settings().WriteBool("Database", "autoalarm", true);
  // One second before midnight, Tomorrow's birthday is not yet due, so the start-up check gives
  // the nothing-due message.
  StartAt(QDateTime(QDate(2026, 6, 10), QTime(23, 59, 59)));
  EXPECT_EQ(lastMessage, Form().Message(58)) << "the start-up check";
  ASSERT_TRUE(Form().DateChanges().Watching());
  EXPECT_FALSE(Item("MFilterAlarm")->isEnabled());

  clock_ = QDateTime(QDate(2026, 6, 11), QTime(0, 0, 1));
  auto* options = Form().findChild<QDialog*>(QStringLiteral("F_Options"));
  options->setModal(true);
  options->show();
  lastMessage.clear();
  // After midnight a tick while a modal window is open leaves the check for later.
  Form().DateChanges().Tick();
  EXPECT_FALSE(Item("MFilterAlarm")->isEnabled()) << "nothing while the options window is open";
  options->close();
  AnswerNextMessage(0);
  // Once the window closes, the next tick runs the check and finds the birthday due.
  Form().DateChanges().Tick();
  EXPECT_EQ(lastMessage, Form().Message(48));
  EXPECT_TRUE(Item("MFilterAlarm")->isEnabled());

  // The same day again says nothing more.
  lastMessage.clear();
  // A later tick on the same day neither checks nor tells again.
  Form().DateChanges().Tick();
  EXPECT_TRUE(lastMessage.isEmpty());
}

TEST_F(RemindersTest, TheDueDateWindowSetsTheRecordsDate) {
  AddContacts({{{"LName", "Dated"}, {"Appointment", "2001-01-31"}}, {{"LName", "Undated"}}});
  StartAt(QDateTime(QDate(2026, 3, 28), QTime(9, 0)));
  Form().SwitchEditMode();
  ASSERT_TRUE(Data().Query.Locate("LName", {std::string("Dated")}));
  auto* button = Form().findChild<QToolButton*>(QStringLiteral("B_Appoint"));
  ASSERT_TRUE(button->isEnabled());

  QDate shown;
  // Runs inside the modal loop the button click starts, driving the due-date window from there.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TF_Date*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    auto* calendar = window->findChild<QCalendarWidget*>(QStringLiteral("MonthCalendar"));
    shown = calendar->selectedDate();
    window->findChild<QComboBox*>(QStringLiteral("CB_Month"))->setCurrentIndex(1);
    // February 2004 with the shown day 31 goes to the 29th, the month's last day in that leap
    // year.
    window->findChild<QSpinBox*>(QStringLiteral("E_Year"))->setValue(2004);
    window->findChild<QPushButton*>(QStringLiteral("B_Goto"))->click();
    window->findChild<QPushButton*>(QStringLiteral("B_Close"))->click();
  });
  button->click();
  EXPECT_EQ(shown, QDate(2001, 1, 31));
  EXPECT_EQ(DateOfField(Data().Query.FieldByName("Appointment")), QDate(2004, 2, 29)) << "the month's last day";
  // The new date is posted, leaving the query browsing.
  EXPECT_EQ(Data().Query.State(), dsBrowse);

  ASSERT_TRUE(Data().Query.Locate("LName", {std::string("Undated")}));
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TF_Date*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    shown = window->findChild<QCalendarWidget*>(QStringLiteral("MonthCalendar"))->selectedDate();
    window->findChild<QPushButton*>(QStringLiteral("B_Cancel"))->click();
  });
  button->click();
  // Cancel leaves the undated record's date empty.
  EXPECT_EQ(shown, QDate::currentDate()) << "an empty date opens on today";
  EXPECT_TRUE(Data().Query.FieldByName("Appointment").IsNull());
}

}  // namespace
}  // namespace vesk
