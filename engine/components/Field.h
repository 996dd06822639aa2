#pragma once
// Fields of a data set: the definitions a data set's source describes
// (TFieldDefs) and the field objects callers read and write (TField). A
// field holds no value of its own; it reads and writes the data set's active
// record (or its calculated-field buffer) and converts to and from
// FieldValue, text, numbers and date-times.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/FieldConvert.h"
#include "engine/files/FieldTypes.h"

namespace vesk {

class TDataSet;

// One field as the data set's source describes it.
struct TFieldDef {
  std::string name;
  TFieldType dataType = ftUnknown;
  int size = 0;  // declared size of strings and byte fields (bytes), else 0
  bool required = false;
  int fieldNo = 0;  // 1-based position in the source
};

// The source's fields in order. Names are compared without regard to case.
class TFieldDefs {
 public:
  // Appends a definition numbered after the last one.
  const TFieldDef& Add(std::string name, TFieldType dataType, int size = 0, bool required = false);
  // nullptr when no definition has that name.
  [[nodiscard]] const TFieldDef* Find(const std::string& name) const;
  void Clear() { defs_.clear(); }
  size_t Count() const { return defs_.size(); }
  const TFieldDef& operator[](size_t index) const { return defs_[index]; }
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

 private:
  std::vector<TFieldDef> defs_;
};

enum class TFieldKind { Data, Calculated };

// A field of a data set, owned by it. Reading a field of a closed data set,
// or of an empty one in browse state, gives null. Writing requires the data
// set in edit or insert state (calculated fields: only inside OnCalcFields).
class TField {
 public:
  TField(TDataSet& dataSet, std::string fieldName, TFieldType dataType, int size, TFieldKind kind);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return dataSet_; }
  const std::string& FieldName() const { return fieldName_; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  TFieldKind FieldKind() const { return kind_; }
  bool Calculated() const { return kind_ == TFieldKind::Calculated; }
  // 1-based number of the field in the source while the data set is open; 0 otherwise and for calculated fields.
  int FieldNo() const { return fieldNo_; }

  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  // The field name unless a label was set.
  const std::string& DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  [[nodiscard]] bool IsNull() const { return vesk::IsNull(AsVariant()); }
  // The value in the alternative native to the field's type (see ToNativeValue).
  FieldValue AsVariant() const;
  std::string AsString() const { return ValueToText(AsVariant()); }
  int64_t AsInteger() const { return ValueToInteger(AsVariant(), fieldName_); }
  double AsFloat() const { return ValueToFloat(AsVariant(), fieldName_); }
  bool AsBoolean() const { return ValueToBoolean(AsVariant(), fieldName_); }
  TDateTime AsDateTime() const { return ValueToDateTime(AsVariant(), fieldName_); }

  // Setters convert to the field's type first (EDatabaseError when they cannot).
  void SetAsVariant(const FieldValue& value);
  void SetAsString(const std::string& value) { SetAsVariant(value); }
  void SetAsInteger(int64_t value) { SetAsVariant(value); }
  void SetAsFloat(double value) { SetAsVariant(value); }
  void SetAsBoolean(bool value) { SetAsVariant(value); }
  void SetAsDateTime(TDateTime value) { SetAsVariant(TimestampOf(value)); }
  void Clear() { SetAsVariant(std::monostate{}); }

  // The text an editor shows (OnGetText with displayText false) and the text
  // a read-only view shows (displayText true); AsString without a handler.
  std::string Text() const { return TextFor(false); }
  std::string DisplayText() const { return TextFor(true); }
  // Writes text typed by the user: through OnSetText when set, else SetAsString.
  void SetText(const std::string& text);

  // After a new value is stored (not for calculated fields).
  std::function<void(TField&)> OnChange;
  // Before a new value is kept: the field already reads the new value;
  // throwing restores the old one and the exception reaches the writer.
  std::function<void(TField&)> OnValidate;
  std::function<std::string(const TField&, bool displayText)> OnGetText;
  std::function<void(TField&, const std::string&)> OnSetText;

 private:
  friend class TDataSet;
  std::string TextFor(bool displayText) const;

  TDataSet& dataSet_;
  std::string fieldName_;
  TFieldType dataType_;
  int size_;
  TFieldKind kind_;
  int fieldNo_ = 0;
  int calcIndex_ = -1;  // slot in the data set's calculated-field buffer
  bool required_ = false;
  bool readOnly_ = false;
  bool visible_ = true;
  std::string displayLabel_;
  int tag_ = 0;
};

// ASCII comparison without regard to case, as field names are compared.
bool SameFieldName(const std::string& a, const std::string& b);

}  // namespace vesk
