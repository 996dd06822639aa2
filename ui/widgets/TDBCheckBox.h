#pragma once
// A check box bound to a boolean field of a data source's current record. A
// click starts an edit (AutoEdit rules) and writes the field at once; a click
// that cannot edit leaves the box as the field says.

#include <QCheckBox>

#include "ui/widgets/FieldDataLink.h"

namespace vesk {

class TDBCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  QString DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  [[nodiscard]] TField* Field() const { return link_.Field(); }

 private:
  void Load();
  void UserClicked(bool checked);

  FieldDataLink link_;
};

}  // namespace vesk
