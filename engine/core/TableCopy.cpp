#include "engine/core/TableCopy.h"

#include <cstring>
#include <future>
#include <numeric>
#include <optional>

#include "engine/core/DataCursor.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/IndexCarry.h"
#include "engine/core/NewTableFill.h"
#include "engine/core/TextUtil.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexTree.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

TableDefinition DefinitionOf(TDataTable& table) {
  TableDefinition definition;
  const DataHeader& header = table.Data().Header();
  DataFileParams& data = definition.data;
  data.languageId = header.languageId;
  data.sortId = header.sortId;
  data.userMajorVersion = header.userMajorVersion;
  data.userMinorVersion = header.userMinorVersion;
  data.encrypted = header.encrypted;
  data.password = table.Password();
  data.description = header.description;
  data.blobBlockSize = static_cast<uint16_t>(header.blobBlockSize == 0 ? 512 : header.blobBlockSize);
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
  directory.CreateTable(name, definition, true);
  if (textParameters.empty()) return;
  FileList& files = FileList::Instance();
  auto data = files.Open(directory.FilePath(name, ".DAT"), OpenMode::Exclusive, false, directory.InMemory());
  auto index = files.Open(directory.FilePath(name, ".IDX"), OpenMode::Exclusive, false, directory.InMemory());
  try {
    DataFile dataFile(data);
    IndexFile indexes(index, dataFile.Fields(), {dataFile.Header().languageId, dataFile.Header().sortId});
    indexes.WriteTextParameters(textParameters);
    indexes.Flush(true, false);
  } catch (...) {
    files.Close(index);
    files.Close(data);
    throw;
  }
  files.Close(index);
  files.Close(data);
}

namespace {

// Calls `visit(number, slot)` for every active record in the order of index
// `indexSlot` (kPhysicalOrder: slot order), `slot` valid during the call.
template <typename Visit>
void ForEachActiveSlot(TDataTable& table, int indexSlot, ProgressPacer& pacer, const Visit& visit) {
  std::vector<uint32_t> order;
  if (indexSlot == kPhysicalOrder) {
    order.resize(table.Data().SlotCount());
    std::iota(order.begin(), order.end(), 1u);
  } else {
    IndexTree& tree = table.Indexes().Tree(indexSlot);
    order.reserve(tree.Count());
    tree.ForEachEntry(1, tree.Count(), [&](const uint8_t*, uint32_t number) { order.push_back(number); });
  }
  // Runs of adjacent slots (all of slot order, and of an index whose order
  // follows the file) are read in large chunks; a slot out of sequence goes
  // through the record cache, so a scattered order reads no more than it uses.
  DataFileScan scan(table.Data());
  std::vector<uint8_t> record;
  for (size_t i = 0; i < order.size(); ++i) {
    pacer.Advance(i, order.size());
    const uint32_t number = order[i];
    const bool inSequence = i + 1 < order.size() && order[i + 1] == number + 1;
    const uint8_t* slot = nullptr;
    if (scan.Holds(number) || inSequence) {
      slot = scan.Slot(number);
    } else {
      table.ReadRecord(number, record);
      slot = record.data();
    }
    if (!SlotIsDeleted(slot)) visit(number, slot);
  }
  pacer.Finish();
}

}  // namespace

void ForEachRecord(TDataTable& table, int indexSlot, ProgressPacer& pacer, const RecordVisitor& visit) {
  const size_t recordSize = table.Data().RecordSize();
  std::vector<uint8_t> record;
  ForEachActiveSlot(table, indexSlot, pacer, [&](uint32_t number, const uint8_t* slot) {
    record.assign(slot, slot + recordSize);
    visit(number, record);
  });
}

void CopyRecords(TDataTable& source, int indexSlot, ProgressPacer& pacer, TDataTable& target, bool sync) {
  const std::vector<FieldDefinition>& fields = source.Fields();
  std::vector<const FieldDefinition*> blobFields;
  for (const FieldDefinition& field : fields) {
    if (field.IsBlob()) blobFields.push_back(&field);
  }
  const size_t recordSize = target.Data().RecordSize();
  const bool checksRecords = RecordsNeedValidityChecks(fields);
  // The copy's keyed indexes come from the source's trees when they match
  // the records (IndexCarry), else from its records like any table's.
  std::optional<IndexCarry> carry = IndexCarry::Between(source, target);
  NewTableFill fill(target, carry ? KeyedIndexKeys::kBuiltElsewhere : KeyedIndexKeys::kGathered);
  fill.Reserve(source.Data().SlotCount());
  ForEachActiveSlot(source, indexSlot, pacer, [&](uint32_t sourceNumber, const uint8_t* slot) {
    uint32_t number = 0;
    uint8_t* copy = fill.Next(number);
    std::memcpy(copy, slot, recordSize);
    for (const FieldDefinition* field : blobFields) {
      if (GetBlobRef(*field, slot).firstBlock != 0) fill.PutBlob(copy, *field, source.ReadBlob(*field, slot));
    }
    if (checksRecords) CheckRecordValidity(fields, copy, target.Name());
    fill.Add(number, copy);
    if (carry) carry->Note(sourceNumber, number, copy);
  });
  fill.WriteSlots();
  const auto buildIndexes = [&] {
    if (!carry || carry->Build()) {
      fill.BuildIndexes();
    } else {
      target.RebuildIndexes({}, {});
    }
  };
  if (!sync) {
    buildIndexes();
    return;
  }
  // The records and BLOBs are complete: the system writes them to disk while
  // the indexes are built (the sync only waits; nothing else touches the
  // file objects on that thread).
  DataFile& data = target.Data();
  data.Flush(false, false);
  if (target.Blobs() != nullptr) target.Blobs()->Flush(false, false);
  auto synced = std::async(std::launch::async, [&] {
    data.File().Sync();
    if (target.Blobs() != nullptr) target.Blobs()->File().Sync();
  });
  buildIndexes();
  synced.get();
}

void CopyTable(const std::shared_ptr<TDataTable>& source, int indexSlot, TDataDirectory& target,
               const std::string& targetName, const MaintenanceEvents& events) {
  const std::string name = BareTableName(targetName);
  if (&target == &source->Directory() && EqualsNoCase(name, source->Name())) {
    ThrowTableError(VDB_TABLEEXISTS, name);
  }
  auto guard = source->ReadLock();
  CreateTableWith(target, name, DefinitionOf(*source), TextParametersOf(*source));
  try {
    auto copy = target.OpenTable(name, true, false);
    ProgressPacer pacer(events, target.Session().Settings().progressSteps, "Copying records");
    const bool sync = copy->Settings().forceBufferFlush;
    CopyRecords(*source, indexSlot, pacer, *copy, sync);
    WriteOut(*copy, sync);
  } catch (...) {
    target.DeleteTable(name);
    throw;
  }
}

}  // namespace vesk
