#pragma once
// The passes of a table check (verify, or repair when fixing): the data and
// BLOB headers, then the record slots with their BLOB chains and index keys.
// Used by TableRepair.cpp, and by a table putting right a change cut short;
// the caller holds the files exclusively, or the table's write lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/TableMaintenance.h"
#include "engine/files/DataFile.h"
#include "engine/files/OsFile.h"

namespace vesk {

class IndexFile;
class TableCipher;

// State shared by the passes of one check.
struct CheckRun {
  const MaintenanceEvents& events;
  int progressSteps;
  bool repair;  // fix what is found (files writable)
  // An encrypted table's cipher (null for a plain one): every unit the
  // passes read is decrypted after the read, and encrypted before a write.
  std::shared_ptr<TableCipher> cipher;
  bool problems = false;
  bool unfixable = false;  // something was wrong that no repair can fix

  // Logs a problem: `text` plus ", error fixed" when repairing.
  void Fixed(const std::string& text);
  // Logs a problem no repair can fix (the text as given).
  void Unfixable(const std::string& text);
  // Logs a line that is no problem of its own.
  void Note(const std::string& text) const { Log(events, text); }
};

// The data file's header and definitions as the record pass needs them.
struct CheckedData {
  DataHeader header;
  std::vector<FieldDefinition> fields;
  uint64_t dataStart = 0;
  uint32_t slots = 0;   // whole slots in the file
  bool usable = false;  // the records can be walked (no unfixable definition)
  // A writer stopped midway through a change: every slot is whole, old or
  // new, but counters, free chains and indexes may be anywhere between.
  bool changeCutShort = false;
};

// Checks (and when repairing fixes and rewrites) the data header and field
// definitions; cuts a partial slot off the end when repairing.
CheckedData CheckDataHeader(CheckRun& run, OsFile& data);

// The BLOB file's header facts the record pass works with.
struct CheckedBlobs {
  uint32_t blockSize = 512;
  int32_t blockCount = 0;  // blocks the header may count
  int32_t firstFree = 0;
};
CheckedBlobs CheckBlobHeader(CheckRun& run, OsFile& blobs, uint32_t blockSize);

// What the record pass found.
struct RecordPassResult {
  int32_t largestId = 0;
  uint32_t activeRecords = 0;
  bool indexesInvalid = false;
};

// Walks every slot: record IDs, BLOB references and chains, index keys
// (`indexes` may be null: the indexes are then invalid; with `lookUpKeys`
// false, for a repair that rebuilds the indexes whatever it finds, only each
// index's key count is compared with the active records). When repairing, it
// rebuilds the data file's free chain and the BLOB file's free list and
// writes both headers' counters.
RecordPassResult CheckRecords(CheckRun& run, OsFile& data, CheckedData& checked, OsFile* blobs,
                              CheckedBlobs* blobHeader, IndexFile* indexes, bool lookUpKeys);

}  // namespace vesk
