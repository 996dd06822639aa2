#pragma once
// Filling a new, empty table held exclusively with many records at once (a
// copy, a query's result): the slots go to the data file in long runs
// (SlotWriter) and the keys of every index are gathered on the way
// (IndexKeyCollector), so that each index is built once at the end instead
// of being kept up to date record by record.

#include <cstdint>
#include <vector>

#include "engine/core/IndexKeyCollector.h"
#include "engine/files/SlotWriter.h"

namespace vesk {

class TDataTable;
struct FieldDefinition;

class NewTableFill {
 public:
  // `table` (which must outlive the fill) is new, empty and opened exclusively.
  explicit NewTableFill(TDataTable& table);

  // Room for `records` more records, to spare regrowing, in a table synced
  // when filled or not (SlotWriter::Expect).
  void Reserve(size_t records, bool synced);
  // Writes `value` to the table's BLOB file and sets `field`'s reference in
  // the record image `record` to it (empty: null).
  void PutBlob(uint8_t* record, const FieldDefinition& field, const std::vector<uint8_t>& value);
  // The next slot, for the caller to fill completely from its record image
  // (record ID and BLOB references final) before Add; `number` receives its
  // number. A slot handed out is written.
  [[nodiscard]] uint8_t* Next(uint32_t& number);
  // Room for up to `wanted` slots to fill in place at once, and handing out
  // the first `count` of them (SlotWriter::Room, SlotWriter::Keep).
  [[nodiscard]] uint8_t* Room(uint32_t wanted, uint32_t& granted, uint32_t& number) {
    return slots_.Room(wanted, granted, number);
  }
  void Keep(uint32_t count) { slots_.Keep(count); }
  // Makes slot `number` an active record with its own number, notes its
  // record ID in the table's counter and gathers its keys.
  void Add(uint32_t number, uint8_t* slot);
  // Writes the slots still buffered.
  void WriteSlots();
  // Builds every index of the table whose keys were gathered, counts the
  // active records and fills the text index (after WriteSlots).
  void BuildIndexes();

 private:
  TDataTable& table_;
  SlotWriter slots_;
  IndexKeyCollector keys_;
};

}  // namespace vesk
