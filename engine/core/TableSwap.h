#pragma once
// Putting new table files in the place of old ones as one step that a killed
// process or a power cut cannot leave half done, and finishing such a step
// when the next open of the table finds it interrupted.
//
// The new files lie complete and synced beside the old ones (a
// TemporaryTable, same folder) before anything else happens. A journal then
// names every file the step changes; once it is on disk the step is bound to
// complete: the renames run in a fixed order (per table the BLOB file, the
// index file, the data file last, then the files the new table lacks), the
// folder is synced and the journal goes. An old file kept as a backup is
// linked to its backup name first, so the table never lacks a data file.
// Whoever opens one of the tables next and finds a journal whose writer is
// gone redoes what is left (every step can be done twice). The journal's
// format is described in TableSwap.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

class TDataDirectory;
class TemporaryTable;

// "<table>~<counter>": the name of a temporary table built for `table`.
std::string TemporaryTableName(const std::string& table, uint64_t counter);

// One step over one or more tables of a folder. The caller holds each table
// exclusively for the whole step (an exclusive open of its data file), so
// that no one opens it half replaced.
class TableSwap {
 public:
  explicit TableSwap(TDataDirectory& folder);
  TableSwap(const TableSwap&) = delete;
  TableSwap& operator=(const TableSwap&) = delete;

  // Table `table` takes the files of `replacement`. Its old files are kept
  // as .DBK, .IBK and .BBK with `keepBackup` (replacing older backups; never
  // in memory), else dropped; an old file the replacement lacks goes too.
  void Replace(const std::string& table, TemporaryTable& replacement, bool keepBackup);
  // Table `table` is rewritten in place by Commit's `inPlace`; `image`
  // holds the files it changes as whoever finds the step interrupted puts
  // them: as they are to end (the rewrite may need a password the journal
  // cannot hold), or as they were, where the end is not known beforehand.
  void Rewrite(const std::string& table, TemporaryTable& image);

  // Syncs the new files, writes the journal, runs `inPlace` (which must sync
  // what it writes), renames, syncs the folder and removes the journal and
  // the images. An error before the journal is on disk leaves the old
  // tables; after it, the step is finished by the next open of a table.
  void Commit(const std::function<void()>& inPlace = {});

  // One file the step changes. Kinds: 'R' `current` takes `other`'s place
  // (`existed`: `current` was there before), 'D' `current` goes, 'W'
  // `current` is rewritten to the content of `other`. `backup` (may be
  // empty) keeps the old `current`. Names are file names within the folder.
  struct Entry {
    char kind = 'R';
    bool existed = false;
    std::string current;
    std::string other;
    std::string backup;
  };

 private:
  TDataDirectory& folder_;
  std::vector<Entry> entries_;
  std::vector<TemporaryTable*> staged_;
  std::string firstTable_;
};

// Finishes a step on `table` a killed process left (or forgets one whose
// journal never reached the disk whole: nothing was renamed yet) and removes
// the table's leftover temporary files. Leaves everything as it is while
// another user holds the table; 11013 while a live step on it runs. Every
// open of a table, verify and repair call it first.
void RecoverTableSwap(TDataDirectory& folder, const std::string& table);

}  // namespace vesk
