#pragma once
// A label that stays centred on a fixed point (its anchor) when its size
// changes: before each paint a docked label moves itself so that its centre
// is on the anchor. With AutoSize it first takes the size of its text, so it
// grows and shrinks symmetrically around the anchor.
//
// The anchor is taken from the label's geometry when the label is first
// polished (its window has placed it), when it is given a new parent, and
// whenever Docked is set to true.

#include <QLabel>
#include <QPoint>

namespace vesk {

class TCenteredLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(bool Docked READ Docked WRITE SetDocked)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(QString Author READ Author WRITE SetAuthor)

 public:
  explicit TCenteredLabel(QWidget* parent = nullptr);

  bool Docked() const { return docked_; }
  void SetDocked(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  QPoint Anchor() const { return anchor_; }
  // Informational; assignments are ignored.
  QString Author() const;
  void SetAuthor(const QString&) {}

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void TakeAnchor();

  bool docked_ = true;
  bool autoSize_ = true;
  QPoint anchor_;
};

}  // namespace vesk
