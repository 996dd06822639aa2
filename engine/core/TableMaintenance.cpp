/*
 * Provides the helpers that maintenance operations share. ProgressPacer turns done/total into
 * throttled percentage events and reports 100 % only in Finish. TemporaryTable reserves an unused
 * "<table>~<counter>" name and deletes those files on destruction unless Release was called.
 */
#include "engine/core/TableMaintenance.h"

#include <algorithm>
#include <ctime>

#include "engine/core/DataDirectory.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"

namespace vesk {

// The interval is 100 / steps and never below 1. For example, 4 steps give 25, 0 steps give 100,
// and 300 steps give 1.
ProgressPacer::ProgressPacer(const MaintenanceEvents& events, int steps, std::string step)
    : events_(events), interval_(std::max(1, 100 / std::max(1, steps))), step_(std::move(step)) {}

void ProgressPacer::Advance(uint64_t done, uint64_t total) {
  if (!events_.progress || finished_) return;
  const int percent = total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
  // For example, with an interval of 25, 30 of 100 done reports 25 and waits for 50. 100 % is left
  // to Finish, so it is sent exactly once.
  if (percent < next_ || percent >= 100) return;
  const int reached = percent - percent % interval_;
  events_.progress(step_, reached);
  next_ = reached + interval_;
}

void ProgressPacer::Finish() {
  if (finished_) return;
  finished_ = true;
  if (events_.progress) events_.progress(step_, 100);
}

void Log(const MaintenanceEvents& events, const std::string& line) {
  if (events.log) events.log(line);
}

void WriteOut(TDataTable& table, bool sync) {
  table.Data().Flush({.sync = sync});
  table.Indexes().Flush({.sync = sync});
  if (table.Blobs() != nullptr) table.Blobs()->Flush({.sync = sync});
}

std::string LogTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

TemporaryTable::TemporaryTable(const std::shared_ptr<TDataDirectory>& folder, const std::string& table)
    : directory_(folder) {
  // Tries counters from 0 upward until a name is unused.
  for (uint64_t counter = 0;; ++counter) {
    name_ = TemporaryTableName(BareTableName(table), counter);
    if (!directory_->TableExists(name_)) break;
  }
}

TemporaryTable::~TemporaryTable() {
  if (released_) return;
  // A destructor must not throw, so an engine error during deletion is swallowed.
  try {
    directory_->DeleteTable(name_);
  } catch (const EVdbEngineError&) {
    // Still open after a failure elsewhere; the next open of the table removes the files.
  }
}

}  // namespace vesk
