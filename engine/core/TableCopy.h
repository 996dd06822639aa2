#pragma once
// Copies of tables: the definition of an existing table, a new table made
// like it, record-by-record copying with record IDs and BLOBs kept, and
// CopyTable itself.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataDirectory.h"
#include "engine/core/TableMaintenance.h"

namespace vesk {

class TDataTable;

// Fields, indexes and settings of an open table, as creating it again needs them.
TableDefinition DefinitionOf(TDataTable& table);
// The stored text-index parameters of an open table (empty: defaults).
std::vector<uint8_t> TextParametersOf(TDataTable& table);

// Creates table `name` in `directory` from `definition`, replacing one of that
// name, and stores `textParameters` (when not empty) before anyone opens it.
void CreateTableWith(TDataDirectory& directory, const std::string& name, const TableDefinition& definition,
                     const std::vector<uint8_t>& textParameters);

// Calls `visit` with the slot number and image of every active record, in the
// order of index `indexSlot` (kPhysicalOrder: slot order), advancing `pacer`.
using RecordVisitor = std::function<void(uint32_t number, std::vector<uint8_t>& record)>;
void ForEachRecord(TDataTable& table, int indexSlot, ProgressPacer& pacer, const RecordVisitor& visit);

// Appends every active record of `source`, in the order of index `indexSlot`,
// to `target` (same layout, new, empty and opened exclusively) with its
// record ID and BLOB values, then builds the target's indexes at once. With
// `sync` the records and BLOBs are flushed to disk meanwhile; the indexes
// are left to the caller's WriteOut.
void CopyRecords(TDataTable& source, int indexSlot, ProgressPacer& pacer, TDataTable& target, bool sync);

// Copies `source` (in the order of index `indexSlot`) under a read lock into a
// table `targetName` of `target` with the same structure and settings; an
// existing table of that name is replaced (13060 when it is the source itself).
// The target's auto-increment counter follows the copied IDs.
void CopyTable(const std::shared_ptr<TDataTable>& source, int indexSlot, TDataDirectory& target,
               const std::string& targetName, const MaintenanceEvents& events);

}  // namespace vesk
