#pragma once
// The progress box of a long exchange job: a bar that follows the job and a
// cancel button that stops it (the job then undoes what it began).

#include <QProgressDialog>

#include "data/JobProgress.h"

namespace vesk {

class ProgressWindow {
 public:
  // `title` above the bar, `cancelCaption` on the button.
  ProgressWindow(QWidget* parent, const QString& title, const QString& cancelCaption);
  // For the job: moves the bar, lets the window answer, false once cancelled.
  [[nodiscard]] JobProgress Callback();

 private:
  QProgressDialog dialog_;
};

}  // namespace vesk
