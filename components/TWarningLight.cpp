/*
 * Paints the lamp as two nested figures of the same shape: the outline in the back colour, then a
 * face inset by two pixels in the lit or dark colour; square shapes first force the widget square,
 * and every setter goes through Store, which repaints.
 */
#include "components/TWarningLight.h"

#include <QPainter>

namespace vesk {

namespace {

// Draws `shape` covering the pixels from (left, top) up to, not including,
// (right, bottom); rounded corners are ellipses of cornerWidth × cornerHeight.
void DrawFigure(QPainter& painter, TWarningLight::ShapeType shape, int left, int top, int right, int bottom,
                int cornerWidth, int cornerHeight) {
  // A 1-pixel pen strokes one pixel beyond the rectangle's size: shrink by one.
  const QRect area(left, top, right - left - 1, bottom - top - 1);
  switch (shape) {
    case TWarningLight::stRectangle:
    case TWarningLight::stSquare:
      painter.drawRect(area);
      break;
    case TWarningLight::stRoundRect:
    case TWarningLight::stRoundSquare:
      // Corner width and height are diameters, halved into the radii drawRoundedRect takes in
      // pixels.
      painter.drawRoundedRect(area, cornerWidth / 2.0, cornerHeight / 2.0, Qt::AbsoluteSize);
      break;
    case TWarningLight::stEllipse:
    case TWarningLight::stCircle:
      painter.drawEllipse(area);
      break;
  }
}

}  // namespace

// The back colour starts as the palette's button colour at construction.
TWarningLight::TWarningLight(QWidget* parent) : QWidget(parent), backColor_(palette().color(QPalette::Button)) {
  resize(40, 40);
}

template <typename T>
void TWarningLight::Store(T& member, const T& value) {
  member = value;
  update();
}

void TWarningLight::SetOn(bool value) { Store(on_, value); }
void TWarningLight::SetFaceColorOn(const QColor& color) { Store(faceColorOn_, color); }
void TWarningLight::SetFaceColorOff(const QColor& color) { Store(faceColorOff_, color); }
void TWarningLight::SetBorderColor(const QColor& color) { Store(borderColor_, color); }
void TWarningLight::SetBackColor(const QColor& color) { Store(backColor_, color); }
void TWarningLight::SetShape(ShapeType shape) { Store(shape_, shape); }

QString TWarningLight::Author() const { return QStringLiteral("Vesk"); }

void TWarningLight::paintEvent(QPaintEvent*) {
  // Square shapes shrink the widget to its smaller side before drawing, so a 60×40 lamp becomes
  // 40×40; switching back to a non-square shape keeps that size.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    const int side = qMin(width(), height());
    if (width() != side || height() != side) resize(side, side);
  }
  const int w = width();
  const int h = height();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(borderColor_, 1, Qt::SolidLine));
  painter.setBrush(QBrush(backColor_, Qt::SolidPattern));
  DrawFigure(painter, shape_, 0, 0, w, h, w / 4, h / 4);
  painter.setBrush(QBrush(on_ ? faceColorOn_ : faceColorOff_, Qt::SolidPattern));
  // For a 40×40 lamp the outline covers QRect(0, 0, 39, 39) and the face QRect(2, 2, 35, 35), both
  // with 10×10 corners, that is radii of 5.
  DrawFigure(painter, shape_, 2, 2, w - 2, h - 2, w / 4, h / 4);
}

}  // namespace vesk
