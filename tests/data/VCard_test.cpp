/*
 * Tests the vCard path against a data folder. VCardWriter writes cards from the current query.
 * VCardImport first Reads and checks every file into a preview of columns, records, count and
 * problems, and only then Stores. A refused Read leaves its message in Error() and stores nothing.
 * Stored re-reads all addresses sorted by ZIndex, so rows appear in entry order. The command
 * runners are checked for exit codes 0, 1 and 2 and for their output.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "data/VCardCommands.h"
#include "data/VCardImport.h"
#include "data/VCardText.h"
#include "data/VCardWriter.h"
#include "tests/data/DataFolderFixture.h"
#include "tests/support/PeerData.h"

namespace vesk::testing {
namespace {


class VCardTest : public DataFolderTest {
 protected:
  // Every test gets France as the default country and a cards folder under the test root for
  // written and generated files.
  void SetUp() override {
    DataFolderTest::SetUp();
    defaults_.defaultCountry = "France";
    cards_ = QString::fromStdString((root_ / "cards").string());
    QDir().mkpath(cards_);
  }

  // Writes the bytes unchanged, so each test controls line endings and encodings exactly. A failed
  // open is only reported through EXPECT, and the path is still returned.
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(cards_).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Reads `files` and stores them; false when the import refused.
  bool Import(const QStringList& files, ExistingName existing = ExistingName::Import) {
    VCardImport import(DatMod());
    // Every imported record gets the category Amis. The preview's problems are saved before Store
    // so tests can check issues that do not refuse the import.
    if (!import.Read(files, {.category = "Amis", .existing = existing})) {
      error_ = import.Error();
      return false;
    }
    problems_ = import.Preview().problems;
    return import.Store();
  }

  // Every stored address, in entry order, as column → text.
  std::vector<std::map<std::string, std::string>> Stored() {
    // Rebuilding the query each time makes the rows just stored by Import visible, in ZIndex
    // order.
    DatMod().RebuildQuery({.sortColumn = "ZIndex", .editMode = true});
    std::vector<std::map<std::string, std::string>> rows;
    TVdbQuery& query = DatMod().Query;
    for (query.First(); !query.Eof(); query.Next()) {
      std::map<std::string, std::string> row;
      for (size_t i = 0; i < query.FieldCount(); ++i) row[query.FieldAt(i).FieldName()] = query.FieldAt(i).AsString();
      rows.push_back(row);
    }
    return rows;
  }

  QString cards_;
  QString error_;
  QStringList problems_;
};

TEST(VCardTextTest, EscapesRoundTrip) {
  // CRLF, a lone LF and a lone CR are each escaped as \n, and \n unescapes to CRLF. That is why
  // only CRLF values appear among the round trips, while "a\nb\rc" is checked one way only.
  for (const std::string value : {"A, B et C", "a;b\\c", "line\r\nnext", "été \\n literal"}) {
    EXPECT_EQ(UnescapeCardText(QString::fromStdString(EscapeCardText(value))).toStdString(), value);
  }
  EXPECT_EQ(EscapeCardText("A, B et C"), "A\\, B et C");
  EXPECT_EQ(EscapeCardText("a\nb\rc"), "a\\nb\\nc");
  // An unknown escape such as \p keeps its backslash.
  EXPECT_EQ(UnescapeCardText(u"C:\\path"), QStringLiteral("C:\\path"));  // an unknown escape stays
  // =0D=0A gives CRLF and =3D gives =. An = not followed by two hex digits is kept as is, along
  // with the byte after it.
  EXPECT_EQ(DecodeQuotedPrintable("a=0D=0Ab=3D=\xC3"), QByteArray("a\r\nb==\xC3"));
}

// Address lines fill the ADR parts from the right: the last line goes to the street, the one
// before to the extended part, and the one before that to the PO box. With more than three lines,
// the leading lines join with commas in the first part, so five lines give "a,b,c;d;e". City X, an
// empty region, zip 1 and country Y follow.
TEST_F(VCardTest, HomeAddressLinesFillThePartsFromTheRight) {
  DatMod().RebuildQuery({.editMode = true});
  struct Case {
    std::string address;
    const char* line;
  };
  for (const Case& c : {Case{"a\r\nb\r\nc", "ADR;TYPE=HOME,POSTAL,PARCEL:a;b;c;X;;1;Y\r\n"},
                        Case{"a", "ADR;TYPE=HOME,POSTAL,PARCEL:;;a;X;;1;Y\r\n"},
                        Case{"a\r\nb", "ADR;TYPE=HOME,POSTAL,PARCEL:;a;b;X;;1;Y\r\n"},
                        Case{"a\r\nb\r\nc\r\nd\r\ne", "ADR;TYPE=HOME,POSTAL,PARCEL:a,b,c;d;e;X;;1;Y\r\n"}}) {
    AddAddress({{"LName", "Roux"}, {"Address", c.address}, {"City", "X"}, {"Zip", "1"}, {"Country", "Y"}});
    // The row AddAddress just posted is the query's current record, so it is the one CardOfCurrent
    // writes.
    const QByteArray card = VCardWriter(DatMod().Query).CardOfCurrent();
    EXPECT_TRUE(card.contains(c.line)) << card.toStdString();
  }
}

TEST_F(VCardTest, AwkwardValuesComeBackUnchanged) {
  DatMod().RebuildQuery({.editMode = true});
  // Each column gets text full of vCard specials: semicolons, commas, backslashes, CRLF and text
  // that looks like quoted-printable. Every value must come back identical after writing one file
  // and importing it.
  const std::vector<std::pair<const char*, std::string>> values{
      {"LName", "Dupré; Fils"},     {"FName", "Zoë, dite \\Zo"},    {"Title", "Mme"},
      {"Company", "A, B et C"},     {"Function", "Chef\\adjointe"}, {"Role", "été"},
      {"Address", "1 rue d'Été\r\nBât. B, 2e"},                     {"City", "Besançon"},
      {"Zip", "25000"},             {"Country", "France"},          {"BAddress", "Zone ; Nord"},
      {"BCity", "Lyon"},            {"HPhone", "01 02"},            {"WPhone", "03"},
      {"MPhone", "06"},             {"Fax", "04"},                  {"WFax", "05"},
      {"Email1", "a@b.fr"},         {"Email2", "c@d.fr"},           {"WEmail", "w@b.fr"},
      {"URL", "http://a.fr/?x=1,2"}, {"BURL", "http://b.fr"},       {"Appointment", "1980-03-22"},
      {"IsBirthday", "True"},       {"OpCivil", "True"},            {"OpFirstLast", "1"},
      {"Comment", "ligne 1\r\n100% \\ fini;\r\n=0D=0A"}};
  AddAddress(values);
  const QString file = QDir(cards_).filePath("all.vcf");
  EXPECT_EQ(VCardWriter(DatMod().Query).WriteOneFile(file).written, 1);

  ASSERT_TRUE(Import({file})) << error_.toStdString();
  const auto rows = Stored();
  // Row 0 is the original and row 1 the imported copy.
  ASSERT_EQ(rows.size(), 2U);
  for (const auto& [column, value] : values) EXPECT_EQ(rows[1].at(column), value) << column;
  // The memo copies are not among the written values, so the import itself fills MAddress and
  // MBAddress from Address and BAddress.
  EXPECT_EQ(rows[1].at("MAddress"), "1 rue d'Été\r\nBât. B, 2e");
  EXPECT_EQ(rows[1].at("MBAddress"), "Zone ; Nord");
  EXPECT_EQ(rows[1].at("Category"), "Amis");
  EXPECT_TRUE(DatMod().ChangeFlags.addresses);
  EXPECT_TRUE(problems_.isEmpty()) << problems_.join('\n').toStdString();
}

TEST_F(VCardTest, EachCardOfAFileIsOneRecordWithTheNewRecordDefaults) {
  defaults_.state = true;
  defaults_.cityZip = "2";
  const QString file = WriteFile("several.vcf",
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jean Roux\r\nN:Roux;Jean\r\nEND:VCARD\r\n"
                                 "BEGIN:VCARD\r\nVERSION:2.1\r\nTEL;HOME:01\r\nN:Abel;Anne;Marie\r\n"
                                 "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:a=0D=0A=E9=\r\nt=E9\r\n"
                                 "ADR;WORK:;;Rue;Paris;;75000;fr\r\nBDAY:1980-02-31\r\nEND:VCARD\r\n");
  ASSERT_TRUE(Import({file})) << error_.toStdString();
  const auto rows = Stored();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].at("LName"), "Roux");
  EXPECT_EQ(rows[0].at("HPhone"), "");
  EXPECT_EQ(rows[0].at("OpFirstLast"), "1");
  // The given name and the additional name of N join into FName "Anne Marie".
  EXPECT_EQ(rows[1].at("FName"), "Anne Marie");
  EXPECT_EQ(rows[1].at("HPhone"), "01");
  EXPECT_EQ(rows[1].at("Comment"), "a\r\nété");
  EXPECT_EQ(rows[1].at("BAddress"), "Rue");
  EXPECT_EQ(rows[1].at("BCountry"), "France");  // the country table's spelling
  EXPECT_EQ(rows[1].at("Country"), "France");   // the default
  EXPECT_EQ(rows[1].at("Appointment"), "");
  // The state and cityZip defaults set in the test reach the stored row as OpState and OpCityZip.
  EXPECT_EQ(rows[1].at("OpState"), "True");
  EXPECT_EQ(rows[1].at("OpCityZip"), "2");
  EXPECT_EQ(rows[1].at("Marked"), "False");
  ASSERT_EQ(problems_.size(), 1);
  EXPECT_TRUE(problems_[0].startsWith("several.vcf, line 13, column Appointment: 1980-02-31")) << problems_[0].toStdString();
}

TEST_F(VCardTest, BadFileOrRefusedNameStoresNothing) {
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Roux"}});
  const QString good = WriteFile("good.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Abel\nEND:VCARD\n");
  const QString truncated = WriteFile("cut.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Zola\nEMAIL:a@b\n");
  const QString noCard = WriteFile("none.vcf", "Name;Phone\nRoux;01\n");
  // The stored row is "Roux" with no first name, yet the card ROUX;Paul counts as already known.
  const QString known = WriteFile("known.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:ROUX;Paul\nEND:VCARD\n");

  // Read checks every file before storing anything, so a card with no END refuses the whole batch
  // and the good card is not stored either.
  EXPECT_FALSE(Import({good, truncated}));
  // The message names the file and the line where the unfinished card began.
  EXPECT_EQ(error_.toStdString(), (truncated + ", line 1: END:VCARD missing").toStdString());
  // A file with no BEGIN:VCARD at all is refused.
  EXPECT_FALSE(Import({noCard}));
  EXPECT_FALSE(Import({good, known}, ExistingName::Stop));
  EXPECT_TRUE(error_.contains("known.vcf, line 1")) << error_.toStdString();
  EXPECT_EQ(Stored().size(), 1U);

  // With Skip, the known card is dropped and only the good one is added.
  EXPECT_TRUE(Import({good, known}, ExistingName::Skip));
  EXPECT_EQ(Stored().size(), 2U);
}

TEST_F(VCardTest, StopWhileStoringTakesBackWhatWasStored) {
  QByteArray cards;
  // Six hundred cards. The preview keeps only kShownRecords records but counts all 600.
  for (int i = 0; i < 600; ++i) cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Name" + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
  const QString file = WriteFile("many.vcf", cards);
  VCardImport import(DatMod());
  ASSERT_TRUE(import.Read({file}, {.category = "Amis"}));
  EXPECT_EQ(import.Preview().recordCount, 600);
  EXPECT_EQ(import.Preview().records.size(), ImportPreview::kShownRecords);
  // The callback stops the store once 512 are done. Store then returns false and takes back every
  // card written so far.
  EXPECT_FALSE(import.Store([](qint64 done, qint64) { return done < 512; }));
  EXPECT_TRUE(Stored().empty());
}

// One file per card, named first name then last name. A / in a name becomes -, and a repeated name
// gets " (2)". A row with neither name is counted as unnamed and gets no file.
TEST_F(VCardTest, OneFilePerCardNamesEachAndSkipsTheUnnamed) {
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Roux"}, {"FName", "Jean"}});
  AddAddress({{"LName", "Roux"}, {"FName", "Jean"}});
  AddAddress({{"LName", "A/B"}, {"FName", "C"}});
  AddAddress({{"Company", "Sans nom"}});
  const QString folder = QDir(cards_).filePath("VCard");
  const CardWriteResult result = VCardWriter(DatMod().Query).WriteFiles(folder, false);
  EXPECT_EQ(result.written, 3);
  EXPECT_EQ(result.unnamed, 1);
  QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  // QDir::Name sorting decides this order.
  EXPECT_EQ(names, QStringList({"C A-B.vcf", "Jean Roux (2).vcf", "Jean Roux.vcf"}));
  QFile card(QDir(folder).filePath("Jean Roux.vcf"));
  ASSERT_TRUE(card.open(QIODevice::ReadOnly));
  const QByteArray text = card.readAll();
  EXPECT_TRUE(text.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nREV:")) << text.toStdString();
  // N holds last;first, and FN is written with the last name first.
  EXPECT_TRUE(text.contains("\r\nN:Roux;Jean\r\nFN:Roux Jean\r\n")) << text.toStdString();
}

struct PeerCase {
  const char* file;
  // Rows in preview order. Only the columns listed are checked.
  std::vector<std::map<std::string, std::string>> expected;  // some columns of each record
};

// Samples from other writers cover versions 2.1 and 3.0, quoted-printable text and raw single-byte
// text. Preview cells are found by looking up the column name in preview.columns.
TEST_F(VCardTest, PeerCardsGiveTheirFields) {
  const std::vector<PeerCase> cases{
      {"ez-vcard__ms-outlook-2.1.vcf",
       {{{"LName", "Doe"}, {"FName", "John Richter James"}, {"Title", "Mr."}, {"OpCivil", "True"},
         {"OpFirstLast", "1"}, {"Company", "IBM"}, {"Function", "Money Counter"}, {"Role", "Counting Money"},
         {"WPhone", "(905) 555-1234"}, {"HPhone", "(905) 666-1234"}, {"BAddress", "Cresent moon drive"},
         {"BCity", "Albaney"}, {"Address", "Silicon Alley 5"}, {"BURL", "http://www.ibm.com"},
         {"Appointment", "1980-03-22"}, {"IsBirthday", "True"}, {"Email1", "john.doe@ibm.cm"}}}},
      {"kcontacts__vcard10-qp-utf8-multi.vcf",
       {{{"LName", ""}, {"Company", "Bike Shop"}, {"BAddress", "DDDDDDDDDDDDDDD-Staße 2\r\n00000 DDDDDDDDDD"}},
        {{"FName", "Broken"}, {"Address", "AAAAAAA-AäAAAAA 11"}, {"Zip", "00000"}, {"URL", "http://some-webseite.com"}},
        {{"FName", "Broken"}, {"URL", "http://some-webseite.com"}},
        {{"LName", "Name"}, {"FName", "Surname"}, {"Title", "Dr. med."}, {"Function", "Facharzt für Allgemeinmedizin"},
         {"Comment", "Sprechzeiten:\r\nMo   8–12, 15–18\r\nDi     8–12\r\nMi    8–12, 14–15\r\nDo 14–19\r\nFr     8–12"}},
        {{"LName", "Doctor"}, {"Function", "Dentist"}}}},
      {"folkerkinzel-vcards__german-raw-cp1252-2.1.vcf",
       {{{"LName", "Nüßlebaum"}, {"FName", "Sören Täve"}, {"City", "Mößlitz"}, {"OpFirstLast", "1"}}}},
      {"ez-vcard__iphone-ios5-3.0.vcf",
       {{{"LName", "Doe"}, {"FName", "John Richter James"}, {"Title", "Mr."}, {"Company", "IBM"},
         {"Email1", "john.doe@ibm.com"}, {"MPhone", "905-555-1234"}, {"HPhone", "905-666-1234"},
         {"WPhone", "905-777-1234"}, {"Fax", "905-888-1234"}, {"WFax", "905-999-1234"},
         {"Address", "Silicon Alley 5"}, {"BAddress", "Street4\r\nBuilding 6\r\nFloor 8"}, {"BCountry", "USA"},
         {"URL", "http://www.ibm.com"}, {"Appointment", "2012-06-06"}}}},
  };
  const QString folder = PeerDataFolder(QStringLiteral("vcard"));
  if (folder.isEmpty()) GTEST_SKIP() << "no peer cards";
  for (const PeerCase& c : cases) {
    const QString path = folder + QString::fromLatin1(c.file);
    // A sample that is absent is skipped without failing.
    if (!QFile::exists(path)) continue;
    VCardImport import(DatMod());
    ASSERT_TRUE(import.Read({path}, {.category = "Amis", .existing = ExistingName::Import})) << c.file;
    const ImportPreview& preview = import.Preview();
    ASSERT_EQ(preview.records.size(), static_cast<qsizetype>(c.expected.size())) << c.file;
    for (size_t r = 0; r < c.expected.size(); ++r) {
      for (const auto& [column, value] : c.expected[r]) {
        const qsizetype at = preview.columns.indexOf(QString::fromStdString(column));
        ASSERT_GE(at, 0) << column;
        EXPECT_EQ(preview.records[r][at].toStdString(), value) << c.file << " record " << r << " " << column;
      }
    }
  }
}

// Exit code 0 means success and 2 means rejected arguments: a where clause with extra words, both
// --dir and --file, or an unknown --existing value. Code 1 means a refused import.
TEST_F(VCardTest, CommandsExitWithTheirCodes) {
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Roux"}, {"FName", "Jean"}, {"City", "Lyon"}});
  AddAddress({{"LName", "Abel"}, {"FName", "Anne"}, {"City", "Paris"}});
  QString outText, errText;
  QTextStream out(&outText), err(&errText);
  const CardCommandSettings settings{.importCategory = "Amis"};
  const QString file = QDir(cards_).filePath("lyon.vcf");

  EXPECT_EQ(RunVCardExport({"--file", file, "--where", "City = 'Lyon'"}, DatMod(), settings, out, err), 0);
  EXPECT_EQ(RunVCardExport({"--file", file, "--where", "City = 'Lyon' OR DROP"}, DatMod(), settings, out, err), 2);
  EXPECT_EQ(RunVCardExport({"--dir", cards_, "--file", file}, DatMod(), settings, out, err), 2);
  EXPECT_EQ(RunVCardImport({file, "--existing", "sometimes"}, DatMod(), settings, out, err), 2);
  // Without --existing, the import is refused because the card's Roux is already stored, and the
  // error names the file and line.
  EXPECT_EQ(RunVCardImport({file}, DatMod(), settings, out, err), 1);  // Roux exists
  EXPECT_TRUE(errText.contains("lyon.vcf, line 1")) << errText.toStdString();
  outText.clear();
  // --preview prints a summary and stores nothing, so the count stays at 2.
  EXPECT_EQ(RunVCardImport({file, "--existing", "import", "--preview", "5"}, DatMod(), settings, out, err), 0);
  EXPECT_TRUE(outText.contains("1 records, 0 problems")) << outText.toStdString();
  EXPECT_EQ(Stored().size(), 2U);
  // --category overrides the settings' importCategory for the stored row.
  EXPECT_EQ(RunVCardImport({file, "--existing", "import", "--category", "Famille"}, DatMod(), settings, out, err), 0);
  const auto rows = Stored();
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[2].at("City"), "Lyon");
  EXPECT_EQ(rows[2].at("Category"), "Famille");
}

}  // namespace
}  // namespace vesk::testing
