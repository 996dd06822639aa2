#pragma once
// The alarm check and the cleanup of past due dates, run on the main
// window's view, and the "Alarmes" items of the options menu that start them.
//
// The check looks at the whole view as it would be without the alarm filter
// (a filtered view holds only what the last check found), writes the due
// list to Dates.txt in the data folder, tells the user, and keeps the alarm
// filter in line: refreshed when on, switched off when nothing is due.

#include <QDate>
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

class QMenu;

namespace vesk {

class MainWindowServices;

// What the check needs of the filter menu.
struct AlarmFilterHooks {
  // Hands over the due records; the alarm filter item is enabled while there are some.
  std::function<void(std::vector<int64_t>)> EnableAlarmFilter;
  // Filters the list down to the due records.
  std::function<void()> ApplyAlarmFilter;
  // Switches the filter off, keeping the marks display.
  std::function<void()> FilterOff;
  // Whether the alarm filter is the one in force.
  std::function<bool()> AlarmFilterOn;
  // Attaches (true) or detaches the main window's data-change handler.
  std::function<void(bool attached)> SetDataChangeAttached;
};

class AlarmCheck : public QObject {
  Q_OBJECT
 public:
  AlarmCheck(MainWindowServices& services, AlarmFilterHooks hooks, QObject* parent = nullptr);

  // Adds the submenu "Alarmes" to `optionsMenu`.
  void AddMenuItems(QMenu& optionsMenu);

  // Today's date; the system clock unless replaced.
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  // Finds the due records and tells: when some are due, status-bar panel 2
  // shows their count, the alarm sound plays and message 48 is shown;
  // otherwise message 58, unless `quiet`. False when an error stopped it
  // (shown).
  bool Check(bool quiet = false);
  // Wipes the past dates of the records that ask for it, in table order,
  // then message 138 when `tell`.
  void ClearPastDates(bool tell);
  // The checks at start: the silent cleanup when `clear`, then the check
  // when `check`. One pass over the list serves both unless the alarm
  // filter is on.
  void RunAtStart(bool clear, bool check);

 private:
  // Wipes the dates of `wiped` (ZIndex) in the current view; an error is shown.
  bool Wipe(const std::vector<int64_t>& wiped);
  // Keeps the alarm filter, Dates.txt and the user in line with `due`.
  bool Tell(const std::vector<int64_t>& due, bool alarmFilterOn, bool quiet);

  MainWindowServices& services_;
  AlarmFilterHooks hooks_;
};

}  // namespace vesk
