#pragma once
// A multi-line text bound to a memo or string field of a data source's
// current record; edits follow the rules of the data-aware edit. The field
// keeps line ends as CR LF, the form the address book's stored texts have;
// the control shows plain lines.

#include <QPlainTextEdit>

#include "ui/widgets/FieldTextBinding.h"

namespace vesk {

class TDBMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TDBMemo(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return binding_.Link().DataSource(); }
  void SetDataSource(TDataSource* source);
  QString DataField() const { return binding_.Link().FieldName(); }
  void SetDataField(const QString& name);
  [[nodiscard]] TField* Field() const { return binding_.Link().Field(); }
  bool DataReadOnly() const { return binding_.ReadOnly(); }
  void SetDataReadOnly(bool value) { binding_.SetReadOnly(value); }
  bool Modified() const { return binding_.Modified(); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  FieldTextBinding binding_;
};

}  // namespace vesk
