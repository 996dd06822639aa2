/*
 * Decides which address records' dates are due and which are to be wiped, and acts on both lists.
 * ScanDueDates reads the table in chunks through VisitRows and turns each Appointment value into a
 * QDate by counting days from the engine's epoch. It then applies IsDue and IsWipedOnce and
 * collects the ZIndex of each matching record. ClearDueDates empties the wiped records one post at
 * a time, and WriteDueList saves a list of numbers to the data folder.
 */
#include "data/DueDates.h"

#include <QDir>
#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "app/TextFile.h"
#include "engine/components/DataSet.h"
#include "engine/components/FieldConvert.h"

namespace vesk {

namespace {

// Day 0 of the engine's date-time values.
const QDate kDateTimeEpoch(1899, 12, 30);

// Example: a birth on 29 February 2000 gives 28 February 2023 and 29 February 2024.
QDate AnniversaryIn(QDate birth, int year) {
  if (birth.month() == 2 && birth.day() == 29 && !QDate::isLeapYear(year)) return QDate(year, 2, 28);
  return QDate(year, birth.month(), birth.day());
}

int IntegerOr0(const FieldValue& value) {
  if (IsNull(value)) return 0;
  return static_cast<int>(ValueToInteger(value, "Days"));
}

std::optional<QDate> DateOfValue(const FieldValue& value, const std::string& fieldName) {
  if (IsNull(value)) return std::nullopt;
  // The floor drops the time of day and rounds earlier days down: -1.5 becomes day -2, which is 28
  // December 1899.
  return kDateTimeEpoch.addDays(static_cast<qint64>(std::floor(ValueToDateTime(value, fieldName))));
}

bool BooleanOrFalse(const FieldValue& value) { return !IsNull(value) && ValueToBoolean(value, "flag"); }

// Calls `visit` with the values of `fields` of every record of `records`,
// first to last, without moving the current record.
void VisitRows(TDataSet& records, const std::vector<TField*>& fields,
               const std::function<void(const std::vector<FieldValue>&)>& visit) {
  // Rows are numbered from 1, and the first short chunk ends the loop. With exactly 2048 rows,
  // rows 1-1024 and 1025-2048 are read, and then a third read returns none.
  constexpr int kChunk = 1024;
  for (int first = 1;; first += kChunk) {
    const auto rows = records.ReadRows(first, kChunk, fields);
    for (const auto& row : rows) visit(row);
    if (static_cast<int>(rows.size()) < kChunk) return;
  }
}

}  // namespace

QDate NextAnniversary(QDate birth, QDate today) {
  const QDate thisYear = AnniversaryIn(birth, today.year());
  // Today counts as the anniversary. Example: for a birth on 10 March 1990, 10 March 2024 gives
  // that same day, and 11 March 2024 gives 10 March 2025.
  return thisYear >= today ? thisYear : AnniversaryIn(birth, today.year() + 1);
}

bool IsDue(const DueDate& due, QDate today) {
  if (!due.date) return false;
  if (due.birthday) {
    // A birth date after today is never due.
    if (*due.date > today) return false;
    return today.daysTo(NextAnniversary(*due.date, today)) <= due.days;
  }
  // Example: a date 5 days ahead is due with Days 7 but not with Days 3. A past date gives a
  // negative distance and so stays due while Days is above 0.
  return due.days > 0 && today.daysTo(*due.date) <= due.days;
}

bool IsWipedOnce(std::optional<QDate> date, bool wipeWhenPast, QDate today) {
  // A date equal to today is not wiped yet; it goes the day after.
  return wipeWhenPast && date && *date < today;
}

std::optional<QDate> DateOfField(const TField& field) { return DateOfValue(field.AsVariant(), field.FieldName()); }

DueScan ScanDueDates(TDataSet& records, QDate today) {
  DueScan scan;
  VisitRows(records,
            {&records.FieldByName("ZIndex"), &records.FieldByName("Appointment"), &records.FieldByName("Days"),
             &records.FieldByName("IsBirthday"), &records.FieldByName("Delete")},
            [&](const std::vector<FieldValue>& row) {
              const std::optional<QDate> date = DateOfValue(row[1], "Appointment");
              // A record without a date goes into neither list.
              if (!date) return;
              const int64_t record = ValueToInteger(row[0], "ZIndex");
              // A record can land in both lists; DueAfterWipe takes it out of due.
              if (IsDue({date, IntegerOr0(row[2]), BooleanOrFalse(row[3])}, today)) scan.due.push_back(record);
              if (IsWipedOnce(date, BooleanOrFalse(row[4]), today)) scan.wiped.push_back(record);
            });
  return scan;
}

std::vector<int64_t> DueScan::DueAfterWipe() const {
  const std::unordered_set<int64_t> gone(wiped.begin(), wiped.end());
  std::vector<int64_t> left;
  // The set makes each lookup constant time, and the due order is kept.
  std::copy_if(due.begin(), due.end(), std::back_inserter(left), [&gone](int64_t record) { return !gone.contains(record); });
  return left;
}

int ClearDueDates(TDataSet& records, const std::vector<int64_t>& wiped) {
  // Found by number, not by position: a change may take a record out of a
  // filtered view and so shift the positions of those after it.
  int cleared = 0;
  // Marks the span between Edit and Post, so that the handler cancels only a record left in edit
  // state.
  bool editing = false;
  try {
    for (const int64_t record : wiped) {
      // A number that is no longer found is skipped and not counted.
      if (!records.Locate("ZIndex", {FieldValue(record)})) continue;
      records.Edit();
      editing = true;
      for (const char* field : {"Appointment", "Days", "AppNote"}) records.FieldByName(field).Clear();
      records.FieldByName("IsBirthday").SetAsBoolean(false);
      records.FieldByName("Delete").SetAsBoolean(false);
      records.Post();
      editing = false;
      ++cleared;
    }
  } catch (...) {
    if (editing) records.Cancel();
    // The records posted before the error keep their cleared values.
    throw;
  }
  return cleared;
}

void WriteDueList(const QString& dataFolder, const std::vector<int64_t>& records) {
  QString text;
  // Every number, the last included, ends with a newline; an empty list writes an empty file.
  for (const int64_t record : records) text += QString::number(record) + u'\n';
  const QString path = QDir(dataFolder).filePath(QString::fromLatin1(kDueListFileName));
  if (!WriteTextFile(path, text)) {
    throw std::runtime_error("Cannot write file \"" + QDir::toNativeSeparators(path).toStdString() + "\"");
  }
}

}  // namespace vesk
