#pragma once
// A radio group bound to a field of a data source's current record: item i
// stands for Values[i], or for its own text when no values are given. A
// field value that matches no item checks none. A click starts an edit
// (AutoEdit rules) and writes the field at once.

#include "ui/widgets/FieldDataLink.h"
#include "ui/widgets/TRadioGroup.h"

namespace vesk {

class TDBRadioGroup : public TRadioGroup {
  Q_OBJECT

 public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  QString DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  [[nodiscard]] TField* Field() const { return link_.Field(); }
  QStringList Values() const { return values_; }
  void SetValues(const QStringList& values);

 private:
  QString ValueOf(int index) const;
  void Load();
  void UserClicked(int index);

  FieldDataLink link_;
  QStringList values_;
};

}  // namespace vesk
