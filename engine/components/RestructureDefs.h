#pragma once
// The field and index definitions a restructure works from: loaded from the
// closed table (Update), changed by the caller, then applied by
// TVdbTable::RestructureTable.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/TableRestructure.h"

namespace vesk {

class TDataTable;

enum TFieldCharCase { fcNoChange, fcLowerCase, fcUpperCase };
enum TIndexCompression { icNone, icDuplicateByte, icTrailingByte, icFull };
enum TDataLossCause { dlUnknown, dlKeyViolation, dlValidityCheckFail, dlFieldDeletion, dlFieldConversion };

struct TRestructureFieldDef {
  int FieldNo = 0;  // the existing field it keeps; 0 for a new field
  std::string Name;
  uint8_t DataType = 0;  // FieldTypeCode
  uint8_t SubType = 0;   // FieldSubtypeCode
  int Size = 0;
  int Decimals = 0;
  bool Required = false;
  std::string Description, MinValue, MaxValue, DefaultValue;
  TFieldCharCase CharCase = fcNoChange;
};

class TRestructureFieldDefs {
 public:
  TRestructureFieldDef& Add(const TRestructureFieldDef& def);
  TRestructureFieldDef& Insert(int position, const TRestructureFieldDef& def);
  void Delete(int position);
  void Move(int from, int to);
  // Position of the field named `name` (without regard to case); -1 when none.
  int IndexOf(const std::string& name) const;
  TRestructureFieldDef* Find(const std::string& name);
  int GetCount() const { return static_cast<int>(items_.size()); }
  TRestructureFieldDef& GetItem(int position) { return items_.at(static_cast<size_t>(position)); }
  const TRestructureFieldDef& GetItem(int position) const { return items_.at(static_cast<size_t>(position)); }
  void Update(const TDataTable& table);
  void Assign(const TRestructureFieldDefs& other) { items_ = other.items_; }
  void Clear() { items_.clear(); }

 private:
  std::vector<TRestructureFieldDef> items_;
};

struct TRestructureIndexDef {
  std::string Name;    // empty for the primary index
  std::string Fields;  // field names separated by ";"
  bool Primary = false, Unique = false, Descending = false, CaseInsensitive = false;
  TIndexCompression Compression = icNone;
};

class TRestructureIndexDefs {
 public:
  TRestructureIndexDef& Add(const TRestructureIndexDef& def);
  void Delete(int position);
  void Clear() { items_.clear(); }
  void Update(TDataTable& table);
  int IndexOf(const std::string& name) const;
  // The first index whose leading fields are `fields` ("A;B"), or null.
  TRestructureIndexDef* GetIndexForFields(const std::string& fields);
  bool FindIndexForFields(const std::string& fields) { return GetIndexForFields(fields) != nullptr; }
  int GetCount() const { return static_cast<int>(items_.size()); }
  TRestructureIndexDef& GetItem(int position) { return items_.at(static_cast<size_t>(position)); }
  const TRestructureIndexDef& GetItem(int position) const { return items_.at(static_cast<size_t>(position)); }
  void Assign(const TRestructureIndexDefs& other) { items_ = other.items_; }

 private:
  std::vector<TRestructureIndexDef> items_;
};

// The engine's request from the definitions (field names of indexes resolved
// against the new fields: 10022 for an unknown one).
RestructureRequest MakeRestructureRequest(const TRestructureFieldDefs& fields, const TRestructureIndexDefs& indexes,
                                          const std::string& table);

}  // namespace vesk
