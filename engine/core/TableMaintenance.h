#pragma once
// What the table maintenance operations (verify, repair, optimise,
// restructure, upgrade, copy) share: their log and progress callbacks, the
// progress pacing, the time stamps of their log lines and the temporary
// tables they build in (TableSwap puts those in place).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

class TDataDirectory;
class TDataTable;

// Log lines and progress steps of one operation; either may be empty.
struct MaintenanceEvents {
  std::function<void(const std::string& line)> log;
  std::function<void(const std::string& step, int percent)> progress;
};

// Paces the progress of one step: an event every 100 / steps percent and
// always one at 100 %.
class ProgressPacer {
 public:
  ProgressPacer(const MaintenanceEvents& events, int steps, std::string step);
  // `done` of `total` units are finished.
  void Advance(uint64_t done, uint64_t total);
  void Finish();

 private:
  const MaintenanceEvents& events_;
  int interval_;
  std::string step_;
  int next_ = 0;
  bool finished_ = false;
};

void Log(const MaintenanceEvents& events, const std::string& line);

// Writes every cached change of `table` (opened exclusively), flushing the
// system's buffers too when `sync`.
void WriteOut(TDataTable& table, bool sync);

// The local date and time as the log lines show it: "2026-12-13 17:30:05".
std::string LogTimestamp();

// A table being built where it cannot disturb the real one, in that table's
// own folder (in memory for an in-memory table) under the name
// "<table>~<counter>", so that an open of the table can tell its leftovers
// from everything else. Its files are removed when the object goes, unless
// a TableSwap took them.
class TemporaryTable {
 public:
  // Picks the first free name; does not create the table.
  TemporaryTable(const std::shared_ptr<TDataDirectory>& folder, const std::string& table);
  ~TemporaryTable();
  TemporaryTable(const TemporaryTable&) = delete;
  TemporaryTable& operator=(const TemporaryTable&) = delete;

  TDataDirectory& Directory() { return *directory_; }
  const std::string& Name() const { return name_; }
  // The files now belong to a swap, which removes or renames them.
  void Release() { released_ = true; }

 private:
  std::shared_ptr<TDataDirectory> directory_;
  std::string name_;
  bool released_ = false;
};

}  // namespace vesk
