/*
 * Drives the vdb commands end to end in a fresh folder. Tables are created from the address
 * schema, filled by import, changed by update and delete, and read back through export and info,
 * whose text output the tests compare. The steps within a test share state only through the table
 * files on disk, so their order matters.
 */
#include "tools/vdb/VdbCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/files/EngineError.h"
#include "tests/tools/vdb/VdbFolderTest.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class VdbCommandsTest : public VdbFolderTest {
 protected:
  VdbCommandsTest() : VdbFolderTest("vesk-vdb") {}

  // Writes text to a file in the test folder and returns its path, ready to pass to an import.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return (folder_ / name).string();
  }
};

TEST_F(VdbCommandsTest, AnExportImportsBackUnchanged) {
  Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
  Run(VdbImport, {Dir(), "GAddress", Source("data/demo/GAddress.tsv")});
  const std::string first = Run(VdbExport, {Dir(), "GAddress"});
  // One header line plus one line per demo record.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 21);

  Run(VdbCreate, {Dir(), "Copy", "--schema", Source("data/schemas/GAddress.json")});
  Run(VdbImport, {Dir(), "Copy", Write("export.tsv", first)});
  // Importing an export into a second table with the same schema must export byte for byte the
  // same.
  EXPECT_EQ(Run(VdbExport, {Dir(), "Copy"}), first);

  const std::string byName = Run(VdbExport, {Dir(), "GAddress", "--index", "LNameIndex"});
  EXPECT_NE(byName, first);
  // Exporting in index order reorders the lines but keeps every one, so only the size matches.
  EXPECT_EQ(byName.size(), first.size());
}

TEST_F(VdbCommandsTest, UpdateDeleteAndInfo) {
  Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
  // Record 1 is the first imported row, and its Comment holds an escaped line break. The second
  // row has an empty comment.
  Run(VdbImport, {Dir(), "GAddress", Write("in.tsv", "LName\tComment\nDurand\tline one\\nline two\nMoreau\t\n")});
  Run(VdbUpdate, {Dir(), "GAddress", "2", "FName=Léa", "Marked=true"});
  Run(VdbDelete, {Dir(), "GAddress", "1"});
  const std::string out = Run(VdbExport, {Dir(), "GAddress"});
  EXPECT_NE(out.find("\tLéa\t"), std::string::npos);
  EXPECT_EQ(out.find("Durand"), std::string::npos);
  const std::string info = Run(VdbInfo, {Dir(), "GAddress"});
  // Two slots remain after the deletion, though only one record is active.
  EXPECT_NE(info.find("1 active in 2 slots"), std::string::npos) << info;
  EXPECT_NE(Run(VdbInfo, {Dir(), "GAddress", "--json"}).find("\"recordCount\": 1"), std::string::npos);
  // Record 1 was deleted, so updating it fails.
  EXPECT_THROW(Run(VdbUpdate, {Dir(), "GAddress", "1", "FName=X"}), std::runtime_error);
}

TEST_F(VdbCommandsTest, ABadFileAddsNothing) {
  Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
  const std::string bad = Write("bad.tsv", "LName\tCreationDate\nGood\t2024-01-01\nBad\t2024-13-45\n");
  try {
    Run(VdbImport, {Dir(), "GAddress", bad});
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("line 3"), std::string::npos) << error.what();
  }
  // The export holds only its header: the first newline is its last character. The good row before
  // the bad one was therefore not kept either.
  EXPECT_EQ(Run(VdbExport, {Dir(), "GAddress"}).find('\n') + 1, Run(VdbExport, {Dir(), "GAddress"}).size());
  try {
    Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
    FAIL();
  } catch (const EVdbEngineError& error) {
    EXPECT_STREQ(error.what(), "VDB Engine Error # 13060 The table 'GAddress' already exists");
  }
}

TEST_F(VdbCommandsTest, EncryptedTablesOpenWithThePasswordOptionOrEnvironmentAndNeverShowIt) {
  const std::string password = "Sesame-42";
  const std::string created =
      Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json"), "--password", password});
  Run(VdbImport, {Dir(), "GAddress", Write("in.tsv", "LName\nDurand\n"), "--password", password});
  std::string info = Run(VdbInfo, {Dir(), "GAddress", "--json", "--password", password});
  EXPECT_NE(info.find("\"encrypted\": true"), std::string::npos) << info;

  try {
    // Without --password or VDB_PASSWORD, the encrypted table refuses to open.
    Run(VdbExport, {Dir(), "GAddress"});
    FAIL() << "opened without a password";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_NOTSUFFTABLERIGHTS);
  }
  ::setenv("VDB_PASSWORD", password.c_str(), 1);
  std::string exported;
  try {
    exported = Run(VdbExport, {Dir(), "GAddress"});
  } catch (...) {
    ::unsetenv("VDB_PASSWORD");
    throw;
  }
  ::unsetenv("VDB_PASSWORD");
  EXPECT_NE(exported.find("Durand"), std::string::npos);
  // No output of these commands may contain the password.
  for (const std::string& out : {created, info, exported}) EXPECT_EQ(out.find(password), std::string::npos) << out;
}

}  // namespace
}  // namespace vesk
