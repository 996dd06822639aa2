/*
 * Paints a fixed-height banner: a horizontal gradient from a darkened secondary colour through the
 * main colour to the secondary colour, the word "VESK" with a drop shadow, and three fanned index
 * cards near the right edge. SetColours stores both colours and schedules a repaint; painting is
 * the only place they are read.
 */
#include "ui/main/HeaderPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

HeaderPicture::HeaderPicture(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  // The banner stretches across the full width while its height stays fixed at kHeight.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeaderPicture::SetColours(const QColor& main, const QColor& secondary) {
  main_ = main;
  secondary_ = secondary;
  update();
}

void HeaderPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect area = rect();
  QLinearGradient band(area.topLeft(), area.topRight());
  // The gradient starts darker than the secondary colour, passes the main colour just past the
  // middle (0.55) and ends on the plain secondary colour.
  band.setColorAt(0, secondary_.darker(135));
  band.setColorAt(0.55, main_);
  band.setColorAt(1, secondary_);
  painter.fillRect(area, band);
  // A thin light line under the band separates it from the panels below.
  painter.setPen(QPen(main_.lighter(130), 2));
  painter.drawLine(area.bottomLeft(), area.bottomRight());

  QFont title = font();
  title.setBold(true);
  // The title is three fifths of the banner height, rounded down by integer division.
  title.setPixelSize(kHeight * 3 / 5);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  painter.setFont(title);
  const QRect textArea = area.adjusted(18, 0, 0, -2);
  // The shadow is drawn first, shifted 2 pixels right and down in translucent black, so the white
  // text painted next sits on top of it.
  painter.setPen(QColor(0, 0, 0, 70));
  painter.drawText(textArea.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VESK"));
  painter.setPen(Qt::white);
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VESK"));

  PaintCards(painter, area);
}

void HeaderPicture::PaintCards(QPainter& painter, const QRect& area) const {
  // Three fanned index cards, each with a tab and a few written lines.
  const int cardWidth = 54;
  const int cardHeight = kHeight - 16;
  // The card fan starts 34 pixels plus one card width in from the right edge and 9 pixels below
  // the top.
  const QPointF anchor(area.right() - cardWidth - 34, area.top() + 9);
  for (int card = 0; card < 3; ++card) {
    painter.save();
    painter.translate(anchor + QPointF(card * 12.0, card * -1.5));
    // Each card moves 12 pixels right and 1.5 up from the one before and turns by -8, -2 and 4
    // degrees in turn.
    painter.rotate(-8.0 + card * 6.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 4, cardWidth, cardHeight), 3, 3);
    // Each tab sits 14 pixels further along than the last, so the tabs stay apart; simplified()
    // merges tab and card into one outline.
    shape.addRoundedRect(QRectF(6 + card * 14, 0, 16, 8), 2, 2);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(card == 2 ? QColor(255, 255, 255) : QColor(245, 245, 240));
    painter.drawPath(shape.simplified());
    painter.setPen(QPen(secondary_.darker(120), 1.2));
    for (int line = 0; line < 3; ++line) {
      const qreal y = 12 + line * 6.0;
      // Each line ends 9 pixels shorter than the one above: 46, 37 and 28 pixels for a 54-pixel
      // card.
      painter.drawLine(QPointF(6, y), QPointF(cardWidth - 8 - line * 9, y));
    }
    painter.restore();
  }
}

}  // namespace vesk
