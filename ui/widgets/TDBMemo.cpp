/*
 * Binds a plain-text editor to a field through FieldTextBinding, turning each LF into CR LF on the
 * way to the field and dropping every CR on the way back.
 */
#include "ui/widgets/TDBMemo.h"

namespace vesk {

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      binding_({this, [this] { return toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")); },
                [this](const QString& value) { setPlainText(QString(value).remove(QLatin1Char('\r'))); },
                [this](bool readOnly) { setReadOnly(readOnly); }}) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { binding_.UserChanged(); });
  binding_.Load();
}

void TDBMemo::SetDataSource(TDataSource* source) { binding_.Link().SetDataSource(source); }

void TDBMemo::SetDataField(const QString& name) { binding_.Link().SetFieldName(name); }

void TDBMemo::focusInEvent(QFocusEvent* event) {
  // Focus-in only refreshes the read-only state here; unlike the one-line edit, it does not reload
  // the text.
  if (!binding_.Modified()) binding_.RefreshReadOnly();
  QPlainTextEdit::focusInEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  binding_.Leave();
}

}  // namespace vesk
