#pragma once
// TF_Open, the alias chooser of the start-up: a borderless box centred on the
// screen that lists the alias names in order and returns the one chosen.

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace vesk {

class TF_Open : public QDialog {
  Q_OBJECT

 public:
  explicit TF_Open(QWidget* parent = nullptr);

  // Shows `names` with the first selected and waits for "&OK"; the selected
  // name, empty when none is. The box has no way out but its button.
  [[nodiscard]] QString Choose(const QStringList& names);

  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QListWidget* databases_;
};

}  // namespace vesk
