/*
 * Holds the radio buttons in a QButtonGroup whose ids are their positions, laid out in a grid.
 * SetItems rebuilds the buttons, and Arrange places them column by column, filling each column
 * before the next.
 */
#include "ui/widgets/TRadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

namespace vesk {

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {
  new QGridLayout(this);
  connect(&buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::itemClicked);
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (QAbstractButton* button : buttons_.buttons()) items << button->text();
  return items;
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* button : buttons_.buttons()) {
    buttons_.removeButton(button);
    delete button;
  }
  // Each button's id is its index, which itemClicked and ItemIndex report.
  for (int i = 0; i < items.size(); ++i) buttons_.addButton(new QRadioButton(items[i], this), i);
  Arrange();
}

void TRadioGroup::SetItemText(int index, const QString& text) {
  if (QRadioButton* button = Button(index)) button->setText(text);
}

QRadioButton* TRadioGroup::Button(int index) const { return qobject_cast<QRadioButton*>(buttons_.button(index)); }

void TRadioGroup::SetItemIndex(int index) {
  if (QRadioButton* button = Button(index)) {
    button->setChecked(true);
  } else if (QAbstractButton* checked = buttons_.checkedButton()) {
    // An exclusive group never unchecks its last button by itself.
    buttons_.setExclusive(false);
    checked->setChecked(false);
    buttons_.setExclusive(true);
  }
}

void TRadioGroup::SetColumns(int columns) {
  // Values below one become one, so the row count never divides by zero.
  columns_ = qMax(1, columns);
  Arrange();
}

void TRadioGroup::Arrange() {
  auto* grid = static_cast<QGridLayout*>(layout());
  const QList<QAbstractButton*> all = buttons_.buttons();
  // Rows are the ceiling of buttons over columns: 7 buttons in 3 columns give 3 rows, and button 4
  // goes to row 1, column 1.
  const int rows = (static_cast<int>(all.size()) + columns_ - 1) / columns_;
  for (int i = 0; i < all.size(); ++i) {
    grid->removeWidget(all[i]);
    grid->addWidget(all[i], i % qMax(rows, 1), i / qMax(rows, 1));
  }
}

}  // namespace vesk
