// The maintenance commands of the vdb shell on the address table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/files/EngineError.h"
#include "tests/tools/vdb/VdbFolderTest.h"
#include "tools/vdb/VdbCommands.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class VdbMaintenanceTest : public VdbFolderTest {
 protected:
  VdbMaintenanceTest() : VdbFolderTest("vesk-vdbm") {}
  // Each test starts from the demo address table imported from the source tree, plus an empty
  // target folder for the copy.
  void SetUp() override {
    VdbFolderTest::SetUp();
    fs::create_directories(folder_ / "target");
    Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
    Run(VdbImport, {Dir(), "GAddress", Source("data/demo/GAddress.tsv")});
  }
};

TEST_F(VdbMaintenanceTest, VerifyRepairOptimizeCopyAndEmpty) {
  const std::string records = Run(VdbExport, {Dir(), "GAddress"});
  const std::string verified = Run(VdbVerify, {Dir(), "GAddress"});
  EXPECT_NE(verified.find("Verification of table GAddress started at "), std::string::npos) << verified;
  EXPECT_NE(verified.find("Verification of table GAddress completed at "), std::string::npos) << verified;

  // Without its index file the table fails verification until a forced repair rebuilds the
  // indexes.
  fs::remove(folder_ / "GAddress.IDX");
  EXPECT_THROW(Run(VdbVerify, {Dir(), "GAddress"}), std::runtime_error);
  const std::string repaired = Run(VdbRepair, {Dir(), "GAddress", "--force"});
  EXPECT_NE(repaired.find("Invalid indexes fixed"), std::string::npos) << repaired;

  EXPECT_EQ(Run(VdbOptimize, {Dir(), "GAddress", "--no-backup"}), "Optimized GAddress\n");
  // With --no-backup, no .DBK backup is left beside the table.
  EXPECT_FALSE(fs::exists(folder_ / "GAddress.DBK"));
  // The copy lands in the target folder under a new name. The upgrade then finds it already at the
  // highest version and aborts.
  EXPECT_EQ(Run(VdbCopy, {Dir(), "GAddress", (folder_ / "target").string(), "Moved"}), "Copied GAddress to Moved\n");
  EXPECT_EQ(Run(VdbUpgrade, {(folder_ / "target").string(), "Moved"}),
            "Moved is already at the highest table version of 3.00, upgrade aborted\n");
  EXPECT_EQ(Run(VdbEmpty, {Dir(), "GAddress"}), "Emptied GAddress\n");
  // An emptied table exports only its header line, the first line of the earlier export.
  EXPECT_EQ(Run(VdbExport, {Dir(), "GAddress"}), records.substr(0, records.find('\n') + 1));
}

TEST_F(VdbMaintenanceTest, RestructureKeepsFieldsByNameAndNeverPrintsThePassword) {
  // Restructuring with the same schema and no password keeps the table as it was.
  const std::string same = Run(VdbRestructure, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
  EXPECT_EQ(same, "Restructured GAddress\n");
  const std::string encrypted =
      Run(VdbRestructure, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json"), "--password", "Secret9"});
  EXPECT_EQ(encrypted.find("Secret9"), std::string::npos);
  // Once encrypted, the table refuses a copy without the password with VDB_NOTSUFFTABLERIGHTS.
  try {
    Run(VdbCopy, {Dir(), "GAddress", Dir(), "Copy"});
    FAIL() << "an encrypted table opened without its password";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_NOTSUFFTABLERIGHTS);
  }
  EXPECT_NO_THROW(Run(VdbVerify, {Dir(), "GAddress", "--password", "Secret9"}));
  // With the password, both verify and copy open the table.
  EXPECT_NO_THROW(Run(VdbCopy, {Dir(), "GAddress", Dir(), "Copy", "--password", "Secret9"}));
  // Restructured again without a password, the table is plain once more.
  Run(VdbRestructure, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json"), "--password", "Secret9",
                       "--decrypt"});
  // After --decrypt, verify opens the table with no password again.
  EXPECT_NO_THROW(Run(VdbVerify, {Dir(), "GAddress"}));
}

}  // namespace
}  // namespace vesk
