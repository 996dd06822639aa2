/*
 * Builds an in-memory seed table with varied field types, indexes, BLOBs and deleted records, once
 * per process, and keeps its three files as pristine bytes. For each input, RunOnDamagedFile
 * writes copies of those files under a second table name, damaging one of them through
 * DamagedFile. It then opens that table and drives one cursor through ExerciseReads,
 * ExerciseWrites and a final walk. Both tables share the static session and directory from
 * MemoryDirectory. Each step runs inside Try, so an engine error ends only that step, while any
 * other exception reaches the fuzzer.
 */
#include "fuzz/DamagedTable.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/files/EngineError.h"
#include "engine/files/OsFile.h"
#include "tests/support/Definitions.h"

namespace vesk::fuzz {
namespace {

using testing::IndexOn;
using testing::MakeField;

// The seed table is built once, and the fuzz table is rewritten from its bytes on every run; the
// two names keep those files apart.
constexpr const char* kSeedTable = "Seed";
constexpr const char* kFuzzTable = "Fuzz";
// RunOnDamagedFile writes all three of these files for each run and damages only the one whose
// extension it was given.
constexpr const char* kExtensions[] = {".DAT", ".IDX", ".BLB"};
// Six of these records are deleted after the seed is built, leaving free slots in the files.
constexpr int kSeedRecords = 240;
// Bound on the steps of one walk: a damaged tree must not turn a walk into
// an endless loop, but the harness must not hide one either, so the bound is
// far above the number of records any input can describe cheaply.
constexpr int kMaxSteps = 20000;

// Index field numbers are 1-based, while PutField uses 0-based positions. So the MixIdx key {11,
// 8, 16, 17, 15, 12} covers Amount, Changed, Ratio, Tag, Big and Alarm.
TableDefinition SeedDefinition() {
  TableDefinition definition;
  definition.data.blobBlockSize = 128;  // memos of a few hundred bytes span several blocks
  definition.data.fields = {MakeField("ID", kTypeInteger, 0, kSubtypeAutoInc),
                            MakeField("LName", kTypeString, 24),
                            MakeField("FName", kTypeString, 16),
                            MakeField("Age", kTypeSmallInt),
                            MakeField("Born", kTypeDate),
                            MakeField("Balance", kTypeFloat, 0, kSubtypeMoney),
                            MakeField("Active", kTypeBoolean),
                            MakeField("Changed", kTypeTimestamp),
                            MakeField("Notes", kTypeBlob, 0, kSubtypeMemo),
                            MakeField("Photo", kTypeBlob, 0, kSubtypeGraphic),
                            MakeField("Amount", kTypeBcd),
                            MakeField("Alarm", kTypeTime),
                            MakeField("Code", kTypeWord),
                            MakeField("Serial", kTypeUInt32),
                            MakeField("Big", kTypeLargeInt),
                            MakeField("Ratio", kTypeExtended),
                            MakeField("Tag", kTypeBytes, 6),
                            MakeField("Extra", kTypeVarBytes, 10)};
  // Position 10 is Amount, the BCD field; PutValues writes it with two decimals, such as "-500.25"
  // for record 0.
  definition.data.fields[10].decimals = 2;
  definition.primary = IndexOn("", {1}, {});
  definition.secondaries = {
      IndexOn("LNameIdx", {2}, {.compression = kCompressDuplicate}),
      IndexOn("NameIdx", {2, 3}, {.compression = kCompressTrailing}),
      IndexOn("FNameIdx", {3}, {.caseInsensitive = true, .compression = kCompressFull, .descending = true}),
      IndexOn("AgeIdx", {4, 5}, {}), IndexOn("MixIdx", {11, 8, 16, 17, 15, 12}, {.compression = kCompressFull})};
  definition.textIndexFields = {2};
  return definition;
}

// Returned by reference to one static, so the seed table and the fuzz table always live in the
// same directory of the same session.
std::shared_ptr<TDataDirectory>& MemoryDirectory() {
  static std::shared_ptr<TDataSession> session = [] {
    auto s = std::make_shared<TDataSession>("Fuzz");
    s->Settings().lockRetryCount = 1;
    s->Settings().lockWaitTime = 0;
    return s;
  }();
  static std::shared_ptr<TDataDirectory> directory = session->OpenDirectory("Memory");
  return directory;
}

// Values are a pure function of i, so every run sees the same seed. Example for i = 7: LName
// "Ängström7" (7 % 3 != 0 adds 7 % 17), FName "Anna7", Age -7 (7 % 7 == 0). The eight names repeat
// with case, accent and empty variants, which gives duplicate and collation-sensitive keys.
// Position 0 is left for the auto-increment.
void PutValues(TDataCursor& cursor, std::vector<uint8_t>& record, int i) {
  static const char* const kNames[] = {"Meyer", "meyer", "Müller", "Ab", "Abbott", "Zed", "", "Ängström"};
  cursor.PutField(record, 1, std::string(kNames[i % 8]) + (i % 3 == 0 ? "" : std::to_string(i % 17)));
  cursor.PutField(record, 2, std::string(i % 5 == 0 ? "" : "Anna") + std::to_string(i % 11));
  cursor.PutField(record, 3, static_cast<int64_t>(i % 7 == 0 ? -i : i % 90));
  cursor.PutField(record, 4, Date{700000 + i * 13});
  cursor.PutField(record, 5, 12.5 * i - 100);
  cursor.PutField(record, 6, i % 2 == 0);
  cursor.PutField(record, 7, Timestamp{6.0e13 + i * 1000.0});
  cursor.PutField(record, 10, Bcd{std::to_string(i * 37 - 500) + ".25"});
  cursor.PutField(record, 11, Time{i * 60000});
  cursor.PutField(record, 12, static_cast<int64_t>(i * 250));
  cursor.PutField(record, 13, static_cast<int64_t>(i) * 17000000);
  cursor.PutField(record, 14, static_cast<int64_t>(i - 100) * 1000000000000);
  cursor.PutField(record, 15, i / 7.0);
  cursor.PutField(record, 16, Bytes(6, static_cast<uint8_t>(i)));
  cursor.PutField(record, 17, Bytes(static_cast<size_t>(i % 10), static_cast<uint8_t>(i * 3)));
  // Only every third record gets a memo. Its length is (i % 5) * 90 plus a prefix; for i = 3 that
  // is 270 'x' characters, which spans several 128-byte BLOB blocks.
  if (i % 3 == 0) {
    std::string memo = "Memo " + std::to_string(i) + ": " + std::string(static_cast<size_t>(i % 5) * 90, 'x');
    cursor.WriteBlob(record, 8, std::vector<uint8_t>(memo.begin(), memo.end()));
  }
  // Photo BLOBs of 300 + i bytes go to records 1, 11, 21 and so on.
  if (i % 10 == 1) cursor.WriteBlob(record, 9, std::vector<uint8_t>(300 + i, static_cast<uint8_t>(i)));
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  FileList& files = FileList::Instance();
  auto file = files.Open(path, OpenMode::Shared, true, true);
  std::vector<uint8_t> bytes(file->Size());
  // Shrinks to the count actually read, so a short read leaves no zero padding in the pristine
  // bytes.
  bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
  files.Close(file);
  return bytes;
}

std::map<std::string, std::vector<uint8_t>> BuildSeedFiles() {
  auto& directory = MemoryDirectory();
  directory->CreateTable(kSeedTable, SeedDefinition(), IfExists::Replace);
  {
    // The cursor lives only inside this block, so it is gone before the file bytes are read below.
    TDataCursor cursor(directory->OpenTable(kSeedTable, true, false), false);
    std::vector<uint8_t> record;
    for (int i = 0; i < kSeedRecords; ++i) {
      cursor.InitRecord(record);
      PutValues(cursor, record, i);
      cursor.Append(record);
    }
    // Free slots, free BLOB blocks and (after emptied leaves) free pages.
    for (uint32_t recNo : {200u, 150u, 90u, 40u, 7u, 3u}) {
      // Record numbers are deleted from highest to lowest; SetRecNo failing skips that number
      // rather than deleting another record.
      if (cursor.SetRecNo(recNo)) cursor.Delete();
    }
    // The flush puts every change into the files before ReadWhole copies them.
    cursor.FlushBuffers();
  }
  std::map<std::string, std::vector<uint8_t>> files;
  for (const char* extension : kExtensions) {
    files[extension] = ReadWhole(directory->FilePath(kSeedTable, extension));
  }
  return files;
}

// Runs one step; an engine error ends the step, not the run.
void Try(const std::function<void()>& step) {
  try {
    step();
  } catch (const EVdbEngineError&) {
  }
}

void ReadAllFields(TDataCursor& cursor, std::vector<uint8_t>& record) {
  for (size_t i = 0; i < cursor.Fields().size(); ++i) {
    // Each field gets its own Try, so one unreadable field or BLOB does not hide the rest of the
    // record.
    Try([&] {
      if (cursor.Fields()[i].IsBlob()) {
        (void)cursor.ReadBlob(record, i);
      } else {
        (void)FormatValue(cursor.GetField(record, i));
      }
    });
  }
}

// Walks the whole cursor; `readFields` reads every field and BLOB on the way.
void Walk(TDataCursor& cursor, bool forward, bool readFields) {
  std::vector<uint8_t> record;
  int steps = 0;
  // An empty table makes MoveFirst or MoveLast fail, so the loop runs zero times; kMaxSteps cuts
  // off a cycle in a damaged tree.
  for (bool ok = forward ? cursor.MoveFirst() : cursor.MoveLast(); ok && steps < kMaxSteps; ++steps) {
    if (readFields && cursor.GetCurrent(record)) ReadAllFields(cursor, record);
    ok = forward ? cursor.MoveNext() : cursor.MovePrior();
  }
}

// Searches the current index for the key of the current record.
void Search(TDataCursor& cursor) {
  std::vector<uint8_t> record;
  // Nothing is searched when there is no current record.
  if (!cursor.GetCurrent(record)) return;
  std::vector<FieldValue> values;
  if (cursor.IndexSlot() != kPhysicalOrder) {
    for (uint16_t number : cursor.Table().Indexes().Definition(cursor.IndexSlot()).fieldNumbers) {
      // Key field numbers come from the possibly damaged index file. A 0 or an out-of-range number
      // ends the search before GetField can be given a bad position.
      if (number == 0 || number > cursor.Fields().size()) return;
      values.push_back(cursor.GetField(record, number - 1u));
    }
  }
  // In physical order the values list stays empty, and both finds are still called with it.
  Try([&] { cursor.FindNearest(values); });
  Try([&] { cursor.FindKey(values); });
  Try([&] { cursor.Locate({1}, {cursor.GetField(record, 1)}, {true, true}); });
}

// Reads in physical order, then walks and searches one index chosen by
// `choice` (every index would make each run several times slower for little
// more coverage: the fuzzer varies the choice), then checks every tree.
void ExerciseReads(TDataCursor& cursor, uint8_t choice) {
  // Physical order always comes first. If KeyedSlots yields two slots, slots holds three entries,
  // and a choice of 7 picks slots[7 % 3] = slots[1].
  std::vector<int> slots = {kPhysicalOrder};
  Try([&] {
    for (int slot : cursor.Table().KeyedSlots()) slots.push_back(slot);
  });
  // This walk runs before the index is switched, so every field is read in physical order.
  Try([&] { Walk(cursor, true, true); });
  // If KeyedSlots threw part-way, the choice is taken among only the slots gathered before the
  // throw.
  Try([&] { cursor.SetIndexSlot(slots[choice % slots.size()]); });
  Try([&] { Walk(cursor, true, false); });
  Try([&] { Walk(cursor, false, false); });
  Try([&] {
    const uint32_t count = cursor.RecordCount();
    // Jumps to the middle record: with 234 records it asks for number 118. MoveBy(-3) then steps
    // back from wherever the cursor ended.
    if (cursor.SetRecNo(count / 2 + 1)) (void)cursor.RecNo();
    (void)cursor.MoveBy(-3);
    (void)cursor.RecNo();
  });
  Try([&] { Search(cursor); });
  Try([&] { cursor.GotoBookmark(cursor.Bookmark()); });
  Try([&] { (void)cursor.Table().Indexes().CheckIntegrity(); });
  Try([&] { cursor.GotoRecordId(5); });
}

void ExerciseWrites(TDataCursor& cursor) {
  std::vector<uint8_t> record;
  Try([&] {
    cursor.InitRecord(record);
    PutValues(cursor, record, 3);
    cursor.Append(record);
  });
  // The appended record carries a memo (3 % 3 == 0), so this releases any BLOB still pending in
  // the shared record buffer.
  Try([&] { cursor.CancelAllBlobs(record); });
  Try([&] {
    cursor.SetIndexSlot(kPhysicalOrder);
    // Record 2 is edited in physical order, whichever index ExerciseReads selected.
    if (!cursor.SetRecNo(2)) return;
    std::vector<uint8_t> shown;
    if (!cursor.GetCurrent(shown)) return;
    cursor.Edit(shown, record);
    PutValues(cursor, record, 31);
    cursor.Post(record);
  });
  Try([&] {
    // Cancels an edit left open when Post threw, so the delete and flush below do not run in the
    // middle of an edit.
    if (cursor.Editing()) cursor.CancelEdit(record);
  });
  Try([&] {
    if (cursor.MoveLast()) cursor.Delete();
  });
  Try([&] { cursor.FlushBuffers(); });
}

}  // namespace

const std::vector<uint8_t>& PristineFile(const std::string& extension) {
  static const std::map<std::string, std::vector<uint8_t>> files = BuildSeedFiles();
  // at throws std::out_of_range for any extension other than the three, and that is not an engine
  // error.
  return files.at(extension);
}

std::vector<uint8_t> DamagedFile(const std::vector<uint8_t>& pristine, const uint8_t* data, size_t size) {
  // Empty input returns the file unchanged, so the run exercises the pristine table.
  if (size == 0) return pristine;
  const uint8_t mode = data[0];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  // Mode 3 ignores the pristine bytes entirely; the file is exactly the input after byte 0,
  // possibly empty.
  if ((mode & 3) == 3) return std::vector<uint8_t>(p, end);
  std::vector<uint8_t> file = pristine;
  while (end - p >= 4) {
    // The 24-bit little-endian offset is taken modulo the size plus 64, so a patch may land up to
    // 63 bytes past the end. Example: size 1000 and bytes 10 27 00 give 10000 % 1064 = 424.
    const size_t offset = (p[0] | p[1] << 8 | p[2] << 16) % (file.size() + 64);
    // The length is at most 63 and is clipped to the bytes left after this 4-byte header, so the
    // last patch may be shorter than asked.
    const size_t length = std::min<size_t>(p[3] & 0x3F, static_cast<size_t>(end - p - 4));
    p += 4;
    // Growing first keeps the copy in bounds; any gap between the old end and the offset is
    // zero-filled.
    if (file.size() < offset + length) file.resize(offset + length);
    std::copy(p, p + length, file.begin() + static_cast<std::ptrdiff_t>(offset));
    p += length;
  }
  // The last two input bytes give the cut even if a patch already used them. Example: E8 03 is
  // 1000, and with a size of 1064 the file keeps 1000 bytes. The empty check keeps the modulo from
  // dividing by zero.
  if ((mode & 4) != 0 && size >= 3 && !file.empty()) file.resize((end[-2] | end[-1] << 8) % file.size());
  return file;
}

int RunOnDamagedFile(const std::string& extension, const uint8_t* data, size_t size) {
  auto& directory = MemoryDirectory();
  FileList& files = FileList::Instance();
  for (const char* each : kExtensions) {
    const std::vector<uint8_t> bytes =
        each == extension ? DamagedFile(PristineFile(each), data, size) : PristineFile(each);
    auto file = files.Create(directory->FilePath(kFuzzTable, each), OpenMode::Exclusive, true, IfExists::Replace);
    // Empty damaged bytes leave the created file empty, which the table must reject on open.
    if (!bytes.empty()) file->WriteAt(0, bytes.data(), bytes.size());
    files.Close(file);
  }
  try {
    // Opening the table or constructing the cursor can throw; this outer catch stops such an
    // engine error from reaching the fuzzer.
    TDataCursor cursor(directory->OpenTable(kFuzzTable, false, false), false);
    // The last input byte picks the index here, while DamagedFile may also have used it as patch
    // data or as part of the cut length.
    ExerciseReads(cursor, size > 0 ? data[size - 1] : 0);
    ExerciseWrites(cursor);
    // This last walk reads every field again after the writes, through whichever index is still
    // current.
    Try([&] { Walk(cursor, true, true); });
  } catch (const EVdbEngineError&) {
  }
  return 0;
}

}  // namespace vesk::fuzz
