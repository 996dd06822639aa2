/*
 * Gathers, in one pass over a table's slots, the keys that all of its indexes need. The
 * constructor looks up the key codec and key size of each keyed index and of the physical index.
 * Add appends every slot's physical key, and for non-deleted slots also the record number and one
 * key per keyed index. The keys of one index lie back to back in one byte vector, beside a
 * parallel vector of record numbers.
 */
#include "engine/core/IndexKeyCollector.h"

#include "engine/core/DataTable.h"
#include "engine/files/HugePages.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

IndexKeyCollector::IndexKeyCollector(TDataTable& table) : slots_(table.KeyedSlots()), keyed_(slots_.size()) {
  for (size_t s = 0; s < slots_.size(); ++s) {
    keyed_[s].codec = &table.Indexes().Tree(slots_[s]).Keys();
    keyed_[s].keySize = keyed_[s].codec->KeySize();
  }
  physical_.codec = &table.Indexes().Tree(kPhysicalIndexSlot).Keys();
  physical_.keySize = physical_.codec->KeySize();
}

void IndexKeyCollector::Reserve(size_t slots) {
  physical_.Reserve(slots);
  for (Keys& keys : keyed_) keys.Reserve(slots);
  active_.reserve(active_.size() + slots);
}

void IndexKeyCollector::Keys::Reserve(size_t more) {
  bytes.reserve(bytes.size() + more * keySize);
  records.reserve(records.size() + more);
  // The hints follow the reserve because growing may have moved the buffers.
  AdviseHugePages(bytes.data(), bytes.capacity());
  AdviseHugePages(records.data(), records.capacity() * sizeof(uint32_t));
}

void IndexKeyCollector::Keys::Add(uint32_t number, const uint8_t* slot) {
  const size_t at = bytes.size();
  bytes.resize(at + keySize);
  codec->PutRecordKey(slot, bytes.data() + at);
  records.push_back(number);
}

void IndexKeyCollector::Add(uint32_t number, const uint8_t* slot) {
  physical_.Add(number, slot);
  // Deleted slots still get a physical key, but they get no entry in active_ or in any keyed
  // index, so every keyed_ list stays as long as active_.
  if (SlotIsDeleted(slot)) return;
  active_.push_back(number);
  for (Keys& keys : keyed_) keys.Add(number, slot);
}

}  // namespace vesk
