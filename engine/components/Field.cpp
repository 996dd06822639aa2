/*
 * Supplies the name matching used for field definitions, the ordered definition list, and TField's
 * value access. Each read and write goes through the owning data set, and written values are
 * converted to the field's native type first.
 */
#include "engine/components/Field.h"

#include <cctype>

#include "engine/components/DataSet.h"

namespace vesk {

bool SameFieldName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The unsigned char cast keeps tolower defined for bytes above 127; case folds only where the
    // C locale folds it.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

const TFieldDef& TFieldDefs::Add(std::string name, TFieldType dataType, int size, bool required) {
  // Numbers are 1-based: the first Add gets fieldNo 1.
  const int fieldNo = static_cast<int>(defs_.size()) + 1;
  defs_.push_back(TFieldDef{std::move(name), dataType, size, required, fieldNo});
  return defs_.back();
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
  for (const TFieldDef& def : defs_) {
    // With duplicate names, the first definition found wins.
    if (SameFieldName(def.name, name)) return &def;
  }
  return nullptr;
}

TField::TField(TDataSet& dataSet, std::string fieldName, TFieldType dataType, int size, TFieldKind kind)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)), dataType_(dataType), size_(size), kind_(kind) {}

FieldValue TField::AsVariant() const { return dataSet_.ReadField(*this); }

void TField::SetAsVariant(const FieldValue& value) {
  // Converting before the write means a value that cannot convert throws EDatabaseError and the
  // data set never sees it.
  dataSet_.WriteField(*this, ToNativeValue(dataType_, value, fieldName_));
}

void TField::SetText(const std::string& text) {
  if (OnSetText) {
    OnSetText(*this, text);
  } else {
    SetAsString(text);
  }
}

std::string TField::TextFor(bool displayText) const {
  // A handler replaces AsString entirely; its result is not combined with it.
  return OnGetText ? OnGetText(*this, displayText) : AsString();
}

}  // namespace vesk
