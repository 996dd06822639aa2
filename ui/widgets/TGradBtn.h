#pragma once
// A push button that paints itself as a colour gradient from BeginColor to
// EndColor. Optional hover colours replace the end colour and the caption
// colour while the pointer is over the enabled button.

#include <QColor>
#include <QPushButton>

namespace vesk {

class TGradBtn : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QColor BeginColor READ BeginColor WRITE SetBeginColor)
  Q_PROPERTY(QColor EndColor READ EndColor WRITE SetEndColor)
  Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
  Q_PROPERTY(Qt::Orientation Direction READ Direction WRITE SetDirection)

 public:
  explicit TGradBtn(QWidget* parent = nullptr);
  explicit TGradBtn(const QString& text, QWidget* parent = nullptr);

  QColor BeginColor() const { return beginColor_; }
  void SetBeginColor(const QColor& color);
  QColor EndColor() const { return endColor_; }
  void SetEndColor(const QColor& color);
  QColor TextColor() const { return textColor_; }
  void SetTextColor(const QColor& color);
  // Horizontal runs from left to right, vertical from top to bottom.
  Qt::Orientation Direction() const { return direction_; }
  void SetDirection(Qt::Orientation direction);
  // Invalid colours (the default) leave that colour alone on hover.
  void SetHoverColors(const QColor& endColor, const QColor& textColor);
  bool Hovered() const { return hovered_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool ShowsHover() const { return hovered_ && isEnabled(); }

  QColor beginColor_{Qt::white};
  QColor endColor_;
  QColor textColor_;
  QColor hoverEndColor_;
  QColor hoverTextColor_;
  Qt::Orientation direction_ = Qt::Horizontal;
  bool hovered_ = false;
};

}  // namespace vesk
