// Encrypted tables through the object layer: what they hold, what their
// files show, and how passwords open them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "TableFixture.h"
#include "engine/core/ExpressionFilter.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "tests/support/ErrorCode.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// The single password used throughout. Letter case counts, as the OnPassword test shows.
constexpr char kPassword[] = "Tr0ub4dor&3";
// Field index of the Notes memo in the People layout.
constexpr size_t kNotes = 4;

// The People layout with encryption on and the given password. The description is later checked to
// be unreadable in the files but readable once the table is opened.
TableDefinition EncryptedPeople(const std::string& password = kPassword) {
  TableDefinition definition = PeopleDefinition();
  definition.data.encrypted = true;
  definition.data.password = password;
  definition.data.description = "Private contacts";
  return definition;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// XOR with 0x5A always changes the byte. The file is reopened for each flip, so only that one byte
// differs.
void FlipByte(const fs::path& path, std::streamoff offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(offset);
  const char byte = static_cast<char>(file.get());
  file.seekp(offset);
  file.put(static_cast<char>(byte ^ 0x5A));
}

class TableEncryptionTest : public TableTest {
 protected:
  // Returns the Notes memo of the cursor's current record as text.
  std::string Memo(TDataCursor& cursor) {
    std::vector<uint8_t> record;
    cursor.GetCurrent(record);
    std::vector<uint8_t> value = cursor.ReadBlob(record, kNotes);
    return {value.begin(), value.end()};
  }
};

TEST_F(TableEncryptionTest, RecordsIndexesAndBlobsSurviveChangesAndReopening) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);
  session_->AddPassword(kPassword);
  // 5000 bytes span a chain of many blobs blocks.
  const std::string longMemo(5000, 'm');  // a chain of many blocks
  {
    auto cursor = Open("People");
    Add(*cursor, {{1, std::string("Zimmermann")}, {2, std::string("Erika")}, {kNotes, longMemo}});
    Add(*cursor, {{1, std::string("Adler")}, {2, std::string("Hans")}, {3, int64_t{41}}});
    Add(*cursor, {{1, std::string("Meyer")}, {2, std::string("Lena")}, {kNotes, std::string("short note")}});
    Add(*cursor, {{1, std::string("Brandt")}, {2, std::string("Ute")}});

    // Positions on a record number, edits a copy of the shown record, sets one field and posts it.
    auto change = [&](uint32_t recNo, size_t field, const FieldValue& value) {
      ASSERT_TRUE(cursor->SetRecNo(recNo));
      std::vector<uint8_t> shown;
      std::vector<uint8_t> record;
      cursor->GetCurrent(shown);
      cursor->Edit(shown, record);
      cursor->PutField(record, field, value);
      cursor->Post(record);
    };
    change(2, 1, std::string("Abel"));
    change(3, kNotes, std::string("rewritten note"));
    ASSERT_TRUE(cursor->SetRecNo(4));
    cursor->Delete();
    Add(*cursor, {{1, std::string("Kraus")}, {2, std::string("Jan")}});  // reuses the deleted slot
  }
  {
    auto cursor = Open("People");
    EXPECT_EQ(cursor->Table().Data().Header().description, "Private contacts");
    // Four added, one deleted and one more added leave 4 records.
    EXPECT_EQ(cursor->RecordCount(), 4u);
    cursor->SetIndexName("LNameIndex");
    // Brandt was deleted and Adler renamed Abel, so the LName order is Abel, Kraus, Meyer,
    // Zimmermann.
    EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"Abel", "Kraus", "Meyer", "Zimmermann"}));
    // In the same order only Abel (formerly Adler) has Age 41.
    EXPECT_EQ(Column(*cursor, 3), (std::vector<std::string>{"41", "<null>", "<null>", "<null>"}));
    // An empty index name goes back to the default order. In it the first record is Zimmermann's
    // and the third is Meyer's.
    cursor->SetIndexName("");
    ASSERT_TRUE(cursor->MoveFirst());
    EXPECT_EQ(Memo(*cursor), longMemo);
    ASSERT_TRUE(cursor->MoveNext() && cursor->MoveNext());
    EXPECT_EQ(Memo(*cursor), "rewritten note");
    EXPECT_EQ(cursor->Table().Indexes().CheckIntegrity(), "");
    // A full filter build reads the slots in large chunks past the cache.
    cursor->AddFilter(std::make_shared<const CompiledFilter>(
        CompiledFilter::Compile("FName LIKE '%e%'", cursor->Fields(), cursor->Table().Locale(), {}, "People")));
    // Erika and Lena pass but Hans and Jan do not, giving 2. Erika's only "e" is a capital, so the
    // match here ignores case.
    EXPECT_EQ(cursor->RecordCount(), 2u);
  }
}

TEST_F(TableEncryptionTest, TheFilesShowNeitherPasswordNorNamesNorValuesButKeepCountsReadable) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);
  directory_->CreateTable("Plain", PeopleDefinition(), IfExists::Refuse);
  session_->AddPassword(kPassword);
  {
    auto cursor = Open("People");
    Add(*cursor, {{1, std::string("Zimmermann")}, {2, std::string("Erika")}, {kNotes, std::string("Allergic to nuts")}});
  }
  const std::vector<uint8_t> data = FileBytes(folder_ / "People.DAT");
  // The password, the stored names and values, the field and index names and the description must
  // not appear in the data, index or blob file.
  for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
    const std::vector<uint8_t> bytes = FileBytes(folder_ / ("People" + std::string(extension)));
    for (const char* secret : {kPassword, "Zimmermann", "Erika", "Allergic", "LName", "FName", "Notes", "ZIndex",
                               "LNameIndex", "NameIndex", "Private contacts"}) {
      EXPECT_FALSE(Contains(bytes, secret)) << extension << " shows " << secret;
    }
  }
  // Field count and record size stay where they are, plain, as in a plain table.
  const std::vector<uint8_t> plain = FileBytes(folder_ / "Plain.DAT");
  // The plain header is 127 bytes; the damage test's offsets take the key block as starting just
  // after it.
  ASSERT_GE(data.size(), 127u);
  // Offset 23 holds the field count (5) and offset 21 the record size, which here equals the plain
  // table's.
  EXPECT_EQ(GetUInt16LE(data.data() + 23), 5);
  EXPECT_EQ(GetUInt16LE(data.data() + 21), GetUInt16LE(plain.data() + 21));
  EXPECT_EQ(data[8], 5);   // format version
  EXPECT_EQ(data[86], 1);  // encrypted flag
  EXPECT_EQ(data[87], 0);  // no password text, not even its length
}

TEST_F(TableEncryptionTest, OnPasswordIsAskedUntilAPasswordFitsOrTheUserCancels) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);

  // With no password added and no handler set, the open fails with VDB_NOTSUFFTABLERIGHTS.
  EXPECT_EQ(ErrorCodeOf([&] { Open("People"); }), VDB_NOTSUFFTABLERIGHTS) << "no handler, no password";

  // The first answer differs from the password only in letter case and fails, as does "wrong". The
  // third fits, so the handler is asked 3 times.
  std::vector<std::string> answers = {"tr0ub4dor&3", "wrong", kPassword};  // case counts
  int asked = 0;
  session_->OnPassword = [&](TDataSession& session, const std::string& table) {
    EXPECT_EQ(table, "People");
    // Returning false cancels the open.
    if (asked >= static_cast<int>(answers.size())) return false;
    session.AddPassword(answers[asked++]);
    return true;
  };
  EXPECT_NO_THROW(Open("People"));
  EXPECT_EQ(asked, 3);
  // The password stays in the session, so the second open does not ask again.
  EXPECT_NO_THROW(Open("People")) << "the password is still listed";
  EXPECT_EQ(asked, 3);

  // A removed password opens nothing, even though its keys were derived before.
  session_->RemovePassword(kPassword);
  // With no answers left, the handler returns false before counting, so asked stays 0 even though
  // it is called.
  asked = 0;
  answers = {};
  EXPECT_EQ(ErrorCodeOf([&] { Open("People"); }), VDB_NOTSUFFTABLERIGHTS) << "cancelled";
  EXPECT_EQ(asked, 0);
}

TEST_F(TableEncryptionTest, DamageIsToldApartFromAWrongPassword) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);
  const fs::path data = folder_ / "People.DAT";
  // Each case starts from this untouched copy, so flips never accumulate.
  fs::copy_file(data, folder_ / "Sound.DAT");
  struct Case {
    const char* what;
    std::streamoff offset;
    bool withPassword;
    uint16_t code;
  };
  // Offsets count from the key block at 127. Every case, with or without the password, must report
  // VDB_HEADERCORRUPT rather than a missing-rights error.
  const Case cases[] = {
      {"salt in the key block, no password known", 127 + 10, false, VDB_HEADERCORRUPT},
      {"verifier in the key block", 127 + 30, true, VDB_HEADERCORRUPT},
      {"cost of the key derivation", 127 + 5, true, VDB_HEADERCORRUPT},
      // A changed byte garbles its whole cipher block; this one holds the
      // field number, which is checked (descriptions are not).
      {"an encrypted field definition", 127 + 64 + 768 + 1, true, VDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    fs::copy_file(folder_ / "Sound.DAT", data, fs::copy_options::overwrite_existing);
    FlipByte(data, c.offset);
    // All passwords are cleared so the no-password case really has none.
    session_->RemoveAllPasswords();
    if (c.withPassword) session_->AddPassword(kPassword);
    EXPECT_EQ(ErrorCodeOf([&] { Open("People"); }), c.code) << c.what;
  }
}

TEST_F(TableEncryptionTest, PasswordsMustHaveOneToFifteenCharactersOnceTrimmed) {
  struct Case {
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"", false},
      {"   ", false},
      {"sixteen-chars-16", false},
      {"fifteen-chars15", true},
      {std::string(15 * 2, '\0'), true},  // replaced below by 15 two-byte characters
      {"  padded  ", true},
  };
  int n = 0;
  for (Case c : cases) {
    // The 30-byte placeholder becomes 15 two-byte characters. Since it is accepted, the limit
    // counts characters, not bytes.
    if (c.password.size() == 30) {
      c.password.clear();
      for (int i = 0; i < 15; ++i) c.password += "\xC3\xA9";  // é
    }
    // Tables are named T1 to T6 in case order; T6 is "  padded  ".
    const std::string name = "T" + std::to_string(++n);
    const uint16_t code =
        ErrorCodeOf([&] { directory_->CreateTable(name, EncryptedPeople(c.password), IfExists::Refuse); });
    EXPECT_EQ(code, c.accepted ? 0 : VDB_INVALIDPASSWORD) << "'" << c.password << "'";
    // A refused password leaves no data file behind.
    EXPECT_EQ(fs::exists(folder_ / (name + ".DAT")), c.accepted) << "'" << c.password << "'";
  }
  // The trimmed text is the password.
  session_->AddPassword("padded");
  // T6 opens with "padded", without the surrounding spaces.
  EXPECT_NO_THROW(Open("T6"));
}

TEST_F(TableEncryptionTest, RecordsShorterThanACipherBlockArePadded) {
  TableDefinition definition;
  // A single auto-increment integer, far shorter than a cipher block, yet the record size becomes
  // 16.
  definition.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc)};
  definition.primary = MakeIndex("", {1}, true);
  definition.data.encrypted = true;
  definition.data.password = kPassword;
  directory_->CreateTable("Counter", definition, IfExists::Refuse);
  session_->AddPassword(kPassword);
  {
    auto cursor = Open("Counter");
    EXPECT_EQ(cursor->Table().Data().RecordSize(), 16);
    for (int i = 0; i < 3; ++i) Add(*cursor, {});
  }
  auto cursor = Open("Counter");
  // Three appends read back as IDs 1 to 3 after reopening, so the padding does not disturb the
  // values.
  EXPECT_EQ(Column(*cursor, 0), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(TableEncryptionTest, AMissingIndexFileIsRebuiltEncrypted) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);
  session_->AddPassword(kPassword);
  {
    auto cursor = Open("People");
    Add(*cursor, {{1, std::string("Zimmermann")}});
  }
  // Removing the index file makes the next open rebuild it.
  fs::remove(folder_ / "People.IDX");
  {
    auto cursor = Open("People");
    EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"Zimmermann"}));
  }
  // The rebuilt index file must not show this text in plain, so the rebuild is encrypted too.
  EXPECT_FALSE(Contains(FileBytes(folder_ / "People.IDX"), "Sys Deleted"));
  auto cursor = Open("People");
  EXPECT_EQ(cursor->RecordCount(), 1u);
}

TEST_F(TableEncryptionTest, EmptyingKeepsTheKeyBlockAndTheTableEncrypted) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);
  session_->AddPassword(kPassword);
  {
    // The table is opened exclusively for EmptyTable.
    auto cursor = Open("People", true);
    Add(*cursor, {{1, std::string("Adler")}, {kNotes, std::string("gone")}});
    cursor->Table().EmptyTable();
    Add(*cursor, {{1, std::string("Brandt")}, {kNotes, std::string("kept")}});
  }
  auto cursor = Open("People");
  EXPECT_EQ(Column(*cursor, 1), (std::vector<std::string>{"Brandt"}));
  ASSERT_TRUE(cursor->MoveFirst());
  EXPECT_EQ(Memo(*cursor), "kept");
  // After emptying and adding again, the data file still hides the new value.
  EXPECT_FALSE(Contains(FileBytes(folder_ / "People.DAT"), "Brandt"));
}

TEST_F(TableEncryptionTest, ASecondSessionSeesChangesToTheSharedFiles) {
  directory_->CreateTable("People", EncryptedPeople(), IfExists::Refuse);
  session_->AddPassword(kPassword);
  auto other = std::make_shared<TDataSession>("Other");
  other->AddPassword(kPassword);
  auto otherDirectory = other->OpenDirectory(folder_.string());
  // The reader is opened in a separate session with its own copy of the password, before any
  // writes.
  TDataCursor reader(otherDirectory->OpenTable("People", false, false), false);
  auto writer = Open("People");
  Add(*writer, {{1, std::string("Adler")}, {kNotes, std::string("first")}});
  // Each append by the writer shows up at the reader's next read, memo included.
  EXPECT_EQ(Column(reader, 1), (std::vector<std::string>{"Adler"}));
  Add(*writer, {{1, std::string("Brandt")}, {kNotes, std::string("second")}});
  EXPECT_EQ(Column(reader, 1), (std::vector<std::string>{"Adler", "Brandt"}));
  ASSERT_TRUE(reader.MoveLast());
  EXPECT_EQ(Memo(reader), "second");
}

}  // namespace
}  // namespace vesk::testing
