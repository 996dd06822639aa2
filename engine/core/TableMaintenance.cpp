#include "engine/core/TableMaintenance.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/files/EngineError.h"
#include "engine/files/OsFile.h"

namespace vesk {
namespace {

constexpr const char* kTableExtensions[] = {".DAT", ".IDX", ".BLB"};
constexpr const char* kBackupExtensions[] = {".DBK", ".IBK", ".BBK"};

// The first five digits of the calling thread's number.
std::string ThreadDigits() {
  return std::to_string(static_cast<long>(::syscall(SYS_gettid))).substr(0, 5);
}

// Moves a file between folders: a rename, or a copy where the folders lie
// on different file systems.
void MoveFile(const std::string& from, const std::string& to, bool inMemory) {
  try {
    FileList::Instance().Rename(from, to, inMemory);
  } catch (const EVdbEngineError&) {
    if (inMemory) throw;
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) ThrowOsError(error.value(), TableNameOfPath(from));
    FileList::Instance().Remove(from, false);
  }
}

}  // namespace

ProgressPacer::ProgressPacer(const MaintenanceEvents& events, int steps, std::string step)
    : events_(events), interval_(std::max(1, 100 / std::max(1, steps))), step_(std::move(step)) {}

void ProgressPacer::Advance(uint64_t done, uint64_t total) {
  if (!events_.progress || finished_) return;
  const int percent = total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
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

TemporaryTable::TemporaryTable(const std::shared_ptr<TDataDirectory>& owner) {
  if (owner->InMemory()) {
    directory_ = owner;
  } else {
    TDataSession& session = owner->Session();
    directory_ = session.OpenDirectory(session.Settings().privateDir.empty() ? owner->Path()
                                                                              : session.Settings().privateDir);
  }
  const std::string digits = ThreadDigits();
  for (uint64_t counter = 0;; ++counter) {
    name_ = digits + std::to_string(counter);
    if (!directory_->TableExists(name_)) break;
  }
}

TemporaryTable::~TemporaryTable() {
  if (moved_) return;
  try {
    directory_->DeleteTable(name_);
  } catch (const EVdbEngineError&) {
    // Still open after a failure elsewhere; the files stay behind as a stray temporary table.
  }
}

void TemporaryTable::MoveInto(TDataDirectory& target, const std::string& table, bool keepBackup) {
  FileList& files = FileList::Instance();
  const bool inMemory = target.InMemory();
  keepBackup = keepBackup && !inMemory;
  const bool sameFolder = directory_.get() == &target;
  std::vector<std::pair<std::string, std::string>> staged;  // (beside the target, final name)
  for (const char* extension : kTableExtensions) {
    const std::string source = directory_->FilePath(name_, extension);
    if (!files.Exists(source, inMemory)) continue;
    std::string beside = sameFolder ? source : target.FilePath(name_, extension);
    if (!sameFolder) MoveFile(source, beside, inMemory);
    staged.emplace_back(beside, extension);
  }
  moved_ = true;
  for (size_t i = 0; i < 3; ++i) {
    const std::string old = target.FilePath(table, kTableExtensions[i]);
    if (!files.Exists(old, inMemory)) continue;
    if (keepBackup) {
      const std::string backup = target.FilePath(table, kBackupExtensions[i]);
      if (files.Exists(backup, inMemory)) files.Remove(backup, inMemory);
      files.Rename(old, backup, inMemory);
    } else {
      files.Remove(old, inMemory);
    }
  }
  for (auto& [beside, extension] : staged) files.Rename(beside, target.FilePath(table, extension), inMemory);
}

}  // namespace vesk
