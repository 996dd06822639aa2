/*
 * Tests the table data file through the engine, checking what it does against bytes read straight
 * from disk. The fixture gives each test a fresh folder and creates `People.DAT` with
 * `CreateTable`. `Open` drops any open `DataFile` and opens the file again, so a test can check
 * what survives a close. The byte helpers read and rewrite the file outside the engine to lay out
 * or damage it. Tests that count transfers wrap the opened file in `CountingFile`, so the `reads`
 * and `writes` counts show read-ahead, cache hits and run-wise flushes.
 */
#include "engine/files/DataFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/SlotWriter.h"
#include "tests/engine/files/CountingFile.h"
#include "tests/support/Definitions.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Forwards to `testing::MakeField`; size and subtype default to 0 so each call names only what
// differs from a plain field.
FieldDefinition Field(std::string name, uint8_t type, uint8_t size = 0, uint8_t subtype = 0) {
  return testing::MakeField(std::move(name), type, size, subtype);
}

// ID (auto-increment), Name string[10] upper case, Born date: record size 9 + 12 + 5 = 26.
DataFileParams PeopleParams() {
  // Field offsets below follow the layout the tests check: a 9-byte slot prefix, then each field
  // as one flag byte followed by its physical bytes.
  DataFileParams params;
  params.description = "People";
  FieldDefinition name = Field("Name", kTypeString, 10);
  name.required = true;
  name.charCase = kCaseUpper;
  name.defaultValue = "nobody";
  params.fields = {Field("ID", kTypeInteger, 0, kSubtypeAutoInc), name, Field("Born", kTypeDate)};
  return params;
}

using testing::ErrorCodeOf;

// Counts the transfers that reach the file, to see the cache at work.
using testing::CountingFile;

// Every test works on `path_`; `file_` and `data_` are set only between `Open` and `Close`.
class DataFileTest : public ::testing::Test {
 protected:
  // A fresh folder per test means no file from an earlier test can be opened by mistake.
  void SetUp() override {
    dir_ = testing::FreshTestFolder("vesk_datafile");
    path_ = (dir_ / "People.DAT").string();
  }
  void TearDown() override {
    Close();
    fs::remove_all(dir_);
  }

  // The file is closed on both paths, and a throwing `Create` rethrows after closing, so
  // validation tests can look at the file's size right after a refusal.
  void CreateTable(const DataFileParams& params) {
    auto file = FileList::Instance().Create(path_, OpenMode::Shared, false, IfExists::Replace);
    try {
      DataFile::Create(*file, params);
    } catch (...) {
      FileList::Instance().Close(file);
      throw;
    }
    FileList::Instance().Close(file);
  }
  // Any earlier `DataFile` reference goes stale here, because `data_` is replaced; tests that
  // reopen take the new reference, as `data = &Open()` does.
  DataFile& Open() {
    Close();
    file_ = FileList::Instance().Open(path_, OpenMode::Shared, false, false);
    data_ = std::make_unique<DataFile>(file_);
    return *data_;
  }
  // The `DataFile` is destroyed before its file is closed, so it stops using the file before
  // `FileList` lets it go.
  void Close() {
    data_.reset();
    if (file_) FileList::Instance().Close(file_);
    file_.reset();
  }

  // Reads the file with standard streams, so it shows only what the engine has already written,
  // not what sits in its cache.
  std::vector<uint8_t> FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Truncates and rewrites the whole file behind the engine's back; only a later `Open` sees the
  // new bytes.
  void SetFileBytes(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A read-modify-write of four little-endian bytes, used to set header counters to values no
  // ordinary run would reach.
  void PatchInt32(size_t offset, int32_t value) const {
    std::vector<uint8_t> bytes = FileBytes();
    PutInt32LE(bytes.data() + offset, value);
    SetFileBytes(bytes);
  }

  // Appends a record with `name` the way the engine does: slot, ID, values.
  uint32_t Append(DataFile& data, const std::string& name, bool hasPrimaryIndex = true) {
    // `hasPrimaryIndex` decides whether freed slots may be handed out again; the no-index test
    // relies on this.
    uint32_t number = data.AllocateSlot(hasPrimaryIndex);
    std::vector<uint8_t> slot(data.RecordSize());
    // Fills the field defaults first, so any field the caller leaves alone reads as it would for a
    // new record.
    InitRecord(data.Fields(), slot.data(), slot.size(), {}, data.TableName());
    // The record ID comes from the header counter, so each `Append` moves `lastRecordId` on by
    // one.
    SetSlotRecordId(slot.data(), data.TakeNextRecordId());
    // Field 1 is `Name` in `PeopleParams`; the other tables that use `Append` only need field 1 to
    // take a short text.
    PutFieldValue(data.Fields()[1], slot.data(), name, {}, data.TableName());
    data.WriteRecord(number, slot.data());
    return number;
  }
  // `Name` is upper case in `PeopleParams`, so a name stored as "ann" reads back as "ANN".
  FieldValue NameOf(DataFile& data, uint32_t number) {
    std::vector<uint8_t> slot(data.RecordSize());
    data.ReadRecord(number, slot.data());
    return GetFieldValue(data.Fields()[1], slot.data());
  }

  fs::path dir_;
  std::string path_;
  std::shared_ptr<OsFile> file_;
  std::unique_ptr<DataFile> data_;
};

// A new file is the 127-byte header plus one 768-byte definition per field, with no slots.
TEST_F(DataFileTest, WritesTheHeaderDefinitionsAndSlotsByteForByte) {
  CreateTable(PeopleParams());
  std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 127u + 3 * 768);
  const uint8_t* h = bytes.data();
  EXPECT_EQ(GetInt32LE(h + 0), 1);      // update stamp
  EXPECT_EQ(GetInt32LE(h + 4), 512);    // BLOB block size
  EXPECT_EQ(h[8], 5);                   // version
  EXPECT_EQ(GetInt32LE(h + 9), 0);      // first free
  EXPECT_EQ(GetInt32LE(h + 13), 1);     // next record number
  EXPECT_EQ(GetInt32LE(h + 17), 0);     // last record ID
  EXPECT_EQ(GetUInt16LE(h + 21), 26);   // record size
  EXPECT_EQ(GetUInt16LE(h + 23), 3);    // fields
  EXPECT_EQ(GetUInt16LE(h + 25), 0);    // BLOB fields
  EXPECT_EQ(GetShortString(h + 35, 50), "People");
  EXPECT_EQ(h[86], 0);
  EXPECT_EQ(h[87], 0);                  // no password
  EXPECT_EQ(GetInt32LE(h + 116), 32100);
  EXPECT_EQ(GetInt32LE(h + 120), 0);
  EXPECT_EQ(h[124] | h[125] | h[126], 0);
  // Last updated: local days since 1899-12-30 minus 693594.
  double expectedUpdated = Today().day - 2 * 693594.0;
  // The one-day tolerance allows for the date changing between creating the file and running this
  // check.
  EXPECT_NEAR(GetDoubleLE(h + 27), expectedUpdated, 1.0);

  struct Def {
    uint16_t number;
    const char* name;
    uint8_t type, subtype, size, physicalSize;
    uint16_t offset;
  };
  // `ID` sits at offset 5, inside the slot prefix. `Name` takes size 10 plus 1, so 11 physical
  // bytes at 9. `Born` comes after them at 9 + 11 + 1 = 21.
  const Def defs[] = {{1, "ID", 6, 29, 0, 4, 5}, {2, "Name", 1, 0, 10, 11, 9}, {3, "Born", 2, 0, 0, 4, 21}};
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t* d = bytes.data() + 127 + 768 * i;
    EXPECT_EQ(GetUInt16LE(d), defs[i].number);
    EXPECT_EQ(GetShortString(d + 2, 30), defs[i].name);
    EXPECT_EQ(d[84], defs[i].type);
    EXPECT_EQ(d[85], defs[i].subtype);
    EXPECT_EQ(d[86], defs[i].size);
    EXPECT_EQ(d[88], defs[i].physicalSize);
    EXPECT_EQ(GetUInt16LE(d + 90), defs[i].offset);
    // Bytes 247 to 767 of each definition are zero; the bit-flip test skips them for that reason.
    EXPECT_TRUE(std::all_of(d + 247, d + 768, [](uint8_t b) { return b == 0; }));
  }
  // The `Name` definition is the second one, so it starts 768 bytes after the first.
  const uint8_t* name = bytes.data() + 127 + 768;
  EXPECT_EQ(name[92], 1);  // required
  EXPECT_EQ(name[93], 2);  // upper case
  EXPECT_EQ(GetShortString(name + 196, 50), "nobody");

  DataFile& data = Open();
  ASSERT_EQ(Append(data, "ann"), 1u);
  data.Flush();
  bytes = FileBytes();
  // One append grows the file by exactly one 26-byte slot.
  ASSERT_EQ(bytes.size(), 127u + 3 * 768 + 26);
  EXPECT_EQ(GetInt32LE(bytes.data() + 0), 2);   // stamp advanced by the write
  EXPECT_EQ(GetInt32LE(bytes.data() + 13), 2);  // next record number
  EXPECT_EQ(GetInt32LE(bytes.data() + 17), 1);  // last record ID
  const std::vector<uint8_t> expectedSlot = {0, 1, 0, 0, 0,                       // active, number 1
                                             1, 0, 0, 0,                          // record ID 1
                                             1, 'A', 'N', 'N', 0, 0, 0, 0, 0, 0, 0, 0,  // Name
                                             0, 0, 0, 0, 0};                      // Born: null
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 26, bytes.end()), expectedSlot);
}

TEST_F(DataFileTest, LaysOutEveryTypeInDefinitionOrder) {
  DataFileParams params;
  params.fields = {Field("S", kTypeString, 20),   Field("D", kTypeDate),      Field("B", kTypeBlob, 0, kSubtypeMemo),
                   Field("L", kTypeBoolean),      Field("I16", kTypeSmallInt), Field("I32", kTypeInteger),
                   Field("F", kTypeFloat),        Field("N", kTypeBcd),       Field("Y", kTypeBytes, 16),
                   Field("T", kTypeTime),         Field("TS", kTypeTimestamp), Field("W", kTypeWord),
                   Field("U", kTypeUInt32),       Field("E", kTypeExtended),   Field("V", kTypeVarBytes, 7),
                   Field("I64", kTypeLargeInt),   Field("A", kTypeInteger, 0, kSubtypeAutoInc)};
  params.fields[3].size = 9;      // forced to 0
  params.fields[6].decimals = 2;  // forced to 0
  params.fields[7].decimals = 4;
  LayoutFields(params, "T");
  // Physical sizes for each field in order; the auto-increment field comes last here.
  const uint8_t sizes[] = {21, 4, 8, 2, 2, 4, 8, 34, 16, 4, 8, 2, 4, 10, 7, 8, 4};
  // Offsets start after the 9-byte prefix, and each field takes its physical size plus its flag
  // byte. For example, `S` at 9 with 21 bytes puts `D` at 31.
  uint32_t offset = 9;
  for (size_t i = 0; i < params.fields.size(); ++i) {
    const FieldDefinition& f = params.fields[i];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.number, i + 1);
    EXPECT_EQ(f.physicalSize, sizes[i]);
    // The auto-increment field lives at offset 5, inside the prefix, and does not move the running
    // offset.
    if (f.IsAutoInc()) {
      EXPECT_EQ(f.offset, 5);
    } else {
      EXPECT_EQ(f.offset, offset);
      offset += sizes[i] + 1;
    }
  }
  EXPECT_EQ(params.fields[3].size, 0);
  EXPECT_EQ(params.fields[6].decimals, 0);
  EXPECT_EQ(params.fields[7].decimals, 4);

  DataFileParams autoIncOnly;
  autoIncOnly.fields = {Field("ID", kTypeInteger, 0, kSubtypeAutoInc)};
  CreateTable(autoIncOnly);
  // A table of only an auto-increment field adds nothing to the prefix, so its record size is 9.
  EXPECT_EQ(Open().RecordSize(), 9);
}

TEST_F(DataFileTest, TrimsAndCutsNamesAtCharacterBoundaries) {
  DataFileParams params;
  // "a" followed by fifteen two-byte characters is 31 bytes: the cut drops the last whole character.
  std::string accented = "a";
  // "a" plus fifteen two-byte characters is 31 bytes. A 30-byte cut would split the last
  // character, so only 29 bytes are kept.
  for (int i = 0; i < 15; ++i) accented += "\xC3\xA9";
  params.fields = {Field("  Name  ", kTypeString, 5), Field(std::string(40, 'x'), kTypeDate),
                   Field(accented, kTypeTime)};
  LayoutFields(params, "T");
  EXPECT_EQ(params.fields[0].name, "Name");
  // A plain 40-character name is cut to 30 bytes.
  EXPECT_EQ(params.fields[1].name, std::string(30, 'x'));
  EXPECT_EQ(params.fields[2].name, accented.substr(0, 29));
}

TEST_F(DataFileTest, RefusesBadDefinitionsWithTheirCodes) {
  auto with = [](std::vector<FieldDefinition> fields) {
    DataFileParams params;
    params.fields = std::move(fields);
    return params;
  };
  auto many = [](size_t count, uint8_t type, uint8_t size) {
    std::vector<FieldDefinition> fields;
    for (size_t i = 0; i < count; ++i) fields.push_back(Field("F" + std::to_string(i), type, size));
    return fields;
  };
  // A pointer to member lets one helper set the default, minimum or maximum text of a field.
  auto withText = [](uint8_t type, std::string FieldDefinition::*text, std::string value) {
    FieldDefinition field = Field("F", type);
    field.*text = std::move(value);
    return field;
  };
  // The preset number 1 clashes with the number the first field gets, which makes the "duplicate
  // number" case.
  FieldDefinition numbered = Field("B", kTypeDate);
  numbered.number = 1;
  DataFileParams smallBlocks = with({Field("M", kTypeBlob)});
  // A block size of 63 is refused with the BLOB limit code.
  smallBlocks.blobBlockSize = 63;
  DataFileParams unknownLanguage = with({Field("A", kTypeDate)});
  unknownLanguage.languageId = 0x00FF;

  struct Case {
    const char* what;
    DataFileParams params;
    uint16_t code;
  };
  const Case cases[] = {
      {"empty name", with({Field("   ", kTypeDate)}), VDB_INVALIDFIELDNAME},
      {"digit first", with({Field("1st", kTypeDate)}), VDB_INVALIDFIELDNAME},
      {"same name in other case", with({Field("Name", kTypeDate), Field("NAME", kTypeTime)}), VDB_INVALIDFIELDNAME},
      {"names before types", with({Field("A", 0), Field("2", kTypeDate)}), VDB_INVALIDFIELDNAME},
      {"duplicate number", with({Field("A", kTypeDate), numbered}), VDB_INVALIDFLDTYPE},
      {"type 0", with({Field("A", 0)}), VDB_INVALIDFLDTYPE},
      {"unknown type", with({Field("A", 16)}), VDB_INVALIDFLDTYPE},
      {"string over 250", with({Field("A", kTypeString, 251)}), VDB_INVALIDFLDTYPE},
      {"bad integer default", with({withText(kTypeInteger, &FieldDefinition::defaultValue, "abc")}),
       VDB_INVALIDVCHKSTRUCT},
      {"CURRENT_TIME on a date", with({withText(kTypeDate, &FieldDefinition::defaultValue, "CURRENT_TIME")}),
       VDB_INVALIDVCHKSTRUCT},
      {"CURRENT_DATE as minimum", with({withText(kTypeDate, &FieldDefinition::minValue, "CURRENT_DATE")}),
       VDB_INVALIDVCHKSTRUCT},
      {"impossible date maximum", with({withText(kTypeDate, &FieldDefinition::maxValue, "2023-02-29")}),
       VDB_INVALIDVCHKSTRUCT},
      {"1025 fields", with(many(1025, kTypeBoolean, 0)), VDB_FLDLIMIT},
      {"129 BLOB fields", with(many(129, kTypeBlob, 0)), VDB_BLOBLIMIT},
      {"BLOB block of 63", smallBlocks, VDB_BLOBLIMIT},
      {"record over 65,535", with(many(261, kTypeString, 250)), VDB_RECTOOBIG},
      {"unknown language", unknownLanguage, VDB_CANNOTLOADLDDRV},
  };
  // Each case runs against the same path; a refusal must come before anything is written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorCodeOf([&] { CreateTable(c.params); }), c.code);
    // `CreateTable` replaces the file first, so a validation failure leaves it at zero bytes.
    EXPECT_EQ(fs::file_size(path_), 0u);  // validation errors leave the file untouched
  }

  // The largest table fits at 65,529 bytes; 261 such fields would need 9 + 261 × 252 = 65,781,
  // over 65,535.
  DataFileParams largest = with(many(260, kTypeString, 250));  // 9 + 260 x 252 = 65,529
  EXPECT_EQ(ErrorCodeOf([&] { CreateTable(largest); }), 0);
}

// Freed slots form a chain whose head is at header offset 9; each freed slot's bytes 1 to 4 point
// to the next one. Freeing 3 and then 5 gives 5 → 3 → 0.
TEST_F(DataFileTest, ReusesFreedSlotsLastFreedFirst) {
  CreateTable(PeopleParams());
  DataFile* data = &Open();
  for (int i = 1; i <= 5; ++i) Append(*data, "r" + std::to_string(i));
  data->FreeSlot(3, true);
  data->FreeSlot(5, true);
  data->Flush();

  std::vector<uint8_t> bytes = FileBytes();
  // Slots start after the header and three definitions, 26 bytes each.
  auto slotAt = [&](uint32_t n) { return bytes.data() + 127 + 3 * 768 + (n - 1) * 26; };
  EXPECT_EQ(GetInt32LE(bytes.data() + 9), 5);  // head of the chain
  // A status byte of 1 marks a deleted slot.
  EXPECT_EQ(slotAt(5)[0], 1);
  EXPECT_EQ(GetInt32LE(slotAt(5) + 1), 3);
  EXPECT_EQ(slotAt(3)[0], 1);
  EXPECT_EQ(GetInt32LE(slotAt(3) + 1), 0);
  EXPECT_EQ(GetInt32LE(slotAt(4) + 1), 4);  // active slots hold their own number

  data = &Open();  // the chain survives closing
  // Reuse follows the chain, 5 and then 3; once it is empty, slot 6 is appended.
  EXPECT_EQ(Append(*data, "x"), 5u);
  EXPECT_EQ(Append(*data, "y"), 3u);
  EXPECT_EQ(Append(*data, "z"), 6u);
  EXPECT_EQ(NameOf(*data, 3), FieldValue(std::string("Y")));
  // Five appends and three more give a last record ID of 8; reusing slots does not reuse IDs.
  EXPECT_EQ(data->Header().lastRecordId, 8);
}

TEST_F(DataFileTest, WithoutPrimaryIndexSlotsAreNeverReused) {
  CreateTable(PeopleParams());
  DataFile& data = Open();
  for (int i = 1; i <= 3; ++i) Append(data, "r", false);
  data.FreeSlot(1, false);
  data.FreeSlot(2, false);
  // The head is the last slot freed, with no link, so slot 1 has dropped out of the chain.
  EXPECT_EQ(data.Header().firstFreeRecord, 2);
  std::vector<uint8_t> slot(data.RecordSize());
  data.ReadRecord(2, slot.data());
  EXPECT_EQ(GetInt32LE(slot.data() + 1), 0);  // a chain of one
  // The slot count grows instead, and the chain head is cleared.
  EXPECT_EQ(Append(data, "n", false), 4u);
  EXPECT_EQ(data.Header().firstFreeRecord, 0);
}

TEST_F(DataFileTest, CountersWrapFromTheLargestValueToOne) {
  CreateTable(PeopleParams());
  // The stored BLOB signature is set one below the largest 32-bit value before opening.
  PatchInt32(112, 2147483646);  // last BLOB signature
  DataFile& data = Open();
  // As the next takes show, this leaves the last record ID at 2147483646, so one take reaches the
  // largest value and the next wraps to 1.
  data.UpdateHeader("d", 2147483646, 0, 0);
  EXPECT_EQ(data.TakeNextRecordId(), 2147483647);
  EXPECT_EQ(data.TakeNextRecordId(), 1);
  EXPECT_EQ(data.TakeNextBlobSignature(), 2147483647);
  EXPECT_EQ(data.TakeNextBlobSignature(), 1);
  // `NoteRecordId` raises the last ID to 10, and the lower 4 leaves it there, so the next take
  // gives 11.
  data.NoteRecordId(10);
  data.NoteRecordId(4);
  EXPECT_EQ(data.TakeNextRecordId(), 11);
  data.Flush();
  EXPECT_EQ(Open().Header().lastRecordId, 11);
}

TEST_F(DataFileTest, RefusesSlotsPastTheTableLimits) {
  // Files of the limit size are sparse: only the header is written.
  DataFileParams params;
  params.fields = {Field("ID", kTypeInteger, 0, kSubtypeAutoInc)};
  CreateTable(params);
  // Next record number 200,000,000, with the file sized to match 199,999,999 slots of 9 bytes, so
  // the header passes its checks. Exactly one more slot fits.
  PatchInt32(13, 200000000);
  fs::resize_file(path_, 127 + 768 + uint64_t{199999999} * 9);
  EXPECT_EQ(Open().AllocateSlot(false), 200000000u);
  EXPECT_EQ(ErrorCodeOf([&] { data_->AllocateSlot(false); }), VDB_TABLEFULL);

  Close();
  params.fields = {Field("Text", kTypeString, 250)};  // record size 261
  CreateTable(params);
  // (4,000,000,000 − 895) / 261 = 15,325,667. Slots up to that number end at 3,999,999,982 bytes,
  // and one more would pass the limit.
  const uint32_t lastFitting = (4000000000u - 127 - 768) / 261;
  PatchInt32(13, static_cast<int32_t>(lastFitting));
  fs::resize_file(path_, 127 + 768 + uint64_t{lastFitting - 1} * 261);
  EXPECT_EQ(Open().AllocateSlot(true), lastFitting);
  EXPECT_EQ(ErrorCodeOf([&] { data_->AllocateSlot(true); }), VDB_TABLEFULL);
}

TEST_F(DataFileTest, RefusesDamagedHeadersAndOtherVersions) {
  CreateTable(PeopleParams());
  Append(Open(), "a");
  Append(*data_, "b");
  data_->Flush();
  Close();
  const std::vector<uint8_t> good = FileBytes();
  // Offset of the second definition, `Name`; cases add the byte offsets within a definition to it.
  const size_t def2 = 127 + 768;

  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    uint16_t code;
  };
  const Case cases[] = {
      {"version 4", 8, {4}, VDB_OLDVERSION},
      {"next record number", 13, {2}, VDB_HEADERCORRUPT},
      {"first free past the end", 9, {3}, VDB_HEADERCORRUPT},
      {"first free negative", 9, {0xFF, 0xFF, 0xFF, 0xFF}, VDB_HEADERCORRUPT},
      {"record size", 21, {27}, VDB_HEADERCORRUPT},
      {"field count over 1024", 23, {0x01, 0x04}, VDB_HEADERCORRUPT},
      {"BLOB field count", 25, {1}, VDB_HEADERCORRUPT},
      {"unknown language", 103, {0xFF, 0x00}, VDB_CANNOTLOADLDDRV},
      {"name length over 30", def2 + 2, {31}, VDB_HEADERCORRUPT},
      {"name not starting with a letter", def2 + 3, {'_'}, VDB_HEADERCORRUPT},
      {"name equal to another", def2 + 2, {2, 'I', 'D'}, VDB_HEADERCORRUPT},
      {"field number", def2, {3}, VDB_HEADERCORRUPT},
      {"type 0", def2 + 84, {0}, VDB_HEADERCORRUPT},
      {"string size over 250", def2 + 86, {251}, VDB_HEADERCORRUPT},
      {"size on a date", def2 + 768 + 86, {4}, VDB_HEADERCORRUPT},
      {"decimals on a string", def2 + 87, {2}, VDB_HEADERCORRUPT},
      {"physical size", def2 + 88, {12}, VDB_HEADERCORRUPT},
      {"offset", def2 + 90, {10}, VDB_HEADERCORRUPT},
      {"bad date default", def2 + 768 + 196, {3, 'x', 'y', 'z'}, VDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    // Each case damages a fresh copy of the good bytes, so only one fault is present at a time.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(c.offset));
    SetFileBytes(bytes);
    EXPECT_EQ(ErrorCodeOf([&] { Open(); }), c.code);
  }

  // The data length must be a whole number of 26-byte slots; −1, +1 and +25 all break that.
  for (int extra : {-1, 1, 25}) {
    std::vector<uint8_t> bytes = good;
    bytes.resize(bytes.size() + extra);
    SetFileBytes(bytes);
    EXPECT_EQ(ErrorCodeOf([&] { Open(); }), VDB_HEADERCORRUPT) << extra;
  }
  // 100 bytes is shorter than the 127-byte header.
  SetFileBytes(std::vector<uint8_t>(good.begin(), good.begin() + 100));
  EXPECT_EQ(ErrorCodeOf([&] { Open(); }), VDB_HEADERCORRUPT);
}

// Each byte is flipped with three masks, and then every slot and field is read and a record
// appended. Opening may throw only one of four engine codes; anything else fails the test.
TEST_F(DataFileTest, EveryDamagedByteIsRefusedOrReadSafely) {
  CreateTable(PeopleParams());
  Append(Open(), "a");
  Append(*data_, "b");
  data_->FreeSlot(1, true);
  data_->Flush();
  Close();
  const std::vector<uint8_t> good = FileBytes();
  // An in-memory copy keeps the thousands of rewrites off the disk.
  auto copy = FileList::Instance().Create("Flipped.DAT", OpenMode::Shared, true, IfExists::Replace);
  for (size_t offset = 0; offset < good.size(); ++offset) {
    // This wraps around below offset 127, but it is used only once the offset is known to be
    // inside the definitions.
    const size_t inDefinition = (offset - 127) % 768;
    // Skips bytes 247 to 767 of each definition, which are zero and never read.
    if (offset >= 127 && offset < 127 + 3 * 768 && inDefinition >= 247) continue;  // never read
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = good;
      bytes[offset] ^= mask;
      // Truncating first makes the copy exactly the damaged bytes, with no leftovers from a longer
      // earlier write.
      copy->Truncate(0);
      copy->WriteAt(0, bytes.data(), bytes.size());
      try {
        DataFile data(copy);
        std::vector<uint8_t> slot(data.RecordSize());
        for (uint32_t n = 1; n <= data.SlotCount(); ++n) {
          data.ReadRecord(n, slot.data());
          for (const FieldDefinition& field : data.Fields()) (void)GetFieldValue(field, slot.data());
        }
        Append(data, "c");
        data.Flush({.header = true});
      } catch (const EVdbEngineError& error) {
        EXPECT_TRUE(error.ErrorCode() == VDB_HEADERCORRUPT || error.ErrorCode() == VDB_OLDVERSION ||
                    error.ErrorCode() == VDB_CANNOTLOADLDDRV || error.ErrorCode() == VDB_FILECORRUPT)
            << "offset " << offset << ": " << error.what();
      }
    }
  }
  FileList::Instance().Close(copy);
  FileList::Instance().Remove("Flipped.DAT", true);
}

TEST_F(DataFileTest, ReadsAheadAndWritesChangedRecordsInRuns) {
  DataFileParams params;
  params.fields = {Field("Text", kTypeString, 90)};  // record size 9 + 92 = 101
  CreateTable(params);
  DataFile* data = &Open();
  std::vector<uint8_t> slot(data->RecordSize());
  for (int i = 1; i <= 1000; ++i) {
    uint32_t number = data->AllocateSlot(true);
    std::fill(slot.begin(), slot.end(), 0);
    SetSlotRecordId(slot.data(), data->TakeNextRecordId());
    PutFieldValue(data->Fields()[0], slot.data(), "row " + std::to_string(i), {}, "T");
    data->WriteRecord(number, slot.data());
  }
  data->Flush();
  Close();

  file_ = FileList::Instance().Open(path_, OpenMode::Shared, false, false);
  auto counting = std::make_shared<CountingFile>(file_);
  data_ = std::make_unique<DataFile>(counting);
  counting->reads = 0;
  for (uint32_t n = 1; n <= 1000; ++n) {
    data_->ReadRecord(n, slot.data());
    ASSERT_EQ(GetFieldValue(data_->Fields()[0], slot.data()), FieldValue("row " + std::to_string(n)));
  }
  // With 8192 / 101 = 81 slots per read, 1000 slots take 13 reads: 12 full ones cover 972 slots,
  // and a 13th covers the rest.
  EXPECT_EQ(counting->reads, 13);  // 8192 / 101 = 81 slots per read

  // Scattered reads take one slot each and leave the recent ones cached.
  counting->reads = 0;
  for (uint32_t n : {100u, 300u, 700u, 1000u}) data_->ReadRecord(n, slot.data());
  // One of the four scattered records is still cached from earlier reads, so only three reach the
  // file.
  EXPECT_EQ(counting->reads, 3);

  // Written out of order, the dirty slots are sorted into runs at flush time, giving three slot
  // writes plus the header.
  for (uint32_t n : {20u, 11u, 10u, 12u, 500u, 21u}) data_->WriteRecord(n, slot.data());
  counting->writes = 0;
  data_->Flush();
  EXPECT_EQ(counting->writes, 4);  // slots 10-12, 20-21, 500, then the header

}

TEST_F(DataFileTest, DropsTheLeastRecentlyUsedRecord) {
  DataFileParams params;
  for (int i = 0; i < 20; ++i) params.fields.push_back(Field("S" + std::to_string(i), kTypeString, 250));
  // 9 + 20 × 252 = 5049 bytes per record; a second slot would not fit in the 8192-byte read.
  CreateTable(params);  // record size 5049: no read-ahead beyond the slot asked for
  DataFile& data = Open();
  for (int i = 0; i < 4; ++i) Append(data, "r" + std::to_string(i));
  data.Flush();
  Close();
  file_ = FileList::Instance().Open(path_, OpenMode::Shared, false, false);
  auto counting = std::make_shared<CountingFile>(file_);
  data_ = std::make_unique<DataFile>(counting);
  // Room for exactly two records, so a third read evicts one.
  data_->SetCacheLimits(2 * 5049, 8192);
  std::vector<uint8_t> slot(data_->RecordSize());
  struct Step {
    uint32_t record;
    int reads;  // reads the step costs
  };
  // 1 and 2 miss. 1 hits, leaving 2 least recent. 3 misses and evicts 2. 1 hits, and 2 misses and
  // evicts 3. 1 hits, and 3 misses again.
  const Step steps[] = {{1, 1}, {2, 1}, {1, 0}, {3, 1}, {1, 0}, {2, 1}, {1, 0}, {3, 1}};
  for (const Step& step : steps) {
    counting->reads = 0;
    data_->ReadRecord(step.record, slot.data());
    EXPECT_EQ(counting->reads, step.reads) << "record " << step.record;
  }
}

TEST_F(DataFileTest, ChangesKeptInTheCacheSurviveEvictionAndReachTheFile) {
  CreateTable(PeopleParams());
  DataFile& data = Open();
  // A cache of three records is smaller than the ten written, so changed records must be written
  // out when evicted.
  data.SetCacheLimits(3 * 26, 8192);
  for (int i = 1; i <= 10; ++i) Append(data, "p" + std::to_string(i));
  data.FreeSlot(4, true);
  // Flushing the header and syncing before reopening puts the free slot and all ten records on
  // disk.
  data.Flush({.header = true, .sync = true});
  DataFile& reopened = Open();
  ASSERT_EQ(reopened.SlotCount(), 10u);
  for (uint32_t n = 1; n <= 10; ++n) {
    std::vector<uint8_t> slot(reopened.RecordSize());
    reopened.ReadRecord(n, slot.data());
    EXPECT_EQ(SlotIsDeleted(slot.data()), n == 4);
    if (n != 4) {
      EXPECT_EQ(GetFieldValue(reopened.Fields()[1], slot.data()), FieldValue("P" + std::to_string(n)));
    }
  }
}

TEST_F(DataFileTest, AnotherWriterIsSeenThroughTheUpdateStamp) {
  CreateTable(PeopleParams());
  DataFile& writer = Open();
  Append(writer, "old");
  writer.Flush();
  // The reader shares the writer's file but keeps its own cache and its own copy of the update
  // stamp.
  DataFile reader(file_);
  // Nothing has been written since the reader opened, so its stamp still matches.
  EXPECT_FALSE(reader.CheckForChanges());
  EXPECT_EQ(NameOf(reader, 1), FieldValue(std::string("OLD")));

  std::vector<uint8_t> slot(writer.RecordSize());
  writer.ReadRecord(1, slot.data());
  PutFieldValue(writer.Fields()[1], slot.data(), "new", {}, "People");
  writer.WriteRecord(1, slot.data());
  writer.Flush();
  // The writer's flush advanced the stamp. The reader notices and then reads the new name rather
  // than its cached one.
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(NameOf(reader, 1), FieldValue(std::string("NEW")));
  // Once it has caught up, the reader reports no change until the stamp moves again.
  EXPECT_FALSE(reader.CheckForChanges());
}

// A fill written past the page cache (in aligned blocks, its first and last
// partial blocks through the cache) leaves the very file a fill through the
// cache does, over several buffers of slots that straddle block boundaries.
TEST_F(DataFileTest, SlotsFilledInBulkMakeTheSameFileThroughThePageCacheOrPastIt) {
  constexpr size_t kSlots = 5000;
  std::vector<std::vector<uint8_t>> files;
  uint64_t dataStart = 0;
  // `UINT64_MAX` is never reached, so every slot goes through the page cache; 0 sends the fill
  // past it.
  for (const uint64_t directFillBytes : {UINT64_MAX, uint64_t{0}}) {
    CreateTable(PeopleParams());
    DataFile& data = Open();
    SlotWriter writer(data, 1000, directFillBytes);
    writer.Expect(kSlots, false);
    for (size_t i = 0; i < kSlots; ++i) {
      uint32_t number = 0;
      uint8_t* slot = writer.Next(number);
      InitRecord(data.Fields(), slot, data.RecordSize(), {}, data.TableName());
      PutFieldValue(data.Fields()[1], slot, "n" + std::to_string(i), {}, data.TableName());
      // Active slots hold their own number in bytes 1 to 4, as `ReusesFreedSlotsLastFreedFirst`
      // checks.
      PutUInt32LE(slot + 1, number);
      SetSlotRecordId(slot, static_cast<int32_t>(number));
    }
    writer.Finish();
    data.Flush({.header = true});
    EXPECT_EQ(NameOf(data, kSlots), FieldValue("N" + std::to_string(kSlots - 1)));
    dataStart = data.DataStart();
    Close();
    files.push_back(FileBytes());
  }
  // The header differs by its update stamp.
  ASSERT_EQ(files[0].size(), dataStart + kSlots * 26);
  const auto start = static_cast<std::ptrdiff_t>(dataStart);
  EXPECT_TRUE(std::equal(files[0].begin() + start, files[0].end(), files[1].begin() + start, files[1].end()));
}

// Damage is never handed out as a record: a zeroed slot (active, no record
// ID) or a status other than active or deleted raises 8962 on every read
// path, while its neighbours still read.
TEST_F(DataFileTest, ASlotThatIsNeitherARecordNorAFreeSlotIsRefused) {
  for (const int damage : {0, 1}) {
    SCOPED_TRACE(damage == 0 ? "zeroed" : "status 7");
    CreateTable(PeopleParams());
    uint64_t slot2 = 0;
    size_t recordSize = 0;
    {
      DataFile& data = Open();
      for (const char* name : {"a", "b", "c"}) Append(data, name);
      data.Flush();
      // Slot 2 starts one record after the data start.
      slot2 = data.DataStart() + data.RecordSize();
      recordSize = data.RecordSize();
      Close();
    }
    std::vector<uint8_t> bytes = FileBytes();
    if (damage == 0) {
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(slot2), recordSize, 0);
    } else {
      // 7 is neither active nor deleted.
      bytes[slot2] = 7;
    }
    SetFileBytes(bytes);
    DataFile& data = Open();
    std::vector<uint8_t> slot(data.RecordSize() * 3);
    EXPECT_EQ(NameOf(data, 1), FieldValue("A"));
    EXPECT_EQ(NameOf(data, 3), FieldValue("C"));
    // Both the single-record read and the range read over the damage refuse it, while slots 1 and
    // 3 still read alone.
    EXPECT_EQ(ErrorCodeOf([&] { data.ReadRecord(2, slot.data()); }), VDB_FILECORRUPT);
    EXPECT_EQ(ErrorCodeOf([&] { data.ReadSlots(1, 3, slot.data()); }), VDB_FILECORRUPT);
    Close();
  }
}

TEST_F(DataFileTest, ClearEmptiesTheTable) {
  CreateTable(PeopleParams());
  DataFile& data = Open();
  for (int i = 0; i < 3; ++i) Append(data, "x");
  data.Flush();
  data.Clear();
  EXPECT_EQ(data.SlotCount(), 0u);
  // Clearing leaves only the header and definitions on disk.
  EXPECT_EQ(fs::file_size(path_), 127u + 3 * 768);
  DataFile& reopened = Open();
  EXPECT_EQ(reopened.Header().lastRecordId, 0);
  EXPECT_EQ(reopened.Header().firstFreeRecord, 0);
  // The last record ID and the free chain were reset, so the first append is slot 1 again.
  EXPECT_EQ(Append(reopened, "y"), 1u);
  // A null buffer works here only because the slot-number check fails first: slot 2 is past the
  // count, and 0 is never a slot.
  EXPECT_EQ(ErrorCodeOf([&] { reopened.ReadRecord(2, nullptr); }), VDB_FILECORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { reopened.ReadRecord(0, nullptr); }), VDB_FILECORRUPT);
}

TEST(DataFileVersionTest, NamesFormatVersions) {
  EXPECT_EQ(VersionText(5), "3.00");
  EXPECT_EQ(VersionText(0), "1.00");
  EXPECT_EQ(VersionText(4), "2.00");
  // A version byte with no known name gives an empty text.
  EXPECT_EQ(VersionText(6), "");
}

}  // namespace
}  // namespace vesk
