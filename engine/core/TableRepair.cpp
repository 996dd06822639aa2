/*
 * Checks a table's data, index and blob files, and repairs them when asked, by opening the files
 * directly through RawFiles rather than as a table. RepairTable first recovers an interrupted swap
 * and unlocks the cipher. It then checks the data header; an unusable header ends the run early.
 * Next it opens or recreates the index file, checks the blob header and every record, and decides
 * from these whether the indexes must be rebuilt. A rebuild closes the raw files so the table can
 * be opened normally and its indexes regenerated; without one a repair only rewrites the data
 * header. IndexFileReadable reuses the header and index-open steps quietly, never repairing.
 */
#include "engine/core/TableRepair.h"

#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableCheck.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyDerivation.h"
#include "engine/files/TextIndex.h"

namespace vesk {
namespace {

// The table's files, opened exclusively and closed with the object.
class RawFiles {
 public:
  // The data file is opened on construction and held in `data`; the blob and index files are
  // opened or created later by the caller through the same object.
  RawFiles(TDataDirectory& directory, const std::string& table, bool readOnly)
      : directory_(directory), table_(table), readOnly_(readOnly) {
    data = Open(".DAT");
  }
  ~RawFiles() { Close(); }
  // Every handle opened or created here is recorded in opened_, so Close() releases it even when
  // the caller drops its own copy.
  std::shared_ptr<OsFile> Open(const std::string& extension) {
    auto file = FileList::Instance().Open(directory_.FilePath(table_, extension), OpenMode::Exclusive, readOnly_,
                                          directory_.InMemory());
    opened_.push_back(file);
    return file;
  }
  bool Exists(const std::string& extension) {
    return FileList::Instance().Exists(directory_.FilePath(table_, extension), directory_.InMemory());
  }
  std::shared_ptr<OsFile> Create(const std::string& extension) {
    auto file = FileList::Instance().Create(directory_.FilePath(table_, extension), OpenMode::Exclusive,
                                            directory_.InMemory(), IfExists::Replace);
    opened_.push_back(file);
    return file;
  }
  // One handle goes (the file is left as it is).
  void Close(const std::shared_ptr<OsFile>& file) {
    // Removing the handle from opened_ first keeps the later Close() from closing it a second
    // time.
    std::erase(opened_, file);
    FileList::Instance().Close(file);
  }
  // Every handle goes: the exclusive open's lock lives as long as the file object.
  void Close() {
    // The three members drop their references first; the loop then closes each handle recorded in
    // opened_.
    indexes.reset();
    data.reset();
    blobs.reset();
    for (auto& file : opened_) FileList::Instance().Close(file);
    opened_.clear();
  }

  std::shared_ptr<OsFile> data;
  std::shared_ptr<OsFile> blobs;
  std::unique_ptr<IndexFile> indexes;

 private:
  TDataDirectory& directory_;
  std::string table_;
  bool readOnly_;
  std::vector<std::shared_ptr<OsFile>> opened_;
};

// The header is taken by value, so stamping it leaves the caller's copy as it was. It is encoded
// with the run's cipher, which is null for a plain table, and written at offset 0.
void WriteDataHeader(CheckRun& run, OsFile& file, DataHeader header) {
  StampDataHeader(header);
  uint8_t raw[kDataHeaderSize];
  EncodeDataHeader(header, raw, run.cipher.get());
  file.WriteAt(0, raw, kDataHeaderSize);
}

// The cipher of an encrypted table, from the session's passwords (10498 when
// none fits and none is given); null for a plain table. A damaged key block
// is 8961: without it nothing of the table can be read, let alone repaired.
std::shared_ptr<TableCipher> UnlockForCheck(TDataSession& session, OsFile& data, const std::string& table) {
  uint8_t raw[kDataHeaderSize];
  if (data.ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize) return nullptr;  // the header pass reports it
  if (!DecodeDataHeader(raw).encrypted) return nullptr;
  uint8_t block[kKeyBlockSize];
  KeyBlock keys;
  // The key block follows the data header directly. A short read is treated like a failed decode.
  if (data.ReadAt(kDataHeaderSize, block, kKeyBlockSize) != kKeyBlockSize || !DecodeKeyBlock(block, keys)) {
    ThrowTableError(VDB_HEADERCORRUPT, table);
  }
  return session.UnlockTable(table, keys);
}

// Opens the index file when its header reads; null (the indexes are then
// invalid) when it is missing or unreadable, as the log says. The index file
// is derived data: a repair makes it anew, with the schema's index
// definitions when given, and the record keys are then rebuilt.
std::unique_ptr<IndexFile> OpenIndexes(CheckRun& run, RawFiles& files, const CheckedData& data,
                                       const TableDefinition* schema, const std::string& table) {
  // The locale comes from the data header, so the index file orders keys the way the records'
  // table was created.
  const TableLocale locale{data.header.languageId, data.header.sortId};
  // The message starts as the missing-file case and is replaced when the file exists but its
  // header throws.
  std::string trouble = "Index file missing";
  if (files.Exists(".IDX")) {
    auto file = files.Open(".IDX");
    try {
      return std::make_unique<IndexFile>(file, data.fields, locale, run.cipher);
    } catch (const EVdbEngineError&) {
      files.Close(file);  // the new file takes its name
      trouble = "Index file header unreadable";
    }
  }
  // With no usable index file, verification only notes it and returns null, which RepairTable
  // counts as invalid indexes.
  run.problems = true;
  if (!run.repair) {
    run.Note(trouble);
    return nullptr;
  }
  std::optional<IndexDefinition> primary;
  std::vector<IndexDefinition> secondaries;
  std::vector<uint16_t> textFields;
  if (schema != nullptr) {
    primary = schema->primary;
    // PrepareIndexDefinition checks each definition against the data file's fields; true marks the
    // primary index.
    if (primary) PrepareIndexDefinition(*primary, true, data.fields, table);
    secondaries = schema->secondaries;
    for (IndexDefinition& index : secondaries) PrepareIndexDefinition(index, false, data.fields, table);
    textFields = schema->textIndexFields;
    run.Note(trouble + ", index file made anew with the index definitions of the table's schema");
  } else {
    run.Note(trouble + ", index file made anew without its index definitions (the table's schema would give "
             "them back)");
  }
  // Create uses IfExists::Replace, so an unreadable file closed above is overwritten by the new
  // empty one.
  auto file = files.Create(".IDX");
  IndexFile::Create(*file, primary, secondaries, textFields, run.cipher);
  return std::make_unique<IndexFile>(file, data.fields, locale, run.cipher);
}

// Damaged text-index parameters are replaced by the defaults.
void CheckTextParameters(CheckRun& run, IndexFile& indexes, const std::string& table) {
  try {
    // Empty parameters are accepted as they are. Non-empty ones are decoded only to see whether
    // they throw, and the result is discarded.
    const std::vector<uint8_t> bytes = indexes.ReadTextParameters();
    if (!bytes.empty()) (void)DecodeTextIndexParameters(bytes, table);
  } catch (const EVdbEngineError&) {
    // This is noted in a verify run too, but only a repair writes the defaults.
    run.Fixed("Invalid or corrupt text indexing parameters in index");
    if (run.repair) indexes.WriteTextParameters(EncodeTextIndexParameters(DefaultTextIndexParameters()));
  }
}

}  // namespace

RepairResult RepairTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                         const RepairOptions& options, const MaintenanceEvents& events) {
  const std::string name = BareTableName(table);
  // readOnly below is the inverse of this, so a verification never opens the files for writing.
  const bool repair = !options.verifyOnly;
  const std::string what = repair ? "Repair of table " : "Verification of table ";
  CheckRun run{events, directory->Session().Settings().progressSteps, repair};
  // An interrupted swap is recovered before the files are opened, so the checks see the files the
  // recovery leaves.
  RecoverTableSwap(*directory, name);
  RawFiles files(*directory, name, !repair);
  // run.cipher is set before any pass, since the header, index and blob steps all take it from
  // run.
  run.cipher = UnlockForCheck(directory->Session(), *files.data, name);
  run.Note(what + name + " started at " + LogTimestamp());

  ProgressPacer headers(events, run.progressSteps, repair ? "Repairing headers" : "Verifying headers");
  headers.Advance(0, 1);
  CheckedData data = CheckDataHeader(run, *files.data);
  // An unusable data header ends the run with sound false and unfixable true, because nothing
  // further can be read.
  if (!data.usable) {
    headers.Finish();
    run.Note(what + name + " completed at " + LogTimestamp());
    return {false, true};
  }
  files.indexes = OpenIndexes(run, files, data, options.schema, name);
  // A null index file counts as invalid, and so does an integrity check that finds anything or
  // throws.
  bool indexesInvalid = files.indexes == nullptr;
  if (files.indexes) {
    try {
      indexesInvalid = !files.indexes->CheckIntegrity().empty();
    } catch (const EVdbEngineError&) {
      indexesInvalid = true;
    }
    CheckTextParameters(run, *files.indexes, name);
  }
  std::shared_ptr<OsFile>& blobs = files.blobs;
  CheckedBlobs blobHeader;
  if (data.header.blobFieldCount > 0) {
    if (files.Exists(".BLB")) {
      blobs = files.Open(".BLB");
    } else if (repair) {
      blobs = files.Create(".BLB");
      BlobFile::Create(*blobs, run.cipher);
    }
    // Only the low 16 bits of blobBlockSize are passed on.
    if (blobs) blobHeader = CheckBlobHeader(run, *blobs, static_cast<uint32_t>(data.header.blobBlockSize & 0xFFFF));
  }
  headers.Finish();

  // A forced rebuild replaces every key anyway: looking each one up first
  // would only decide a message.
  const bool lookUpKeys = !(repair && options.forceIndexRebuild);
  RecordPassResult records = CheckRecords(run, *files.data, data, blobs.get(), blobs ? &blobHeader : nullptr,
                                          files.indexes.get(), lookUpKeys);
  // The index file's active count is compared with the live records the pass found; for example,
  // 100 keys against 98 records forces a rebuild.
  const bool countWrong =
      files.indexes && files.indexes->ActiveRecordCount() != static_cast<int32_t>(records.activeRecords);
  const bool rebuild = indexesInvalid || records.indexesInvalid || countWrong || options.forceIndexRebuild;
  // A stored counter below the largest record ID found is raised by a repair; for example, a
  // counter of 40 with a record 57 becomes 57.
  const bool counterLow = data.header.lastRecordId < records.largestId;
  if (counterLow && repair) data.header.lastRecordId = records.largestId;

  if (rebuild && !repair) {
    run.problems = true;
    run.Note("Indexes do not match record data and are invalid");
  } else if (rebuild) {
    // `invalid` leaves out the forced case, so a forced rebuild of sound indexes is neither marked
    // as a problem nor logged as invalid.
    const bool invalid = indexesInvalid || records.indexesInvalid || countWrong;
    if (invalid) {
      run.problems = true;
      run.Note("Indexes do not match record data and are invalid, starting to fix indexes");
    }
    // The headers are written before every raw handle is closed. The exclusive locks held by those
    // handles would otherwise keep OpenTable below from opening the table.
    WriteDataHeader(run, *files.data, data.header);
    if (files.indexes) files.indexes->Flush({.header = true});
    files.Close();
    ProgressPacer pacer(events, run.progressSteps, invalid ? "Repairing indexes" : "Rebuilding indexes");
    {
      // The inner block closes the opened table before pacer.Finish and the closing log lines.
      auto opened = directory->OpenTable(name, true, false);
      opened->RebuildIndexes(
          [&](uint32_t number, uint16_t code) {
            run.problems = true;
            if (code == VDB_KEYVIOL) {
              run.Note("Error rebuilding index keys for physical record # " + std::to_string(number) +
                       ", error fixed but physical record deleted");
            } else {
              run.Note("Unexpected error " + std::to_string(code) + " during rebuild of index keys for physical record # " +
                       std::to_string(number) + ", continuing with repair");
            }
          },
          [&](uint32_t done, uint32_t total) { pacer.Advance(done, total); });
      WriteOut(*opened, opened->Settings().forceBufferFlush);
    }
    pacer.Finish();
    if (invalid) run.Note("Invalid indexes fixed");
  } else if (repair) {
    WriteDataHeader(run, *files.data, data.header);
  }
  // This is also logged in verification, where the counter stays as it was.
  if (counterLow) run.Fixed("Invalid next available record ID (auto-increment)");
  // After the rebuild path this closes nothing more, because opened_ is already empty.
  files.Close();
  run.Note(what + name + " completed at " + LogTimestamp());
  return {!run.problems, run.unfixable};
}

bool IndexFileReadable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table) {
  const std::string name = BareTableName(table);
  try {
    RawFiles files(*directory, name, true);
    uint8_t raw[kDataHeaderSize];
    // An encrypted table is not unlocked here, so its index header cannot be judged and the table
    // counts as readable; a short header counts the same.
    if (files.data->ReadAt(0, raw, kDataHeaderSize) != kDataHeaderSize || DecodeDataHeader(raw).encrypted) return true;
    const MaintenanceEvents quiet;
    // With repair false, OpenIndexes only notes trouble and never creates a file.
    CheckRun run{quiet, 0, false};
    const CheckedData data = CheckDataHeader(run, *files.data);
    return !data.usable || OpenIndexes(run, files, data, nullptr, name) != nullptr;
  } catch (const EVdbEngineError&) {
    return true;
  }
}

}  // namespace vesk
