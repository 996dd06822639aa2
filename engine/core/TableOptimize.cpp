/*
 * Rewrites a table without gaps by copying its active records, in the order of the chosen index,
 * into a temporary table of the same definition. The old header's description, last record ID and
 * user version go over too. Once the copy is synced and closed, a TableSwap replaces the table,
 * keeping backups unless `noBackup` is set.
 */
#include "engine/core/TableOptimize.h"

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"

namespace vesk {

void OptimizeTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                   const std::string& indexName, bool noBackup, const MaintenanceEvents& events) {
  const std::string name = BareTableName(table);
  // Held until the new files are in place, so that no one opens it half replaced.
  auto source = directory->OpenTable(name, true, false);
  TemporaryTable temporary(directory, name);
  {
    // The cursor only resolves the index name to a slot and is closed before copying starts.
    int slot = kPhysicalOrder;
    {
      TDataCursor cursor(source, true);
      cursor.SetIndexName(indexName);  // 10022 for an unknown name
      slot = cursor.IndexSlot();
    }
    CreateTableWith(temporary.Directory(), temporary.Name(), DefinitionOf(*source), TextParametersOf(*source));
    auto target = temporary.Directory().OpenTable(temporary.Name(), true, false);
    ProgressPacer pacer(events, directory->Session().Settings().progressSteps, "Optimizing table");
    CopyRecords(*source, slot, pacer, *target, true);
    // Copying the last record ID keeps the auto-increment counter continuing from the old table's.
    const DataHeader& header = source->Data().Header();
    target->Data().UpdateHeader(header.description, header.lastRecordId, header.userMajorVersion,
                                header.userMinorVersion);
    WriteOut(*target, true);
  }
  // The inner block has closed the target, so its files can be swapped in while the source stays
  // open.
  TableSwap swap(*directory);
  swap.Replace(name, temporary, !noBackup);
  swap.Commit();
}

}  // namespace vesk
