/*
 * Holds editable lists of field and index definitions for a table restructure. Update fills each
 * list from a table's current fields and keyed indexes, and callers then add, insert, move and
 * delete entries. MakeRestructureRequest turns both lists into the engine's request. Indexes name
 * their fields as ";"-separated text, so each name is resolved against the final field order,
 * without regard to case, to get 1-based field numbers.
 */
#include "engine/components/RestructureDefs.h"

#include <algorithm>

#include "engine/core/DataTable.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"

namespace vesk {

TRestructureFieldDef& TRestructureFieldDefs::Add(const TRestructureFieldDef& def) { return Insert(GetCount(), def); }

TRestructureFieldDef& TRestructureFieldDefs::Insert(int position, const TRestructureFieldDef& def) {
  // Out-of-range positions are clamped: on 4 items, Insert(-3) prepends and Insert(99) appends.
  // Add relies on this by inserting at GetCount().
  position = std::clamp(position, 0, GetCount());
  return *items_.insert(items_.begin() + position, def);
}

void TRestructureFieldDefs::Delete(int position) { items_.erase(items_.begin() + position); }

void TRestructureFieldDefs::Move(int from, int to) {
  // The entry is copied before the erase, and `to` counts in the shortened list. Moving 0 to 2 in
  // [A,B,C,D] gives [B,C,A,D]. at() throws std::out_of_range for a bad `from`.
  TRestructureFieldDef moved = items_.at(static_cast<size_t>(from));
  items_.erase(items_.begin() + from);
  Insert(to, moved);
}

int TRestructureFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    // Duplicate names are not refused; the first match wins.
    if (EqualsNoCase(items_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

TRestructureFieldDef* TRestructureFieldDefs::Find(const std::string& name) {
  const int position = IndexOf(name);
  // The pointer points into the vector, so a later Add, Insert, Move or Update may invalidate it.
  return position < 0 ? nullptr : &items_[static_cast<size_t>(position)];
}

void TRestructureFieldDefs::Update(const TDataTable& table) {
  // Replaces the whole list rather than merging into it.
  items_.clear();
  for (const FieldDefinition& field : table.Fields()) {
    items_.push_back({field.number, field.name, field.type, field.subtype, field.size, field.decimals, field.required,
                      field.description, field.minValue, field.maxValue, field.defaultValue,
                      static_cast<TFieldCharCase>(field.charCase)});
  }
}

// Appends without checking names, so duplicates are kept and IndexOf finds the first.
TRestructureIndexDef& TRestructureIndexDefs::Add(const TRestructureIndexDef& def) { return items_.emplace_back(def); }

void TRestructureIndexDefs::Delete(int position) { items_.erase(items_.begin() + position); }

int TRestructureIndexDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (EqualsNoCase(items_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

TRestructureIndexDef* TRestructureIndexDefs::GetIndexForFields(const std::string& fields) {
  const std::vector<std::string> wanted = SplitFieldNames(fields);
  for (TRestructureIndexDef& index : items_) {
    const std::vector<std::string> have = SplitFieldNames(index.Fields);
    // Prefix match: an index on "A;B;C" serves "a;b", while one on "A" alone has too few fields
    // and is skipped.
    if (have.size() < wanted.size()) continue;
    bool match = true;
    for (size_t i = 0; i < wanted.size() && match; ++i) match = EqualsNoCase(have[i], wanted[i]);
    if (match) return &index;
  }
  return nullptr;
}

void TRestructureIndexDefs::Update(TDataTable& table) {
  items_.clear();
  for (int slot : table.KeyedSlots()) {
    const IndexDefinition& index = table.Indexes().Definition(slot);
    std::string fields;
    // Engine field numbers are 1-based, hence number - 1. Numbers {2,1} on fields named A and B
    // give "B;A".
    for (uint16_t number : index.fieldNumbers) fields += (fields.empty() ? "" : ";") + table.Fields()[number - 1].name;
    // Only the index in kPrimarySlot becomes the Primary entry.
    items_.push_back({index.name, fields, slot == kPrimarySlot, index.unique, index.descending, index.caseInsensitive,
                      static_cast<TIndexCompression>(index.compression)});
  }
}

RestructureRequest MakeRestructureRequest(const TRestructureFieldDefs& fields, const TRestructureIndexDefs& indexes,
                                          const std::string& table) {
  RestructureRequest request;
  for (int i = 0; i < fields.GetCount(); ++i) {
    const TRestructureFieldDef& def = fields.GetItem(i);
    FieldDefinition field;
    field.name = def.Name;
    field.type = def.DataType;
    field.subtype = def.SubType;
    field.size = static_cast<uint8_t>(def.Size);
    field.decimals = static_cast<uint8_t>(def.Decimals);
    field.required = def.Required;
    field.description = def.Description;
    field.minValue = def.MinValue;
    field.maxValue = def.MaxValue;
    field.defaultValue = def.DefaultValue;
    field.charCase = static_cast<uint8_t>(def.CharCase);
    // The old field number goes with the definition so the engine can pair a kept field with its
    // old data; 0 marks a new field.
    request.fields.push_back({static_cast<uint16_t>(def.FieldNo), field});
  }
  for (int i = 0; i < indexes.GetCount(); ++i) {
    const TRestructureIndexDef& def = indexes.GetItem(i);
    IndexDefinition index;
    // The primary index is always sent unnamed and unique, whatever Name and Unique hold.
    index.name = def.Primary ? "" : def.Name;
    index.unique = def.Unique || def.Primary;
    index.descending = def.Descending;
    index.caseInsensitive = def.CaseInsensitive;
    index.compression = static_cast<uint8_t>(def.Compression);
    for (const std::string& name : SplitFieldNames(def.Fields)) {
      // Names resolve against the new field list, so an index naming a field that is deleted or
      // renamed here raises VDB_INVALIDINDEXNAME. position + 1 is the field's 1-based number in
      // the restructured table.
      const int position = fields.IndexOf(name);
      if (position < 0) ThrowIndexError(VDB_INVALIDINDEXNAME, table, def.Name, name);
      index.fieldNumbers.push_back(static_cast<uint16_t>(position + 1));
    }
    // Every key field gets the same direction; these definitions cannot express mixed per-field
    // order.
    index.fieldDescending.assign(index.fieldNumbers.size(), def.Descending);
    // If several entries are marked Primary, the last one replaces the earlier ones.
    if (def.Primary) {
      request.primary = index;
    } else {
      request.secondaries.push_back(index);
    }
  }
  return request;
}

}  // namespace vesk
