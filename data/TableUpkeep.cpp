/*
 * Runs verify, repair and optimise on the data module's tables, picked by number. Every engine
 * call goes through WithTableClosed. It routes engine progress to OnProgress, closes the table and
 * runs the call. It reopens the table when asked, writes any error to RepairReport and raises the
 * first error again after the reopen. Work on the address table first closes the main query and
 * reopens the table only if it was active before. Repair copies the table's files with
 * BackUpTableFiles before the engine changes them, and passes the shipped schema when SchemaNameOf
 * finds one.
 */
#include "data/TableUpkeep.h"

#include <array>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "data/DatMod.h"
#include "data/Installation.h"
#include "engine/components/DataSet.h"
#include "engine/files/OsFile.h"

namespace vesk {

namespace {

// "Table réparée : "
constexpr int kMsgRepaired = 56;

// Tags from kAddressTag to kLastRepairedTag are the range Repair accepts. Tag 1 alone gets its own
// handling of the main query and of reopening.
constexpr int kAddressTag = 1;
constexpr int kLastRepairedTag = 8;
// Reopened after a verify when below, after a repair when below the other.
constexpr int kReopenedAfterVerifyBelow = 5;
constexpr int kReopenedAfterRepairBelow = 6;

// Drops a ".DAT" extension in any case and any directory part, so "data/gaddress.dat" gives
// "gaddress". Any other extension stays, as part of the whole file name: "Print.IDX" stays
// "Print.IDX".
std::string WithoutDataExtension(const std::string& name) {
  const std::filesystem::path path(name);
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".DAT" ? path.stem().string() : path.filename().string();
}

// The table's name as the report shows it: "GAddress.DAT".
QString ReportName(const TVdbTable& table) {
  // "GAddress", "GAddress.dat" and "GAddress.DAT" all come out as "GAddress.DAT".
  return QString::fromStdString(WithoutDataExtension(table.TableName())) + QStringLiteral(".DAT");
}

// The shipped schema of a table of the program or of a data folder, whose
// index definitions let a repair make a lost index file anew; empty when none.
std::string SchemaNameOf(const std::string& table) {
  const QString name = QString::fromStdString(WithoutDataExtension(table));
  // Program tables must match the whole name, case ignored. The shipped spelling is returned, e.g.
  // "gaddress.dat" gives "GAddress".
  for (const char* shipped : {"GAddress", "GRequest", "LabSets", "EnvSets", "Print", "Tips"}) {
    if (name.compare(QLatin1String(shipped), Qt::CaseInsensitive) == 0) return shipped;
  }
  for (const char* lookup : {"GCats", "GCountry", "GTitle"}) {
    const QLatin1String prefix(lookup);
    // Lookup tables have exactly one character after the prefix. "GCatsF" and "gcatse" give
    // "GCats", while "GCats" alone or "GCatsFR" match nothing.
    if (name.size() == prefix.size() + 1 && name.startsWith(prefix, Qt::CaseInsensitive)) return lookup;
  }
  return {};
}

}  // namespace

void BackUpTableFiles(const std::string& folder, const std::string& table) {
  namespace fs = std::filesystem;
  // The backups use the table name without ".DAT", so every source file and its backup share one
  // base.
  const std::string base = WithoutDataExtension(table);
  constexpr std::array<std::pair<const char*, const char*>, 3> kBackups{
      {{".DAT", ".DBK"}, {".IDX", ".IBK"}, {".BLB", ".BBK"}}};
  for (const auto& [extension, backupExtension] : kBackups) {
    const std::string source = FindFileNoCase(folder, base + extension);
    // An existing backup found in any case is overwritten under its own name. Only when there is
    // none is a new one named with the base plus the upper-case extension.
    const std::string oldBackup = FindFileNoCase(folder, base + backupExtension);
    const fs::path backup = oldBackup.empty() ? fs::path(folder) / (base + backupExtension) : fs::path(oldBackup);
    std::error_code error;
    if (source.empty()) {
      // A backup of a file the table no longer has would not belong with the others.
      fs::remove(backup, error);
      continue;
    }
    // Copying into a ".tmp" file first means the old backup is replaced only by the rename, after
    // the copy has finished. A failed copy leaves the old backup as it was.
    const fs::path partial = backup.string() + ".tmp";
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(partial, backup, error);
    if (error) {
      fs::remove(partial);
      // Files handled in earlier passes of the loop keep their new backups. The exception stops
      // the repair before the engine runs.
      throw std::runtime_error("Cannot copy \"" + source + "\" to \"" + backup.string() + "\": " + error.message());
    }
  }
}

void TableUpkeep::CloseMainQuery() {
  TVdbQuery& query = data_.Query;
  // What was typed is kept, as moving to another record would keep it.
  if (query.Active() && query.State() != dsBrowse) query.Post();
  query.Close();
}

void TableUpkeep::ReportError(const std::exception& error) { data_.RepairReport.append(QString::fromUtf8(error.what())); }

void TableUpkeep::WireProgress(TVdbTable& table) {
  // Every step of verify, repair and optimise reports through OnProgress when it is set. The table
  // argument is ignored.
  const auto progress = [this](TVdbTable&, const std::string& step, int percent) {
    if (OnProgress) OnProgress(step, percent);
  };
  table.OnVerifyProgress = progress;
  table.OnRepairProgress = progress;
  table.OnOptimizeProgress = progress;
}

void TableUpkeep::WithTableClosed(TVdbTable& table, bool reopen, const std::function<void()>& run) {
  WireProgress(table);
  // Only the first error is kept. When the run fails and the reopen also fails, both go to the
  // report, but the run's error is the one raised.
  std::exception_ptr failure;
  try {
    // The close is inside the try, so a failing close is reported and is still followed by the
    // reopen when `reopen` is set.
    table.Close();
    run();
  } catch (const std::exception& error) {
    ReportError(error);
    failure = std::current_exception();
  }
  if (reopen) {
    try {
      table.Open();
    } catch (const std::exception& error) {
      ReportError(error);
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TableUpkeep::OptimizeAddresses() {
  CloseMainQuery();
  TVdbTable& table = data_.AddressTable;
  // The table is reopened only if it was active on entry, so an address table that was closed
  // stays closed.
  WithTableClosed(table, table.Active(), [&table] { table.OptimizeTable("", true); });
}

void TableUpkeep::Verify(TVdbTable& table, bool reopen) {
  WithTableClosed(table, reopen, [this, &table] {
    const bool sound = table.VerifyTable();
    data_.RepairReport.append(ReportName(table) + (sound ? QStringLiteral(" : +") : QStringLiteral(" : -")));
  });
}

void TableUpkeep::VerifyAddresses() {
  CloseMainQuery();
  Verify(data_.AddressTable, data_.AddressTable.Active());
}

void TableUpkeep::VerifyOthers() {
  // This order fixes the order of the report lines. Tag 10 is skipped while its table has no name.
  for (const int tag : {2, 3, 4, 5, 10, 8, 6, 9, 7}) {
    TVdbTable& table = *data_.TableByTag(tag);
    if (table.TableName().empty()) continue;
    // Only tags 2 to 4 are reopened. Tags 5 to 10 stay closed after their check.
    Verify(table, tag < kReopenedAfterVerifyBelow);
  }
}

void TableUpkeep::Repair(int tag, bool rebuildIndexes) {
  // The check comes before TableByTag is used, so 0, 9, 10 and any other number out of range raise
  // invalid_argument without touching a table.
  if (tag < kAddressTag || tag > kLastRepairedTag) throw std::invalid_argument("no table to repair under this number");
  TVdbTable& table = *data_.TableByTag(tag);
  // Tags 2 to 5 are reopened and 6 to 8 stay closed. The address table instead follows its earlier
  // state: an open one is closed, repaired and opened again.
  bool reopen = tag < kReopenedAfterRepairBelow && tag != kAddressTag;
  if (tag == kAddressTag) {
    CloseMainQuery();
    reopen = table.Active();
  }
  WithTableClosed(table, reopen, [&] {
    // The backups go to the folder the session gives for the table's database. A failing backup
    // raises an error, so the repair never runs without a fresh copy.
    const auto directory = data_.Database.Session().DirectoryFor(table.DatabaseName());
    BackUpTableFiles(directory->Path(), table.TableName());
    const std::string schemaName = SchemaNameOf(table.TableName());
    // Without a shipped schema the engine repairs from the table's own files. With one, the
    // schema's index definitions let it build a lost index file anew.
    if (schemaName.empty()) {
      (void)table.RepairTable(rebuildIndexes);
    } else {
      const TableDefinition schema = DefinitionOfSchema(BuiltInSchemas()(schemaName));
      (void)table.RepairTable(rebuildIndexes, &schema);
    }
    // The line is appended only when the repair returned. The engine's boolean result is not
    // checked.
    data_.RepairReport.append(data_.Hooks.GetMessageText(kMsgRepaired) + ReportName(table));
  });
}

}  // namespace vesk
