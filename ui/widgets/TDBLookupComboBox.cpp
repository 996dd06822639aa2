/*
 * Uses two links: link_ follows the bound field and listLink_ the list data set. ReadList rebuilds
 * the items, each showing the list field's text with the key value as item data. It runs on list
 * activation, on a list data change, and when any list setting changes. Load selects the item
 * whose data equals the field's text, and UserChose writes the chosen key.
 */
#include "ui/widgets/TDBLookupComboBox.h"

#include "engine/components/ApplicationErrors.h"

namespace vesk {

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent), link_(this), listLink_(this) {
  connect(&link_, &FieldDataLink::recordChanged, this, &TDBLookupComboBox::Load);
  connect(&listLink_, &FieldDataLink::activeChanged, this, &TDBLookupComboBox::ReadList);
  connect(&listLink_, &FieldDataLink::dataSetChanged, this, &TDBLookupComboBox::ReadList);
  connect(this, &QComboBox::activated, this, &TDBLookupComboBox::UserChose);
}

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  listLink_.SetDataSource(source);
  ReadList();
}

void TDBLookupComboBox::SetKeyField(const QString& name) {
  keyField_ = name;
  ReadList();
}

void TDBLookupComboBox::SetListField(const QString& name) {
  listField_ = name;
  ReadList();
}

void TDBLookupComboBox::ReadList() {
  clear();
  TDataSet* list = listLink_.DataSet();
  // Without an active list or a key field name, the box stays empty and Load then selects nothing.
  if (listLink_.Active() && list != nullptr && !keyField_.isEmpty()) {
    try {
      TField* key = &list->FieldByName(keyField_.toStdString());
      TField* shown = listField_.isEmpty() ? key : &list->FieldByName(listField_.toStdString());
      // Lookup lists are short: one read of every row, without moving the list's cursor.
      for (const auto& row : list->ReadRows(1, list->RecordCount(), {key, shown})) {
        addItem(QString::fromStdString(ValueToText(row[1])), QString::fromStdString(ValueToText(row[0])));
      }
    } catch (const std::exception& error) {
      HandleApplicationError(error);
    }
  }
  Load();
}

void TDBLookupComboBox::Load() {
  const TField* field = link_.Field();
  setCurrentIndex(field != nullptr ? findData(QString::fromStdString(field->AsString())) : -1);
}

void TDBLookupComboBox::UserChose(int index) {
  const QString key = itemData(index).toString();
  // If the edit is refused, the Load below puts the selection back to the field's value.
  if (link_.CanModify() && link_.StartEdit()) {
    try {
      link_.Field()->SetAsString(key.toStdString());
    } catch (const std::exception& error) {
      HandleApplicationError(error);
    }
  }
  Load();
}

}  // namespace vesk
