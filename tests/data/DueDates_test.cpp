/*
 * Tests the due-date rules and the record scans built on them. IsDue decides whether a date lies
 * within its warning period, taking a birthday at its next yearly return. IsWipedOnce decides
 * which past dates marked for deletion get cleared. The fixture tests add five records to a fresh
 * folder, then run FindDueRecords, ScanDueDates, FindWipedRecords and ClearDueDates over the main
 * query, and WriteDueList to the data folder.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/TextFile.h"
#include "data/DueDates.h"
#include "tests/data/DataFolderFixture.h"

namespace vesk::testing {
namespace {

TEST(DueDates, WhenADateFallsDue) {
  // From 28 March 2026 to 2 April is 3 + 2 = 5 days, so 5 days' warning is enough and 4 is not. In
  // leap 2024, 27 February to 1 March is 3 days because 29 February counts.
  const struct {
    const char* name;
    QDate today;
    std::optional<QDate> date;
    int days;
    bool birthday;
    bool due;
  } cases[] = {
      {"birthday 5 days ahead across the month end", QDate(2026, 3, 28), QDate(1980, 4, 2), 5, true, true},
      {"... with 4 days' warning", QDate(2026, 3, 28), QDate(1980, 4, 2), 4, true, false},
      {"1 March from 27 February of a leap year", QDate(2024, 2, 27), QDate(1990, 3, 1), 3, true, true},
      {"... with 2 days' warning", QDate(2024, 2, 27), QDate(1990, 3, 1), 2, true, false},
      {"birthday more than a month ahead", QDate(2026, 3, 25), QDate(1975, 5, 4), 45, true, true},
      {"... still too far", QDate(2026, 3, 25), QDate(1975, 5, 4), 39, true, false},
      {"birthday across the year end", QDate(2026, 12, 30), QDate(1960, 1, 1), 2, true, true},
      {"birthday today whatever the warning", QDate(2026, 6, 10), QDate(1970, 6, 10), 0, true, true},
      {"birthday just past is a year away", QDate(2026, 6, 11), QDate(1970, 6, 10), 99, true, false},
      {"29 February falls on the 28th in other years", QDate(2026, 2, 27), QDate(2000, 2, 29), 1, true, true},
      {"... and on the 29th in leap years", QDate(2028, 2, 27), QDate(2000, 2, 29), 1, true, false},
      {"born in the future: no birthday yet", QDate(2026, 3, 1), QDate(2026, 3, 3), 5, true, false},
      {"date 3 days ago stays due", QDate(2026, 5, 10), QDate(2026, 5, 7), 1, false, true},
      {"... but never without a warning period", QDate(2026, 5, 10), QDate(2026, 5, 7), 0, false, false},
      {"date within the period", QDate(2026, 5, 10), QDate(2026, 5, 15), 5, false, true},
      {"date beyond the period", QDate(2026, 5, 10), QDate(2026, 5, 16), 5, false, false},
      {"no date is never due", QDate(2026, 5, 10), std::nullopt, 5, false, false},
      {"no birthday either", QDate(2026, 5, 10), std::nullopt, 5, true, false},
  };
  for (const auto& c : cases) {
    // Per these cases a plain date already past stays due while the warning period is above zero.
    // A birthday today is due even with zero days.
    EXPECT_EQ(IsDue({c.date, c.days, c.birthday}, c.today), c.due) << c.name;
  }
}

// Only a date strictly before today is wiped, and only when it is marked for deletion.
TEST(DueDates, OnlyPastDatesMarkedForDeletionAreWiped) {
  const QDate today(2026, 5, 10);
  EXPECT_TRUE(IsWipedOnce(QDate(2026, 5, 9), true, today));
  EXPECT_FALSE(IsWipedOnce(QDate(2026, 5, 10), true, today)) << "due today is not past";
  EXPECT_FALSE(IsWipedOnce(QDate(2026, 5, 9), false, today));
  EXPECT_FALSE(IsWipedOnce(std::nullopt, true, today));
}

class DueRecordsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Records are added through the query in edit mode.
    DatMod().RebuildQuery({.editMode = true});
    // ZIndex 1 to 5.
    AddAddress({{"LName", "Past"}, {"Appointment", "2026-05-01"}, {"Days", "3"}, {"Delete", "true"},
                {"AppNote", "call"}});
    AddAddress({{"LName", "Kept"}, {"Appointment", "2026-05-01"}, {"Days", "3"}});
    AddAddress({{"LName", "Empty"}, {"Days", "9"}, {"Delete", "true"}});
    // The birthday of 12 May falls 2 days after today_, which is exactly within its 2-day warning.
    AddAddress({{"LName", "Birthday"}, {"Appointment", "1980-05-12"}, {"Days", "2"}, {"IsBirthday", "true"}});
    AddAddress({{"LName", "Later"}, {"Appointment", "2026-06-30"}, {"Days", "3"}, {"Delete", "true"}});
  }
  const QDate today_{2026, 5, 10};
};

TEST_F(DueRecordsTest, TheCheckListsDueRecordsInViewOrderAndWritesThemDown) {
  // The LName order is Birthday, Empty, Kept, Later, Past. Empty has no date and Later's 30 June
  // is beyond 3 days, which leaves 4, 2, 1 in view order.
  DatMod().RebuildQuery({.sortColumn = "LName"});
  EXPECT_EQ(FindDueRecords(DatMod().Query, today_), (std::vector<int64_t>{4, 2, 1}));
  const DueScan scan = ScanDueDates(DatMod().Query, today_);
  // Later is marked but not past, and Empty has no date, so only Past is wiped.
  EXPECT_EQ(scan.wiped, (std::vector<int64_t>{1}));
  EXPECT_EQ(scan.DueAfterWipe(), (std::vector<int64_t>{4, 2})) << "a wiped date is due no more";
  // Dates.txt holds one record number per line, each ending in a newline. An empty list reads back
  // as empty text.
  WriteDueList(dataFolder_, {4, 2, 1});
  EXPECT_EQ(ReadTextFile(dataFolder_ + "/Dates.txt"), QStringLiteral("4\n2\n1\n"));
  WriteDueList(dataFolder_, {});
  EXPECT_EQ(ReadTextFile(dataFolder_ + "/Dates.txt"), QString());
}

TEST_F(DueRecordsTest, CleanupWipesPastDatesMarkedForDeletionOnly) {
  // The Country sort gives a different view order, and the wiped list does not depend on it.
  DatMod().RebuildQuery({.sortColumn = "Country"});
  const std::vector<int64_t> wiped = FindWipedRecords(DatMod().Query, today_);
  EXPECT_EQ(wiped, (std::vector<int64_t>{1}));
  DatMod().RebuildQuery({.editMode = true});
  // ClearDueDates returns how many of the listed records it cleared.
  EXPECT_EQ(ClearDueDates(DatMod().Query, wiped), 1);
  // Reopened so that the checks read the stored values after the clearing.
  DatMod().RebuildQuery({.editMode = true});
  TVdbQuery& query = DatMod().Query;
  ASSERT_TRUE(query.Locate("LName", {std::string("Past")}));
  for (const char* field : {"Appointment", "Days", "AppNote"}) EXPECT_TRUE(query.FieldByName(field).IsNull()) << field;
  EXPECT_FALSE(query.FieldByName("Delete").AsBoolean());
  ASSERT_TRUE(query.Locate("LName", {std::string("Kept")}));
  EXPECT_FALSE(query.FieldByName("Appointment").IsNull());
  // Without a sort the order is table order. Past is no longer due once its date is cleared,
  // leaving 2 and 4.
  EXPECT_EQ(FindDueRecords(query, today_), (std::vector<int64_t>{2, 4}));
}

}  // namespace
}  // namespace vesk::testing
