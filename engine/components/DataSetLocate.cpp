// Locate: converting the searched values, the generic scan, and the
// comparison of one record with the condition.

#include <string_view>

#include "engine/components/DataSet.h"
#include "engine/files/Collation.h"

namespace vesk {

namespace {

// Memo fields count as text, the same as strings, both when Locate converts the searched values
// and when RecordMatches compares them.
bool IsTextField(const TField& field) { return field.DataType() == ftString || field.DataType() == ftMemo; }

// A null search value or an empty text asks for a null field.
bool AsksForNull(const FieldValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return IsNull(value) || (text != nullptr && text->empty());
}

// With partialKey, a trailing '*' on the searched text is dropped and the field only has to start
// with what is left. Case folding applies UpperCase to both sides before they are compared. For
// example, "*" alone becomes empty and so matches any non-null field.
bool TextMatches(std::string field, std::string wanted, const LocateOptions& options) {
  if (options.partialKey && !wanted.empty() && wanted.back() == '*') wanted.pop_back();
  if (options.caseInsensitive) {
    field = UpperCase(field, 0);
    wanted = UpperCase(wanted, 0);
  }
  // substr clamps its count to the field's length, so a field shorter than the searched text never
  // matches: "A" against "AB" compares "A" with "AB".
  if (options.partialKey) return std::string_view(field).substr(0, wanted.size()) == wanted;
  return field == wanted;
}

}  // namespace

// Validation and conversion of the searched values happen before any event fires, so a bad
// argument or a value that cannot convert throws with the position and the events untouched.
bool TDataSet::Locate(const std::string& fieldNames, const std::vector<FieldValue>& values,
                      const LocateOptions& options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(fieldNames);
  if (fields.empty() || fields.size() != values.size()) {
    throw EDatabaseError("Locate needs one value for each of the fields '" + fieldNames + "'");
  }
  std::vector<FieldValue> wanted;
  wanted.reserve(values.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const TField& field = *fields[i];
    if (AsksForNull(values[i])) {
      // A null value or an empty text becomes monostate, which RecordMatches reads as "the field
      // must be null".
      wanted.emplace_back();
    } else if (IsTextField(field)) {
      // Text fields keep the searched value as text so that TextMatches can apply the partial and
      // case options; the integer 5 for a string field becomes "5".
      wanted.emplace_back(ValueToText(values[i]));
    } else {
      // Other fields get the value in their native alternative, because RecordMatches compares
      // whole variants; "12" for an integer field becomes int64_t 12.
      wanted.push_back(ToNativeValue(field.DataType(), values[i], field.FieldName()));
    }
  }
  // BeforeScroll fires even when nothing is found; AfterScroll and the change notification fire
  // only on a hit, after the scan has left the data set on the found record.
  Fire(BeforeScroll);
  if (!InternalLocate(fields, wanted, options)) return false;
  ArrivedOnRecord();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterScroll);
  return true;
}

// Runs an arbitrary move inside the same event frame as Locate. The move returns false to report
// no new position, and then only BeforeScroll has fired.
bool TDataSet::PositionBy(const std::function<bool()>& move) {
  CheckBrowseMode();
  Fire(BeforeScroll);
  if (!move()) return false;
  ArrivedOnRecord();
  Notify(TDataEvent::DataSetChange);
  Fire(AfterScroll);
  return true;
}

bool TDataSet::InternalLocate(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                              const LocateOptions& options) {
  return LocateByScan(fields, values, options);
}

// Reads records from the first one on until one matches. On a miss, or when an exception escapes,
// it restores the earlier bookmark and hasRecord_, so a failed search leaves the position
// unchanged.
bool TDataSet::LocateByScan(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                            const LocateOptions& options) {
  // A bookmark is taken only when there is a current record; an empty one means there is nowhere
  // to go back to.
  const TBookmark home = hasRecord_ ? GetBookmarkData() : TBookmark{};
  const bool hadRecord = hasRecord_;
  bool needsCalc = false;
  // Calculated fields are recomputed for each fetched record, and again after returning home,
  // because their buffer otherwise holds the values of another record.
  for (const TField* field : fields) needsCalc = needsCalc || field->Calculated();
  auto goHome = [&] {
    hasRecord_ = hadRecord;
    if (!home.empty()) (void)InternalGotoBookmark(home);
    if (needsCalc) CalculateFields();
  };
  hasRecord_ = true;  // each fetched record is read through the fields
  InternalFirst();
  bool found = false;
  try {
    while (!found && GetRecord(TGetMode::Next) == TGetResult::Ok) {
      if (needsCalc) CalculateFields();
      found = RecordMatches(fields, values, options);
    }
  } catch (...) {
    goHome();
    throw;
  }
  if (!found) goHome();
  return found;
}

// Every field must match for the record to match. A null wanted value needs a null field, and a
// null field never matches a non-null wanted value. Text fields go through TextMatches; every
// other field needs an equal variant.
bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                             const LocateOptions& options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldValue current = ReadField(*fields[i]);
    const FieldValue& wanted = values[i];
    if (IsNull(wanted)) {
      if (!IsNull(current)) return false;
    } else if (IsNull(current)) {
      return false;
    } else if (IsTextField(*fields[i])) {
      if (!TextMatches(ValueToText(current), std::get<std::string>(wanted), options)) return false;
    } else if (current != wanted) {
      return false;
    }
  }
  return true;
}

}  // namespace vesk
