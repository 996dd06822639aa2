#include "engine/core/TableSwap.h"

// The journal: "<first table>.SWP" in the tables' folder, written as
// "<first table>.SWN", synced and renamed, so that it appears whole. UTF-8
// text, one line per file the step changes, five fields separated by tabs:
//
//   vesk table swap 1
//   R<TAB>1<TAB>GAddress.BLB<TAB>GAddress~0.BLB<TAB>GAddress.BBK
//   R<TAB>1<TAB>GAddress.IDX<TAB>GAddress~0.IDX<TAB>GAddress.IBK
//   R<TAB>1<TAB>GAddress.DAT<TAB>GAddress~0.DAT<TAB>GAddress.DBK
//   end<TAB><16 hex digits>
//
// Fields: kind (R, D or W, see TableSwap::Entry), 1 when the current file
// existed before the step (else 0), current file, replacement or image file
// (empty for D), backup file (empty for none). The last line holds the
// 64-bit FNV-1a hash of every byte before it; a journal without it is
// incomplete and means that nothing was renamed yet.
//
// Finishing an entry (at commit, and again after a kill) is safe to repeat,
// since each rename takes away the name it tests for:
//   R  nothing when the replacement is gone (renamed before); else the
//      backup becomes a second name of the current file (a hard link, a copy
//      where the file system has none; a stale backup goes when the file did
//      not exist), then the replacement is renamed over the current file.
//   D  nothing when the current file is gone; else it is renamed to the
//      backup, or removed without one.
//   W  nothing when the image is gone; else the image's bytes replace the
//      current file's (synced), then the image goes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "engine/core/DataDirectory.h"
#include "engine/core/TableMaintenance.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"
#include "engine/files/OsFile.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTableExtensions[] = {".BLB", ".IDX", ".DAT"};  // the order of the renames
constexpr const char* kBackupExtensions[] = {".BBK", ".IBK", ".DBK"};
constexpr const char* kJournalExtension = ".SWP";
constexpr const char* kNewJournalExtension = ".SWN";
constexpr const char* kJournalTitle = "vesk table swap 1\n";

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HashLine(const std::string& body) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(body)));
  return std::string("end\t") + hex + "\n";
}

std::string EncodeJournal(const std::vector<TableSwap::Entry>& entries) {
  std::string body = kJournalTitle;
  for (const TableSwap::Entry& entry : entries) {
    body += std::string(1, entry.kind) + '\t' + (entry.existed ? '1' : '0') + '\t' + entry.current + '\t' +
            entry.other + '\t' + entry.backup + '\n';
  }
  return body + HashLine(body);
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The entries of a whole journal; nothing when it is incomplete or damaged.
std::optional<std::vector<TableSwap::Entry>> DecodeJournal(const std::string& text) {
  const size_t last = text.rfind("end\t");
  if (last == std::string::npos || text.compare(0, std::string(kJournalTitle).size(), kJournalTitle) != 0) return {};
  const std::string body = text.substr(0, last);
  if (text.substr(last) != HashLine(body)) return {};
  std::vector<TableSwap::Entry> entries;
  size_t start = std::string(kJournalTitle).size();
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    const std::vector<std::string> fields = SplitTabs(body.substr(start, end - start));
    if (fields.size() != 5 || fields[0].size() != 1) return {};
    entries.push_back({fields[0][0], fields[1] == "1", fields[2], fields[3], fields[4]});
    start = end + 1;
  }
  return entries;
}

// Tabs and line ends would break the journal's lines.
void ThrowIfUnsafeName(const std::string& name) {
  if (name.find_first_of("\t\n") != std::string::npos) ThrowTableError(VDB_FILENOACCESS, name);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A write lock on a file's open-mode byte, taken past the file list: it
// tells whether anyone (in this process too) has the file open. A missing
// file counts as free; one that cannot be opened for writing as held.
class FileClaim {
 public:
  explicit FileClaim(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      held_ = errno != ENOENT;
      return;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kOpenModeLockOffset);
    lock.l_len = 1;
    held_ = ::fcntl(fd_, F_OFD_SETLK, &lock) != 0;
  }
  ~FileClaim() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  bool HeldByOther() const { return held_; }
  // The claimed file still has the name it was opened by (not removed or
  // replaced by its writer meanwhile).
  bool StillNamed(const std::string& path) const {
    struct stat opened {
    }, named{};
    return fd_ >= 0 && ::fstat(fd_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
  }
  std::string ReadAll() const {
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
      offset += got;
    }
    return text;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_ino == second.st_ino &&
         first.st_dev == second.st_dev;
}

// Carries out one entry as TableSwap.cpp's header describes; `recovering`:
// a W entry copies its image (at a commit the rewrite is done already).
class EntryRunner {
 public:
  explicit EntryRunner(TDataDirectory& folder)
      : folder_(folder), files_(FileList::Instance()), memory_(folder.InMemory()) {}

  void Finish(const TableSwap::Entry& entry, bool recovering) {
    const std::string current = PathOf(entry.current);
    const std::string other = PathOf(entry.other);
    const std::string backup = entry.backup.empty() ? std::string() : PathOf(entry.backup);
    switch (entry.kind) {
      case 'R':
        if (!Exists(other)) return;
        if (!backup.empty()) {
          if (entry.existed) {
            KeepBackup(current, backup, entry.current);
          } else if (Exists(backup)) {
            files_.Remove(backup, memory_);
          }
        }
        files_.Rename(other, current, memory_);
        return;
      case 'D':
        if (!Exists(current)) return;
        if (backup.empty()) {
          files_.Remove(current, memory_);
        } else {
          if (Exists(backup)) files_.Remove(backup, memory_);
          files_.Rename(current, backup, memory_);
        }
        return;
      case 'W':
        if (!Exists(other)) return;
        if (recovering) CopyContent(other, current);
        files_.Remove(other, memory_);
        return;
      default: ThrowTableError(VDB_HEADERCORRUPT, entry.current);
    }
  }

  std::string PathOf(const std::string& name) const { return memory_ ? name : folder_.Path() + "/" + name; }
  bool Exists(const std::string& path) { return files_.Exists(path, memory_); }

 private:
  void KeepBackup(const std::string& current, const std::string& backup, const std::string& table) {
    if (!Exists(current) || SameFile(current, backup)) return;
    if (Exists(backup)) files_.Remove(backup, memory_);
    if (::link(current.c_str(), backup.c_str()) == 0) return;
    std::error_code error;
    fs::copy_file(current, backup, fs::copy_options::overwrite_existing, error);
    if (error) ThrowOsError(error.value(), TableNameOfPath(table));
  }

  // Only after a kill, on disk, while the table is claimed (so past the
  // file list, whose exclusive open would meet the claim).
  static void CopyContent(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) ThrowOsError(error.value(), TableNameOfPath(to));
    const int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) ThrowOsError(errno, TableNameOfPath(to));
    const int result = ::fdatasync(fd);
    ::close(fd);
    if (result != 0) ThrowTableError(VDB_WRITEERR, TableNameOfPath(to));
  }

  TDataDirectory& folder_;
  FileList& files_;
  bool memory_;
};

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// What a folder holds of one table's interrupted steps.
struct Leftovers {
  std::vector<std::string> journals;     // every journal of the folder (they may name the table)
  std::vector<std::string> temporaries;  // temporary files of the table, unfinished journals among them
};

bool IsTemporaryOf(const std::string& lowerName, const std::string& lowerTable) {
  const std::string prefix = lowerTable + "~";
  if (lowerName.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t dot = lowerName.rfind('.');
  if (dot == std::string::npos || dot <= prefix.size()) return false;
  for (size_t i = prefix.size(); i < dot; ++i) {
    if (lowerName[i] < '0' || lowerName[i] > '9') return false;
  }
  const std::string extension = lowerName.substr(dot);
  return extension == ".dat" || extension == ".idx" || extension == ".blb";
}

Leftovers FindLeftovers(const std::string& folder, const std::string& table) {
  Leftovers found;
  const std::string lowerTable = Lower(table);
  const std::string journal = Lower(kJournalExtension);
  const std::string newJournal = lowerTable + Lower(kNewJournalExtension);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::string lower = Lower(name);
    if (lower.size() > journal.size() && lower.compare(lower.size() - journal.size(), journal.size(), journal) == 0) {
      found.journals.push_back(it->path().string());
    } else if (lower == newJournal || IsTemporaryOf(lower, lowerTable)) {
      found.temporaries.push_back(it->path().string());
    }
  }
  return found;
}

bool NamesTable(const std::vector<TableSwap::Entry>& entries, const std::string& table) {
  for (const TableSwap::Entry& entry : entries) {
    if (EqualsNoCase(TableNameOfPath(entry.current), table)) return true;
  }
  return false;
}

}  // namespace

std::string TemporaryTableName(const std::string& table, uint64_t counter) {
  return table + "~" + std::to_string(counter);
}

TableSwap::TableSwap(TDataDirectory& folder) : folder_(folder) {}

void TableSwap::Replace(const std::string& table, TemporaryTable& replacement, bool keepBackup) {
  const std::string name = BareTableName(table);
  ThrowIfUnsafeName(name);
  if (firstTable_.empty()) firstTable_ = name;
  keepBackup = keepBackup && !folder_.InMemory();
  FileList& files = FileList::Instance();
  std::vector<Entry> dropped;
  for (size_t i = 0; i < std::size(kTableExtensions); ++i) {
    const std::string current = folder_.FilePath(name, kTableExtensions[i]);
    const std::string staged = folder_.FilePath(replacement.Name(), kTableExtensions[i]);
    const std::string backup = keepBackup ? FileName(folder_.FilePath(name, kBackupExtensions[i])) : "";
    const bool existed = files.Exists(current, folder_.InMemory());
    if (files.Exists(staged, folder_.InMemory())) {
      entries_.push_back({'R', existed, FileName(current), FileName(staged), backup});
    } else if (existed) {
      dropped.push_back({'D', true, FileName(current), "", backup});
    }
  }
  entries_.insert(entries_.end(), dropped.begin(), dropped.end());
  staged_.push_back(&replacement);
}

void TableSwap::Rewrite(const std::string& table, TemporaryTable& image) {
  const std::string name = BareTableName(table);
  ThrowIfUnsafeName(name);
  if (firstTable_.empty()) firstTable_ = name;
  FileList& files = FileList::Instance();
  for (const char* extension : kTableExtensions) {
    const std::string current = folder_.FilePath(name, extension);
    const std::string staged = folder_.FilePath(image.Name(), extension);
    if (files.Exists(staged, folder_.InMemory())) {
      entries_.push_back({'W', true, FileName(current), FileName(staged), ""});
    }
  }
  staged_.push_back(&image);
}

void TableSwap::Commit(const std::function<void()>& inPlace) {
  EntryRunner runner(folder_);
  FileList& files = FileList::Instance();
  const bool memory = folder_.InMemory();
  std::vector<std::shared_ptr<OsFile>> held;  // the new files, kept from other openers until renamed
  std::shared_ptr<OsFile> journal;
  const auto closeAll = [&] {
    for (auto& file : held) files.Close(file);
    held.clear();
    if (journal) files.Close(journal);
    journal.reset();
  };
  const std::string journalPath = folder_.FilePath(firstTable_, kJournalExtension);
  const std::string newJournalPath = folder_.FilePath(firstTable_, kNewJournalExtension);
  try {
    for (const Entry& entry : entries_) {
      if (entry.kind == 'D') continue;
      held.push_back(files.Open(runner.PathOf(entry.other), OpenMode::Exclusive, false, memory));
      held.back()->Sync();
    }
    if (!memory) {
      journal = files.Create(newJournalPath, OpenMode::Exclusive, false, IfExists::Replace);
      const std::string text = EncodeJournal(entries_);
      journal->WriteAt(0, text.data(), text.size());
      journal->Sync();
      files.Rename(newJournalPath, journalPath, false);
      SyncFolder(folder_.Path());
    }
  } catch (...) {
    closeAll();
    if (!memory) {
      // Nothing was renamed: the old tables stay, the temporary ones go with their owners.
      std::error_code ignored;
      fs::remove(newJournalPath, ignored);
      fs::remove(journalPath, ignored);
    }
    throw;
  }
  // From here on the step is bound to complete, now or at the next open.
  for (TemporaryTable* table : staged_) table->Release();
  try {
    if (inPlace) inPlace();
    for (const Entry& entry : entries_) {
      if (entry.kind != 'W') runner.Finish(entry, false);
    }
    closeAll();  // images are removed, which their handles would forbid
    for (const Entry& entry : entries_) {
      if (entry.kind == 'W') runner.Finish(entry, false);
    }
    if (!memory) SyncFolder(folder_.Path());
    if (!memory) files.Remove(journalPath, false);
  } catch (...) {
    closeAll();
    throw;
  }
}

void RecoverTableSwap(TDataDirectory& folder, const std::string& table) {
  if (folder.InMemory()) return;
  const std::string name = BareTableName(table);
  const Leftovers found = FindLeftovers(folder.Path(), name);
  if (found.journals.empty() && found.temporaries.empty()) return;
  // Nobody may use the table while its files are put right.
  const FileClaim tableClaim(folder.FilePath(name, ".DAT"));
  if (tableClaim.HeldByOther()) return;
  FileList& files = FileList::Instance();
  EntryRunner runner(folder);
  for (const std::string& path : found.journals) {
    const FileClaim journalClaim(path);
    if (journalClaim.HeldByOther()) ThrowTableError(VDB_OSEACCES, name);
    if (!journalClaim.StillNamed(path)) continue;
    const auto entries = DecodeJournal(journalClaim.ReadAll());
    const bool ours = EqualsNoCase(TableNameOfPath(path), name);
    if (entries && NamesTable(*entries, name)) {
      for (const TableSwap::Entry& entry : *entries) runner.Finish(entry, true);
      SyncFolder(folder.Path());
      files.Remove(path, false);
    } else if (!entries && ours) {
      // It never reached the disk whole, so nothing was renamed.
      files.Remove(path, false);
    }
  }
  for (const std::string& path : found.temporaries) {
    const FileClaim claim(path);
    if (!claim.HeldByOther() && claim.StillNamed(path)) files.Remove(path, false);
  }
}

}  // namespace vesk
