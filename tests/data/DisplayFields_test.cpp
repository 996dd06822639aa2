/*
 * Tests the display fields the data module computes on its main query. Each test adds an address
 * through the fixture, then reads a derived field such as FullName, CityZip, LineAddress or
 * OnePhone and compares it with the text that the record's option fields and the Display settings
 * call for. listingMode and namesFirst are set before the query is reopened or the record is
 * added. CutToCharacters is also tested on its own.
 */
#include "data/DisplayFields.h"

#include <gtest/gtest.h>

#include "tests/data/DataFolderFixture.h"

namespace vesk::testing {
namespace {

class DisplayFieldsTest : public DataFolderTest {
 protected:
  // Reads the current record, which the tests rely on being the address that AddAddress just
  // posted.
  std::string Show(const char* field) { return DatMod().Query.FieldByName(field).AsString(); }
  void OpenList() { DatMod().RebuildQuery({}); }
};

// OpCityZip 1 puts the state between city and zip, with two blanks before the zip. OpFirstLast 1
// orders FullName as title, first name, last name, while FirstLast stays last name then first
// name.
TEST_F(DisplayFieldsTest, AngloAmericanPrivateAddressWithCivilityStateAndCountry) {
  DatMod().Display.listingMode = true;
  OpenList();
  AddAddress({{"Title", "M."},
              {"FName", "Jean"},
              {"LName", "DUPONT"},
              {"Address", "12 rue X\r\nBât. B"},
              {"City", "LYON"},
              {"State", "RH"},
              {"Zip", "69001"},
              {"Country", "France"},
              {"OpCivil", "true"},
              {"OpFirstLast", "1"},
              {"OpCityZip", "1"},
              {"OpState", "true"},
              {"OpCountry", "true"},
              {"AddressIsHome", "0"},
              {"OpOnePhone", "2"},
              {"MPhone", "06 11"},
              {"HPhone", "04 22"}});
  EXPECT_EQ(Show("FullName"), "M. Jean DUPONT");
  EXPECT_EQ(Show("CityZip"), "LYON RH  69001");
  EXPECT_EQ(Show("AfCityZip"), "LYON RH  69001");
  // Each CRLF in the address becomes " - ". The city line and the country follow after ", ". The
  // state is not repeated because the city line already holds it.
  EXPECT_EQ(Show("LineAddress"), "12 rue X - Bât. B, LYON RH  69001, France");
  EXPECT_EQ(Show("FirstLast"), "DUPONT Jean");
  EXPECT_EQ(Show("CompName"), "DUPONT Jean");
  EXPECT_EQ(Show("OnePhone"), "06 11");
  EXPECT_EQ(Show("AfCountry"), "France");
  EXPECT_EQ(Show("AfState"), "RH");

  // Outside the directory listing the one-line address is not built.
  DatMod().Display.listingMode = false;
  // The book holds only this record, so after the reopen the current record is still it, and it is
  // now read outside listing mode.
  OpenList();
  EXPECT_EQ(Show("LineAddress"), "");
}

TEST_F(DisplayFieldsTest, RulesForNamesAddressesAndPhones) {
  // One record, the namesFirst setting it is read under, the field to read and the text that field
  // must show.
  struct Case {
    std::vector<std::pair<const char*, std::string>> record;
    bool namesFirst;
    const char* field;
    const char* expected;
  };
  // In these cases OpOnePhone 1 picks WPhone, 2 picks MPhone, and 3 gives an empty text. With
  // namesFirst false, CompName prefers the company over the names.
  const Case cases[] = {
      {{}, true, "CompName", "(sans nom)"},
      {{{"Company", "ACME"}}, true, "CompName", "ACME"},
      {{{"Company", "ACME"}, {"LName", "Roux"}, {"FName", "Léa"}}, true, "CompName", "Roux Léa"},
      {{{"Company", "ACME"}, {"LName", "Roux"}, {"FName", "Léa"}}, false, "CompName", "ACME"},
      {{{"FName", "Léa"}}, true, "FirstLast", " Léa"},
      {{{"FName", "Léa"}, {"OpFirstLast", "1"}}, true, "FullName", "Léa "},
      {{{"FName", "Léa"}, {"OpFirstLast", "0"}}, true, "FullName", " Léa"},
      // Civility asked for but no title: no leading blank.
      {{{"LName", "Roux"}, {"FName", "Léa"}, {"OpCivil", "true"}}, true, "FullName", "Roux Léa"},
      // European style: no state in the city line, the state follows it in the listing line.
      {{{"City", "LYON"},
        {"Zip", "69001"},
        {"State", "RH"},
        {"OpCityZip", "0"},
        {"OpState", "true"},
        {"AddressIsHome", "0"}},
       true,
       "CityZip",
       "69001 LYON"},
      {{{"City", "LYON"},
        {"Zip", "69001"},
        {"State", "RH"},
        {"OpCityZip", "0"},
        {"OpState", "true"},
        {"AddressIsHome", "0"}},
       true,
       "LineAddress",
       "69001 LYON, RH"},
      // Work address chosen and empty: the listing line is the bare city line.
      {{{"City", "LYON"}, {"AddressIsHome", "1"}, {"OpCityZip", "0"}}, true, "LineAddress", " "},
      {{{"BAddress", "Tour A"}, {"BCity", "PARIS"}, {"BZip", "75001"}, {"AddressIsHome", "1"}, {"OpCityZip", "0"}},
       true,
       "LineAddress",
       "Tour A, 75001 PARIS"},
      {{{"BCity", "PARIS"}, {"AddressIsHome", "1"}}, true, "AfCity", "PARIS"},
      {{{"HPhone", "1"}, {"WPhone", "2"}, {"MPhone", "3"}, {"OpOnePhone", "1"}}, true, "OnePhone", "2"},
      {{{"HPhone", "1"}, {"WPhone", "2"}, {"MPhone", "3"}, {"OpOnePhone", "3"}}, true, "OnePhone", ""},
  };
  DatMod().Display.listingMode = true;
  OpenList();
  // Deleting each record after it is checked keeps the book to one record, so the next AddAddress
  // makes the current record. The failure message names the case by its index in the array.
  for (const Case& c : cases) {
    DatMod().Display.namesFirst = c.namesFirst;
    AddAddress(c.record);
    EXPECT_EQ(Show(c.field), c.expected) << c.field << " of case " << (&c - cases);
    DatMod().Query.Delete();
  }
}

TEST_F(DisplayFieldsTest, ListingLineIsCutToTwoHundredCharacters) {
  DatMod().Display.listingMode = true;
  OpenList();
  // "é" takes 2 bytes and each "\r\na" takes 3. Cut to 100 bytes, the address keeps 32 whole lines
  // plus a bare trailing "\r\n" (2 + 96 + 2). That last break adds no " - " to the expected line.
  std::string address = "é";  // 34 short lines fill the 100 bytes of the address
  for (int i = 0; i < 33; ++i) address += "\r\na";
  AddAddress({{"Address", address.substr(0, 100)},
              {"Zip", std::string(20, 'Z')},
              {"City", std::string(40, 'C')},
              {"State", std::string(20, 'S')},
              {"Country", std::string(40, 'P')},
              {"AddressIsHome", "0"},
              {"OpCityZip", "0"},
              {"OpState", "true"},
              {"OpCountry", "true"}});
  std::string expected = "é";
  for (int i = 0; i < 32; ++i) expected += " - a";
  // In characters the line is 129 for the address, then 2 + 20 + 1 + 29 = 181, then 2 + 20 = 203,
  // so the country is dropped and the 200-character cut keeps 17 of the 20 'S'.
  expected += ", " + std::string(20, 'Z') + " " + std::string(29, 'C') + ", " + std::string(20, 'S');
  expected += ", " + std::string(40, 'P');
  EXPECT_EQ(Show("LineAddress"), CutToCharacters(expected, 200));
  // Counted as characters, not bytes: "é" is one character, while the UTF-8 text is one byte
  // longer.
  EXPECT_EQ(QString::fromStdString(Show("LineAddress")).size(), 200);
}

// Limits count whole UTF-8 characters. "ééé" cut to 2 keeps 4 bytes, the 3-byte euro sign stays
// whole, and a limit past the end returns the text unchanged.
TEST(CutToCharactersTest, NeverCutsInsideACharacter) {
  EXPECT_EQ(CutToCharacters("ééé", 2), "éé");
  EXPECT_EQ(CutToCharacters("abc", 5), "abc");
  EXPECT_EQ(CutToCharacters("a€b", 2), "a€");
}

}  // namespace
}  // namespace vesk::testing
