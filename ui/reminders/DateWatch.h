#pragma once
// Reruns the alarm check when the date changes while the program runs (the
// book left open overnight). The change is acted on once no modal window is
// open and no record is being edited, so a box never lands in the middle of
// the user's work; the check then tells only when something is due.

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

namespace vesk {

class DateWatch : public QObject {
  Q_OBJECT
 public:
  // `busy` tells whether the user is in the middle of something (an edit);
  // `check` runs the quiet alarm check.
  DateWatch(std::function<bool()> busy, std::function<void()> check, QObject* parent = nullptr);

  // The clock; the system's unless replaced (before Start).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // Takes today as checked and starts watching; Stop ends it.
  void Start();
  void Stop();
  [[nodiscard]] bool Watching() const { return timer_.isActive(); }

  // One look at the clock, as the timer takes it every few seconds.
  void Tick();

 private:
  std::function<bool()> busy_;
  std::function<void()> check_;
  QTimer timer_;
  QDate checked_;
};

}  // namespace vesk
