#pragma once
// Buttons that move a data source's cursor to the first, prior, next and
// last record; each is enabled only where it can move.

#include <QToolButton>
#include <QWidget>
#include <array>

#include "ui/widgets/FieldDataLink.h"

namespace vesk {

class TDBNavigator : public QWidget {
  Q_OBJECT

 public:
  enum Button { First, Prior, Next, Last };

  explicit TDBNavigator(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  QToolButton* ButtonAt(Button button) const { return buttons_[button]; }

 private:
  void Move(Button button);
  void EnableButtons();

  FieldDataLink link_;
  std::array<QToolButton*, 4> buttons_{};
};

}  // namespace vesk
