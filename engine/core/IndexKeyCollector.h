#pragma once
// The keys of a table's slots gathered in one pass, for building every index
// of the table at once (TDataTable::BuildIndexesFrom): the physical-record
// key of each slot and, for each active record, its key in every keyed index,
// side by side without a container per key.

#include <cstdint>
#include <vector>

#include "engine/files/BTree.h"

namespace vesk {

class TDataTable;

class IndexKeyCollector {
 public:
  // The indexes of `table` (which must outlive the collector).
  explicit IndexKeyCollector(TDataTable& table);

  // Room for `slots` more slots, to spare regrowing.
  void Reserve(size_t slots);
  // Adds slot `number` (slot image `slot`); slots come in ascending order.
  void Add(uint32_t number, const uint8_t* slot);

 private:
  friend class TDataTable;
  // The keys of one index, KeySize() bytes each, with the record number of each.
  struct Keys {
    const KeyCodec* codec = nullptr;
    size_t keySize = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> records;
    void Reserve(size_t more);
    void Add(uint32_t number, const uint8_t* slot);
  };

  std::vector<int> slots_;      // the keyed index slots, as in TDataTable::KeyedSlots
  std::vector<Keys> keyed_;     // by position in slots_: keys of the active records
  Keys physical_;               // every slot's physical-record key
  std::vector<uint32_t> active_;  // the active records' numbers, ascending
};

}  // namespace vesk
