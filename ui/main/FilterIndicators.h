#pragma once
// The two indicator pairs at the top of the list panel: FilterLight with its
// label L_Filter (a filter restricts the list) and MarkedLight with L_Mark
// (only the marked or only the unmarked records are listed). Pure display:
// FilterMenu decides what they show.

#include <QWidget>

class QLabel;

namespace vesk {

class TWarningLight;

class FilterIndicators : public QWidget {
  Q_OBJECT
 public:
  explicit FilterIndicators(QWidget* parent = nullptr);

  // Lights the filter lamp or puts it out, with `text` beside it.
  void ShowFilter(bool on, const QString& text);
  // Lights the marks lamp or puts it out, with `text` beside it.
  void ShowMarks(bool on, const QString& text);

 private:
  TWarningLight* filterLight_ = nullptr;
  QLabel* filterLabel_ = nullptr;
  TWarningLight* markedLight_ = nullptr;
  QLabel* markLabel_ = nullptr;
};

}  // namespace vesk
