// The maintenance operations of TVdbTable: thin bridges from the component's
// events and definition lists to the engine's operations.

#include "engine/components/VdbTable.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableOptimize.h"
#include "engine/core/TableRepair.h"
#include "engine/core/TableUpgrade.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"

namespace vesk {

MaintenanceEvents TVdbTable::Events(const LogEvent& log, const ProgressEvent& progress) {
  MaintenanceEvents events;
  // The engine's callbacks add the table as sender. Copies of the component's events are captured,
  // so reassigning an event during a run does not change the running one. An empty event gives the
  // engine no callback.
  if (log) events.log = [this, log](const std::string& line) { log(*this, line); };
  if (progress) events.progress = [this, progress](const std::string& step, int percent) { progress(*this, step, percent); };
  return events;
}

bool TVdbTable::VerifyTable() {
  CheckClosed();
  // Verify needs the data set closed.
  return vesk::VerifyTable(Directory(), tableName_, Events(OnVerifyLog, OnVerifyProgress));
}

bool TVdbTable::RepairTable(bool forceIndexRebuild, const TableDefinition* schema) {
  CheckClosed();
  // The options carry forceIndexRebuild and the optional schema. The result is the report's sound
  // flag, true when nothing needed fixing.
  return vesk::RepairTable(Directory(), tableName_, {false, forceIndexRebuild, schema},
                           Events(OnRepairLog, OnRepairProgress))
      .sound;
}

bool TVdbTable::IndexFileReadable() {
  CheckClosed();
  return vesk::IndexFileReadable(Directory(), tableName_);
}

void TVdbTable::OptimizeTable(const std::string& indexName, bool noBackup) {
  CheckClosed();
  // Optimize has no log event, so an empty one is passed.
  vesk::OptimizeTable(Directory(), tableName_, indexName, noBackup, Events({}, OnOptimizeProgress));
}

void TVdbTable::UpgradeTable() {
  CheckClosed();
  vesk::UpgradeTable(Directory(), tableName_, Events(OnUpgradeLog, OnUpgradeProgress));
}

void TVdbTable::UpdateRestructureDefs() {
  CheckClosed();
  // The table is opened read-only and not exclusive, just long enough for both definition lists to
  // load from it.
  auto table = Directory()->OpenTable(tableName_, false, true);
  RestructureFieldDefs.Update(*table);
  RestructureIndexDefs.Update(*table);
}

bool TVdbTable::Restructure(RestructureRequest request, int languageId, int sortId, int userMajorVersion,
                            int userMinorVersion, bool encrypted, const std::string& password,
                            const std::string& description, int blobBlockSize, int64_t lastAutoInc, bool noBackup) {
  CheckClosed();
  // Each of these four values is cut to 16 bits by the cast: 70000 becomes 4464.
  request.languageId = static_cast<uint16_t>(languageId);
  request.sortId = static_cast<uint16_t>(sortId);
  request.userMajorVersion = static_cast<uint16_t>(userMajorVersion);
  request.userMinorVersion = static_cast<uint16_t>(userMinorVersion);
  request.encrypted = encrypted;
  request.password = password;
  request.description = description;
  // A negative block size is stored as 0.
  request.blobBlockSize = static_cast<uint32_t>(std::max(blobBlockSize, 0));
  request.lastAutoInc = lastAutoInc;
  request.noBackup = noBackup;
  DataLostHandler onLost;
  if (OnDataLost) {
    // The engine's loss callback is forwarded to OnDataLost with its cause converted to the
    // component's enum. The go and stopAsking flags pass by reference, so the handler's answers
    // reach the engine.
    onLost = [this](DataLossCause cause, const std::string& context, bool& go, bool& stopAsking) {
      OnDataLost(*this, static_cast<TDataLossCause>(cause), context, go, stopAsking);
    };
  }
  // While the new table is written its password is one the session knows.
  const bool addPassword = encrypted && !session_.Engine().HasPassword(Trim(password));
  // A password is added only when the session lacks it, and it is removed on both the success path
  // and the exception path. A password the session already knew is left in place.
  if (addPassword) session_.AddPassword(Trim(password));
  try {
    const bool done = vesk::RestructureTable(Directory(), tableName_, request, Events({}, OnRestructureProgress), onLost);
    if (addPassword) session_.RemovePassword(Trim(password));
    return done;
  } catch (...) {
    if (addPassword) session_.RemovePassword(Trim(password));
    throw;
  }
}

bool TVdbTable::RestructureTable(int languageId, int sortId, int userMajorVersion, int userMinorVersion,
                                 bool encrypted, const std::string& password, const std::string& description,
                                 int blobBlockSize, int64_t lastAutoInc, bool noBackup) {
  // The request is built from the two restructure definition lists, so they must have been loaded
  // first.
  return Restructure(MakeRestructureRequest(RestructureFieldDefs, RestructureIndexDefs, tableName_), languageId, sortId,
                     userMajorVersion, userMinorVersion, encrypted, password, description, blobBlockSize, lastAutoInc,
                     noBackup);
}

bool TVdbTable::RestructureTable(int languageId, int sortId, int userMajorVersion, int userMinorVersion,
                                 bool encrypted, const std::string& password, const std::string& description,
                                 int blobBlockSize, int64_t lastAutoInc, bool noBackup,
                                 const std::vector<std::string>& textIndexFields,
                                 const TextIndexParameters& textParameters) {
  RestructureRequest request = MakeRestructureRequest(RestructureFieldDefs, RestructureIndexDefs, tableName_);
  std::vector<uint16_t> numbers;
  for (const std::string& name : textIndexFields) {
    // Names are looked up in RestructureFieldDefs, the new layout. An unknown name throws, and a
    // 0-based position becomes a 1-based field number: position 0 gives 1.
    const int position = RestructureFieldDefs.IndexOf(name);
    if (position < 0) ThrowFieldError(VDB_INVALIDFIELDNAME, tableName_, name);
    numbers.push_back(static_cast<uint16_t>(position + 1));
  }
  request.textIndexFields = numbers;
  request.textParameters = textParameters;
  return Restructure(std::move(request), languageId, sortId, userMajorVersion, userMinorVersion, encrypted, password,
                     description, blobBlockSize, lastAutoInc, noBackup);
}

void TVdbTable::CopyTable(const std::string& targetDatabase, const std::string& targetTable) {
  // The target is resolved through the session, so either a folder or a database name of the
  // session works.
  auto target = session_.DirectoryFor(targetDatabase);
  const MaintenanceEvents events = Events({}, OnCopyProgress);
  if (cursor_) {
    // An open data set copies from its own table in the order of its current index.
    vesk::CopyTable(cursor_->SharedTable(), cursor_->IndexSlot(), *target, targetTable, events);
    return;
  }
  auto source = Directory()->OpenTable(tableName_, false, true);
  // When closed, a read-only table and a throwaway cursor exist only to turn the stored index
  // choice into a slot. The choice follows the same preference as InternalOpen.
  TDataCursor order(source, true);
  if (!indexFieldNames_.empty()) {
    order.SetIndexFieldNames(indexFieldNames_);
  } else {
    order.SetIndexName(indexName_);
  }
  vesk::CopyTable(source, order.IndexSlot(), *target, targetTable, events);
}

}  // namespace vesk
