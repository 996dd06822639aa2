/*
 * Tests the exchange of address records as delimited text. ExportValue decides how one value is
 * written, SplitRecords cuts text into records and fields, DetectEncoding and DecodeText turn raw
 * bytes into text, and CountFields reports lines of uneven width. The folder tests run the whole
 * path against a data folder: export, ReadTextFile, SplitRecords, PrepareImport and then
 * WriteImport with the same plan. They compare table snapshots taken before and after.
 * PrepareImport only gathers records and problems, and the later WriteImport call is what changes
 * the table.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <map>

#include "data/DelimitedText.h"
#include "data/KnownHeaders.h"
#include "data/TextExport.h"
#include "data/TextImport.h"
#include "tests/data/DataFolderFixture.h"
#include "tests/support/PeerData.h"

namespace vesk {
namespace {

using testing::DataFolderTest;

// What a record stores, column by column (memo copies included).
using StoredRecord = std::map<std::string, std::string>;

// Reads every row of GAddress in table order and maps each field name to its AsString text. Before
// and after snapshots can then be compared whole, memo copies and ZIndex included.
std::vector<StoredRecord> StoredAddresses(const QString& folder) {
  TVdbTable table;
  table.SetDatabaseName(folder.toStdString());
  table.SetTableName("GAddress");
  table.Open();
  std::vector<StoredRecord> records;
  for (table.First(); !table.Eof(); table.Next()) {
    StoredRecord record;
    for (size_t i = 0; i < table.FieldCount(); ++i) record[table.FieldAt(i).FieldName()] = table.FieldAt(i).AsString();
    records.push_back(std::move(record));
  }
  return records;
}

// Under QuexExportOptions, CRLF, a lone CR and a lone LF each become one %, so "a\nb\n" gives
// "a%b%". A value that already holds a %, the tab delimiter or a quote is quoted instead, with its
// quotes doubled. Inside the quotes a break stays literal, because a quoted % is read back as is
// (see PercentJoinsLinesOnlyWhenUnquoted).
TEST(TextExportTest, ValuesThatWouldShiftOrChangeAreQuoted) {
  TextExportOptions options = QuexExportOptions();
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"a\r\nb", "a%b"},          {"a\rb", "a%b"},  // a lone CR eats nothing
      {"a\nb\n", "a%b%"},         {"10%", "\"10%\""},
      {"x\ty", "\"x\ty\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"10%\r\nnext", "\"10%\r\nnext\""},  // literal: the break stays inside the quotes
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportValue(QString::fromUtf8(c.value), options), QString::fromUtf8(c.written)) << c.value;
  // With replacement off, a break forces quoting, since an unquoted break would end the record.
  options.replaceLineBreaks = false;
  EXPECT_EQ(ExportValue(QStringLiteral("a\r\nb"), options), QStringLiteral("\"a\r\nb\""));
  // The comma becomes the delimiter, so a value containing one must now be quoted.
  options.delimiter = u',';
  EXPECT_EQ(ExportValue(QStringLiteral("Paris, France"), options), QStringLiteral("\"Paris, France\""));
}

TEST(DelimitedTextTest, QuotedFieldsSpanLinesAndAreLiteral) {
  const QString text = QStringLiteral("a\t\"x\r\ny\"\t\"10%\"\r\n\r\nb\tc\t\n\"q\"\"\"\rlast");
  const QList<TextRecord> records = SplitRecords(text, u'\t');
  ASSERT_EQ(records.size(), 5);
  ASSERT_EQ(records[0].fields.size(), 3);
  EXPECT_EQ(records[0].fields[1].text, QStringLiteral("x\r\ny"));
  EXPECT_TRUE(records[0].fields[2].quoted);
  EXPECT_EQ(records[1].line, 3);
  EXPECT_TRUE(records[1].fields.isEmpty());
  EXPECT_EQ(records[2].fields.size(), 2) << "a delimiter ending the line adds no field";
  EXPECT_EQ(records[3].line, 5);
  // The doubled quote inside the quoted field "q""" reads back as a single quote.
  EXPECT_EQ(records[3].fields[0].text, QStringLiteral("q\""));
  EXPECT_EQ(records[3].fields.size(), 1);
  EXPECT_EQ(records[4].fields[0].text, QStringLiteral("last")) << "a lone CR ends the line";
}

TEST(DelimitedTextTest, EncodingsAreFoundFromTheBytes) {
  const QString accents = QString::fromUtf8("Zoé Müller €");
  // Little-endian UTF-16 built by hand: the FF FE mark, then each character's low byte and then
  // its high byte.
  QByteArray utf16 = "\xFF\xFE";
  for (const QChar c : accents) utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  const struct {
    QByteArray bytes;
    TextEncoding encoding;
  } cases[] = {
      {accents.toUtf8(), TextEncoding::Utf8},
      {"\xEF\xBB\xBF" + accents.toUtf8(), TextEncoding::Utf8},
      {utf16, TextEncoding::Utf16LE},
      {QByteArray("Zo\xE9 M\xFCller \x80"), TextEncoding::Windows1252},
  };
  // The second case adds a UTF-8 byte order mark, and the last case holds single bytes that are
  // not valid UTF-8. Every case must decode to the same string, so DecodeText must drop any mark.
  for (const auto& c : cases) {
    EXPECT_EQ(DetectEncoding(c.bytes), c.encoding);
    EXPECT_EQ(DecodeText(c.bytes, c.encoding), accents);
  }
}

TEST(TextImportTest, UnevenLinesAreCounted) {
  // The three lines have 3, 5 and 4 fields. Each line is listed as "zero-based index > count", and
  // the largest count is 5.
  const FieldCountReport report = CountFields(SplitRecords(QStringLiteral("a;b;c\n1;2;3;4;5\nw;x;y;z\n"), u';'));
  EXPECT_TRUE(report.Uneven());
  EXPECT_EQ(report.largest, 5);
  EXPECT_EQ(report.lines, QStringList({"0 > 3", "1 > 5", "2 > 4"}));
}

// Plan always sets France as the default country, so new-record defaults show in stored rows.
// Prepare splits with the plan's own delimiter.
class TextImportFolderTest : public DataFolderTest {
 protected:
  TextImportPlan Plan(QStringList assignment) {
    TextImportPlan plan;
    plan.assignment = std::move(assignment);
    plan.defaults.defaultCountry = "France";
    return plan;
  }
  PreparedImport Prepare(const QString& text, const TextImportPlan& plan) {
    return PrepareImport(SplitRecords(text, plan.delimiter), plan, AddressFields(dataFolder_));
  }
};

// Two rows carrying breaks, a tab, a lone CR, quotes, a semicolon, a date and a boolean are
// exported and then imported again. Each copy must match its original in every column but ZIndex,
// which must differ.
TEST_F(TextImportFolderTest, QuexExportReadsBackEqualButTheRecordNumbers) {
  defaults_.defaultCountry = "France";
  DatMod().RebuildQuery({.editMode = true});
  // The window keeps the memo copies equal to the addresses.
  AddAddress({{"LName", "Durand"},
              {"Comment", "a\r\nb"},
              {"Address", "1 rue X\r\nBât. 2"},
              {"MAddress", "1 rue X\r\nBât. 2"},
              {"Appointment", "1970-02-03"}});
  AddAddress({{"LName", "Say \"hi\""}, {"Comment", "10%\tup\rlone"}, {"BAddress", "x;y"}, {"MBAddress", "x;y"}, {"Marked", "True"}});
  DatMod().Query.Close();
  const QString file = dataFolder_ + "/quex.txt";
  DatMod().RebuildQuery(MainViewState{});
  // ExportText returns the number of records written.
  ASSERT_EQ(ExportText(DatMod().Query, QuexExportOptions(), file), 2);
  DatMod().Query.Close();
  // The snapshot is taken after export and before import, so it holds only the two originals.
  const std::vector<StoredRecord> before = StoredAddresses(dataFolder_);

  const TextImportPlan plan = Plan(QuexAssignment(AddressFields(dataFolder_)));
  const PreparedImport prepared = Prepare(ReadTextFile(file).text, plan);
  // The streamed message is only built when the assertion fails, so first() is reached only with a
  // non-empty list.
  ASSERT_TRUE(prepared.problems.isEmpty()) << prepared.problems.first().Text().toStdString();
  EXPECT_EQ(WriteImport(dataFolder_, prepared, plan), 2);

  const std::vector<StoredRecord> after = StoredAddresses(dataFolder_);
  // The import appends, so rows 2 and 3 are the copies of rows 0 and 1.
  ASSERT_EQ(after.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    StoredRecord original = before[i], copy = after[i + 2];
    EXPECT_NE(original["ZIndex"], copy["ZIndex"]);
    original.erase("ZIndex");
    copy.erase("ZIndex");
    EXPECT_EQ(original, copy);
  }
}

TEST_F(TextImportFolderTest, ABadLastLineOrACancelLeavesTheTableAsItWas) {
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Kept"}});
  DatMod().Query.Close();
  const std::vector<StoredRecord> before = StoredAddresses(dataFolder_);
  TextImportPlan plan = Plan({"LName", "Appointment"});
  plan.replace = true;

  const PreparedImport bad = Prepare(QStringLiteral("A\t2001-01-01\nB\t\nC\t2001-02-31\n"), plan);
  ASSERT_EQ(bad.problems.size(), 1);
  EXPECT_EQ(bad.problems[0].line, 3);
  EXPECT_EQ(bad.problems[0].column, 2);
  EXPECT_EQ(bad.problems[0].value, QStringLiteral("2001-02-31"));
  // Writing a prepared import that still has problems throws, and even with replace set the old
  // row stays.
  EXPECT_THROW(WriteImport(dataFolder_, bad, plan), std::runtime_error);
  EXPECT_EQ(StoredAddresses(dataFolder_), before);

  QString many;
  // Two thousand rows named N0 to N1999 with empty dates. The progress callback turns false once
  // 1000 are done, cancelling part-way.
  for (int i = 0; i < 2000; ++i) many += QStringLiteral("N%1\t\n").arg(i);
  const PreparedImport good = Prepare(many, plan);
  // Whether the import replaces or appends, a cancel must leave the table equal to the snapshot.
  for (const bool replace : {true, false}) {
    plan.replace = replace;
    EXPECT_THROW(WriteImport(dataFolder_, good, plan, [](qint64 done, qint64) { return done < 1000; }), JobCancelled);
    EXPECT_EQ(StoredAddresses(dataFolder_), before);
  }
  plan.replace = true;
  EXPECT_EQ(WriteImport(dataFolder_, good, plan), 2000);
  const std::vector<StoredRecord> replaced = StoredAddresses(dataFolder_);
  ASSERT_EQ(replaced.size(), 2000u);
  EXPECT_EQ(replaced[0].at("Country"), "France") << "new-record defaults fill empty columns";
  // After replacing, new ZIndex values are larger than the removed row's, so old numbers are not
  // reused.
  EXPECT_GT(std::stoi(replaced[0].at("ZIndex")), std::stoi(before[0].at("ZIndex"))) << "numbers never come back";
}

TEST_F(TextImportFolderTest, PercentJoinsLinesOnlyWhenUnquoted) {
  // Two columns feed Address. The first column's unquoted % splits it into l1 and l2, and the
  // second column adds l3 as a further line, giving l1 CRLF l2 CRLF l3. MAddress must match it.
  // The quoted "10%" stays literal, and yesText "Oui" stores Marked as True.
  TextImportPlan plan = Plan({"Address", "Address", "Comment", "Marked"});
  plan.yesText = QStringLiteral("Oui");
  const PreparedImport prepared = Prepare(QStringLiteral("l1%l2\tl3\t\"10%\"\tOui\n"), plan);
  ASSERT_TRUE(prepared.problems.isEmpty());
  WriteImport(dataFolder_, prepared, plan);
  const StoredRecord stored = StoredAddresses(dataFolder_).at(0);
  EXPECT_EQ(stored.at("Address"), "l1\r\nl2\r\nl3");
  EXPECT_EQ(stored.at("MAddress"), "l1\r\nl2\r\nl3");
  EXPECT_EQ(stored.at("Comment"), "10%");
  EXPECT_EQ(stored.at("Marked"), "True");
}

// For each sample from another address book, RecogniseHeader finds the delimiter and column
// assignment from the header line. That line is then skipped. The first prepared record's values
// are compared as text.
TEST_F(TextImportFolderTest, OtherAddressBooksArriveInTheRightFields) {
  const struct {
    const char* file;
    std::map<std::string, std::string> expected;  // of the first record
    const char* problemValue;                     // listed, or nullptr
  } cases[] = {
      {"folkerkinzel-contactsio__google.csv",
       {{"FName", "Max"}, {"LName", "Mustermann"}, {"Email1", "ohneLabel@folker.de"}, {"Email2", "ohneLabel2@folker.de"},
        {"MPhone", "Handy"}, {"WFax", "Fax work"}, {"Appointment", "1972-01-31"}, {"BAddress", "Eisenbahnstraße"},
        {"BCity", "Leipzig"}, {"Address", "Straße 42"}, {"City", "Ort"}},
       nullptr},
      {"folkerkinzel-contactsio__outlook365-desktop.csv",
       {{"FName", "Anita"}, {"LName", "Jorgensen"}, {"Company", "Contoso"}, {"Appointment", "1981-01-20"}},
       nullptr},
      {"folkerkinzel-contactsio__thunderbird-german-cp1252.csv",
       {{"City", "Wohnort"}, {"BAddress", "Straße Work\r\nStr. Work 2. Zeile"}, {"WPhone", "Tel geschäftlich"},
        {"Appointment", "1972-01-31"}},
       nullptr},
      {"folkerkinzel-contactsio__thunderbird-english-bom-invalid-bday.csv",
       {{"FName", "Max"}, {"Comment", "Kommentar für Maxl"}},
       "1977-02-31"},
  };
  // Exports of other address books, read where they lie.
  const QString peerCsv = testing::PeerDataFolder("csv");
  if (peerCsv.isEmpty()) GTEST_SKIP() << "no peer samples here";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The folder path is used as a plain prefix, so PeerDataFolder's result must end with a
    // separator.
    const QString path = peerCsv + c.file;
    ASSERT_TRUE(QFileInfo::exists(path));
    const QString text = ReadTextFile(path).text;
    const auto header = RecogniseHeader(text);
    ASSERT_TRUE(header);
    TextImportPlan plan = Plan(header->assignment);
    plan.delimiter = header->delimiter;
    plan.skipFirstRecord = true;
    const PreparedImport prepared = Prepare(text, plan);
    ASSERT_FALSE(prepared.records.empty());
    std::map<std::string, std::string> first;
    for (const auto& [column, value] : prepared.records.front().values) first[column] = ValueToText(value);
    for (const auto& [column, value] : c.expected) EXPECT_EQ(first[column], value) << column;
    // Only the sample with an impossible birthday yields a problem, and its value is that date.
    if (c.problemValue == nullptr) {
      EXPECT_TRUE(prepared.problems.isEmpty());
    } else {
      ASSERT_EQ(prepared.problems.size(), 1);
      EXPECT_EQ(prepared.problems[0].value, QString::fromUtf8(c.problemValue));
    }
  }
}

}  // namespace
}  // namespace vesk
