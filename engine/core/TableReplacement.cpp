/*
 * Builds a replacement for a table as a temporary table beside it and swaps it in on Commit. The
 * constructor holds the original exclusively and creates the temporary with the same definition
 * and text parameters. When asked, it copies every record in physical order, then carries over the
 * header's description, record-ID counter and user version.
 */
#include "engine/core/TableReplacement.h"

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"

namespace vesk {

TableReplacement::TableReplacement(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                                   bool keepRecords)
    : table_(BareTableName(table)),
      held_(directory->OpenTable(table_, true, false)),
      temporary_(directory, table_) {
  CreateTableWith(temporary_.Directory(), temporary_.Name(), DefinitionOf(*held_), TextParametersOf(*held_));
  auto target = temporary_.Directory().OpenTable(temporary_.Name(), true, false);
  if (keepRecords) {
    const MaintenanceEvents quiet;
    ProgressPacer pacer(quiet, 1, "");
    CopyRecords(*held_, kPhysicalOrder, pacer, *target, false);
  }
  const DataHeader& header = held_->Data().Header();
  target->Data().UpdateHeader(header.description, header.lastRecordId, header.userMajorVersion,
                              header.userMinorVersion);
  WriteOut(*target, false);
}

TableReplacement::~TableReplacement() = default;

void TableReplacement::Commit() {
  TableSwap swap(temporary_.Directory());
  swap.Replace(table_, temporary_, false);
  swap.Commit();
  // The held table is released only after the swap commits, so no one can open it in between.
  held_.reset();
}

}  // namespace vesk
