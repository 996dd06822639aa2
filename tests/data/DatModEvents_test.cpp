/*
 * Tests TDatMod's dataset event handlers through the data-folder fixture. Inserts, posted edits
 * and deletes on the address query and the lookup and request tables each add one log line in the
 * table's own wording. They also set the matching ChangeFlags member. New address records take
 * their values from defaults_, and label formats fill in Width and PerPage when posted. log_,
 * logData_, menuRebuilds_ and defaults_ are fixture members the tests set or read.
 */
#include <gtest/gtest.h>

#include "tests/data/DataFolderFixture.h"

namespace vesk::testing {
namespace {

using DatModEventsTest = DataFolderTest;

TEST_F(DatModEventsTest, AddressInsertEditDeleteWriteOneLineEach) {
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "DUPONT"}, {"FName", "Jean"}});
  EXPECT_TRUE(DatMod().ChangeFlags.addresses);
  TVdbQuery& query = DatMod().Query;
  query.Edit();
  query.FieldByName("FName").SetAsString("Jeanne");
  query.Post();
  // The cancelled edit adds nothing, so the log ends with exactly three lines.
  query.Edit();  // a cancelled edit writes nothing
  query.Cancel();
  // Clearing the flags first shows that the delete alone sets addresses again.
  DatMod().ChangeFlags = {};
  query.Delete();
  EXPECT_TRUE(DatMod().ChangeFlags.addresses);
  EXPECT_EQ(log_, (std::vector<QString>{"Ajout d'une fiche : DUPONT Jean", "Modification d'une fiche : DUPONT Jeanne",
                                        "Suppression d'une fiche : DUPONT Jeanne"}));
  EXPECT_FALSE(DatMod().ChangeFlags.categories);
}

TEST_F(DatModEventsTest, LoggingOffStillRaisesTheFlags) {
  // With logData_ false the log stays empty, but both flags are still raised.
  logData_ = false;
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Roux"}});
  DatMod().CategoryTable.Append();
  DatMod().CategoryTable.FieldByName("Category").SetAsString("Golf");
  DatMod().CategoryTable.Post();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(DatMod().ChangeFlags.addresses);
  EXPECT_TRUE(DatMod().ChangeFlags.categories);
}

TEST_F(DatModEventsTest, LookupAndRequestTablesLogWithTheirOwnWords) {
  TDatMod& dm = DatMod();
  TVdbTable& categories = dm.CategoryTable;
  ASSERT_TRUE(categories.Locate("Category", {std::string("Amis")}));
  categories.Edit();
  categories.FieldByName("Category").SetAsString("Copains");
  categories.Post();
  // Each change to a category rebuilds the menu once: the post makes 1 and the delete makes 2.
  EXPECT_EQ(menuRebuilds_, 1);
  categories.Delete();
  EXPECT_EQ(menuRebuilds_, 2);
  EXPECT_TRUE(dm.ChangeFlags.categories);

  dm.CountryTable.Append();
  dm.CountryTable.FieldByName("Country").SetAsString("Malte");
  dm.CountryTable.Post();
  EXPECT_TRUE(dm.ChangeFlags.countries);

  dm.RequestTable.Open();
  dm.RequestTable.Append();
  dm.RequestTable.FieldByName("ReqName").SetAsString("Lyonnais");
  dm.RequestTable.Post();
  // Clearing requests first shows the delete alone sets it again.
  dm.ChangeFlags.requests = false;
  dm.RequestTable.Delete();
  EXPECT_TRUE(dm.ChangeFlags.requests);
  dm.RequestTable.Close();

  EXPECT_EQ(log_, (std::vector<QString>{"Modification d'une catégorie : Copains",
                                        "Suppression de la catégorie : Copains", "Ajout d'un pays : Malte",
                                        "Ajout d'une requête : Lyonnais", "Suppression d'une requête : Lyonnais"}));
  // Only the flags of the tables actually touched are set.
  EXPECT_FALSE(dm.ChangeFlags.titles);
  EXPECT_FALSE(dm.ChangeFlags.addresses);
}

TEST_F(DatModEventsTest, NewAddressTakesTheDefaultsAndTheCreationDate) {
  defaults_ = {.defaultCountry = "Suisse",
               .civil = true,
               .state = false,
               .country = true,
               .addressIsHome = "1",
               .firstLast = "1",
               .cityZip = "0",
               .compName = "2",
               .onePhone = "2"};
  DatMod().RebuildQuery({.editMode = true});
  TVdbQuery& query = DatMod().Query;
  query.Append();
  // Append fills in the defaults without marking the record modified.
  EXPECT_FALSE(query.Modified());  // defaults alone do not make the record changed
  query.FieldByName("LName").SetAsString("Muller");
  query.Post();
  const std::pair<const char*, const char*> expected[] = {
      {"Country", "Suisse"},  {"BCountry", "Suisse"}, {"OpCivil", "True"}, {"OpState", "False"}, {"OpCountry", "True"},
      {"AddressIsHome", "1"}, {"OpFirstLast", "1"},   {"OpCityZip", "0"},  {"OpCompName", "2"},  {"OpOnePhone", "2"}, {"Marked", "False"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(query.FieldByName(field).AsString(), value) << field;
  // The post gives the record a creation date and a positive ZIndex.
  EXPECT_FALSE(query.FieldByName("CreationDate").IsNull());
  EXPECT_GT(query.FieldByName("ZIndex").AsInteger(), 0);
}

TEST_F(DatModEventsTest, LabelFormatShowsWidthAndCountOnceStored) {
  TVdbTable& labels = DatMod().LabsTable;
  labels.Open();  // filtered on three columns
  ASSERT_FALSE(labels.IsEmpty());
  EXPECT_EQ(labels.FieldByName("Cols").AsInteger(), 3);
  // For three columns the stored width is 99 in landscape ("l") and 70 otherwise.
  const int64_t width = labels.FieldByName("Orientation").AsString() == "l" ? 99 : 70;
  EXPECT_EQ(labels.FieldByName("Width").AsInteger(), width);
  labels.Append();
  labels.FieldByName("Cols").SetAsInteger(3);
  labels.FieldByName("Rows").SetAsInteger(4);
  labels.FieldByName("Orientation").SetAsString("l");
  // Width and PerPage stay null until the record is posted.
  EXPECT_TRUE(labels.FieldByName("Width").IsNull());
  EXPECT_TRUE(labels.FieldByName("PerPage").IsNull());
  labels.Post();
  EXPECT_EQ(labels.FieldByName("Width").AsInteger(), 99);
  // 3 columns × 4 rows gives 12 per page.
  EXPECT_EQ(labels.FieldByName("PerPage").AsInteger(), 12);
  EXPECT_TRUE(DatMod().ChangeFlags.labelFormats);
  labels.Edit();
  labels.FieldByName("Cols").SetAsInteger(0);  // no division by zero
  // With zero columns, Width reads null instead of being computed.
  EXPECT_TRUE(labels.FieldByName("Width").IsNull());
  labels.Cancel();
  labels.Close();
}

}  // namespace
}  // namespace vesk::testing
