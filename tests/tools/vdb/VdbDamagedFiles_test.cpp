// Damaged table files through vdb: each damage gets a way forward and a
// message that says what happened, and no read answers with damage as if it
// were a record.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/files/EngineError.h"
#include "tools/vdb/VdbCommands.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class VdbDamagedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vesk-vdbd-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Run(VdbCreate, {Dir(), "GAddress", "--schema", Schema()});
    Run(VdbImport, {Dir(), "GAddress", std::string(VESK_SOURCE_DIR) + "/data/demo/GAddress.tsv"});
    sound_ = Run(VdbExport, {Dir(), "GAddress"});
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The command's output; `failed` tells whether it ended in an error (vdb's exit status 1).
  std::string Run(void (*command)(const VdbArgs&, std::ostream&), VdbArgs args, bool* failed = nullptr) {
    std::ostringstream out;
    bool threw = false;
    try {
      command(args, out);
    } catch (const std::exception& error) {
      threw = true;
      out << "error: " << error.what() << "\n";
    }
    if (failed != nullptr) {
      *failed = threw;
    } else {
      EXPECT_FALSE(threw) << out.str();
    }
    return out.str();
  }
  std::string Dir() const { return folder_.string(); }
  static std::string Schema() { return std::string(VESK_SOURCE_DIR) + "/data/schemas/GAddress.json"; }

 public:
  void Overwrite(const std::string& file, uint64_t offset, const std::string& bytes) {
    std::fstream out(folder_ / file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 protected:
  fs::path folder_;
  std::string sound_;  // the export of the undamaged table
};

struct IndexDamage {
  const char* name;
  std::function<void(VdbDamagedFilesTest&, const fs::path&)> damage;
  bool withSchema;
  const char* logged;
};

// The index file is derived from the data file: whatever became of it,
// repair makes it anew, with the schema's indexes when given.
TEST_F(VdbDamagedFilesTest, ADamagedOrMissingIndexFileIsMadeAnewByRepair) {
  const auto truncate = [](VdbDamagedFilesTest&, const fs::path& index) { fs::resize_file(index, 100); };
  const auto flip = [](VdbDamagedFilesTest& test, const fs::path&) {
    test.Overwrite("GAddress.IDX", 0, std::string(64, '\xA5'));
  };
  const auto remove = [](VdbDamagedFilesTest&, const fs::path& index) { fs::remove(index); };
  const IndexDamage cases[] = {
      {"truncated header", truncate, true,
       "Index file header unreadable, index file made anew with the index "
       "definitions of the table's schema"},
      {"flipped header", flip, true,
       "Index file header unreadable, index file made anew with the index "
       "definitions of the table's schema"},
      {"missing", remove, true,
       "Index file missing, index file made anew with the index definitions of the "
       "table's schema"},
      {"missing, no schema", remove, false,
       "Index file missing, index file made anew without its index "
       "definitions"},
  };
  for (const IndexDamage& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(*this, folder_ / "GAddress.IDX");
    const bool missing = !fs::exists(folder_ / "GAddress.IDX");
    bool failed = false;
    const std::string verified = Run(VdbVerify, {Dir(), "GAddress"}, &failed);
    EXPECT_TRUE(failed) << verified;
    // A reader cannot make the file anew: it fails and leaves nothing behind.
    const std::string exported = Run(VdbExport, {Dir(), "GAddress"}, &failed);
    EXPECT_TRUE(failed) << exported;
    if (missing) {
      EXPECT_NE(exported.find("'GAddress.IDX' does not exist"), std::string::npos) << exported;
      EXPECT_FALSE(fs::exists(folder_ / "GAddress.IDX"));
    }
    VdbArgs repair = {Dir(), "GAddress", "--force"};
    if (c.withSchema) repair.insert(repair.end(), {"--schema", Schema()});
    const std::string repaired = Run(VdbRepair, repair);
    EXPECT_NE(repaired.find(c.logged), std::string::npos) << repaired;
    Run(VdbVerify, {Dir(), "GAddress"});
    if (c.withSchema) {
      EXPECT_EQ(Run(VdbExport, {Dir(), "GAddress"}), sound_);
    } else {
      // Without a primary index the export is in file order: the same rows.
      EXPECT_EQ(Run(VdbExport, {Dir(), "GAddress"}).size(), sound_.size());
      Run(VdbRepair, {Dir(), "GAddress", "--force", "--schema", Schema()});
    }
  }
}

TEST_F(VdbDamagedFilesTest, AZeroedBlockOfRecordsIsReportedRefusedAndRepairedAway) {
  // The records begin after the 127-byte header and 768 bytes per field.
  std::ifstream data(folder_ / "GAddress.DAT", std::ios::binary);
  unsigned char count[2] = {};
  data.seekg(23);
  data.read(reinterpret_cast<char*>(count), 2);
  const uint64_t records = 127 + 768 * uint64_t(count[0] | count[1] << 8);
  const uint64_t block = (records + 4095) / 4096 * 4096;
  ASSERT_LE(block + 4096, fs::file_size(folder_ / "GAddress.DAT"));
  Overwrite("GAddress.DAT", block, std::string(4096, '\0'));

  bool failed = false;
  const std::string verified = Run(VdbVerify, {Dir(), "GAddress"}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(verified.find(", neither a record nor a free slot"), std::string::npos) << verified;
  const std::string exported = Run(VdbExport, {Dir(), "GAddress"}, &failed);
  EXPECT_TRUE(failed) << exported;
  EXPECT_NE(exported.find("8962"), std::string::npos) << exported;
  EXPECT_EQ(exported.find("\n0\t"), std::string::npos) << exported;

  const std::string repaired = Run(VdbRepair, {Dir(), "GAddress"});
  EXPECT_NE(repaired.find(", neither a record nor a free slot, error fixed but physical record deleted"),
            std::string::npos)
      << repaired;
  Run(VdbVerify, {Dir(), "GAddress"});
  const std::string rows = Run(VdbExport, {Dir(), "GAddress"});
  EXPECT_LT(rows.size(), sound_.size());
  EXPECT_EQ(rows.find("\n0\t"), std::string::npos) << rows;
}

TEST_F(VdbDamagedFilesTest, ARepairThatCannotFixTheTableFails) {
  // The field definitions begin right after the 127-byte header.
  Overwrite("GAddress.DAT", 127, std::string(4096, '\0'));
  bool failed = false;
  const std::string repaired = Run(VdbRepair, {Dir(), "GAddress"}, &failed);
  EXPECT_NE(repaired.find("cannot be fixed"), std::string::npos) << repaired;
  EXPECT_TRUE(failed) << repaired;
}

}  // namespace
}  // namespace vesk
