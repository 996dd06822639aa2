/*
 * Fills a new table in bulk: SlotWriter hands out and writes the slots, each added slot is marked
 * active with its record ID noted, and IndexKeyCollector gathers its keys so the indexes are built
 * once from them after WriteSlots.
 */
#include "engine/core/NewTableFill.h"

#include "engine/core/DataTable.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

NewTableFill::NewTableFill(TDataTable& table) : table_(table), slots_(table.Data()), keys_(table) {}

void NewTableFill::Reserve(size_t records, bool synced) {
  slots_.Expect(records, synced);
  keys_.Reserve(records);
}

void NewTableFill::PutBlob(uint8_t* record, const FieldDefinition& field, const std::vector<uint8_t>& value) {
  BlobRef ref;
  // An empty value keeps the default reference, so the field stays null and no BLOB signature is
  // taken.
  if (!value.empty()) {
    ref.signature = table_.Data().TakeNextBlobSignature();
    ref.firstBlock = table_.Blobs()->WriteValue(0, 0, value, ref.signature);
  }
  PutBlobRef(field, record, ref);
}

uint8_t* NewTableFill::Next(uint32_t& number) { return slots_.Next(number); }

void NewTableFill::Add(uint32_t number, uint8_t* slot) {
  MarkSlotActive(slot, number);
  table_.Data().NoteRecordId(SlotRecordId(slot));
  keys_.Add(number, slot);
}

void NewTableFill::WriteSlots() { slots_.Finish(); }

// The empty second argument adds nothing beyond the gathered keys.
void NewTableFill::BuildIndexes() { table_.BuildIndexesFrom(keys_, {}); }

}  // namespace vesk
