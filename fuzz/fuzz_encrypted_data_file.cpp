// Fuzz target: an encrypted table's .DAT file (plain header, key block,
// encrypted definitions and slots) damaged by the input, patched as the other
// file targets patch theirs (DamagedTable.h), then opened with the table's
// cipher and read slot by slot. The key is derived once per process, so a run
// costs no derivation; only engine errors may come out.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/DataFile.h"
#include "engine/files/EngineError.h"
#include "engine/files/FieldTypes.h"
#include "engine/files/OsFile.h"
#include "engine/files/TableCipher.h"
#include "fuzz/DamagedTable.h"
#include "tests/support/Definitions.h"

namespace {

using namespace vesk;

constexpr char kPath[] = "FuzzSecret.DAT";
constexpr uint32_t kSeedRecords = 40;
constexpr uint32_t kMaxSlotsRead = 256;

using testing::MakeField;

struct Seed {
  std::vector<uint8_t> bytes;
  std::shared_ptr<TableCipher> cipher;
};

// A small encrypted table with a few records, one of them deleted.
Seed BuildSeed() {
  DataFileParams params;
  params.encrypted = true;
  params.password = "fuzz-password";
  params.description = "fuzzed";
  params.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 30),
                   MakeField("Born", kTypeDate), MakeField("Memo", kTypeBlob, 0, kSubtypeMemo)};
  FileList& files = FileList::Instance();
  auto file = files.Create(kPath, OpenMode::Exclusive, true, IfExists::Replace);
  Seed seed;
  seed.cipher = DataFile::Create(*file, params);
  {
    DataFile data(file, [&](const KeyBlock&) { return seed.cipher; });
    std::vector<uint8_t> slot(data.RecordSize());
    for (uint32_t i = 0; i < kSeedRecords; ++i) {
      const uint32_t number = data.AllocateSlot(true);
      data.ReadRecord(number, slot.data());
      std::fill(slot.begin() + 9, slot.end(), static_cast<uint8_t>(i));
      data.WriteRecord(number, slot.data());
    }
    data.FreeSlot(kSeedRecords / 2, true);
    data.Flush({.header = true});
  }
  seed.bytes.resize(file->Size());
  seed.bytes.resize(file->ReadAt(0, seed.bytes.data(), seed.bytes.size()));
  files.Close(file);
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Seed seed = BuildSeed();
  const std::vector<uint8_t> damaged = vesk::fuzz::DamagedFile(seed.bytes, data, size);
  FileList& files = FileList::Instance();
  auto file = files.Create(kPath, OpenMode::Exclusive, true, IfExists::Replace);
  try {
    file->WriteAt(0, damaged.data(), damaged.size());
    DataFile table(file, [&](const KeyBlock&) { return seed.cipher; });
    std::vector<uint8_t> slot(table.RecordSize());
    const uint32_t slots = std::min(table.SlotCount(), kMaxSlotsRead);
    for (uint32_t number = 1; number <= slots; ++number) table.ReadRecord(number, slot.data());
    (void)table.CheckForChanges();
  } catch (const EVdbEngineError&) {
  }
  files.Close(file);
  return 0;
}
