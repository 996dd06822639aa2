/*
 * Parses a condition that joins two sources, P and Q, and uses a named parameter, then checks that
 * it types as boolean. It evaluates the condition on a pair of records in both orders. It also
 * shows that a parameter with no value fails only at evaluation, with a message built from the
 * caller's error context.
 */
#include <gtest/gtest.h>

#include "engine/core/ExpressionParser.h"
#include "engine/core/ExpressionTyping.h"
#include "tests/engine/core/ExpressionFixture.h"

namespace vesk {
namespace {

class BoundParameters : public ExpressionEnvironment {
 public:
  // Only `Limit` has a value (30); returning nullopt for any other name makes the evaluator raise
  // an error.
  std::optional<FieldValue> Parameter(const ExprNode& node) const override {
    if (node.name == "Limit") return FieldValue{int64_t{30}};
    return std::nullopt;
  }
};

// What a statement does with the language: columns of two sources, a
// parameter, and the caller's error code.
TEST(ExpressionEvaluator, TwoSourcesAndAParameter) {
  std::vector<FieldDefinition> people = testing::PeopleFields();
  ColumnResolver resolver = [&](const std::string& table, const std::string& name) -> std::optional<ColumnBinding> {
    // Qualifier P selects source 0 and any other qualifier selects source 1. Both sources resolve
    // against the same People fields.
    uint16_t source = table == "P" ? 0 : 1;
    for (const FieldDefinition& field : people) {
      if (field.name == name) return ColumnBinding{source, &field};
    }
    return std::nullopt;
  };
  ExpressionErrorContext errors{VDB_SQLPARSE, "", "WHERE or JOIN clause"};
  ExpressionSyntax syntax;
  syntax.allowParameters = true;
  ExprPtr root =
      ParseExpressionText("P.Age > :Limit AND P.LName = Q.LName AND Q.Age < P.Age", resolver, syntax, errors);
  VerifyExpression(*root, errors);
  ASSERT_EQ(root->type, kTypeBoolean);

  BoundParameters parameters;
  // The field lists are given in source order, so `pair[0]` is read as P and `pair[1]` as Q.
  ExpressionEvaluator evaluator({people, people}, {}, errors, &parameters);
  std::vector<uint8_t> older = testing::MakeRecord(people, {{"LName", "Dupont"}, {"Age", int64_t{40}}});
  std::vector<uint8_t> younger = testing::MakeRecord(people, {{"LName", "Dupont"}, {"Age", int64_t{20}}});
  const uint8_t* pair[] = {older.data(), younger.data()};
  const uint8_t* swapped[] = {younger.data(), older.data()};
  // For pair: P.Age 40 > 30, both LNames are Dupont, and Q.Age 20 < 40, so the result is true. For
  // swapped, P.Age is 20, which is not above 30, so the result is false.
  EXPECT_TRUE(evaluator.IsTrue(*root, pair));
  EXPECT_FALSE(evaluator.IsTrue(*root, swapped));

  // Parsing and typing accept the unknown parameter; the error comes only when IsTrue needs its
  // value.
  ExprPtr unbound = ParseExpressionText("P.Age > :Other", resolver, syntax, errors);
  VerifyExpression(*unbound, errors);
  EXPECT_EQ(testing::ErrorMessageOf([&] { (void)evaluator.IsTrue(*unbound, pair); }, VDB_SQLPARSE),
            "No value for parameter 'Other' in WHERE or JOIN clause");
}

}  // namespace
}  // namespace vesk
