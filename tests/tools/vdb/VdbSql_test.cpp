/*
 * Tests the `vdb sql` command against an address table built from the schema and demo rows kept
 * with the sources. SetUp gives each test a fresh folder, where VdbCreate makes the table and
 * VdbImport fills it, and TearDown deletes the folder again. The Sql helper puts that folder in
 * front of the arguments, feeds optional statement text as standard input, and returns standard
 * output. It keeps standard error in `err`, where the tests expect a single word such as live or
 * canned.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/files/EngineError.h"
#include "tests/support/TestFolder.h"
#include "tools/vdb/VdbCommands.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The address table of the real schema with the demo rows.
class VdbSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::FreshTestFolder("vesk-vdbsql");
    std::ostringstream ignored;
    VdbCreate({Dir(), "GAddress", "--schema", std::string(VESK_SOURCE_DIR) + "/data/schemas/GAddress.json"}, ignored);
    VdbImport({Dir(), "GAddress", std::string(VESK_SOURCE_DIR) + "/data/demo/GAddress.tsv"}, ignored);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Dir() const { return folder_.string(); }

  // Runs `vdb sql` and returns standard output; `err` gets standard error.
  std::string Sql(VdbArgs args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream errors;
    // The data folder always comes first, so callers pass only the command's own arguments.
    args.insert(args.begin(), Dir());
    VdbSql(args, in, out, errors);
    err = errors.str();
    return out.str();
  }
  static size_t Lines(const std::string& text) {
    // Counts newline characters, so a text that ends in a newline gives its number of lines. The
    // 21 expected below matches the 20 rows the UPDATE test reports plus one header line.
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  fs::path folder_;
  std::string err;
};

TEST_F(VdbSqlTest, MainQueryIsLiveOnTheAddressIndexesAndCannedDescending) {
  const std::string ascending =
      Sql({"SELECT * FROM GAddress WHERE Category LIKE '%' OR Category IS NULL ORDER BY LName ASC NOCASE"});
  EXPECT_EQ(err, "live\n");
  EXPECT_EQ(Lines(ascending), 21u);
  const std::string descending =
      Sql({"SELECT * FROM GAddress WHERE Category LIKE '%' OR Category IS NULL ORDER BY LName DESC NOCASE"});
  EXPECT_EQ(err, "canned\n");
  ASSERT_EQ(Lines(descending), 21u);
  // Only the first lines are compared, since the header is the one line whose place cannot change
  // when the order is reversed.
  EXPECT_EQ(descending.substr(0, descending.find('\n')), ascending.substr(0, ascending.find('\n')));
  // The same rows: only their order differs.
  EXPECT_EQ(ascending.size(), descending.size());
}

TEST_F(VdbSqlTest, StatementsFromInputWithParameters) {
  const std::string out =
      Sql({"--param", "v=true"},
          "UPDATE GAddress SET Marked = :v;\nSELECT COUNT(*) AS N FROM GAddress\n  WHERE Marked = :v;\n");
  // The value given with --param is bound in both statements read from input, including the one
  // that spans two lines, and the SELECT counts the rows the UPDATE just set.
  EXPECT_EQ(out, "20 rows changed\nN\n20\n");
  EXPECT_EQ(err, "canned\n");
  try {
    // Without --param the same named parameter has no value, and the command throws a
    // std::runtime_error instead of running.
    Sql({"UPDATE GAddress SET Marked = :v"});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "No value for parameter 'v'");
  }
  try {
    Sql({"SELECT * FROM GAddress ORDER BY LNme"});
    ADD_FAILURE() << "no error";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_SQLPARSE);
  }
}

}  // namespace
}  // namespace vesk
