#include "ui/reminders/DateWatch.h"

#include <QApplication>
#include <QWidget>

namespace vesk {

namespace {

// Often enough to catch midnight and the end of a modal window within moments.
constexpr int kTickMs = 5000;

}  // namespace

DateWatch::DateWatch(std::function<bool()> busy, std::function<void()> check, QObject* parent)
    : QObject(parent), busy_(std::move(busy)), check_(std::move(check)) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &DateWatch::Tick);
}

void DateWatch::Start() {
  checked_ = Now().date();
  timer_.start();
}

void DateWatch::Stop() { timer_.stop(); }

void DateWatch::Tick() {
  const QDate today = Now().date();
  if (today == checked_) return;
  if (QApplication::activeModalWidget() != nullptr || busy_()) return;
  checked_ = today;
  check_();
}

}  // namespace vesk
