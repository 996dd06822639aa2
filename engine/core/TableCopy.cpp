#include "engine/core/TableCopy.h"

#include <cstring>
#include <future>
#include <numeric>
#include <optional>

#include "engine/core/DataCursor.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/NewTableFill.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/BTree.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

TableDefinition DefinitionOf(TDataTable& table) {
  TableDefinition definition;
  DataFileParams& data = definition.data;
  data = ParamsOf(table.Data().Header());
  data.password = table.Password();
  data.fields = table.Fields();
  IndexFile& indexes = table.Indexes();
  if (indexes.HasPrimaryIndex()) definition.primary = indexes.Definition(kPrimarySlot);
  for (int slot = 1; slot <= indexes.SecondaryCount(); ++slot) {
    if (!indexes.Definition(slot).temporary) definition.secondaries.push_back(indexes.Definition(slot));
  }
  definition.textIndexFields = indexes.Definition(kTextIndexSlot).fieldNumbers;
  return definition;
}

std::vector<uint8_t> TextParametersOf(TDataTable& table) { return table.Indexes().ReadTextParameters(); }

void CreateTableWith(TDataDirectory& directory, const std::string& name, const TableDefinition& definition,
                     const std::vector<uint8_t>& textParameters) {
  directory.CreateTable(name, definition, IfExists::Replace);
  if (textParameters.empty()) return;
  FileList& files = FileList::Instance();
  const OwnedFile data(files.Open(directory.FilePath(name, ".DAT"), OpenMode::Exclusive, false, directory.InMemory()));
  const OwnedFile index(files.Open(directory.FilePath(name, ".IDX"), OpenMode::Exclusive, false, directory.InMemory()));
  DataFile dataFile(data.Handle());
  IndexFile indexes(index.Handle(), dataFile.Fields(), {dataFile.Header().languageId, dataFile.Header().sortId});
  indexes.WriteTextParameters(textParameters);
  indexes.Flush({.header = true});
}

namespace {

// The slots of a table in the order of index `indexSlot` (kPhysicalOrder:
// slot order). Runs of adjacent slots (all of slot order, and of an index
// whose order follows the file) are read in large chunks; a slot out of
// sequence goes through the record cache, so a scattered order reads no
// more than it uses.
class OrderedSlots {
 public:
  OrderedSlots(TDataTable& table, int indexSlot) : table_(table), scan_(table.Data()) {
    if (indexSlot == kPhysicalOrder) {
      order_.resize(table.Data().SlotCount());
      std::iota(order_.begin(), order_.end(), 1u);
    } else {
      BTree& tree = table.Indexes().Tree(indexSlot);
      order_.reserve(tree.Count());
      tree.ForEachEntry(1, tree.Count(), [&](const uint8_t*, uint32_t number) { order_.push_back(number); });
    }
  }

  size_t Size() const { return order_.size(); }
  uint32_t Number(size_t i) const { return order_[i]; }
  // How many adjacent slots follow each other from position `i` on, up to `limit`.
  uint32_t RunAt(size_t i, uint32_t limit) const {
    uint32_t run = 1;
    while (run < limit && i + run < order_.size() && order_[i + run] == order_[i] + run) ++run;
    return run;
  }
  // The bytes of the slot at position `i`, valid until the next call.
  const uint8_t* SlotAt(size_t i) {
    const uint32_t number = order_[i];
    const bool inSequence = i + 1 < order_.size() && order_[i + 1] == number + 1;
    if (scan_.Holds(number) || inSequence) return scan_.Slot(number);
    table_.ReadRecord(number, record_);
    return record_.data();
  }

 private:
  TDataTable& table_;
  std::vector<uint32_t> order_;
  DataFileScan scan_;
  std::vector<uint8_t> record_;
};

// Runs at least this long are read straight into the copy's buffer.
constexpr uint32_t kDirectRunSlots = 16;

}  // namespace

void ForEachRecord(TDataTable& table, int indexSlot, ProgressPacer& pacer, const RecordVisitor& visit) {
  const size_t recordSize = table.Data().RecordSize();
  OrderedSlots slots(table, indexSlot);
  std::vector<uint8_t> record;
  for (size_t i = 0; i < slots.Size(); ++i) {
    pacer.Advance(i, slots.Size());
    const uint8_t* slot = slots.SlotAt(i);
    if (SlotIsDeleted(slot)) continue;
    record.assign(slot, slot + recordSize);
    visit(slots.Number(i), record);
  }
  pacer.Finish();
}

void CopyRecords(TDataTable& source, int indexSlot, ProgressPacer& pacer, TDataTable& target, bool sync) {
  const std::vector<FieldDefinition>& fields = source.Fields();
  std::vector<const FieldDefinition*> blobFields;
  for (const FieldDefinition& field : fields) {
    if (field.IsBlob()) blobFields.push_back(&field);
  }
  const size_t recordSize = target.Data().RecordSize();
  const bool checksRecords = RecordsNeedValidityChecks(fields);
  NewTableFill fill(target);
  fill.Reserve(source.Data().SlotCount(), sync);
  // `copy` holds a slot of the source, to become record `number`.
  const auto finishCopy = [&](uint32_t number, uint8_t* copy) {
    for (const FieldDefinition* field : blobFields) {
      if (GetBlobRef(*field, copy).firstBlock != 0) fill.PutBlob(copy, *field, source.ReadBlob(*field, copy));
    }
    if (checksRecords) CheckRecordValidity(fields, copy, target.Name());
    fill.Add(number, copy);
  };
  OrderedSlots slots(source, indexSlot);
  // Each record goes to the next slot of the copy unless it turns out
  // deleted, which none should: an index lists active records only, and a
  // table with a primary index keeps every deleted slot in its free chain.
  for (size_t i = 0; i < slots.Size();) {
    // The slots are read where the copy's slots are made; the deleted ones
    // among them are then left out by moving the next ones down.
    uint32_t room = 0;
    uint32_t number = 0;
    uint8_t* buffer = fill.Room(UINT32_MAX, room, number);
    uint32_t run = slots.RunAt(i, room);
    if (run >= kDirectRunSlots) {
      source.Data().ReadSlots(slots.Number(i), run, buffer);
    } else {
      run = 1;
      std::memcpy(buffer, slots.SlotAt(i), recordSize);
    }
    uint32_t kept = 0;
    for (uint32_t k = 0; k < run; ++k) {
      pacer.Advance(i + k, slots.Size());
      const uint8_t* slot = buffer + size_t{k} * recordSize;
      if (SlotIsDeleted(slot)) continue;
      uint8_t* copy = buffer + size_t{kept} * recordSize;
      if (copy != slot) std::memmove(copy, slot, recordSize);
      finishCopy(number + kept, copy);
      ++kept;
    }
    fill.Keep(kept);
    i += run;
  }
  pacer.Finish();
  fill.WriteSlots();
  if (!sync) {
    fill.BuildIndexes();
    return;
  }
  // The records and BLOBs are complete: the system writes them to disk while
  // the indexes are built (the sync only waits; nothing else touches the
  // file objects on that thread).
  DataFile& data = target.Data();
  data.Flush();
  if (target.Blobs() != nullptr) target.Blobs()->Flush();
  auto synced = std::async(std::launch::async, [&] {
    data.File().Sync();
    if (target.Blobs() != nullptr) target.Blobs()->File().Sync();
  });
  fill.BuildIndexes();
  synced.get();
}

void CopyTable(const std::shared_ptr<TDataTable>& source, int indexSlot, TDataDirectory& target,
               const std::string& targetName, const MaintenanceEvents& events) {
  const std::string name = BareTableName(targetName);
  if (&target == &source->Directory() && EqualsNoCase(name, source->Name())) {
    ThrowTableError(VDB_TABLEEXISTS, name);
  }
  RecoverTableSwap(target, name);
  auto guard = source->ReadLock();
  // An existing target is held until the copy takes its place: no one may
  // have it open while its files change.
  FileList& files = FileList::Instance();
  const std::string targetData = target.FilePath(name, ".DAT");
  std::optional<OwnedFile> held;
  if (files.Exists(targetData, target.InMemory())) {
    held.emplace(files.Open(targetData, OpenMode::Exclusive, false, target.InMemory()));
  }
  TemporaryTable copyFiles(target.shared_from_this(), name);
  CreateTableWith(target, copyFiles.Name(), DefinitionOf(*source), TextParametersOf(*source));
  {
    auto copy = target.OpenTable(copyFiles.Name(), true, false);
    ProgressPacer pacer(events, target.Session().Settings().progressSteps, "Copying records");
    CopyRecords(*source, indexSlot, pacer, *copy, true);
    WriteOut(*copy, true);
  }
  TableSwap swap(target);
  swap.Replace(name, copyFiles, false);
  swap.Commit();
}

}  // namespace vesk
