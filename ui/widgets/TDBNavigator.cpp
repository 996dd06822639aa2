/*
 * Builds four tool buttons in a row, indexed by the Button enum, and each click calls Move with
 * its button's value. Each record change on the link runs EnableButtons again, which sets enabling
 * from the data set's Bof and Eof flags.
 */
#include "ui/widgets/TDBNavigator.h"

#include <QHBoxLayout>
#include <QStyle>

#include "engine/components/ApplicationErrors.h"

namespace vesk {

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), link_(this) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const std::array<std::pair<QStyle::StandardPixmap, const char*>, 4> looks{{
      {QStyle::SP_MediaSkipBackward, "First"},
      {QStyle::SP_ArrowLeft, "Prior"},
      {QStyle::SP_ArrowRight, "Next"},
      {QStyle::SP_MediaSkipForward, "Last"},
  }};
  // looks and buttons_ are both indexed by the enum, so First to Last must stay 0 to 3 in that
  // order.
  for (int i = First; i <= Last; ++i) {
    auto* button = new QToolButton(this);
    button->setIcon(style()->standardIcon(looks[i].first));
    button->setObjectName(QLatin1String(looks[i].second));
    button->setAutoRepeat(i == Prior || i == Next);
    row->addWidget(button);
    buttons_[i] = button;
    connect(button, &QToolButton::clicked, this, [this, i] { Move(static_cast<Button>(i)); });
  }
  connect(&link_, &FieldDataLink::recordChanged, this, &TDBNavigator::EnableButtons);
  // Runs once here, so the buttons match the link's state before any record change.
  EnableButtons();
}

void TDBNavigator::Move(Button button) {
  TDataSet* data = link_.DataSet();
  // A click does nothing when the data set is inactive or missing.
  if (!link_.Active() || data == nullptr) return;
  try {
    switch (button) {
      case First: data->First(); break;
      case Prior: data->Prior(); break;
      case Next: data->Next(); break;
      case Last: data->Last(); break;
    }
  } catch (const std::exception& error) {
    HandleApplicationError(error);
  }
}

void TDBNavigator::EnableButtons() {
  const TDataSet* data = link_.DataSet();
  const bool active = link_.Active() && data != nullptr;
  // Without an active data set, both flags count as set, so every button is disabled.
  const bool atStart = !active || data->Bof();
  const bool atEnd = !active || data->Eof();
  buttons_[First]->setEnabled(!atStart);
  buttons_[Prior]->setEnabled(!atStart);
  buttons_[Next]->setEnabled(!atEnd);
  buttons_[Last]->setEnabled(!atEnd);
}

}  // namespace vesk
