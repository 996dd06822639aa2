/*
 * Keeps the label centred on a recorded anchor: the anchor is taken from the current geometry at
 * construction, on polish, on reparenting and when docking is switched on, and each paint first
 * resizes to the size hint under AutoSize and then, when docked, moves the label back onto the
 * anchor.
 */
#include "components/TCenteredLabel.h"

#include <QEvent>

namespace vesk {

TCenteredLabel::TCenteredLabel(QWidget* parent) : QLabel(parent) { TakeAnchor(); }

void TCenteredLabel::SetDocked(bool value) {
  docked_ = value;
  if (docked_) TakeAnchor();
  update();
}

void TCenteredLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  update();
}

QString TCenteredLabel::Author() const { return QStringLiteral("Vesk"); }

void TCenteredLabel::TakeAnchor() { anchor_ = QPoint(x() + width() / 2, y() + height() / 2); }

bool TCenteredLabel::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) TakeAnchor();
  return QLabel::event(event);
}

void TCenteredLabel::paintEvent(QPaintEvent* event) {
  if (autoSize_) {
    const QSize wanted = sizeHint();
    if (size() != wanted) resize(wanted);
  }
  if (docked_) {
    // A label anchored at (150, 40) that has grown to 120×20 moves its top left corner to (90,
    // 30).
    const QPoint topLeft(anchor_.x() - width() / 2, anchor_.y() - height() / 2);
    if (pos() != topLeft) move(topLeft);
  }
  QLabel::paintEvent(event);
}

}  // namespace vesk
