#pragma once
// A drop-down list bound to a field of a data source's current record whose
// choices come from a second data set (the list source): each list record
// offers its ListField's text and stands for its KeyField's value. Choosing
// an item starts an edit (AutoEdit rules) and writes the key into the field.
// A field value that matches no list record shows no item (currentText() is
// empty). The list is read again whenever the list data set changes.

#include <QComboBox>

#include "ui/widgets/FieldDataLink.h"

namespace vesk {

class TDBLookupComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  QString DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  [[nodiscard]] TField* Field() const { return link_.Field(); }

  TDataSource* ListSource() const { return listLink_.DataSource(); }
  void SetListSource(TDataSource* source);
  QString KeyField() const { return keyField_; }
  void SetKeyField(const QString& name);
  // The text shown for each choice; the key field's when empty.
  QString ListField() const { return listField_; }
  void SetListField(const QString& name);

 private:
  void ReadList();
  void Load();
  void UserChose(int index);

  FieldDataLink link_;
  FieldDataLink listLink_;
  QString keyField_;
  QString listField_;
};

}  // namespace vesk
