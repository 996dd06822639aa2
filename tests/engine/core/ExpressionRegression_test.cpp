// Filter texts the fuzzer found to break the engine, with the rows they must pass.
#include <gtest/gtest.h>

#include "engine/core/ExpressionFilter.h"
#include "tests/engine/core/ExpressionFixture.h"

namespace vesk {
namespace {

using testing::MakeRecord;

TEST(ExpressionRegression, InListsAndEmptyTextsCompileUnderEveryOption) {
  const std::vector<FieldDefinition> fields = testing::PeopleFields();
  const std::vector<std::vector<uint8_t>> records = {MakeRecord(fields, {{"LName", "Meyer"}}),
                                                     MakeRecord(fields, {{"LName", "Dupont"}, {"FName", "Jo"}}),
                                                     MakeRecord(fields, {})};
  struct Case {
    const char* text;
    const char* passing;  // one character per record
  } cases[] = {
      {"LName in ('Meyer', 'Dupont', '')", "111"},  // IN keeps its list beside the operands; '' is null
      {"LName not in ('Meyer')", "011"},          // null passes as it passes <>
      {"FName = ''", "101"},                         // an empty text is no partial pattern
      {"FName <> ''", "010"},
      {"'' = FName", "101"},
  };
  for (const Case& c : cases) {
    for (int combination = 0; combination < 4; ++combination) {
      const FilterOptions options{(combination & 1) != 0, (combination & 2) != 0};
      const CompiledFilter filter = CompiledFilter::Compile(c.text, fields, {}, options, "People");
      std::string passing;
      for (const auto& record : records) passing += filter.Matches(record.data()) ? '1' : '0';
      EXPECT_EQ(passing, c.passing) << c.text << " options " << combination;
    }
  }
}

}  // namespace
}  // namespace vesk
