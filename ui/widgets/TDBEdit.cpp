/*
 * Binds a line edit to a field through FieldTextBinding, which gets getter, setter and read-only
 * callbacks on this widget. Typing marks the binding modified, and leaving the edit hands the text
 * over through Leave. Focus-in and Escape reload from the field, focus-in only while nothing is
 * pending.
 */
#include "ui/widgets/TDBEdit.h"

#include <QKeyEvent>

namespace vesk {

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      binding_({this, [this] { return text(); }, [this](const QString& value) { setText(value); },
                [this](bool readOnly) { setReadOnly(readOnly); }}) {
  connect(this, &QLineEdit::textEdited, this, &TDBEdit::UserEdited);
  binding_.Load();
}

void TDBEdit::SetDataSource(TDataSource* source) { binding_.Link().SetDataSource(source); }

void TDBEdit::SetDataField(const QString& name) { binding_.Link().SetFieldName(name); }

void TDBEdit::SetCharCase(CharCase value) {
  charCase_ = value;
  if (value == CharCase::Upper) {
    binding_.transform = [](const QString& text) { return text.toUpper(); };
  } else {
    binding_.transform = nullptr;
  }
  binding_.Load();
}

void TDBEdit::UserEdited() {
  if (charCase_ == CharCase::Upper) {
    const QString upper = text().toUpper();
    if (upper != text()) {
      const int cursor = cursorPosition();
      setText(upper);
      // setText moves the cursor, so the old position is put back, clamped to the new length in
      // case the upper-cased text is shorter.
      setCursorPosition(qMin(cursor, upper.size()));
    }
  }
  binding_.UserChanged();
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  if (!binding_.Modified()) binding_.Load();  // the editing text, and what the data allows now
  QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (trimOnExit_ && !isReadOnly()) {
    const QString trimmed = text().trimmed();
    if (trimmed != text()) {
      setText(trimmed);
      // setText does not emit textEdited, so UserEdited is called by hand to mark the trimmed text
      // as pending before Leave.
      UserEdited();
    }
  }
  binding_.Leave();
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  // Escape gives back the field's value while the text is pending.
  if (event->key() == Qt::Key_Escape && binding_.Modified()) {
    binding_.Load();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace vesk
