#pragma once
// A one-line edit bound to a field of a data source's current record. Typing
// starts an edit of the record (when the source's AutoEdit allows); the text
// reaches the field when the edit is left or the record is posted.

#include <QLineEdit>

#include "ui/widgets/FieldTextBinding.h"

namespace vesk {

class TDBEdit : public QLineEdit {
  Q_OBJECT

 public:
  enum class CharCase { Normal, Upper };

  explicit TDBEdit(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return binding_.Link().DataSource(); }
  void SetDataSource(TDataSource* source);
  QString DataField() const { return binding_.Link().FieldName(); }
  void SetDataField(const QString& name);
  [[nodiscard]] TField* Field() const { return binding_.Link().Field(); }

  // Typed and shown text in upper case.
  CharCase Case() const { return charCase_; }
  void SetCharCase(CharCase value);
  // Leaving the edit trims leading and trailing blanks from its text.
  bool TrimOnExit() const { return trimOnExit_; }
  void SetTrimOnExit(bool value) { trimOnExit_ = value; }
  // The user's own read-only setting (the data may make it read-only too).
  bool DataReadOnly() const { return binding_.ReadOnly(); }
  void SetDataReadOnly(bool value) { binding_.SetReadOnly(value); }
  // Text typed but not yet written into the field.
  bool Modified() const { return binding_.Modified(); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UserEdited();

  FieldTextBinding binding_;
  CharCase charCase_ = CharCase::Normal;
  bool trimOnExit_ = false;
};

}  // namespace vesk
