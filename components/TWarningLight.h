/*
 * Declares the lamp widget, whose properties are plain fields with a getter and a setter each; the
 * face colours default to white when lit and silver when dark, the border to black and the shape
 * to a rounded rectangle, and its preferred size is 40×40, the size the constructor also gives it.
 */
#pragma once
// A coloured indicator lamp, lit or dark, drawn as a face inside an outline.
// Every setter stores its value and schedules a repaint.

#include <QColor>
#include <QWidget>

namespace vesk {

class TWarningLight : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool On READ On WRITE SetOn)
  Q_PROPERTY(QColor FaceColorOn READ FaceColorOn WRITE SetFaceColorOn)
  Q_PROPERTY(QColor FaceColorOff READ FaceColorOff WRITE SetFaceColorOff)
  Q_PROPERTY(QColor BorderColor READ BorderColor WRITE SetBorderColor)
  Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
  Q_PROPERTY(ShapeType Shape READ Shape WRITE SetShape)
  Q_PROPERTY(QString Author READ Author WRITE SetAuthor)

 public:
  // Q_ENUM lets the Shape property be read and set by these names.
  enum ShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
  Q_ENUM(ShapeType)

  explicit TWarningLight(QWidget* parent = nullptr);

  bool On() const { return on_; }
  void SetOn(bool value);
  QColor FaceColorOn() const { return faceColorOn_; }
  void SetFaceColorOn(const QColor& color);
  QColor FaceColorOff() const { return faceColorOff_; }
  void SetFaceColorOff(const QColor& color);
  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor& color);
  QColor BackColor() const { return backColor_; }
  void SetBackColor(const QColor& color);
  ShapeType Shape() const { return shape_; }
  void SetShape(ShapeType shape);
  // Informational; assignments are ignored.
  QString Author() const;
  void SetAuthor(const QString&) {}

  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Defined in the source file, where all of its callers are.
  template <typename T>
  void Store(T& member, const T& value);

  bool on_ = false;
  QColor faceColorOn_{Qt::white};
  QColor faceColorOff_{0xC0, 0xC0, 0xC0};  // silver
  QColor borderColor_{Qt::black};
  // Left unset here; the constructor fills it from the palette.
  QColor backColor_;
  ShapeType shape_ = stRoundRect;
};

}  // namespace vesk
