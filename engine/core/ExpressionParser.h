#pragma once
// The parser of the expression language: precedence from lowest to highest
// OR, AND, NOT, comparisons (= <> < > <= >= [NOT] LIKE, [NOT] BETWEEN,
// [NOT] IN, IS [NOT] NULL), + - ||, * /, unary + -, primaries. It builds an
// untyped tree; VerifyExpression gives it types.
//
// Notes on the accepted forms:
// - CAST(x AS type) takes the schema type names string, date, boolean,
//   smallint, integer, word, float, money, bcd, time, timestamp, largeint;
//   string may carry a byte size, CAST(x AS string(20)), which cuts the
//   result at a character boundary.
// - Functions with keyword separators also take commas: IF(c, a, b),
//   IFNULL(x, a, b), SUBSTRING(x, start, length), ROUND(x, places).
// - Sub-selects are refused everywhere; aggregates, parameters (? and :name)
//   and * are refused unless the syntax allows them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ExpressionError.h"
#include "engine/core/ExpressionNode.h"
#include "engine/core/FilterLexer.h"
#include "engine/files/FieldTypes.h"

namespace vesk {

// What a caller accepts beyond a filter's expressions.
struct ExpressionSyntax {
  bool allowAggregates = false;
  bool allowParameters = false;
  bool allowAllColumns = false;
};

// A column found by a resolver. `field` must outlive the tree's use.
struct ColumnBinding {
  uint16_t source = 0;
  const FieldDefinition* field = nullptr;
};
// Finds a column from its correlation name (empty when none) and its name;
// nullopt when there is no such column.
using ColumnResolver = std::function<std::optional<ColumnBinding>(const std::string& table, const std::string& name)>;

// Columns of one table's fields, found without regard to case; a correlation
// name must be the table's name.
ColumnResolver FieldListResolver(const std::vector<FieldDefinition>& fields, const std::string& table);

class ExpressionParser {
 public:
  ExpressionParser(TokenStream& tokens, ColumnResolver resolver, ExpressionSyntax syntax,
                   ExpressionErrorContext errors);

  // Parses one expression from the stream's position and stops before the
  // first token that cannot continue it (a statement parser goes on there).
  [[nodiscard]] ExprPtr ParseExpression();
  // Parameters met so far (positions are given in order of appearance).
  uint16_t ParameterCount() const { return parameters_; }

 private:
  ExprPtr ParseOr();
  ExprPtr ParseAnd();
  ExprPtr ParseNot();
  ExprPtr ParseComparison();
  ExprPtr ParseAdditive();
  ExprPtr ParseMultiplicative();
  ExprPtr ParseUnary();
  ExprPtr ParsePrimary();
  ExprPtr ParseName(const std::string& first);
  ExprPtr ParseFunction(const Token& name);
  ExprPtr ParseAggregate(uint16_t code);
  ExprPtr ParseCast();
  ExprPtr ParseConditional(uint16_t code);
  ExprPtr ParseInList(ExprPtr value, uint16_t code);

  class DepthGuard;
  void Deeper();
  void Expect(std::string_view symbol, const std::string& what);
  void ExpectKeyword(std::string_view keyword);
  [[noreturn]] void Unexpected(const std::string& what);
  void RefuseSubSelect();

  TokenStream& tokens_;
  ColumnResolver resolver_;
  ExpressionSyntax syntax_;
  ExpressionErrorContext errors_;
  uint16_t parameters_ = 0;
  int depth_ = 0;
};

// Parses a whole text as one expression; an empty text raises
// "<words> is empty", text left over raises an error too.
[[nodiscard]] ExprPtr ParseExpressionText(std::string_view text, const ColumnResolver& resolver,
                                          const ExpressionSyntax& syntax, const ExpressionErrorContext& errors);

}  // namespace vesk
