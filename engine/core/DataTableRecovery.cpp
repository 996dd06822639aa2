// Putting right a change that a writer left cut short (it stopped between
// the mark in the data file's header and the header that ends the change).
// The change's writes come in an order (DataTable.cpp, WriteOut) that leaves
// every record slot whole and every chain a slot names in place, so the
// slots decide: the data file's counters and free chain, the BLOB file's
// free list and every index are rebuilt from them, as a repair would.

#include <algorithm>

#include "engine/core/DataTable.h"
#include "engine/core/TableCheck.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

void TDataTable::FinishInterruptedChange() {
  const MaintenanceEvents quiet;
  CheckRun run{quiet, Settings().progressSteps, true};
  run.cipher = data_->Cipher();
  CheckedData checked = CheckDataHeader(run, data_->File());
  if (!checked.usable) ThrowTableError(VDB_HEADERCORRUPT, name_);
  CheckedBlobs blobHeader;
  if (blobs_) blobHeader = CheckBlobHeader(run, blobs_->File(), blobs_->BlockSize());
  // The index file only tells whether the table has a primary index (which
  // decides the free chain); its trees are rebuilt below.
  indexes_->Reload();
  const RecordPassResult records =
      CheckRecords(run, data_->File(), checked, blobs_ ? &blobs_->File() : nullptr, blobs_ ? &blobHeader : nullptr,
                   indexes_.get(), false);

  DataHeader& header = checked.header;
  header.lastRecordId = std::max(header.lastRecordId, records.largestId);
  // The stopped writer may have handed out signatures its header never kept.
  data_->DropCache();
  DataFileScan scan(*data_);
  const uint32_t slots = std::min(checked.slots, data_->SlotCount());
  for (uint32_t number = 1; number <= slots && blobs_; ++number) {
    const uint8_t* slot = scan.Slot(number);
    if (SlotIsDeleted(slot)) continue;
    for (const FieldDefinition& field : Fields()) {
      if (field.IsBlob()) header.lastBlobSignature = std::max(header.lastBlobSignature, GetBlobRef(field, slot).signature);
    }
  }
  // Still under way: the change that found the mark ends it, so that a stop
  // during this work leaves it to be done again.
  header.changeUnderway = true;
  StampDataHeader(header);
  uint8_t raw[kDataHeaderSize];
  EncodeDataHeader(header, raw, run.cipher.get());
  data_->File().WriteAt(0, raw, kDataHeaderSize);

  data_->CheckForChanges();
  if (blobs_) blobs_->Reload();
  indexes_->Clear();
  RebuildAllIndexes();
  replacedChains_.clear();
  ++changeCount_;
}

}  // namespace vesk
