#pragma once
// The table maintenance the "&Entretien" menu runs on the data module's
// tables: verify, repair and optimise through the engine, with the tables
// closed around each run and reopened after it as the program uses them.
//
// Tables are known by their numbers (TDatMod::TableByTag): 1 addresses,
// 2 categories, 3 countries, 4 titles, 5 requests, 6 label formats,
// 7 envelope formats, 8 print table, 9 tips, 10 the copy work table.
//
// Every result line and every error goes to TDatMod::RepairReport, as do
// the engine's repair messages (the data module routes OnRepairLog there).
// An engine error stops the run; the tables it closed are reopened as after
// a successful run, the error is added to the report and raised again.
// The main query is closed (an edit in progress posted first) and left
// closed: the caller rebuilds it, whatever happened.

#include <QString>
#include <functional>
#include <string>

namespace vesk {

class TDatMod;
class TVdbTable;

class TableUpkeep {
 public:
  explicit TableUpkeep(TDatMod& data) : data_(data) {}

  // Progress of the engine's current step, 0 to 100.
  std::function<void(const std::string& step, int percent)> OnProgress;

  // Compacts the address table in primary-index order, without backup.
  void OptimizeAddresses();
  // Appends "<table> : +" when sound, "<table> : -" otherwise.
  void VerifyAddresses();
  // Verifies categories, countries, titles, requests, the copy work table
  // (while it names a table), print table, label formats, tips, envelope
  // formats, in that order, each with its line; reopens 2 to 4.
  void VerifyOthers();
  // Repairs table `tag` (1 to 8), rebuilding every index when
  // `rebuildIndexes`; first copies its files to .DBK, .IBK and .BBK, since a
  // repair may delete records it cannot index. Appends message 56 and the
  // table's name; reopens 2 to 5.
  void Repair(int tag, bool rebuildIndexes);

 private:
  void CloseMainQuery();
  // Runs `run` with `table` closed; reopens it afterwards when `reopen`,
  // also after an error, which is reported and raised again.
  void WithTableClosed(TVdbTable& table, bool reopen, const std::function<void()>& run);
  void Verify(TVdbTable& table, bool reopen);
  void ReportError(const std::exception& error);
  void WireProgress(TVdbTable& table);

  TDatMod& data_;
};

// Copies the files of `table` (in `folder`, found without regard to case) to
// <table>.DBK, .IBK and .BBK, each replacing an older backup once complete;
// a backup of a file the table lacks is removed. Raises std::runtime_error
// when a copy fails, before any backup was replaced by it.
void BackUpTableFiles(const std::string& folder, const std::string& table);

}  // namespace vesk
