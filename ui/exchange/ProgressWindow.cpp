/*
 * Wraps a 0..100 progress dialog. Callback maps done/total to a percentage, with 100 when total is
 * 0, processes events so Cancel can be clicked, and returns false once the user has cancelled.
 */
#include "ui/exchange/ProgressWindow.h"

#include <QCoreApplication>

namespace vesk {

ProgressWindow::ProgressWindow(QWidget* parent, const QString& title, const QString& cancelCaption)
    : dialog_(title, cancelCaption, 0, 100, parent) {
  dialog_.setObjectName(QStringLiteral("ProgressWindow"));
  dialog_.setWindowModality(Qt::WindowModal);
  dialog_.setMinimumDuration(300);
  // Keeps the window showing at 100 instead of resetting or hiding it.
  dialog_.setAutoClose(false);
  dialog_.setAutoReset(false);
  dialog_.setValue(0);
}

JobProgress ProgressWindow::Callback() {
  // The lambda holds `this`, so it must not outlive the window.
  return [this](qint64 done, qint64 total) {
    dialog_.setValue(total > 0 ? static_cast<int>(done * 100 / total) : 100);
    QCoreApplication::processEvents();
    return !dialog_.wasCanceled();
  };
}

}  // namespace vesk
