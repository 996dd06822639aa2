/*
 * Checks that an engine error builds its text from an error code and a context of table, field,
 * index and message, keeps the code it was given, and caps the variable part of the text.
 */
#include "engine/files/EngineError.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(EngineErrorTest, FormatsEachShapeOfMessage) {
  struct Case {
    uint16_t code;
    ErrorContext context;
    const char* expected;
  };
  // Each case fills only the context fields its message uses; code 12345 has no message of its own
  // and gets the generic text.
  const Case cases[] = {
      {VDB_KEYVIOL, {.tableName = "GAddress"},
       "VDB Engine Error # 9729 Duplicate key found in the index '' of the table 'GAddress'"},
      {VDB_REQDERR, {.tableName = "GAddress", .fieldName = "LName"},
       "VDB Engine Error # 9732 A value must be provided for the field 'LName' in the table 'GAddress'"},
      {VDB_INVALIDIDXDESC, {.tableName = "T", .fieldName = "7", .indexName = "Primary"},
       "VDB Engine Error # 10023 Invalid field number '7' specified in the index 'Primary' for the table 'T'"},
      {VDB_SQLPARSE, {.message = "bad"}, "VDB Engine Error # 11949 SQL error - bad"},
      {12345, {}, "VDB Engine Error # 12345 An unknown error occurred"},
  };
  for (const Case& c : cases) {
    EVdbEngineError error(c.code, c.context);
    EXPECT_STREQ(error.what(), c.expected);
    EXPECT_EQ(error.ErrorCode(), c.code);
  }
}

TEST(EngineErrorTest, CutsTheTextTo254Characters) {
  ErrorContext context;
  context.message = std::string(400, 'x');
  std::string text = FormatEngineErrorMessage(VDB_SQLPARSE, context);
  // The expected length is the prefix "VDB Engine Error # 11949 " plus exactly 254 characters, so
  // everything after that prefix, including the 400-character message, is cut to 254.
  EXPECT_EQ(text.size(), std::string("VDB Engine Error # 11949 ").size() + 254);
}

}  // namespace
}  // namespace vesk
