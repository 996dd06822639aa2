/*
 * Tests the on-disk layout of index files byte by byte, and how an index file handles limits,
 * damage and a second writer. Helpers read raw bytes from the file and build expected page images
 * out of little-endian numbers and texts prefixed by their length. Each layout test makes a file
 * with NewIndexFile, opens an IndexFile over it and compares what Flush wrote with the expected
 * image. Other tests check the limit on secondary indexes and lookups by name, the refusal of
 * damaged headers, the refusal to grow past the size limit, and how one IndexFile sees another's
 * changes through the header stamp.
 */
#include "engine/files/IndexFile.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/files/BTree.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexHeader.h"
#include "tests/engine/files/IndexTestFixture.h"

namespace vesk {
namespace {

using testing::FieldList;
using testing::MakeIndex;
using testing::NewIndexFile;
using testing::Slot;
using Bytes = std::vector<uint8_t>;

// Reads length bytes at offset; a short read is recorded as a failure without stopping the test.
Bytes ReadBytes(OsFile& file, uint64_t offset, size_t length) {
  Bytes bytes(length);
  EXPECT_EQ(file.ReadAt(offset, bytes.data(), length), length);
  return bytes;
}

void Put(Bytes& image, size_t offset, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
}

// Writes a text as a one-byte length followed by its characters, the form index names take in a
// definition slot.
void PutText(Bytes& image, size_t offset, const std::string& text) {
  image[offset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), image.begin() + offset + 1);
}

// A 6-character string field and a four-byte integer field; HeaderBytes shows the string's key as
// 8 bytes.
FieldList NameAndNumber() {
  FieldList fields;
  fields.String(6);
  fields.Add(kTypeInteger, 0, 4);
  return fields;
}

TEST(IndexFileTest, HeaderBytes) {
  FieldList fields = NameAndNumber();
  auto file = NewIndexFile("Header", fields.Fields(), MakeIndex("", {1}),
                           {MakeIndex("ByNum", {2}, false, kCompressFull)});
  {
    IndexFile index(file, fields.Fields(), TableLocale{});
    index.IncActiveRecordCount();
    index.Flush();
  }
  // The expected header is a whole page of zeros with only the encoded values set.
  Bytes expected(kIndexPageSize, 0);
  Put(expected, 0, {1, 0, 0, 0});  // stamp: one header write since creation
  // Byte 8 is the version (5), bytes 9-12 the next page number (1, the header being page 0), and
  // byte 13 the count of secondary indexes (1).
  Put(expected, 8, {5, 1, 0, 0, 0, 1});
  // Slot 0, the primary: no name, key 8 bytes, unique, field 1.
  Put(expected, 14 + 31, {8, 0, 0, 0, 1, 0, 1});
  // Bytes 54-55 of a slot hold the first key field number, low byte first.
  Put(expected, 14 + 54, {1, 0});
  // Slot 1: "ByNum", 5 + 4 bytes, not unique, full compression, field 2.
  PutText(expected, 134, "ByNum");
  Put(expected, 134 + 31, {9, 0, 0, 0, 0, 3, 1});
  Put(expected, 134 + 54, {2, 0});
  // Definition slots are 120 bytes each from offset 14, so slot 31 begins at 14 + 31 × 120 = 3734,
  // slot 32 at 3854, and the 33 slots end at 3974.
  PutText(expected, 3734, "Sys Deleted");
  Put(expected, 3734 + 31, {5, 0, 0, 0, 1, 0, 0});
  PutText(expected, 3854, "Sys Text");
  Put(expected, 3854 + 31, {68, 0, 0, 0, 0, 3, 0});
  expected[3854 + 100] = 1;  // no subtree counts
  // Besides the stamp, the only count raised before the flush was IncActiveRecordCount's, and its
  // 1 is what is expected at 3974.
  Put(expected, 3974, {1, 0, 0, 0, 0});
  EXPECT_EQ(ReadBytes(*file, 0, kIndexPageSize), expected);
  // With no entries the file is only the header page long.
  EXPECT_EQ(file->Size(), kIndexPageSize);
}

TEST(IndexFileTest, DefinitionBytes) {
  IndexDefinition index = MakeIndex("Names", {3, 1}, false, kCompressTrailing);
  index.keySize = 300;
  index.caseInsensitive = true;
  index.fieldDescending = {false, true};
  index.rootPage = 0x01020304;
  index.firstFreePage = 7;
  index.firstParameterPage = 9;
  index.temporary = true;
  // The buffer is one byte longer than a slot and filled with 0xEE, so any write past the slot
  // would show in its last byte.
  Bytes image(kIndexDefinitionSize + 1, 0xEE);
  EncodeIndexDefinition(index, image.data());
  Bytes expected(kIndexDefinitionSize, 0);
  PutText(expected, 0, "Names");
  // Key size 300 lies at 31 as 0x2C 0x01, low byte first; byte 36 holds the compression (2 here, 3
  // for full compression in HeaderBytes) and byte 37 the count of key fields (2).
  Put(expected, 31, {0x2C, 0x01, 0, 1, 0, 2, 2, 0, 1});
  Put(expected, 54, {3, 0, 1, 0});
  // Root page 0x01020304 at 86 is stored low byte first as 4 3 2 1, followed by the free page 7
  // and the parameter page 9.
  Put(expected, 86, {4, 3, 2, 1, 7, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 1});
  expected.push_back(0xEE);  // nothing written past the slot
  EXPECT_EQ(image, expected);
  // Decoding the same bytes gives back the name, field numbers, their directions, the root and the
  // flags.
  IndexDefinition back = DecodeIndexDefinition(image.data());
  EXPECT_EQ(back.name, "Names");
  EXPECT_EQ(back.fieldNumbers, index.fieldNumbers);
  EXPECT_EQ(back.fieldDescending, index.fieldDescending);
  EXPECT_EQ(back.rootPage, index.rootPage);
  EXPECT_TRUE(back.temporary && back.caseInsensitive && !back.unique);
}

// Two keys "AB" (record 1) and "AC" (record 2) of a string[7] field, per
// compression mode, as they lie on the root leaf.
TEST(IndexFileTest, LeafEntriesPerCompression) {
  struct Case {
    uint8_t compression;
    bool unique;
    Bytes entries;
  };
  // Each key is 9 bytes and each entry ends with its four-byte record number. Trailing compression
  // stores the count of dropped bytes and then the rest: 6 dropped leaves 1 'A' 'B'. Full
  // compression first stores how many bytes the key shares with the one before, so "AC" after "AB"
  // keeps 2 shared and 6 dropped, and stores only 'C'.
  const Case cases[] = {
      {kCompressNone, true, {1, 'A', 'B', 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'A', 'C', 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
      {kCompressDuplicate, true, {0, 1, 'A', 'B', 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'C', 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
      {kCompressTrailing, true, {6, 1, 'A', 'B', 1, 0, 0, 0, 6, 1, 'A', 'C', 2, 0, 0, 0}},
      {kCompressFull, true, {0, 6, 1, 'A', 'B', 1, 0, 0, 0, 2, 6, 'C', 2, 0, 0, 0}},
      // Non-unique: the record-ID suffix (IDs 1 and 2) stays whole behind the trimmed key.
      {kCompressTrailing, false, {6, 1, 'A', 'B', 0x80, 0, 0, 1, 1, 0, 0, 0, 6, 1, 'A', 'C', 0x80, 0, 0, 2, 2, 0, 0, 0}},
      {kCompressFull, false, {0, 6, 1, 'A', 'B', 0x80, 0, 0, 1, 1, 0, 0, 0, 2, 6, 'C', 0x80, 0, 0, 2, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FieldList fields;
    fields.String(7);
    auto file = NewIndexFile("Leaf", fields.Fields(), std::nullopt, {MakeIndex("I", {1}, c.unique, c.compression)});
    IndexFile index(file, fields.Fields(), TableLocale{});
    BTree& tree = index.Tree(1);
    // "AC" is inserted before "AB", so the layouts also show that the leaf keeps its entries in
    // key order.
    tree.Insert(tree.Keys().RecordKey(Slot(fields, 2).Text(1, "AC").Data()).data(), 2);
    tree.Insert(tree.Keys().RecordKey(Slot(fields, 1).Text(1, "AB").Data()).data(), 1);
    index.Flush();
    Bytes expected(kIndexPageSize, 0);
    // The root leaf is page 1; its header puts the byte length of the entries at offset 11, and
    // the entries start at 13.
    Put(expected, 0, {3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(c.entries.size()), 0});
    std::copy(c.entries.begin(), c.entries.end(), expected.begin() + 13);
    EXPECT_EQ(ReadBytes(*file, kIndexPageSize, kIndexPageSize), expected)
        << int(c.compression) << (c.unique ? " unique" : " non-unique");
  }
}

TEST(IndexFileTest, SecondaryIndexLimitsAndNames) {
  FieldList fields = NameAndNumber();
  auto file = NewIndexFile("Limits", fields.Fields(), MakeIndex("", {1}), {});
  IndexFile index(file, fields.Fields(), TableLocale{});
  // Each successful add returns its slot number, 1, 2 and so on; once the limit is reached another
  // add raises VDB_INDEXLIMIT.
  for (int i = 1; i <= kMaxSecondaryIndexes; ++i) EXPECT_EQ(index.AddSecondaryIndex(MakeIndex("I" + std::to_string(i), {2})), i);
  try {
    index.AddSecondaryIndex(MakeIndex("Extra", {2}));
    ADD_FAILURE();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_INDEXLIMIT);
  }
  // Deleting slot 30 makes room again, so the next failure comes from the name: "i7" clashes with
  // "I7" because names are compared without regard to case.
  index.DeleteIndex(30);
  try {
    index.AddSecondaryIndex(MakeIndex("i7", {2}));
    ADD_FAILURE();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_INDEXEXISTS);
  }
  EXPECT_EQ(index.FindIndex("I7"), 7);
  EXPECT_EQ(index.FindIndex("sys text"), kTextIndexSlot);
  // The primary is found by its empty name, and "sys text" finds the built-in text slot regardless
  // of case.
  EXPECT_EQ(index.FindIndex(""), kPrimarySlot);
  EXPECT_FALSE(index.FindIndex("Nope").has_value());
  index.Flush();
  IndexFile reopened(file, fields.Fields(), TableLocale{});
  // After the reopen, the deletion of slot 30 leaves 29 secondary indexes, and slot 29 still holds
  // "I29".
  EXPECT_EQ(reopened.SecondaryCount(), 29);
  EXPECT_EQ(reopened.Definition(29).name, "I29");
}

// Damaged headers are refused with 8961 (12035 for another version).
TEST(IndexFileTest, DamagedHeaders) {
  FieldList fields = NameAndNumber();
  auto file = NewIndexFile("BadHeader", fields.Fields(), MakeIndex("", {1}), {MakeIndex("A", {2}), MakeIndex("B", {1})});
  {
    IndexFile index(file, fields.Fields(), TableLocale{});
    for (int32_t id = 1; id <= 50; ++id)
      index.Tree(1).Insert(index.Tree(1).Keys().RecordKey(Slot(fields, id).Raw(2, {uint8_t(id), 0, 0, 0}).Data()).data(), id);
    index.Flush();
  }
  const Bytes good = ReadBytes(*file, 0, kIndexPageSize);
  struct Case {
    const char* what;
    size_t offset;
    Bytes bytes;
    uint16_t code;
  };
  // Slot 1 starts at 134 and slot 2 at 254, so byte 255 is slot 2's first name character: "B"
  // becoming "a" duplicates slot 1's "A" once case is ignored. Field 3 does not exist in a table
  // with two fields, and root page 9 lies beyond the pages the file holds.
  const Case cases[] = {
      {"version", 8, {4}, VDB_OLDVERSION},
      {"secondary count", 13, {31}, VDB_HEADERCORRUPT},
      {"next page", 9, {0, 0, 0, 0}, VDB_HEADERCORRUPT},
      {"root beyond the file", 134 + 86, {9, 0, 0, 0}, VDB_HEADERCORRUPT},
      {"duplicate name", 255, {'a'}, VDB_HEADERCORRUPT},
      {"name not a letter", 135, {'_'}, VDB_HEADERCORRUPT},
      {"field number", 134 + 54, {3, 0}, VDB_HEADERCORRUPT},
      {"key size", 134 + 31, {6, 0}, VDB_HEADERCORRUPT},
      {"too many key fields", 134 + 37, {17}, VDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    Bytes image = good;
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.offset);
    // Each case starts again from the good image and writes its damaged copy over the header page.
    file->WriteAt(0, image.data(), image.size());
    try {
      IndexFile index(file, fields.Fields(), TableLocale{});
      ADD_FAILURE() << c.what;
    } catch (const EVdbEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code) << c.what;
    }
  }
  // Any single flipped bit of the header: refused or opened, never a crash.
  for (size_t offset = 0; offset < kIndexPageSize; ++offset) {
    Bytes image = good;
    // Every byte of the header has one bit flipped in turn, cycling through the eight bit
    // positions.
    image[offset] ^= static_cast<uint8_t>(1u << (offset % 8));
    file->WriteAt(0, image.data(), image.size());
    try {
      IndexFile index(file, fields.Fields(), TableLocale{});
      index.CheckIntegrity();
    } catch (const EVdbEngineError&) {
    }
  }
}

TEST(IndexFileTest, FileThatCannotGrowRefusesNewPages) {
  FieldList fields = NameAndNumber();
  auto file = NewIndexFile("Full", fields.Fields(), MakeIndex("", {1}), {});
  Bytes header = ReadBytes(*file, 0, kIndexPageSize);
  // Setting the next page number to 976562 means the first new page the insert needs would pass
  // the size limit, so the insert raises VDB_TABLEFULL.
  PutInt32LE(header.data() + 9, 976562);  // one more page would pass 4,000,000,000 bytes
  file->WriteAt(0, header.data(), header.size());
  IndexFile index(file, fields.Fields(), TableLocale{});
  Bytes key = index.Tree(0).Keys().RecordKey(Slot(fields, 1).Text(1, "x").Data());
  try {
    index.Tree(0).Insert(key.data(), 1);
    ADD_FAILURE();
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_TABLEFULL);
  }
}

TEST(IndexFileTest, AnotherWriterIsDetectedByTheStamp) {
  FieldList fields = NameAndNumber();
  auto file = NewIndexFile("Stamp", fields.Fields(), MakeIndex("", {1}), {});
  // Two IndexFiles over one file act as two users; the reader picks up the writer's work through
  // CheckForChanges.
  IndexFile reader(file, fields.Fields(), TableLocale{});
  IndexFile writer(file, fields.Fields(), TableLocale{});
  EXPECT_EQ(reader.Tree(0).Count(), 0u);
  EXPECT_FALSE(reader.CheckForChanges());
  for (int32_t id = 1; id <= 500; ++id) {
    writer.Tree(0).Insert(writer.Tree(0).Keys().RecordKey(Slot(fields, id).Text(1, std::to_string(id)).Data()).data(), id);
    writer.IncActiveRecordCount();
  }
  // The synced flush writes the header, and with it a new stamp, which the reader then finds
  // changed.
  writer.Flush({.sync = true});
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(reader.ActiveRecordCount(), 500);
  EXPECT_EQ(reader.Tree(0).Count(), 500u);
  EXPECT_EQ(reader.CheckIntegrity(), "");

  // Clear cuts the file back to its header page, and after CheckForChanges the reader sees an
  // empty tree and a zero record count.
  writer.Clear();
  EXPECT_EQ(file->Size(), kIndexPageSize);
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(reader.Tree(0).Count(), 0u);
  EXPECT_EQ(reader.ActiveRecordCount(), 0);
}

}  // namespace
}  // namespace vesk
