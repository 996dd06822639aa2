#pragma once
// The picture across the top of the main window: the program's name over a
// band running from the main to the secondary colour, with a few index cards
// drawn at its right end.

#include <QColor>
#include <QWidget>

namespace vesk {

class HeaderPicture : public QWidget {
  Q_OBJECT

 public:
  explicit HeaderPicture(QWidget* parent = nullptr);

  void SetColours(const QColor& main, const QColor& secondary);
  QSize sizeHint() const override { return {600, kHeight}; }
  QSize minimumSizeHint() const override { return {200, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kHeight = 46;
  void PaintCards(QPainter& painter, const QRect& area) const;

  QColor main_{0x95, 0xC6, 0xC8};
  QColor secondary_{0x50, 0xAF, 0xBA};
};

}  // namespace vesk
