#pragma once
// A new version of a table built beside it, then put in its place in one
// journalled step. The table is held exclusively from the start, so nobody
// changes it meanwhile; until Commit the table stays exactly as it was, and
// dropping the replacement uncommitted (an error, a cancel) leaves it so.

#include <memory>
#include <string>

#include "engine/core/TableMaintenance.h"

namespace vesk {

class TDataDirectory;
class TDataTable;

class TableReplacement {
 public:
  // The new version starts with every record of `table` (record IDs kept)
  // when `keepRecords`, else empty; its auto-increment counter carries on
  // from the table's either way, so no record number comes back.
  TableReplacement(const std::shared_ptr<TDataDirectory>& directory, const std::string& table, bool keepRecords);
  ~TableReplacement();
  TableReplacement(const TableReplacement&) = delete;
  TableReplacement& operator=(const TableReplacement&) = delete;

  // The name the new version is opened by (in the same folder) to fill it.
  const std::string& TemporaryName() const { return temporary_.Name(); }
  // Puts the new version in place of the table (no backup) and lets go of
  // the table. The new version must be closed by then.
  void Commit();

 private:
  std::string table_;
  std::shared_ptr<TDataTable> held_;
  TemporaryTable temporary_;
};

}  // namespace vesk
