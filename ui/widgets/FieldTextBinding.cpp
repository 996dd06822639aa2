/*
 * Ties a text control to one field through its own FieldDataLink. Load shows the field;
 * UserChanged starts an edit on the first keystroke; Commit writes the typed text; Leave commits
 * with errors reported. The flags loading_, startingEdit_ and modified_ keep these steps from
 * undoing each other when the link's notifications reenter Load.
 */
#include "ui/widgets/FieldTextBinding.h"

#include "engine/components/ApplicationErrors.h"

namespace vesk {

FieldTextBinding::FieldTextBinding(Control control) : control_(std::move(control)), link_(control_.widget) {
  // The widget is the connection's context, so the connection ends with the widget.
  QObject::connect(&link_, &FieldDataLink::recordChanged, control_.widget, [this] {
    // Putting the data set into edit state emits recordChanged; a reload then would erase the text
    // just typed.
    if (!startingEdit_) Load();
  });
  link_.OnUpdateData = [this] { Commit(); };
}

void FieldTextBinding::SetReadOnly(bool value) {
  readOnly_ = value;
  RefreshReadOnly();
}

void FieldTextBinding::RefreshReadOnly() { control_.setReadOnly(readOnly_ || !link_.CanModify()); }

void FieldTextBinding::Load() {
  const TField* field = link_.Field();
  QString text;
  if (field != nullptr) {
    // The plain Text is shown while the control is focused or the record is in edit, and
    // DisplayText otherwise.
    const bool editing = control_.widget->hasFocus() || link_.Editing();
    text = QString::fromStdString(editing ? field->Text() : field->DisplayText());
    if (transform) text = transform(text);
  }
  // loading_ lets UserChanged ignore the control's change signal for this programmatic setText;
  // text is set only when it differs.
  loading_ = true;
  if (control_.text() != text) control_.setText(text);
  loading_ = false;
  modified_ = false;
  RefreshReadOnly();
}

void FieldTextBinding::UserChanged() {
  if (loading_) return;
  if (!modified_) {
    startingEdit_ = true;
    const bool editing = link_.CanModify() && link_.StartEdit();
    startingEdit_ = false;
    // When no edit can start, the typed text is replaced by the field's value again.
    if (!editing) {
      Load();
      return;
    }
  }
  modified_ = true;
}

void FieldTextBinding::Commit() {
  TField* field = link_.Field();
  if (!modified_ || field == nullptr) return;
  // Cleared before SetText, because the field change reloads the control via recordChanged.
  modified_ = false;
  try {
    field->SetText(control_.text().toStdString());  // the field's change reloads the control
  } catch (...) {
    modified_ = true;  // the typed text stays for the user to correct
    throw;
  }
}

void FieldTextBinding::Leave() {
  try {
    Commit();
  } catch (const std::exception& error) {
    HandleApplicationError(error);
  }
  // After a failed commit the typed text is left in place; otherwise the field is shown again.
  if (!modified_) Load();  // the display text again
}

}  // namespace vesk
