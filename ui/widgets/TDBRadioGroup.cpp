/*
 * Binds a TRadioGroup to a field. ValueOf gives the string each item stands for, Load checks the
 * first item whose value equals the field's text, and a click writes that item's value and then
 * reloads.
 */
#include "ui/widgets/TDBRadioGroup.h"

#include <QRadioButton>

#include "engine/components/ApplicationErrors.h"

namespace vesk {

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : TRadioGroup(parent), link_(this) {
  connect(&link_, &FieldDataLink::recordChanged, this, &TDBRadioGroup::Load);
  connect(this, &TRadioGroup::itemClicked, this, &TDBRadioGroup::UserClicked);
}

void TDBRadioGroup::SetValues(const QStringList& values) {
  values_ = values;
  Load();
}

QString TDBRadioGroup::ValueOf(int index) const {
  // Once Values is non-empty, only it is used: an item past its end stands for an empty string,
  // not for its caption.
  if (!values_.isEmpty()) return index < values_.size() ? values_[index] : QString();
  const QRadioButton* button = Button(index);
  return button != nullptr ? button->text() : QString();
}

void TDBRadioGroup::Load() {
  const TField* field = link_.Field();
  int index = -1;
  if (field != nullptr) {
    const QString value = QString::fromStdString(field->AsString());
    // The loop stops at the first missing button or the first match, so duplicate values check the
    // earliest item.
    for (int i = 0; Button(i) != nullptr && index < 0; ++i) {
      if (ValueOf(i) == value) index = i;
    }
  }
  SetItemIndex(index);
}

void TDBRadioGroup::UserClicked(int index) {
  if (link_.CanModify() && link_.StartEdit()) {
    try {
      link_.Field()->SetAsString(ValueOf(index).toStdString());
    } catch (const std::exception& error) {
      HandleApplicationError(error);
    }
  }
  Load();
}

}  // namespace vesk
