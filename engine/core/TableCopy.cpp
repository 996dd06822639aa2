#include "engine/core/TableCopy.h"

#include "engine/core/DataCursor.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/TextUtil.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexTree.h"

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

void ForEachRecord(TDataTable& table, int indexSlot, ProgressPacer& pacer, const RecordVisitor& visit) {
  std::vector<uint32_t> order;
  if (indexSlot == kPhysicalOrder) {
    for (uint32_t number = 1; number <= table.Data().SlotCount(); ++number) order.push_back(number);
  } else {
    IndexTree& tree = table.Indexes().Tree(indexSlot);
    order.reserve(tree.Count());
    tree.ForEachEntry(1, tree.Count(), [&](const uint8_t*, uint32_t number) { order.push_back(number); });
  }
  // Runs of adjacent slots (all of slot order, and of an index whose order
  // follows the file) are read in large chunks; a slot out of sequence goes
  // through the record cache, so a scattered order reads no more than it uses.
  DataFileScan scan(table.Data());
  const size_t recordSize = table.Data().RecordSize();
  std::vector<uint8_t> record;
  for (size_t i = 0; i < order.size(); ++i) {
    pacer.Advance(i, order.size());
    const uint32_t number = order[i];
    const bool inSequence = i + 1 < order.size() && order[i + 1] == number + 1;
    if (scan.Holds(number) || inSequence) {
      const uint8_t* slot = scan.Slot(number);
      record.assign(slot, slot + recordSize);
    } else {
      table.ReadRecord(number, record);
    }
    if (!SlotIsDeleted(record.data())) visit(number, record);
  }
  pacer.Finish();
}

void AppendCopy(TDataTable& source, std::vector<uint8_t>& record, TDataTable& target) {
  std::vector<BlobChange> blobs;
  const auto& fields = source.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].IsBlob()) continue;
    std::vector<uint8_t> value = source.ReadBlob(fields[i], record.data());
    PutBlobRef(fields[i], record.data(), {});
    if (!value.empty()) blobs.push_back({i, std::move(value)});
  }
  (void)target.AppendUnindexed(record, blobs);
}

void FinishCopy(TDataTable& target) {
  target.RebuildIndexes({}, {});
  target.FlushBuffers();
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
    ForEachRecord(*source, indexSlot, pacer,
                  [&](uint32_t, std::vector<uint8_t>& record) { AppendCopy(*source, record, *copy); });
    FinishCopy(*copy);
  } catch (...) {
    target.DeleteTable(name);
    throw;
  }
}

}  // namespace vesk
