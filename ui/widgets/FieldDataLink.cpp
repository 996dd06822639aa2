/*
 * Turns the data link's overridden notifications into Qt signals. Every notification also emits
 * recordChanged, the one signal a single-field control listens to. Field resolves the bound field
 * by name in the open data set, and CanModify and StartEdit tell a control whether and how it may
 * begin an edit.
 */
#include "ui/widgets/FieldDataLink.h"

#include "engine/components/ApplicationErrors.h"

namespace vesk {

void FieldDataLink::SetFieldName(const QString& name) {
  fieldName_ = name;
  // A new field name changes what the control shows, so the control is told to reload.
  emit recordChanged();
}

TField* FieldDataLink::Field() const {
  TDataSet* data = DataSet();
  if (!Active() || data == nullptr || fieldName_.isEmpty()) return nullptr;
  return data->FindField(fieldName_.toStdString());
}

bool FieldDataLink::CanModify() const {
  const TField* field = Field();
  if (field == nullptr || field->ReadOnly() || field->Calculated()) return false;
  // Without an edit in progress, the source must allow automatic edits and be in browse state;
  // insert or other states give false.
  return Editing() || (DataSource()->AutoEdit() && DataSource()->State() == dsBrowse);
}

bool FieldDataLink::StartEdit() {
  try {
    return Edit();
  } catch (const std::exception& error) {
    HandleApplicationError(error);
    return false;
  }
}

void FieldDataLink::ActiveChanged() {
  emit activeChanged(Active());
  emit recordChanged();
}

void FieldDataLink::EditingChanged() {
  emit editingChanged(Editing());
  emit recordChanged();
}

void FieldDataLink::RecordChanged(TField* field) {
  emit fieldChanged(field);
  // A calculated field may follow any other field of the record.
  const TField* bound = Field();
  // A change of another field is passed on as recordChanged only when the bound field is
  // calculated.
  if (field == nullptr || field == bound || (bound != nullptr && bound->Calculated())) emit recordChanged();
}

void FieldDataLink::DataSetChanged() {
  emit dataSetChanged();
  emit recordChanged();
}

void FieldDataLink::DataSetScrolled(int distance) {
  emit scrolled(distance);
  emit recordChanged();
}

void FieldDataLink::UpdateData() {
  // Errors from OnUpdateData are not caught here, so a refused value stops the post.
  if (OnUpdateData) OnUpdateData();
}

}  // namespace vesk
