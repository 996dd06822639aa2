#pragma once
// A framed group of exclusive radio buttons built from a list of item
// texts, addressed by position (ItemIndex, -1 for none).

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QRadioButton;

namespace vesk {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const;
  void SetItems(const QStringList& items);
  // Renames item `index`; an index out of range is ignored.
  void SetItemText(int index, const QString& text);
  int ItemIndex() const { return buttons_.checkedId(); }
  void SetItemIndex(int index);
  // Buttons are laid out top to bottom in this many columns.
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  QRadioButton* Button(int index) const;

 signals:
  // The user chose item `index`.
  void itemClicked(int index);

 private:
  void Arrange();

  QButtonGroup buttons_;
  int columns_ = 1;
};

}  // namespace vesk
