// How the main window wires the keeping of the book: the due-date window on
// B_Appoint, the alarm check with its menu items and its watch on the date,
// the maintenance menu and its repair window, and the checks at start.

#include <QMenuBar>
#include <QToolButton>

#include "ui/main/FilterMenu.h"
#include "ui/main/MainForm.h"
#include "ui/maintenance/MaintenanceMenu.h"
#include "ui/reminders/AlarmCheck.h"
#include "ui/reminders/DateWatch.h"
#include "ui/reminders/TF_Date.h"

namespace vesk {

void TMainForm::AttachKeepingWindows(TF_Date& date, TF_Repair& repair) {
  connect(controls_.appointButton, &QToolButton::clicked, this, [&date] { date.exec(); });

  AlarmFilterHooks hooks;
  hooks.EnableAlarmFilter = [this](std::vector<int64_t> due) { filterMenu_->EnableAlarmFilter(std::move(due)); };
  hooks.ApplyAlarmFilter = [this] { filterMenu_->ApplyAlarmFilter(); };
  hooks.FilterOff = [this] { filterMenu_->ApplyFilter(FilterKind::None, QString(), std::string()); };
  hooks.AlarmFilterOn = [this] { return settings_.filterKind == static_cast<int>(FilterKind::Alarms); };
  hooks.SetDataChangeAttached = [this](bool attached) {
    attached ? AttachDataChangeHandler() : DetachDataChangeHandler();
  };
  alarmCheck_ = new AlarmCheck(*this, std::move(hooks), this);
  alarmCheck_->AddMenuItems(*controls_.optionsMenu);
  dateWatch_ = new DateWatch(
      [this] { return datMod_ != nullptr && datMod_->Query.Active() && datMod_->Query.State() != dsBrowse; },
      [this] { alarmCheck_->Check(true); }, this);

  maintenanceMenu_ = new MaintenanceMenu(*this, repair, *menuBar(), controls_.helpMenu->menuAction(), this);
}

void TMainForm::SetClock(std::function<QDateTime()> clock) {
  alarmCheck_->Today = [clock] { return clock().date(); };
  dateWatch_->Now = std::move(clock);
}

void TMainForm::RunStartChecks() {
  alarmCheck_->RunAtStart(settings_.autoDelete, settings_.autoAlarm);
  if (settings_.autoAlarm) dateWatch_->Start();
}

}  // namespace vesk
