/*
 * Checks how KeyCodec turns record slots into byte-comparable index keys, and how it compares and
 * prefix-matches them. Each test lays out fields with FieldList and fills a record image with
 * Slot. It then prepares an index definition and builds a codec over it. RecordKey, SearchKey,
 * Compare and PrefixMatches are checked against expected bytes or orderings. In the keys shown
 * here each field starts with a null flag byte, numbers are held big-endian, and non-unique keys
 * end with the record ID. The last test checks the errors PrepareIndexDefinition raises for bad
 * definitions and the key sizes it computes.
 */
#include "engine/files/BTree.h"

#include <gtest/gtest.h>

#include "engine/files/EngineError.h"
#include "tests/engine/files/IndexTestFixture.h"

namespace vesk {
namespace {

using testing::FieldList;
using testing::MakeIndex;
using testing::Slot;
using Key = std::vector<uint8_t>;

// The index is taken by value, so each call prepares its own copy as a secondary (non-primary)
// index of table "T" before the codec is built over the laid-out fields.
KeyCodec CodecFor(const FieldList& fields, IndexDefinition index, TableLocale locale = {}) {
  PrepareIndexDefinition(index, false, fields.Fields(), "T");
  return KeyCodec(index, 1, fields.Fields(), locale, "T");
}

TEST(KeyCodecTest, SortableFormOfEachType) {
  struct Case {
    const char* name;
    uint8_t type;
    uint8_t size;
    uint8_t physicalSize;
    Key value;  // slot bytes after the null flag; empty = null
    Key expected;
  };
  // Numbers are read little-endian from the slot and written big-endian. Signed types get the sign
  // bit flipped, so int32 -1 (FF FF FF FF) becomes 7F FF FF FF and 1 becomes 80 00 00 01. Unsigned
  // types are only reordered: uint32 0x80000001 stays 80 00 00 01 and word 0x1234 becomes 12 34. A
  // positive float flips its sign bit (3F F0 to BF F0), while a negative one inverts every bit (BF
  // F0 00.. to 40 0F FF..). A null is flag 0 followed by zeros over the whole width.
  const Case cases[] = {
      {"string", kTypeString, 5, 6, {'a', 'b', 0, 0, 0, 0}, {1, 'a', 'b', 0, 0, 0, 0}},
      {"int32 -1", kTypeInteger, 0, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {1, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"int32 1", kTypeInteger, 0, 4, {1, 0, 0, 0}, {1, 0x80, 0, 0, 1}},
      {"date", kTypeDate, 0, 4, {0xD0, 0x42, 0x0B, 0}, {1, 0x80, 0x0B, 0x42, 0xD0}},
      {"time", kTypeTime, 0, 4, {0x10, 0x27, 0, 0}, {1, 0x80, 0, 0x27, 0x10}},
      {"uint32", kTypeUInt32, 0, 4, {1, 0, 0, 0x80}, {1, 0x80, 0, 0, 1}},
      {"int16", kTypeSmallInt, 0, 2, {0xFE, 0xFF}, {1, 0x7F, 0xFE}},
      {"boolean", kTypeBoolean, 0, 2, {1, 0}, {1, 0, 1}},
      {"uint16", kTypeWord, 0, 2, {0x34, 0x12}, {1, 0x12, 0x34}},
      {"float 1", kTypeFloat, 0, 8, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {1, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"float -1", kTypeFloat, 0, 8, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF},
       {1, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"timestamp 0", kTypeTimestamp, 0, 8, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"int64 -1", kTypeLargeInt, 0, 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // 12.5: three digits, one decimal place -> 125,000 in the four-decimal form.
      {"bcd 12.5", kTypeBcd, 0, 34, {3, 0x01, 0x12, 0x50}, {1, 0x80, 0, 0, 0, 0, 0x01, 0xE8, 0x48}},
      {"bcd -12.5", kTypeBcd, 0, 34, {3, 0x81, 0x12, 0x50}, {1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x17, 0xB8}},
      {"bytes", kTypeBytes, 3, 3, {0xAA, 0xBB, 0xCC}, {1, 0xAA, 0xBB, 0xCC}},
      {"null int32", kTypeInteger, 0, 4, {}, {0, 0, 0, 0, 0}},
      {"null string", kTypeString, 3, 4, {}, {0, 0, 0, 0, 0}},
  };
  // A fresh FieldList per case makes the single field field 1 at offset 9. The record ID 9 never
  // shows in the key because MakeIndex defaults to a unique index.
  for (const Case& c : cases) {
    FieldList fields;
    fields.Add(c.type, c.size, c.physicalSize);
    KeyCodec codec = CodecFor(fields, MakeIndex("I", {1}));
    Slot slot(fields, 9);
    // An empty value leaves the slot zeroed with null flag 0, which is the null case.
    if (!c.value.empty()) slot.Raw(1, c.value);
    EXPECT_EQ(codec.RecordKey(slot.Data()), c.expected) << c.name;
  }
}

TEST(KeyCodecTest, AutoIncrementAndPhysicalKeysUseTheRecordId) {
  FieldList fields;
  FieldDefinition& autoInc = fields.Add(kTypeInteger, 0, 4);
  autoInc.subtype = kSubtypeAutoInc;
  // Moving the auto-increment field to offset 5 makes it read the record ID in the slot prefix.
  // Record ID 0x0102 therefore yields 80 00 01 02 after the flag.
  autoInc.offset = 5;
  Slot slot(fields, 0x0102);
  EXPECT_EQ(CodecFor(fields, MakeIndex("I", {1})).RecordKey(slot.Data()), (Key{1, 0x80, 0, 1, 2}));

  // This definition skips PrepareIndexDefinition, so keySize 5 (flag plus four bytes) is set by
  // hand. With kPhysicalIndexSlot the key again comes from the record ID, here 7, in a slot whose
  // first byte is 1.
  IndexDefinition physical;
  physical.name = "Sys Deleted";
  physical.keySize = 5;
  physical.unique = true;
  KeyCodec codec(physical, kPhysicalIndexSlot, fields.Fields(), {}, "T");
  std::vector<uint8_t> deleted(fields.RecordSize(), 0);
  deleted[0] = 1;
  PutInt32LE(deleted.data() + 5, 7);
  EXPECT_EQ(codec.RecordKey(deleted.data()), (Key{1, 0x80, 0, 0, 7}));
}

TEST(KeyCodecTest, CaseInsensitiveNamesOrderAccentsAfterZ) {
  FieldList fields;
  fields.String(10);
  IndexDefinition index = MakeIndex("Names", {1}, false);
  index.caseInsensitive = true;
  KeyCodec codec = CodecFor(fields, index);
  auto key = [&](const std::string& name, int32_t id) { return codec.RecordKey(Slot(fields, id).Text(1, name).Data()); };

  Key lower = key("smith", 2);
  Key upper = key("SMITH", 10);
  // The first 12 bytes, the flag plus the 11-byte slot of String(10), match once case is folded.
  // Only the trailing record ID differs.
  EXPECT_EQ(Key(lower.begin(), lower.begin() + 12), Key(upper.begin(), upper.begin() + 12));
  EXPECT_LT(codec.Compare(lower.data(), upper.data()), 0);  // same name: record ID decides
  // After upper-casing, é still leads with UTF-8 byte 0xC3, which is above every ASCII letter, so
  // it sorts after Z.
  EXPECT_GT(codec.Compare(key("élan", 1).data(), key("Zorro", 1).data()), 0);
  // An upper-cased value that grows is cut at a character boundary within its slot.
  Key grown = key("ßßßßß", 1);  // becomes SSSSSSSSSS, ten bytes
  // Five ß take ten UTF-8 bytes and upper-case to ten S, exactly filling the size-10 field. Byte
  // 11 is the last byte of the string slot and stays zero.
  EXPECT_EQ(std::string(grown.begin() + 1, grown.begin() + 11), "SSSSSSSSSS");
  EXPECT_EQ(grown[11], 0);
}

TEST(KeyCodecTest, DescendingFieldIsStoredInverted) {
  FieldList fields;
  fields.String(3);
  fields.Add(kTypeSmallInt, 0, 2);
  IndexDefinition index = MakeIndex("I", {1, 2});
  index.fieldDescending = {true, false};
  KeyCodec codec = CodecFor(fields, index);
  Key ab = codec.RecordKey(Slot(fields, 1).Text(1, "AB").Raw(2, {1, 0}).Data());
  // The descending string field is stored complemented: flag 1 becomes FE, 'A' becomes BE and 'B'
  // becomes BD. The ascending small int keeps flag 1 and 80 01.
  EXPECT_EQ(ab, (Key{0xFE, 0xBE, 0xBD, 0xFF, 0x00, 1, 0x80, 0x01}));
  Key b = codec.RecordKey(Slot(fields, 1).Text(1, "B").Raw(2, {1, 0}).Data());
  // Complemented 'B' (BD) is below complemented 'A' (BE), so "B" sorts before "AB".
  EXPECT_LT(codec.Compare(b.data(), ab.data()), 0);

  // A wholly descending index keeps its keys and reverses the comparison.
  IndexDefinition whole = MakeIndex("W", {1, 2});
  whole.descending = true;
  KeyCodec reversed = CodecFor(fields, whole);
  Key plain = reversed.RecordKey(Slot(fields, 1).Text(1, "AB").Raw(2, {1, 0}).Data());
  // Byte 1 is the uncomplemented 'A'.
  EXPECT_EQ(plain[1], 'A');
  // The first byte that differs is 'A' against 'B', so the reversed comparison ranks "AB" above
  // "B" even though the second key leaves field 2 null.
  EXPECT_GT(reversed.Compare(plain.data(), reversed.RecordKey(Slot(fields, 1).Text(1, "B").Data()).data()), 0);
}

TEST(KeyCodecTest, SearchKeysArePaddedAndMatchPrefixes) {
  FieldList fields;
  fields.String(6);
  fields.Add(kTypeInteger, 0, 4);
  // The index is non-unique over String(6) and an int32, so each key is 8 + 5 bytes of fields plus
  // a 4-byte record ID, 17 in all.
  KeyCodec codec = CodecFor(fields, MakeIndex("I", {1, 2}, false));
  size_t match = 0;
  // Three characters of the first field give a match length of 4, the flag plus "smi". Fill::Low
  // pads the other 13 bytes with zeros and Fill::High pads them with 0xFF, so low and high bracket
  // every key that starts with "smi".
  Key low = codec.SearchKey({std::string("smi")}, 3, KeyCodec::Fill::Low, match);
  EXPECT_EQ(match, 4u);
  EXPECT_EQ(low, (Key{1, 's', 'm', 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Key high = codec.SearchKey({std::string("smi")}, 3, KeyCodec::Fill::High, match);
  EXPECT_EQ(Key(high.begin() + 4, high.end()), Key(13, 0xFF));

  Key smith = codec.RecordKey(Slot(fields, 3).Text(1, "smith").Raw(2, {5, 0, 0, 0}).Data());
  Key smart = codec.RecordKey(Slot(fields, 3).Text(1, "smart").Raw(2, {5, 0, 0, 0}).Data());
  EXPECT_TRUE(codec.PrefixMatches(smith.data(), low.data(), match));
  // "smart" differs from "smi" at its third character, inside the matched length.
  EXPECT_FALSE(codec.PrefixMatches(smart.data(), low.data(), match));
  EXPECT_LE(codec.Compare(low.data(), smith.data()), 0);
  EXPECT_GE(codec.Compare(high.data(), smith.data()), 0);

  // Whole fields: the match covers both fields, the record ID is padded.
  Key full = codec.SearchKey({std::string("smith"), int64_t{5}}, 0, KeyCodec::Fill::Low, match);
  // 13 is the 8 bytes of the string field plus the 5 of the integer field. Only the record ID is
  // padding.
  EXPECT_EQ(match, 13u);
  EXPECT_TRUE(codec.PrefixMatches(smith.data(), full.data(), match));
  // Text that cannot become the integer field's value is refused.
  EXPECT_THROW(codec.SearchKey({std::string("x"), std::string("five")}, 0, KeyCodec::Fill::Low, match),
               EVdbEngineError);
}

TEST(KeyCodecTest, LanguageComparisonIgnoresAccents) {
  FieldList fields;
  fields.String(10);
  const TableLocale german{0x0407, 0};
  // Under the locale passed here, Compare ignores accents, so "Müller" equals "Muller", and
  // "Ärger" sorts before "Bauer".
  KeyCodec codec = CodecFor(fields, MakeIndex("I", {1}), german);
  auto key = [&](const std::string& name) { return codec.RecordKey(Slot(fields, 1).Text(1, name).Data()); };
  EXPECT_EQ(codec.Compare(key("Müller").data(), key("Muller").data()), 0);
  EXPECT_LT(codec.Compare(key("Muller").data(), key("Nagel").data()), 0);
  EXPECT_LT(codec.Compare(key("Ärger").data(), key("Bauer").data()), 0);

  size_t match = 0;
  // The prefix "Mü" matches both spellings but not a name starting with N.
  Key search = codec.SearchKey({std::string("Mü")}, 2, KeyCodec::Fill::Low, match);
  EXPECT_TRUE(codec.PrefixMatches(key("Muller").data(), search.data(), match));
  EXPECT_TRUE(codec.PrefixMatches(key("Müller").data(), search.data(), match));
  EXPECT_FALSE(codec.PrefixMatches(key("Nagel").data(), search.data(), match));
  // A high-filled "Mu" lies above every "Mu…" key, such as "Muzzle", and below "Nagel".
  Key high = codec.SearchKey({std::string("Mu")}, 2, KeyCodec::Fill::High, match);
  EXPECT_GT(codec.Compare(high.data(), key("Muzzle").data()), 0);
  EXPECT_LT(codec.Compare(high.data(), key("Nagel").data()), 0);
}

TEST(KeyCodecTest, DefinitionErrors) {
  FieldList fields;
  // A String(255) has a 256-byte slot and takes 257 key bytes. String(6) takes 8 and String(7)
  // takes 9, which gives the sums in the cases below.
  fields.String(255);
  fields.String(255);
  fields.String(6);
  fields.String(7);
  fields.Add(kTypeBlob, 0, 8);
  struct Case {
    IndexDefinition index;
    bool primary;
    uint16_t code;
    const char* indexName;
  };
  // Primary-index errors carry the index name "Primary". Field 9 does not exist, since only five
  // fields are defined. Field 5 is a BLOB. Seventeen key fields exceed the limit, and that error
  // carries no index name.
  std::vector<Case> cases = {
      {MakeIndex("", {1}), false, VDB_INDEXNAMEREQUIRED, ""},
      {MakeIndex("1st", {1}), false, VDB_INVALIDINDEXNAME, "1st"},
      {MakeIndex("I", {0}), false, VDB_INVALIDIDXDESC, "I"},
      {MakeIndex("", {9}), true, VDB_INVALIDIDXDESC, "Primary"},
      {MakeIndex("", {5}), true, VDB_SEARCHCOLREQD, "Primary"},
      {MakeIndex("I", {1, 2, 4}), false, VDB_INVALIDKEY, "I"},  // 257 + 257 + 9 = 523 bytes
      {MakeIndex("I", std::vector<uint16_t>(17, 3)), false, VDB_INDEXLIMIT, ""},
  };
  for (Case& c : cases) {
    try {
      PrepareIndexDefinition(c.index, c.primary, fields.Fields(), "T");
      // Reaching this line means the definition was accepted although it should have failed.
      ADD_FAILURE() << "accepted " << c.code;
    } catch (const EVdbEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code);
      EXPECT_EQ(error.Context().indexName, c.indexName) << c.code;
    }
  }
  IndexDefinition largest = MakeIndex("I", {1, 2, 3});  // 257 + 257 + 8 = 522 bytes
  PrepareIndexDefinition(largest, false, fields.Fields(), "T");
  // Fields 1, 2 and 3 total 522 bytes and are accepted, while the 523 bytes of fields 1, 2 and 4
  // were refused above.
  EXPECT_EQ(largest.keySize, 522);
  IndexDefinition nonUnique = MakeIndex("I", {3}, false);
  PrepareIndexDefinition(nonUnique, false, fields.Fields(), "T");
  // A non-unique index adds the 4 record ID bytes to field 3's 8 bytes.
  EXPECT_EQ(nonUnique.keySize, 8 + 4);
}

}  // namespace
}  // namespace vesk
