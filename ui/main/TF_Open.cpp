/*
 * A modal, borderless list dialog. Choose fills the list, selects the first name, runs exec and
 * reads back the current item. showEvent copies the parent's font and centres the box on its
 * screen.
 */
#include "ui/main/TF_Open.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vesk {

TF_Open::TF_Open(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), databases_(new QListWidget(this)) {
  setObjectName(QStringLiteral("F_Open"));
  setModal(true);
  auto* caption = new QLabel(QStringLiteral("Base de données à ouvrir :"), this);
  caption->setObjectName(QStringLiteral("L_Databases"));
  databases_->setObjectName(QStringLiteral("LB_Databases"));
  auto* okButton = new QPushButton(QStringLiteral("&OK"), this);
  okButton->setObjectName(QStringLiteral("B_OK"));
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(databases_, 1);
  layout->addWidget(okButton, 0, Qt::AlignHCenter);
  resize(260, 240);
}

QString TF_Open::Choose(const QStringList& names) {
  databases_->clear();
  databases_->addItems(names);
  // With no names there is no current row, so Choose returns an empty string.
  databases_->setCurrentRow(names.isEmpty() ? -1 : 0);
  exec();
  const QListWidgetItem* chosen = databases_->currentItem();
  // The current item must also still be selected; a current item that was deselected yields an
  // empty string.
  return chosen != nullptr && chosen->isSelected() ? chosen->text() : QString();
}

void TF_Open::showEvent(QShowEvent* event) {
  // The font is copied at each show, so it follows the main window's font.
  if (parentWidget() != nullptr) setFont(parentWidget()->font());
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

}  // namespace vesk
