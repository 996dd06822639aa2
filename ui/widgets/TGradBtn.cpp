/*
 * Paints a push button itself: a linear gradient fill, a one-pixel frame, an optional icon, a
 * centred caption and a focus frame. Every setter and the enter and leave events only store a
 * value and call update, so paintEvent reads all state fresh each time. hovered_ swaps in the
 * hover end and caption colours when those are valid.
 */
#include "ui/widgets/TGradBtn.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace vesk {

TGradBtn::TGradBtn(QWidget* parent) : TGradBtn(QString(), parent) {}

TGradBtn::TGradBtn(const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      endColor_(palette().color(QPalette::Button)),
      textColor_(palette().color(QPalette::ButtonText)) {}

void TGradBtn::SetBeginColor(const QColor& color) {
  beginColor_ = color;
  update();
}

void TGradBtn::SetEndColor(const QColor& color) {
  endColor_ = color;
  update();
}

void TGradBtn::SetTextColor(const QColor& color) {
  textColor_ = color;
  update();
}

void TGradBtn::SetDirection(Qt::Orientation direction) {
  direction_ = direction;
  update();
}

void TGradBtn::SetHoverColors(const QColor& endColor, const QColor& textColor) {
  hoverEndColor_ = endColor;
  hoverTextColor_ = textColor;
  update();
}

void TGradBtn::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void TGradBtn::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void TGradBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  const QColor end = ShowsHover() && hoverEndColor_.isValid() ? hoverEndColor_ : endColor_;
  QLinearGradient gradient(area.topLeft(), direction_ == Qt::Horizontal ? area.topRight() : area.bottomLeft());
  gradient.setColorAt(0, beginColor_);
  gradient.setColorAt(1, end);
  painter.fillRect(area, gradient);

  const bool down = isDown() || isChecked();
  painter.setPen(palette().color(down ? QPalette::Dark : QPalette::Mid));
  // Shrinking by one pixel keeps the right and bottom frame lines inside the widget.
  painter.drawRect(area.adjusted(0, 0, -1, -1));

  QColor text = ShowsHover() && hoverTextColor_.isValid() ? hoverTextColor_ : textColor_;
  if (!isEnabled()) text = palette().color(QPalette::Disabled, QPalette::ButtonText);
  // The content gets a 4 by 2 pixel margin and shifts one pixel right and down while the button is
  // pressed or checked.
  QRect content = area.adjusted(4, 2, -4, -2).translated(down ? 1 : 0, down ? 1 : 0);
  if (!icon().isNull()) {
    const QSize size = iconSize();
    const QRect iconArea(content.left(), content.center().y() - size.height() / 2, size.width(), size.height());
    icon().paint(&painter, iconArea, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The caption then centres in the space to the right of the icon, after a 4 pixel gap.
    content.setLeft(iconArea.right() + 4);
  }
  painter.setPen(text);
  painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, this->text());

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = area.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

}  // namespace vesk
