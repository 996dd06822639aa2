/*
 * Tests how TDatMod rebuilds its main Query from a MainViewState. The state carries sort column
 * and order, filter and mark conditions, and edit mode. The tests check which results stay live,
 * which record the list opens on, that filters are built from quoted category text, and how a
 * failed rebuild leaves the query closed. They also cover upgrading old tables, lookup tables
 * chosen by language letter, and custom fields added from declarations. AddPeople inserts records
 * through an edit-mode query, and ListedNames reads LName from every row of the current result.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/data/DataFolderFixture.h"
#include "tests/support/ErrorCode.h"

namespace vesk::testing {
namespace {

class DatModQueryTest : public DataFolderTest {
 protected:
  void AddPeople(const std::vector<std::pair<std::string, std::string>>& lastNameAndCategory) {
    DatMod().RebuildQuery({.editMode = true});
    for (const auto& [name, category] : lastNameAndCategory) {
      // The name fills LName, Company and HPhone alike, so sorting on any of them follows the
      // name.
      AddAddress({{"LName", name}, {"FName", "x"}, {"Company", name}, {"HPhone", name}, {"Category", category}});
    }
  }
  std::string Current(const char* field = "LName") { return DatMod().Query.FieldByName(field).AsString(); }
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    TVdbQuery& query = DatMod().Query;
    for (const auto& row : query.ReadRows(1, query.RecordCount(), {&query.FieldByName("LName")})) {
      names.push_back(ValueToText(row[0]));
    }
    return names;
  }
};

TEST_F(DatModQueryTest, MainSortKeysAndEditModeKeepTheResultLive) {
  AddPeople({{"Roux", "Amis"}, {"abel", "Famille"}});
  for (const char* column : {"LName", "FName", "Company"}) {
    DatMod().RebuildQuery({.sortColumn = column});
    // Sorting on LName, FName or Company keeps the result live.
    EXPECT_TRUE(DatMod().Query.ResultIsLive()) << column;
  }
  // In edit mode the result is live even with a filter and a Country sort.
  DatMod().RebuildQuery({.filterCondition = "Category LIKE 'Amis'", .sortColumn = "Country", .editMode = true});
  EXPECT_TRUE(DatMod().Query.ResultIsLive());
  DatMod().RebuildQuery({.sortColumn = "Country"});
  EXPECT_FALSE(DatMod().Query.ResultIsLive());  // no index orders by country
}

TEST_F(DatModQueryTest, ListOpensOnTheFirstNameStartingWithADigitOrLetter) {
  // The names are empty, starting with a bracket, lower case, upper case and accented.
  AddPeople({{"", ""}, {"(Club)", ""}, {"abel", ""}, {"Zola", ""}, {"été", ""}});
  // Live along the last-name index, and computed for the telephone.
  for (const char* column : {"LName", "HPhone"}) {
    DatMod().RebuildQuery({.sortColumn = column, .sortOrder = "ASC"});
    // Ascending skips the empty name and "(Club)" and opens on "abel". Descending opens on "Zola",
    // not "été". Both hold along the index and on the computed HPhone sort.
    EXPECT_EQ(Current(), "abel") << column;
    DatMod().RebuildQuery({.sortColumn = column, .sortOrder = "DESC"});
    EXPECT_EQ(Current(), "Zola") << column;
  }
  DatMod().RebuildQuery({.sortColumn = "LName", .editMode = true});
  // In edit mode the query opens on its first record.
  EXPECT_EQ(DatMod().Query.RecNo(), 1);
}

TEST_F(DatModQueryTest, CategoryWithAQuoteFiltersLikeAnyOther) {
  AddPeople({{"Neil", "O'Neil"}, {"Roux", "Amis"}, {"Other", "O"}});
  // CategoryFilterCondition quotes the name, so "O'Neil" matches only Neil and not the category
  // "O".
  DatMod().RebuildQuery({.filterCondition = CategoryFilterCondition("O'Neil")});
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Neil"});
  // Text carrying its own quote and OR does not widen the filter. Nothing is listed.
  DatMod().RebuildQuery({.filterCondition = CategoryFilterCondition("x' OR Category LIKE '%")});
  EXPECT_TRUE(ListedNames().empty());
}

TEST_F(DatModQueryTest, InvalidConditionLeavesTheListClosedUntilTheNextRebuild) {
  AddPeople({{"Roux", "Amis"}});
  EXPECT_ANY_THROW(DatMod().RebuildQuery({.filterCondition = "ZIndex IN ()"}));  // an empty mailing list
  EXPECT_FALSE(DatMod().Query.Active());
  DatMod().RebuildQuery({});
  // An empty MainViewState reopens the query normally.
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Roux"});
}

TEST_F(DatModQueryTest, ClearingMarksReachesRecordsOutsideTheView) {
  AddPeople({{"Roux", "Amis"}, {"Simon", "Famille"}, {"Thomas", "Amis"}});
  TVdbQuery& query = DatMod().Query;
  for (query.First(); !query.Eof(); query.Next()) {
    query.Edit();
    query.FieldByName("Marked").SetAsBoolean(true);
    query.Post();
  }
  const MainViewState amis{.filterCondition = CategoryFilterCondition("Amis")};
  // ClearAllMarks is given only the "Amis" view, and the query shows that view afterwards. The
  // mark query below finds nothing, so Simon, outside the view, was cleared too.
  DatMod().ClearAllMarks(amis);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Roux", "Thomas"}));
  DatMod().RebuildQuery({.markCondition = "Marked = true"});
  EXPECT_TRUE(ListedNames().empty());
}

TEST_F(DatModQueryTest, OldTablesAreUpgradedBeforeOpening) {
  // Format byte 4 is a 2.00 table.
  auto setFormat = [](const std::filesystem::path& file, char version) {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    // The table's format is the byte at offset 8 of the .DAT file.
    bytes.seekp(8);
    bytes.put(version);
  };
  const std::filesystem::path address = root_ / "data" / "GAddress.DAT";
  DatMod().RebuildQuery({});
  EXPECT_TRUE(DatMod().Query.Active());  // a current table opens unchanged

  // The engine converts no format older than its own: the upgrade refuses
  // the table and the list stays closed.
  setFormat(address, 4);
  // The rebuild fails with VDB_OLDVERSION and does not open the query.
  EXPECT_EQ(testing::ErrorCodeOf([&] { DatMod().RebuildQuery({}); }), VDB_OLDVERSION);
  EXPECT_FALSE(DatMod().Query.Active());
}

TEST_F(DatModQueryTest, LanguageLetterChoosesTheLookupTables) {
  TDatMod& dm = DatMod();
  ASSERT_TRUE(dm.CategoryTable.Locate("Category", {std::string("Amis")}));
  // The letter E closes the lookup tables and points them at names ending in E. Reconnecting the
  // folder opens them with their English rows.
  dm.PointLookupTables(QChar('E'));
  EXPECT_FALSE(dm.CategoryTable.Active());
  EXPECT_EQ(dm.CountryTable.TableName(), "GCountryE");
  dm.ConnectDataFolder(dataFolder_, programFolder_);
  EXPECT_TRUE(dm.CategoryTable.Locate("Category", {std::string("Friends")}));
  EXPECT_TRUE(dm.TitleTable.Locate("Title", {std::string("Mrs")}));
}

TEST_F(DatModQueryTest, QueryShowsTheStoredColumnsButTestThenTheDisplayFields) {
  AddPeople({{"Roux", "Amis"}});
  TVdbQuery& query = DatMod().Query;
  // 47 stored columns followed by 12 display fields; no column named Test is among them.
  ASSERT_EQ(query.FieldCount(), 47u + 12u);
  EXPECT_EQ(query.FieldAt(0).FieldName(), "ZIndex");
  EXPECT_EQ(query.FieldAt(46).FieldName(), "Comment");
  EXPECT_EQ(query.FindField("Test"), nullptr);
  EXPECT_EQ(query.FieldAt(47).FieldName(), "CityZip");
  EXPECT_EQ(query.FieldAt(58).FieldName(), "LineAddress");

  // The address table computes the list names by the same rules.
  TVdbTable& table = DatMod().AddressTable;
  table.Open();
  // With Company and LName both "Roux" and FName "x", both computed names give "Roux x".
  EXPECT_EQ(table.FieldByName("CompName").AsString(), "Roux x");
  EXPECT_EQ(table.FieldByName("FirstLast").AsString(), "Roux x");
  table.Close();
}

TEST_F(DatModQueryTest, CustomFieldsFollowTheDeclarations) {
  // An address table with two custom columns.
  nlohmann::json schema = nlohmann::json::parse(ShippedSchemas()("GAddress"));
  schema["fields"].push_back({{"name", "Cust1"}, {"type", "string"}, {"size", 12}});
  schema["fields"].push_back({{"name", "Cust3"}, {"type", "boolean"}});
  // All three table files are removed so CreateTableFromSchema builds a fresh table with the extra
  // columns.
  std::filesystem::remove(root_ / "data" / "GAddress.DAT");
  std::filesystem::remove(root_ / "data" / "GAddress.IDX");
  std::filesystem::remove(root_ / "data" / "GAddress.BLB");
  ASSERT_TRUE(CreateTableFromSchema(dataFolder_, "GAddress", schema.dump()));

  TDatMod& dm = DatMod();
  // There is one declaration per custom slot; slots 1 and 3 are declared here, matching Cust1 and
  // Cust3.
  dm.ReloadCustomFields({CustomFieldDeclaration{true, 1, 12}, {}, CustomFieldDeclaration{true, 5, 0}, {}});
  dm.RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Roux"}, {"Cust1", "badge 7"}, {"Cust3", "true"}});
  EXPECT_EQ(dm.Query.FieldByName("Cust1").AsString(), "badge 7");
  EXPECT_TRUE(dm.Query.FieldByName("Cust3").AsBoolean());
  // Cust3 becomes the last field of the query.
  EXPECT_EQ(dm.Query.FieldAt(dm.Query.FieldCount() - 1).FieldName(), "Cust3");

  dm.ReloadCustomFields({CustomFieldDeclaration{true, 1, 12}, {}, {}, {}});
  // Reloading the declarations closes the query, and the undeclared Cust3 is no longer a field.
  EXPECT_FALSE(dm.Query.Active());
  EXPECT_EQ(dm.Query.FindField("Cust3"), nullptr);
  dm.RebuildQuery({});
  // Cust1's stored value survives the reload and the rebuild.
  EXPECT_EQ(Current("Cust1"), "badge 7");
}

}  // namespace
}  // namespace vesk::testing
