#pragma once
// Runs one change over every record of the main query's view, as the
// commands that rewrite many records at once need it: editing allowed for
// the duration only, the view listed in table order when its sort is one no
// index gives (a computed result, whose edits would never reach the table),
// the controls and the data-change handler quiet until the end, and one
// flush of the address table after the last post instead of one per record.
// Everything is put back afterwards, also after an error, and the record
// current before is current again.

#include <QString>
#include <functional>

#include "data/MainQuery.h"

namespace vesk {

class TDatMod;
class TVdbQuery;

struct EveryRecordEditHooks {
  // Rebuilds the main query from the view (the main window's RebuildQuery).
  std::function<void()> RebuildQuery;
  // Attaches (true) or detaches the main window's data-change handler.
  std::function<void(bool attached)> SetDataChangeAttached;
};

struct EveryRecordEditResult {
  bool hadView = false;  // the main query was open: `edit` ran
  QString failure;       // the error that stopped it; empty when done
};

// Runs `edit` on the main query of `data` under the conditions above;
// `view` is the main window's, switched to edit mode meanwhile.
EveryRecordEditResult EditEveryRecord(TDatMod& data, MainViewState& view, const EveryRecordEditHooks& hooks,
                                      const std::function<void(TVdbQuery&)>& edit);

}  // namespace vesk
