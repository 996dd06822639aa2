/*
 * Keeps the box in step with a boolean field: Load reads the field on each record change, and a
 * click writes the field and then reloads, so the box ends up showing what the field holds.
 */
#include "ui/widgets/TDBCheckBox.h"

#include "engine/components/ApplicationErrors.h"

namespace vesk {

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), link_(this) {
  connect(&link_, &FieldDataLink::recordChanged, this, &TDBCheckBox::Load);
  connect(this, &QCheckBox::clicked, this, &TDBCheckBox::UserClicked);
}

void TDBCheckBox::Load() {
  const TField* field = link_.Field();
  try {
    setChecked(field != nullptr && field->AsBoolean());
  } catch (const std::exception& error) {  // a value that reads as no boolean
    setChecked(false);
    HandleApplicationError(error);
  }
}

void TDBCheckBox::UserClicked(bool checked) {
  // A refused edit reloads, which undoes the toggle Qt has already made.
  if (!link_.CanModify() || !link_.StartEdit()) {
    Load();
    return;
  }
  try {
    link_.Field()->SetAsBoolean(checked);
  } catch (const std::exception& error) {
    HandleApplicationError(error);
  }
  Load();
}

}  // namespace vesk
