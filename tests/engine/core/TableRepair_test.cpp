// Verify and repair of damaged tables: each kind of damage is made in the
// raw files, verification must see it without changing anything, and one
// repair must leave a table that verifies clean with every intact record.
// Each damage is made in a plain and in an encrypted table; the encrypted
// one is damaged through a decrypted view of its files.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "TableFixture.h"
#include "engine/core/TableRepair.h"
#include "engine/files/BTree.h"
#include "engine/files/Coding.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/IndexFile.h"
#include "engine/files/KeyDerivation.h"
#include "engine/files/TableCipher.h"
#include "tests/support/ErrorCode.h"

namespace vesk::testing {
namespace {

// Positions of the fields in a record, in the order SetUp defines them (Code, ZId, Name, Notes);
// MakeIndex and textIndexFields count the same fields from 1, so {1} is Code, {3} Name and {4}
// Notes.
constexpr size_t kCode = 0, kId = 1, kName = 2, kNotes = 3;
// Serves both as the table's BLOB block size and in the block arithmetic of Crypt and the damage
// rows, so all of them change together.
constexpr uint32_t kBlockSize = 64;
constexpr char kPassword[] = "Secret9";
constexpr size_t kDescriptionAt = 35, kDescriptionBytes = 51;  // the header's encrypted part
// Four 768-byte field definitions, one per field; Crypt and SlotOffset step over exactly this
// many.
constexpr size_t kDefinitionsSize = 768 * 4;

// What Snapshot keeps of a record; the defaulted == lets whole snapshots be compared.
struct Item {
  int64_t id;
  std::string name;
  std::string notes;
  friend bool operator==(const Item&, const Item&) = default;
};
using Items = std::map<std::string, Item>;  // by code

// A null field reads as "", so a null Name and an empty Name snapshot alike.
std::string Text(const FieldValue& value) { return IsNull(value) ? "" : std::get<std::string>(value); }

class TableRepairTest : public TableTest {
 protected:
  // Builds 60 records and deletes 4, leaving the 56 the damage test asserts; derived classes must
  // set encrypted_ before calling this.
  void SetUp() override {
    TableTest::SetUp();
    TableDefinition definition;
    definition.data.encrypted = encrypted_;
    if (encrypted_) {
      definition.data.password = kPassword;
      session_->AddPassword(kPassword);
    }
    definition.data.fields = {MakeField("Code", kTypeString, 10), MakeField("ZId", kTypeInteger, 0, kSubtypeAutoInc),
                              MakeField("Name", kTypeString, 20), MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
    definition.data.blobBlockSize = kBlockSize;
    definition.primary = MakeIndex("", {1}, true);
    definition.secondaries = {MakeIndex("NameIndex", {3})};
    definition.textIndexFields = {4};
    directory_->CreateTable("Items", definition, IfExists::Refuse);
    auto cursor = Open("Items");
    for (int i = 1; i <= 60; ++i) {
      // Every third record has no memo; the others hold i*7 copies of one letter between "note "
      // and " end", e.g. i=1 gives "note bbbbbbb end" (16 bytes, one block), while i=59 gives 422
      // bytes over several blocks.
      std::string notes = i % 3 == 0 ? "" : "note " + std::string(static_cast<size_t>(i * 7), 'a' + i % 26) + " end";
      std::vector<uint8_t> record;
      cursor->InitRecord(record);
      cursor->PutField(record, kCode, "C" + std::to_string(1000 + i));
      // Names repeat every 17 records, so NameIndex holds duplicate keys.
      cursor->PutField(record, kName, "Name" + std::to_string(i % 17));
      if (!notes.empty()) cursor->WriteBlob(record, kNotes, {notes.begin(), notes.end()});
      cursor->Append(record);
    }
    // Deletions leave a free chain of slots and a free list of BLOB blocks.
    for (int i : {5, 12, 33, 47}) {
      ASSERT_TRUE(cursor->FindKey({"C" + std::to_string(1000 + i)}));
      cursor->Delete();
    }
  }

  // Used by the damage rows too.
 public:
  // Reads every record through a fresh cursor; a record without a memo gets empty notes.
  Items Snapshot() {
    Items items;
    auto cursor = Open("Items");
    std::vector<uint8_t> record;
    for (bool ok = cursor->MoveFirst(); ok; ok = cursor->MoveNext()) {
      cursor->GetCurrent(record);
      std::vector<uint8_t> notes = cursor->ReadBlob(record, kNotes);
      items[std::get<std::string>(cursor->GetField(record, kCode))] = {
          std::get<int64_t>(cursor->GetField(record, kId)), Text(cursor->GetField(record, kName)),
          std::string(notes.begin(), notes.end())};
    }
    return items;
  }

  // As the tests use them, {true, false} only verifies, {false, false} repairs and {false, true}
  // repairs with a forced rebuild; the result is whether the table was found sound, and log_ holds
  // only this run's lines.
  bool Run(RepairOptions options) {
    log_.clear();
    MaintenanceEvents events;
    events.log = [&](const std::string& line) { log_.push_back(line); };
    return RepairTable(directory_, "Items", options, events).sound;
  }
  // Prefix match, so an expected line may stop before a record number or a time.
  bool Logged(const std::string& start) const {
    for (const auto& line : log_) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  std::string LogText() const {
    std::string text;
    for (const auto& line : log_) text += line + "\n";
    return text;
  }

  std::string PathOf(const char* extension) { return (folder_ / ("Items" + std::string(extension))).string(); }
  std::vector<uint8_t> ReadRaw(const char* extension) {
    std::ifstream in(PathOf(extension), std::ios::binary);
    // A missing file reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void WriteRaw(const char* extension, const std::vector<uint8_t>& bytes) {
    std::ofstream(PathOf(extension), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file as a plain table's would be: an encrypted table's decrypted, the
  // data file without its key block. Bytes past the last whole unit stay as
  // they are.
  std::vector<uint8_t> ReadFile(const char* extension) {
    std::vector<uint8_t> bytes = ReadRaw(extension);
    if (encrypted_) Crypt(extension, bytes, false);
    return bytes;
  }
  void WriteFile(const char* extension, std::vector<uint8_t> bytes) {
    if (encrypted_) Crypt(extension, bytes, true);
    WriteRaw(extension, bytes);
  }
  // Byte offset of slot `n` and the data file's facts, from its header.
  uint32_t RecordSize() { return GetUInt16LE(ReadFile(".DAT").data() + 21); }
  // Slots count from 1 and start after the header and the four definitions, in the plain view
  // without a key block; e.g. slot 3 with record size R lies at 127 + 3072 + 2R.
  uint64_t SlotOffset(uint32_t n) { return 127 + 768 * 4 + uint64_t{n - 1} * RecordSize(); }
  // Opens a cursor to look up the field's byte offset within a record.
  uint16_t FieldOffset(size_t field) { return Open("Items")->Fields()[field].offset; }

  // Lines logged by the last Run.
  std::vector<std::string> log_;
  // Read by SetUp and by Crypt; must be set before SetUp runs.
  bool encrypted_ = false;

 private:
  // Converts between the raw and the plain view, unit by unit.
  void Crypt(const std::string& extension, std::vector<uint8_t>& bytes, bool encrypt) {
    // The keys live only in the data file, so it is read even for .BLB and .IDX; when a .DAT is
    // written back, the key block comes from the file still on disk.
    const std::vector<uint8_t> raw = ReadRaw(".DAT");
    KeyBlock keys;
    ASSERT_TRUE(DecodeKeyBlock(raw.data() + kDataHeaderSize, keys));
    const std::shared_ptr<TableCipher> cipher = session_->UnlockTable("Items", keys);
    auto run = [&](CipherUnit kind, uint64_t number, size_t at, size_t size) {
      // A unit that no longer fits ends the loops below and is left as it is, so trailing bytes
      // such as StrayBytesAtTheEnd's stay plain.
      if (at + size > bytes.size()) return false;
      if (encrypt) {
        cipher->Encrypt(kind, number, bytes.data() + at, size);
      } else {
        cipher->Decrypt(kind, number, bytes.data() + at, size);
      }
      return true;
    };
    if (extension == ".DAT") {
      const std::vector<uint8_t> keyBlock(raw.begin() + kDataHeaderSize, raw.begin() + kDataHeaderSize + kKeyBlockSize);
      // The key block is dropped first so that every offset below, and SlotOffset, use the plain
      // layout.
      if (!encrypt) bytes.erase(bytes.begin() + kDataHeaderSize, bytes.begin() + kDataHeaderSize + kKeyBlockSize);
      // Byte 21 lies before the encrypted description at 35, so it reads the same encrypted or
      // not.
      const uint32_t recordSize = GetUInt16LE(bytes.data() + 21);
      run(CipherUnit::Description, 0, kDescriptionAt, kDescriptionBytes);
      // Definitions are numbered 1 to 4 and the description 0, so each unit is ciphered under the
      // number it has in the table.
      for (uint16_t i = 0; i < 4; ++i) run(CipherUnit::FieldDefinition, i + 1, kDataHeaderSize + 768 * i, 768);
      // Slots are numbered from 1, as in SlotOffset, until no whole slot remains.
      for (uint32_t n = 1; run(CipherUnit::RecordSlot, n, kDataHeaderSize + kDefinitionsSize + (n - 1) * recordSize,
                               recordSize);
           ++n) {
      }
      // Put back only after encrypting, since the offsets above exclude it.
      if (encrypt) bytes.insert(bytes.begin() + kDataHeaderSize, keyBlock.begin(), keyBlock.end());
    } else if (extension == ".BLB") {
      // A 512-byte header unit numbered 0 comes first; block n then starts at 512 + (n-1)*64, the
      // same formula the damage rows use.
      run(CipherUnit::BlobBlock, 0, 0, 512);
      for (uint32_t n = 1; run(CipherUnit::BlobBlock, n, 512 + (n - 1) * kBlockSize, kBlockSize); ++n) {
      }
    } else {
      // Index pages are numbered from 0.
      for (uint32_t n = 0; run(CipherUnit::IndexPage, n, n * kIndexPageSize, kIndexPageSize); ++n) {
      }
    }
  }
};

struct Damage {
  const char* name;
  const char* expectedLine;  // a line verification and repair log
  // Damages the files and removes or trims in `expected` whatever repair cannot keep.
  std::function<void(TableRepairTest&, Items& expected)> apply;
};

// Lets gtest print a row by its name.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamageTest : public TableRepairTest, public ::testing::WithParamInterface<std::tuple<Damage, bool>> {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which creates the table plain or encrypted from it.
    encrypted_ = std::get<1>(GetParam());
    TableRepairTest::SetUp();
  }
  const Damage& Made() const { return std::get<0>(GetParam()); }
};

TEST_P(DamageTest, VerifyFindsItAndRepairLeavesASoundTableWithEveryIntactRecord) {
  Items expected = Snapshot();
  // 60 created minus 4 deleted.
  ASSERT_EQ(expected.size(), 56u);
  Made().apply(*this, expected);
  // Taken in the plain view, so an encrypted table is compared after decryption.
  const auto before = std::make_tuple(ReadFile(".DAT"), ReadFile(".BLB"));

  EXPECT_FALSE(Run({true, false})) << LogText();
  EXPECT_TRUE(Logged(Made().expectedLine)) << LogText();
  // Verification alone must leave the data and BLOB files unchanged.
  EXPECT_TRUE(before == std::make_tuple(ReadFile(".DAT"), ReadFile(".BLB"))) << "verification changed the files";

  // Repair still reports the table unsound, since it found the damage.
  EXPECT_FALSE(Run({false, false})) << LogText();
  EXPECT_TRUE(Logged(Made().expectedLine)) << LogText();
  EXPECT_TRUE(Run({true, false})) << "after repair:\n" << LogText();
  // A sound check logs only its start and end lines.
  EXPECT_EQ(log_.size(), 2u) << LogText();
  EXPECT_EQ(Snapshot(), expected);

  // The repaired table takes new records on its free slots and blocks.
  auto cursor = Open("Items");
  // Eight 200-byte memos take several blocks each, so new records land on the slots and blocks
  // repair put back into free use.
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> record;
    cursor->InitRecord(record);
    cursor->PutField(record, kCode, "N" + std::to_string(i));
    const std::string notes(200, 'n');
    cursor->WriteBlob(record, kNotes, {notes.begin(), notes.end()});
    cursor->Append(record);
  }
  // Closes the table; an open table cannot be checked.
  cursor.reset();
  EXPECT_TRUE(Run({true, false})) << LogText();
  Items after = Snapshot();
  // Only the surviving old records are compared; at() fails the test if one was lost.
  for (auto& [code, item] : expected) EXPECT_EQ(after.at(code), item) << code;
}

// Finds the slot of a code in the raw data file.
uint32_t SlotOf(TableRepairTest& t, const std::string& code) {
  // Scans the plain data file; a slot matches when its first byte is zero and the bytes from
  // offset 10 spell the code.
  const std::vector<uint8_t> data = t.ReadFile(".DAT");
  const uint32_t size = t.RecordSize();
  // Stops at the last whole slot, so stray bytes at the end are never read as one.
  for (uint32_t n = 1; t.SlotOffset(n) + size <= data.size(); ++n) {
    const uint8_t* slot = data.data() + t.SlotOffset(n);
    if (slot[0] == 0 && std::string(reinterpret_cast<const char*>(slot + 10), code.size()) == code) return n;
  }
  ADD_FAILURE() << code;
  return 0;
}

const Damage kDamages[] = {
    {"MissingIndexFile", "Indexes do not match record data and are invalid",
     [](TableRepairTest& t, Items&) { std::filesystem::remove(t.PathOf(".IDX")); }},
    {"StrayBytesAtTheEnd", "Physical records not aligned on even record size boundaries",
     [](TableRepairTest& t, Items&) {
       auto data = t.ReadFile(".DAT");
       // Three bytes cannot form a whole slot.
       data.insert(data.end(), {1, 2, 3});
       t.WriteFile(".DAT", data);
     }},
    {"TwoRecordsWithOnePrimaryKey", "Indexes do not match record data and are invalid",
     [](TableRepairTest& t, Items& expected) {
       const uint32_t first = SlotOf(t, "C1010"), second = SlotOf(t, "C1020");
       auto data = t.ReadFile(".DAT");
       const uint16_t code = t.FieldOffset(kCode);
       // Copies C1010's 12-byte code field over C1020's, so two records carry one primary key;
       // repair keeps C1010's record and drops the other.
       std::copy_n(data.begin() + t.SlotOffset(first) + code, 12, data.begin() + t.SlotOffset(second) + code);
       t.WriteFile(".DAT", data);
       expected.erase("C1020");
     }},
    {"BrokenBlobChain", "Invalid intra-block pointer in BLOB file for physical record # ",
     [](TableRepairTest& t, Items& expected) {
       // C1059's memo spans several 64-byte blocks; its first block's next pointer leaves the file.
       const uint32_t slot = SlotOf(t, "C1059");
       auto data = t.ReadFile(".DAT");
       // The memo field holds the number of its first block one byte past the field's start.
       const int32_t first = GetInt32LE(data.data() + t.SlotOffset(slot) + t.FieldOffset(kNotes) + 1);
       auto blobs = t.ReadFile(".BLB");
       // A block's next pointer sits 4 bytes into it; 999999 points past the end of the file.
       PutInt32LE(blobs.data() + 512 + (first - 1) * kBlockSize + 4, 999999);
       t.WriteFile(".BLB", blobs);
       // What is left is the first block's data.
       expected["C1059"].notes.resize(kBlockSize - 18);
     }},
    {"RecordNamingAFreedBlock", "Freed block in BLOB chain in BLOB file for physical record # ",
     [](TableRepairTest& t, Items&) {
       // C1001's short memo fills one block, which goes onto the free list
       // unchanged: the value is whole, but the record is no sound one.
       auto data = t.ReadFile(".DAT");
       const int32_t block = GetInt32LE(data.data() + t.SlotOffset(SlotOf(t, "C1001")) + t.FieldOffset(kNotes) + 1);
       ASSERT_GT(block, 0);
       auto blobs = t.ReadFile(".BLB");
       // Links the block at the head of the free list: its next pointer takes the old head kept at
       // BLOB header byte 5, and the head becomes the block, which C1001 still names.
       PutInt32LE(blobs.data() + 512 + (block - 1) * kBlockSize + 4, GetInt32LE(blobs.data() + 5));
       PutInt32LE(blobs.data() + 5, block);
       t.WriteFile(".BLB", blobs);
     }},
    {"ChangeCutShort", "Change interrupted in table header",
     [](TableRepairTest& t, Items&) {
       auto data = t.ReadFile(".DAT");
       // Setting header byte 111 to 1 makes verification log that a change was interrupted.
       data[111] = 1;
       t.WriteFile(".DAT", data);
     }},
    {"WrongFreeChainLink", "Invalid next free record pointer",
     [](TableRepairTest& t, Items&) {
       auto data = t.ReadFile(".DAT");
       // Head of the chain of free slots; the deletions in SetUp ensure there is one.
       const int32_t head = GetInt32LE(data.data() + 9);
       ASSERT_GT(head, 0);
       // The free slot at the head now links to a slot still in use.
       PutInt32LE(data.data() + t.SlotOffset(static_cast<uint32_t>(head)) + 1, static_cast<int32_t>(SlotOf(t, "C1001")));
       t.WriteFile(".DAT", data);
     }},
    {"IndexPageWithAWrongCount", "Indexes do not match record data and are invalid",
     [](TableRepairTest& t, Items&) {
       auto index = t.ReadFile(".IDX");
       // Page 1 must exist whole; its 16-bit count at byte 1 is lowered by one.
       ASSERT_GT(index.size(), 2u * kIndexPageSize);
       PutUInt16LE(index.data() + kIndexPageSize + 1, static_cast<uint16_t>(GetUInt16LE(index.data() + kIndexPageSize + 1) - 1));
       t.WriteFile(".IDX", index);
     }},
};

// Each damage runs plain and encrypted, e.g. "BrokenBlobChain" and "BrokenBlobChainEncrypted".
INSTANTIATE_TEST_SUITE_P(Damages, DamageTest, ::testing::Combine(::testing::ValuesIn(kDamages), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Encrypted" : "");
                         });

TEST_F(TableRepairTest, SoundTableLogsOnlyStartAndEndAndAForcedRebuildChangesNoRecord) {
  const Items expected = Snapshot();
  std::vector<std::pair<std::string, int>> progress;
  MaintenanceEvents events;
  events.log = [&](const std::string& line) { log_.push_back(line); };
  events.progress = [&](const std::string& step, int percent) { progress.emplace_back(step, percent); };
  EXPECT_TRUE(RepairTable(directory_, "Items", {true, false}, events).sound);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0].rfind("Verification of table Items started at ", 0), 0u) << log_[0];
  EXPECT_EQ(log_[1].rfind("Verification of table Items completed at ", 0), 0u) << log_[1];
  // Default pacing: 0, 5, ... 95 and 100 for the slot pass, 0 and 100 for the headers.
  EXPECT_EQ(progress.front(), std::make_pair(std::string("Verifying headers"), 0));
  // Twenty-one steps: 0 to 100 in steps of 5.
  EXPECT_EQ(std::count_if(progress.begin(), progress.end(),
                          [](auto& p) { return p.first == "Verifying record and BLOB data"; }),
            21);
  EXPECT_EQ(progress.back(), std::make_pair(std::string("Verifying record and BLOB data"), 100));

  // A forced rebuild of a sound table reports it sound and changes no record.
  EXPECT_TRUE(Run({false, true})) << LogText();
  EXPECT_EQ(Snapshot(), expected);
  EXPECT_TRUE(Run({true, false})) << LogText();
}

TEST_F(TableRepairTest, AForcedRebuildStillDeletesARecordWhoseKeyIsTaken) {
  Items expected = Snapshot();
  const uint32_t first = SlotOf(*this, "C1010"), second = SlotOf(*this, "C1020");
  auto data = ReadFile(".DAT");
  const uint16_t code = FieldOffset(kCode);
  std::copy_n(data.begin() + SlotOffset(first) + code, 12, data.begin() + SlotOffset(second) + code);
  WriteFile(".DAT", data);
  expected.erase("C1020");

  EXPECT_FALSE(Run({false, true})) << LogText();
  // The log names the slot of the copy that lost its key.
  EXPECT_TRUE(Logged("Error rebuilding index keys for physical record # " + std::to_string(second) +
                     ", error fixed but physical record deleted"))
      << LogText();
  EXPECT_TRUE(Run({true, false})) << LogText();
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(TableRepairTest, AForcedRebuildStillReportsAnIndexMissingAKey) {
  const Items expected = Snapshot();
  {
    // The block closes the table again before the repair, which refuses an open table.
    auto table = directory_->OpenTable("Items", true, false);
    BTree& names = table->Indexes().Tree(1);
    // Drops one key from tree 1 and flushes, so the records are intact but the index lacks an
    // entry.
    ASSERT_TRUE(names.Remove(names.EntryAt(1).key.data()));
    table->FlushBuffers();
  }
  EXPECT_FALSE(Run({false, true})) << LogText();
  // A forced rebuild still logs the fix, even though it rebuilds every index anyway.
  EXPECT_TRUE(Logged("Invalid indexes fixed")) << LogText();
  EXPECT_TRUE(Run({true, false})) << LogText();
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(TableRepairTest, ALowAutoIncrementCounterIsRaised) {
  auto data = ReadFile(".DAT");
  // Header byte 17 set to 3, below the IDs already given to the 60 records.
  PutInt32LE(data.data() + 17, 3);
  WriteFile(".DAT", data);
  EXPECT_FALSE(Run({false, false}));
  EXPECT_TRUE(Logged("Invalid next available record ID (auto-increment), error fixed")) << LogText();
  auto cursor = Open("Items");
  std::vector<uint8_t> record;
  cursor->InitRecord(record);
  cursor->PutField(record, kCode, "New");
  cursor->Append(record);
  ASSERT_TRUE(cursor->FindKey({"New"}));
  cursor->GetCurrent(record);
  // After repair the counter has passed every ID in use, so the next append gets 61.
  EXPECT_EQ(std::get<int64_t>(cursor->GetField(record, kId)), 61);
}

TEST_F(TableRepairTest, AnOpenTableCannotBeChecked) {
  auto cursor = Open("Items");
  // The open cursor above must make RepairTable throw; FAIL is reached only if it does not.
  try {
    (void)Run({true, false});
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_OSEACCES);
  }
}

// Every test here runs on the encrypted table.
class EncryptedRepairTest : public TableRepairTest {
 protected:
  void SetUp() override {
    encrypted_ = true;
    TableRepairTest::SetUp();
  }
};

TEST_F(EncryptedRepairTest, ASoundTableChecksCleanAndWithoutThePasswordNothingIsReadOrWritten) {
  const Items expected = Snapshot();
  EXPECT_TRUE(Run({true, false})) << LogText();
  EXPECT_EQ(log_.size(), 2u) << LogText();
  EXPECT_TRUE(Run({false, true})) << LogText();
  EXPECT_EQ(Snapshot(), expected);

  // Without the password both verification and repair must refuse, with the rights error, and
  // leave all three files byte for byte as they were.
  session_->RemoveAllPasswords();
  const auto before = std::make_tuple(ReadRaw(".DAT"), ReadRaw(".IDX"), ReadRaw(".BLB"));
  EXPECT_EQ(ErrorCodeOf([&] { (void)Run({true, false}); }), VDB_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(ErrorCodeOf([&] { (void)Run({false, true}); }), VDB_NOTSUFFTABLERIGHTS);
  EXPECT_TRUE(before == std::make_tuple(ReadRaw(".DAT"), ReadRaw(".IDX"), ReadRaw(".BLB")));

  // A damaged key block is no wrong password.
  auto data = ReadRaw(".DAT");
  // Flips a byte inside the raw key block; with the right password back, the error is a corrupt
  // header, not a rights error.
  data[kDataHeaderSize + 10] ^= 0x5A;
  WriteRaw(".DAT", data);
  session_->AddPassword(kPassword);
  EXPECT_EQ(ErrorCodeOf([&] { (void)Run({false, false}); }), VDB_HEADERCORRUPT);
}

}  // namespace
}  // namespace vesk::testing
