#pragma once
// Due dates of the address records: when a record's date falls due, which
// past dates are wiped, and the due list the alarm check leaves in the data
// folder. Dates are compared in whole days.
//
// A record's date (Appointment) comes with a warning period (Days), a
// birthday flag (IsBirthday: the date is a date of birth and comes back every
// year) and a wipe flag (Delete: the date goes once it is past).

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

class TDataSet;
class TField;

struct DueDate {
  std::optional<QDate> date;  // empty: the record has no date
  int days = 0;               // warning period; an empty field counts 0
  bool birthday = false;
};

// The next anniversary of `birth` on or after `today`; 29 February falls on
// 28 February in other years.
[[nodiscard]] QDate NextAnniversary(QDate birth, QDate today);

// Whether the record's date is due on `today`:
// - no date: never;
// - a birthday: when born on or before today and the next anniversary is at
//   most `days` days ahead (so always on the day itself);
// - any other date: when `days` > 0 and the date is at most `days` days
//   ahead, past dates included (they stay due until wiped).
[[nodiscard]] bool IsDue(const DueDate& due, QDate today);

// Whether the record's date is to be wiped on `today`: a date before today
// on a record whose Delete flag is set.
[[nodiscard]] bool IsWipedOnce(std::optional<QDate> date, bool wipeWhenPast, QDate today);

// The date a date field holds, empty when the field is empty.
[[nodiscard]] std::optional<QDate> DateOfField(const TField& field);

// The ZIndex of the due records of `records` and of those whose date is to
// be wiped, first to last, in one pass. The current record stays.
struct DueScan {
  std::vector<int64_t> due;
  std::vector<int64_t> wiped;
  // The due records that a wipe of `wiped` leaves due.
  [[nodiscard]] std::vector<int64_t> DueAfterWipe() const;
};
[[nodiscard]] DueScan ScanDueDates(TDataSet& records, QDate today);

// The due records alone, and the records to wipe alone.
[[nodiscard]] inline std::vector<int64_t> FindDueRecords(TDataSet& records, QDate today) {
  return ScanDueDates(records, today).due;
}
[[nodiscard]] inline std::vector<int64_t> FindWipedRecords(TDataSet& records, QDate today) {
  return ScanDueDates(records, today).wiped;
}

// Clears Appointment, Days and AppNote and the two flags of the records
// `wiped` (by ZIndex; those no longer in `records` are passed over), posting
// each. Returns how many were cleared. `records` must be editable and its
// edits must reach the table (a live result). An error cancels the record it
// met and is raised; the records before it stay cleared.
int ClearDueDates(TDataSet& records, const std::vector<int64_t>& wiped);

// The due list file of a data folder.
inline constexpr const char* kDueListFileName = "Dates.txt";

// Writes `records` to Dates.txt in `dataFolder`, one number a line, replacing
// the file whole. Raises std::runtime_error when it cannot be written.
void WriteDueList(const QString& dataFolder, const std::vector<int64_t>& records);

}  // namespace vesk
