#include "ui/reminders/AlarmCheck.h"

#include <QAction>
#include <QMenu>

#include "data/DueDates.h"
#include "data/EveryRecordEdit.h"
#include "ui/main/MainWindowServices.h"

namespace vesk {

namespace {

// Program messages.
constexpr int kMsgDueDates = 48;
constexpr int kMsgDueCount = 57;
constexpr int kMsgNothingDue = 58;
constexpr int kMsgPastDatesCleared = 138;

constexpr int kSoundDueRecords = 1007;

// Keeps what was typed in the current record, as moving to another would.
void PostEditInProgress(TVdbQuery& query) {
  if (query.Active() && query.State() != dsBrowse) query.Post();
}

}  // namespace

AlarmCheck::AlarmCheck(MainWindowServices& services, AlarmFilterHooks hooks, QObject* parent)
    : QObject(parent), services_(services), hooks_(std::move(hooks)) {}

void AlarmCheck::AddMenuItems(QMenu& optionsMenu) {
  QMenu* alarms = optionsMenu.addMenu(QStringLiteral("Alarmes"));
  alarms->setObjectName(QStringLiteral("MAlarmes"));
  QAction* clear = alarms->addAction(QString::fromUtf8("Vérifier les &dates périmées"));
  clear->setObjectName(QStringLiteral("MCheckForDelete"));
  connect(clear, &QAction::triggered, this, [this] { ClearPastDates(true); });
  QAction* check = alarms->addAction(QString::fromUtf8("&Vérifier les alarmes maintenant"));
  check->setObjectName(QStringLiteral("MCheckDate"));
  connect(check, &QAction::triggered, this, [this] { Check(); });
}

bool AlarmCheck::Check(bool quiet) {
  const QDate today = Today();
  TDatMod& data = services_.DataModule();
  MainViewState& view = services_.View();
  // The alarm-filtered list holds only what the last check found: look at
  // the list the filter was taken from.
  const bool alarmFilterOn = hooks_.AlarmFilterOn();
  std::vector<int64_t> due;
  const bool found = services_.ShowingErrors([&] {
    PostEditInProgress(data.Query);
    if (alarmFilterOn) {
      MainViewState whole = view;
      whole.filterCondition.clear();
      data.RebuildQuery(whole);
    }
    if (data.Query.Active()) due = FindDueRecords(data.Query, today);
  });
  if (!found) {
    if (alarmFilterOn) services_.RebuildQuery();
    return false;
  }
  return Tell(due, alarmFilterOn, quiet);
}

bool AlarmCheck::Tell(const std::vector<int64_t>& due, bool alarmFilterOn, bool quiet) {
  const qsizetype count = static_cast<qsizetype>(due.size());
  hooks_.EnableAlarmFilter(due);
  if (alarmFilterOn) count > 0 ? hooks_.ApplyAlarmFilter() : hooks_.FilterOff();
  // Without a data folder there is no list to keep.
  const bool written = services_.DataFolder().isEmpty() ||
                       services_.ShowingErrors([&] { WriteDueList(services_.DataFolder(), due); });
  if (count > 0) {
    services_.SetStatusText(StatusPanel::Filter, QString::number(count) + services_.Message(kMsgDueCount));
    // The alarm sound is no matter of taste: it plays whatever the sound settings.
    services_.PlaySound(kSoundDueRecords);
    services_.ShowMessage(services_.Message(kMsgDueDates), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  } else if (!quiet) {
    services_.ShowMessage(services_.Message(kMsgNothingDue), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  }
  return written;
}

void AlarmCheck::ClearPastDates(bool tell) {
  const QDate today = Today();
  TDatMod& data = services_.DataModule();
  std::vector<int64_t> wiped;
  if (!services_.ShowingErrors([&] {
        PostEditInProgress(data.Query);
        if (data.Query.Active()) wiped = FindWipedRecords(data.Query, today);
      })) {
    return;
  }
  if (Wipe(wiped) && tell) {
    services_.ShowMessage(services_.Message(kMsgPastDatesCleared), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  }
}

bool AlarmCheck::Wipe(const std::vector<int64_t>& wiped) {
  // Most days there is nothing to wipe, and the list stays as it is.
  if (wiped.empty()) return true;
  const EveryRecordEditResult result =
      EditEveryRecord(services_.DataModule(), services_.View(),
                      {[this] { services_.RebuildQuery(); }, hooks_.SetDataChangeAttached},
                      [&wiped](TVdbQuery& query) { (void)ClearDueDates(query, wiped); });
  if (result.failure.isEmpty()) return true;
  services_.ShowError(result.failure);
  return false;
}

void AlarmCheck::RunAtStart(bool clear, bool check) {
  if (!clear && !check) return;
  // A kept alarm filter hides what the check must see.
  if (hooks_.AlarmFilterOn()) {
    if (clear) ClearPastDates(false);
    if (check) Check();
    return;
  }
  TDatMod& data = services_.DataModule();
  DueScan scan;
  if (!services_.ShowingErrors([&] {
        if (data.Query.Active()) scan = ScanDueDates(data.Query, Today());
      })) {
    return;
  }
  if (clear && !Wipe(scan.wiped)) return;
  if (check) Tell(clear ? scan.DueAfterWipe() : scan.due, false, false);
}

}  // namespace vesk
