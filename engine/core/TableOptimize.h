#pragma once
// Rewrites a table in the order of one index, without deleted slots or free
// blocks, through a temporary table that replaces it at the end.

#include <memory>
#include <string>

#include "engine/core/TableMaintenance.h"

namespace vesk {

class TDataDirectory;

// The table must be closed; it is opened exclusively (11013 otherwise).
// `indexName` empty: the primary index (slot order without one). The old
// files are deleted with `noBackup`, else kept as .DBK, .IBK and .BBK.
void OptimizeTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                   const std::string& indexName, bool noBackup, const MaintenanceEvents& events);

}  // namespace vesk
