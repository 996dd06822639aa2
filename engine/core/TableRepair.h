#pragma once
// Verification and repair of a table's three files. The table must not be
// open anywhere: its files are opened exclusively (11013 otherwise) without
// the checks a normal open makes, so that damaged tables can be read.

#include <memory>
#include <string>

#include "engine/core/TableMaintenance.h"

namespace vesk {

class TDataDirectory;

struct RepairOptions {
  bool verifyOnly = false;         // report only; the files are not changed
  bool forceIndexRebuild = false;  // rebuild every index even when sound
};

// Logs what is wrong (and, repairing, what was fixed) between a start and a
// completion line, with progress per step. True when nothing was wrong.
[[nodiscard]] bool RepairTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                               RepairOptions options, const MaintenanceEvents& events);

[[nodiscard]] inline bool VerifyTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                                      const MaintenanceEvents& events) {
  return RepairTable(directory, table, {true, false}, events);
}

}  // namespace vesk
