#pragma once
// What the table maintenance operations (verify, repair, optimise,
// restructure, upgrade, copy) share: their log and progress callbacks, the
// progress pacing, the time stamps of their log lines, the temporary tables
// they build in and the final swap of a table's files.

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

// A table being built where it cannot disturb the real one: in the session's
// private directory (in memory for an in-memory table), named by the first
// five digits of the thread's number and a counter. Its files are removed
// when the object goes, unless MoveInto took them.
class TemporaryTable {
 public:
  // Picks the first free name; does not create the table.
  explicit TemporaryTable(const std::shared_ptr<TDataDirectory>& owner);
  ~TemporaryTable();
  TemporaryTable(const TemporaryTable&) = delete;
  TemporaryTable& operator=(const TemporaryTable&) = delete;

  TDataDirectory& Directory() { return *directory_; }
  const std::string& Name() const { return name_; }
  // Replaces table `table` of `target` by this one's files: the old files
  // are deleted (`keepBackup` false) or renamed to .DBK, .IBK and .BBK
  // (replacing older backups), then the new ones take their names. The new
  // files reach the target directory first under their temporary names, so
  // the old table is touched only once every new file is beside it.
  void MoveInto(TDataDirectory& target, const std::string& table, bool keepBackup);

 private:
  std::shared_ptr<TDataDirectory> directory_;
  std::string name_;
  bool moved_ = false;
};

}  // namespace vesk
