#include "data/LostIndexFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/data/DataFolderFixture.h"

namespace vesk::testing {
namespace {

TEST_F(DataFolderTest, LostOrDamagedIndexFilesAreMadeAnewFromTheSchemasBeforeTheFolderOpens) {
  DatMod().RebuildQuery({.editMode = true});
  AddAddress({{"LName", "Martin"}, {"FName", "Anne"}});
  AddAddress({{"LName", "Berger"}, {"FName", "Paul"}});
  datMod_.reset();
  ASSERT_TRUE(std::filesystem::remove(root_ / "data" / "GCatsF.IDX"));
  {
    // The page count of the address table's index header becomes zero.
    std::fstream damaged(root_ / "data" / "GAddress.IDX", std::ios::binary | std::ios::in | std::ios::out);
    damaged.seekp(9);
    damaged.write("\0\0\0\0", 4);
  }

  TVdbTable& addresses = DatMod().AddressTable;
  EXPECT_EQ(warnings_, std::vector<QString>{"Index rebuilt: GAddress, GCatsF"});
  // The address table opens along its name index again, with every record.
  addresses.Open();
  EXPECT_EQ(addresses.RecordCount(), 2);
  addresses.First();
  EXPECT_EQ(addresses.FieldByName("LName").AsString(), "Berger");
  addresses.Close();

  // Nothing lost, nothing to say.
  warnings_.clear();
  datMod_.reset();
  DatMod();
  EXPECT_TRUE(warnings_.empty());
  EXPECT_TRUE(RestoreLostIndexFiles(dataFolder_, ShippedSchemas()).isEmpty());
}

}  // namespace
}  // namespace vesk::testing
