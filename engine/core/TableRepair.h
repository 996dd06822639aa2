#pragma once
// Verification and repair of a table's three files. The table must not be
// open anywhere: its files are opened exclusively (11013 otherwise) without
// the checks a normal open makes, so that damaged tables can be read.

#include <memory>
#include <string>

#include "engine/core/TableMaintenance.h"

namespace vesk {

class TDataDirectory;
struct TableDefinition;

struct RepairOptions {
  bool verifyOnly = false;         // report only; the files are not changed
  bool forceIndexRebuild = false;  // rebuild every index even when sound
  // The table's index definitions, from its schema (only the primary,
  // secondaries and text-index fields are used). A repair makes an index
  // file that is missing or unreadable anew with them; without them the new
  // file has no index but the physical-record one, and the log says so.
  const TableDefinition* schema = nullptr;
};

struct RepairResult {
  bool sound = true;       // nothing was wrong
  bool unfixable = false;  // something was wrong that no repair can fix ("cannot be fixed")
};

// Logs what is wrong (and, repairing, what was fixed) between a start and a
// completion line, with progress per step.
[[nodiscard]] RepairResult RepairTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                                       const RepairOptions& options, const MaintenanceEvents& events);

// True when nothing is wrong.
[[nodiscard]] inline bool VerifyTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                                      const MaintenanceEvents& events) {
  return RepairTable(directory, table, {true, false}, events).sound;
}

// True unless the table's index file is missing or its header does not read
// against the data file's field definitions: the one damage a program can
// mend unasked, since the index file holds nothing the records do not give.
// A table open elsewhere, encrypted, or with a damaged data file counts as
// readable: its open reports what is wrong.
[[nodiscard]] bool IndexFileReadable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table);

}  // namespace vesk
