/*
 * Turns filter or statement text into an ExprNode tree by recursive descent. ParseExpressionText
 * tokenizes the whole text, then ParseExpression descends Or, And, Not, Comparison, Additive,
 * Multiplicative, Unary and Primary, and each later level binds tighter. Column names are bound
 * through the ColumnResolver while parsing, parameters are numbered in order of appearance, and
 * the syntax flags gate parameters, * and aggregates. A depth counter, restored by DepthGuard,
 * bounds nesting and operator chains.
 */
#include "engine/core/ExpressionParser.h"

#include "engine/core/ExpressionText.h"
#include "engine/core/TextUtil.h"

namespace vesk {
namespace {

// The type a column takes in expressions: unsigned 32-bit values widen to
// 64 bits, extended floats to floats.
uint8_t ColumnType(const FieldDefinition& field) {
  switch (field.type) {
    case kTypeUInt32: return kTypeLargeInt;
    case kTypeExtended: return kTypeFloat;
    default: return field.type;
  }
}

ExprPtr MakeNode(ExprKind kind, uint16_t code) {
  auto node = std::make_unique<ExprNode>();
  node->kind = kind;
  node->code = code;
  return node;
}

ExprPtr MakeBinary(uint16_t op, ExprPtr left, ExprPtr right) {
  auto node = MakeNode(ExprKind::kBinary, op);
  node->left = std::move(left);
  node->right = std::move(right);
  return node;
}

ExprPtr MakeUnary(uint16_t op, ExprPtr operand) {
  auto node = MakeNode(ExprKind::kUnary, op);
  node->left = std::move(operand);
  return node;
}

// A keyword and its code, searched by FindKeyword.
struct NamedCode {
  const char* name;
  uint16_t code;
};

constexpr NamedCode kAggregates[] = {{"COUNT", kAggCount}, {"SUM", kAggSum}, {"AVG", kAggAvg},
                                     {"MIN", kAggMin},     {"MAX", kAggMax}, {"RUNSUM", kAggRunSum}};
constexpr NamedCode kExtractParts[] = {
    {"YEAR", kPartYear}, {"MONTH", kPartMonth},         {"WEEK", kPartWeek},
    {"DAY", kPartDay},   {"DAYOFWEEK", kPartDayOfWeek}, {"DAYOFYEAR", kPartDayOfYear},
    {"HOUR", kPartHour}, {"MINUTE", kPartMinute},       {"SECOND", kPartSecond}};
// CAST target names; money is a float field of the money subtype.
constexpr NamedCode kCastTypes[] = {
    {"STRING", kTypeString},   {"DATE", kTypeDate}, {"BOOLEAN", kTypeBoolean},     {"SMALLINT", kTypeSmallInt},
    {"INTEGER", kTypeInteger}, {"WORD", kTypeWord}, {"FLOAT", kTypeFloat},         {"MONEY", kTypeFloat},
    {"BCD", kTypeBcd},         {"TIME", kTypeTime}, {"TIMESTAMP", kTypeTimestamp}, {"LARGEINT", kTypeLargeInt}};
// These take no arguments and may be written with or without empty parentheses.
constexpr NamedCode kCurrentValues[] = {
    {"CURRENT_DATE", kFnCurrentDate}, {"CURRENT_TIME", kFnCurrentTime}, {"CURRENT_TIMESTAMP", kFnCurrentTimestamp}};

// A linear search where the first entry whose keyword matches the token wins.
template <size_t N>
const NamedCode* FindKeyword(const NamedCode (&table)[N], const Token& token) {
  for (const NamedCode& entry : table) {
    if (token.IsKeyword(entry.name)) return &entry;
  }
  return nullptr;
}

}  // namespace

// The lambda keeps a reference to `fields` and a copy of `table`, so the field list must outlive
// the resolver. A correlation name, when given, must equal the table name ignoring case. The first
// field whose name matches ignoring case is bound, always as source 0.
ColumnResolver FieldListResolver(const std::vector<FieldDefinition>& fields, const std::string& table) {
  return [&fields, table](const std::string& correlation, const std::string& name) -> std::optional<ColumnBinding> {
    if (!correlation.empty() && !EqualsNoCase(correlation, table)) return std::nullopt;
    for (const FieldDefinition& field : fields) {
      if (EqualsNoCase(field.name, name)) return ColumnBinding{0, &field};
    }
    return std::nullopt;
  };
}

ExpressionParser::ExpressionParser(TokenStream& tokens, ColumnResolver resolver, ExpressionSyntax syntax,
                                   ExpressionErrorContext errors)
    : tokens_(tokens), resolver_(std::move(resolver)), syntax_(syntax), errors_(std::move(errors)) {}

// Bounds the depth of the tree (nesting and operator chains alike), so that
// the recursive passes over it cannot exhaust the stack.
constexpr int kMaxDepth = 1000;

// Restores the parser's depth on scope exit, including during unwinding, so depth reflects only
// the chain of calls currently active.
class ExpressionParser::DepthGuard {
 public:
  explicit DepthGuard(ExpressionParser& parser) : parser_(parser), saved_(parser.depth_) {}
  ~DepthGuard() { parser_.depth_ = saved_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  ExpressionParser& parser_;
  int saved_;
};

void ExpressionParser::Deeper() {
  // Each call adds one level; going past 1000 raises the error.
  if (++depth_ > kMaxDepth) errors_.RaiseIn("Expression too deeply nested");
}

ExprPtr ExpressionParser::ParseExpression() {
  DepthGuard guard(*this);
  // Each ParseExpression call adds one level, and each chained operator adds another. So 1000 ORs
  // at top level reach 1001 and raise, even without parentheses.
  Deeper();
  return ParseOr();
}

void ExpressionParser::Unexpected(const std::string& what) {
  errors_.RaiseIn(what + " expected, instead found " + DescribeToken(tokens_.Peek()));
}

void ExpressionParser::Expect(std::string_view symbol, const std::string& what) {
  if (!tokens_.AcceptSymbol(symbol)) Unexpected(what);
}

void ExpressionParser::ExpectKeyword(std::string_view keyword) {
  if (!tokens_.AcceptKeyword(keyword)) Unexpected(std::string(keyword) + " keyword");
}

void ExpressionParser::RefuseSubSelect() {
  if (tokens_.Peek().IsKeyword("SELECT")) errors_.RaiseIn("Sub-select queries are not allowed");
}

ExprPtr ExpressionParser::ParseOr() {
  DepthGuard guard(*this);
  ExprPtr left = ParseAnd();
  // The operators group to the left: a OR b OR c becomes (a OR b) OR c, and the left spine grows
  // deeper with each one.
  while (tokens_.AcceptKeyword("OR")) {
    Deeper();
    left = MakeBinary(kOpOr, std::move(left), ParseAnd());
  }
  return left;
}

ExprPtr ExpressionParser::ParseAnd() {
  DepthGuard guard(*this);
  ExprPtr left = ParseNot();
  while (tokens_.AcceptKeyword("AND")) {
    Deeper();
    left = MakeBinary(kOpAnd, std::move(left), ParseNot());
  }
  return left;
}

ExprPtr ExpressionParser::ParseNot() {
  DepthGuard guard(*this);
  if (tokens_.AcceptKeyword("NOT")) {
    Deeper();
    // NOT takes another NOT as its operand, so NOT NOT x nests two unary nodes.
    return MakeUnary(kOpNot, ParseNot());
  }
  return ParseComparison();
}

ExprPtr ExpressionParser::ParseComparison() {
  static constexpr std::pair<const char*, uint16_t> kComparisons[] = {{"=", kOpEqual},      {"<>", kOpNotEqual},
                                                                      {"<", kOpLess},       {">", kOpGreater},
                                                                      {"<=", kOpLessEqual}, {">=", kOpGreaterEqual}};
  DepthGuard guard(*this);
  ExprPtr left = ParseAdditive();
  // The loop's increment adds one level after each chained comparison. Comparisons group to the
  // left, so a = b = c parses as (a = b) = c and the type check judges it.
  for (;; Deeper()) {
    const Token& token = tokens_.Peek();
    bool matched = false;
    for (const auto& [symbol, op] : kComparisons) {
      if (token.IsSymbol(symbol)) {
        tokens_.Next();
        left = MakeBinary(op, std::move(left), ParseAdditive());
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (tokens_.AcceptKeyword("IS")) {
      bool negated = tokens_.AcceptKeyword("NOT");
      ExpectKeyword("NULL");
      left = MakeUnary(negated ? kOpIsNotNull : kOpIsNull, std::move(left));
      continue;
    }
    bool negated = false;
    // NOT is consumed only when LIKE, BETWEEN or IN follows. Otherwise the loop ends and leaves
    // NOT unconsumed, which ParseExpressionText then reports as a leftover token.
    if (token.IsKeyword("NOT")) {
      const Token& after = tokens_.Peek(1);
      if (!after.IsKeyword("LIKE") && !after.IsKeyword("BETWEEN") && !after.IsKeyword("IN")) break;
      tokens_.Next();
      negated = true;
    }
    if (tokens_.AcceptKeyword("LIKE")) {
      left = MakeBinary(negated ? kOpNotLike : kOpLike, std::move(left), ParseAdditive());
    } else if (tokens_.AcceptKeyword("BETWEEN")) {
      auto node = MakeNode(ExprKind::kBinary, negated ? kOpNotBetween : kOpBetween);
      node->left = std::move(left);
      // The bounds are parsed at the additive level so that the AND between them ends the first
      // bound instead of forming a logical AND.
      node->args.push_back(ParseAdditive());
      ExpectKeyword("AND");
      node->args.push_back(ParseAdditive());
      left = std::move(node);
    } else if (tokens_.AcceptKeyword("IN")) {
      left = ParseInList(std::move(left), negated ? kOpNotIn : kOpIn);
    } else {
      break;
    }
  }
  return left;
}

ExprPtr ExpressionParser::ParseInList(ExprPtr value, uint16_t code) {
  Expect("(", "(");
  RefuseSubSelect();
  auto node = MakeNode(ExprKind::kBinary, code);
  node->left = std::move(value);
  do {
    // Each item is a full expression, and at least one is required: "IN ()" fails in ParsePrimary.
    node->args.push_back(ParseExpression());
  } while (tokens_.AcceptSymbol(","));
  Expect(")", ", or )");
  return node;
}

ExprPtr ExpressionParser::ParseAdditive() {
  DepthGuard guard(*this);
  ExprPtr left = ParseMultiplicative();
  for (;; Deeper()) {
    // + and || build the same node. A single | gets a message that points to || rather than a
    // generic one.
    if (tokens_.AcceptSymbol("+") || tokens_.AcceptSymbol("||")) {
      left = MakeBinary(kOpAdd, std::move(left), ParseMultiplicative());
    } else if (tokens_.AcceptSymbol("-")) {
      left = MakeBinary(kOpSubtract, std::move(left), ParseMultiplicative());
    } else if (tokens_.Peek().IsSymbol("|")) {
      errors_.RaiseIn("Invalid operator |, the concatenation operator is ||");
    } else {
      return left;
    }
  }
}

ExprPtr ExpressionParser::ParseMultiplicative() {
  DepthGuard guard(*this);
  ExprPtr left = ParseUnary();
  for (;; Deeper()) {
    if (tokens_.AcceptSymbol("*")) {
      left = MakeBinary(kOpMultiply, std::move(left), ParseUnary());
    } else if (tokens_.AcceptSymbol("/")) {
      left = MakeBinary(kOpDivide, std::move(left), ParseUnary());
    } else {
      return left;
    }
  }
}

ExprPtr ExpressionParser::ParseUnary() {
  DepthGuard guard(*this);
  // Signs nest, so - - x is two unary nodes, each adding one level of depth.
  for (auto [symbol, op] : {std::pair{"-", kOpNegate}, std::pair{"+", kOpPlus}}) {
    if (tokens_.AcceptSymbol(symbol)) {
      Deeper();
      return MakeUnary(op, ParseUnary());
    }
  }
  return ParsePrimary();
}

ExprPtr ExpressionParser::ParsePrimary() {
  const Token& token = tokens_.Peek();
  switch (token.kind) {
    case TokenKind::kEnd: Unexpected("Expression");
    case TokenKind::kString:
      // A double-quoted string followed by "." is a correlation name, as in "t".name. Otherwise
      // any string token is a string constant.
      if (token.quotedDouble && tokens_.Peek(1).IsSymbol(".")) {
        std::string table = tokens_.Next().text;
        return ParseName(table);
      }
      return MakeConstant(tokens_.Next().text, kTypeString);
    case TokenKind::kInteger: return MakeConstant(tokens_.Next().integer, kTypeInteger);
    case TokenKind::kLargeInt: return MakeConstant(tokens_.Next().integer, kTypeLargeInt);
    case TokenKind::kFloat: return MakeConstant(tokens_.Next().number, kTypeFloat);
    case TokenKind::kBracketName: return ParseName(tokens_.Next().text);
    case TokenKind::kIdentifier: break;
    case TokenKind::kSymbol:
      if (tokens_.AcceptSymbol("(")) {
        RefuseSubSelect();
        ExprPtr inner = ParseExpression();
        Expect(")", ")");
        return inner;
      }
      // ? is unnamed and :name is named. Both are numbered in order of appearance, so ?, :x, ? get
      // positions 0, 1 and 2.
      if (token.IsSymbol("?") || token.IsSymbol(":")) {
        if (!syntax_.allowParameters) errors_.RaiseIn("Parameters are not allowed");
        auto node = MakeNode(ExprKind::kParameter, 0);
        if (tokens_.Next().IsSymbol(":")) {
          const Token& name = tokens_.Peek();
          if (name.kind != TokenKind::kIdentifier && name.kind != TokenKind::kBracketName) Unexpected("Parameter name");
          node->name = tokens_.Next().text;
        }
        node->parameter = parameters_++;
        return node;
      }
      if (token.IsSymbol("*")) {
        if (!syntax_.allowAllColumns) errors_.RaiseIn("* (all columns) symbol is not allowed");
        tokens_.Next();
        return MakeNode(ExprKind::kAllColumns, 0);
      }
      Unexpected("Expression");
  }
  // An identifier: a keyword constant, a function or a column.
  if (tokens_.AcceptKeyword("TRUE")) return MakeConstant(true, kTypeBoolean);
  if (tokens_.AcceptKeyword("FALSE")) return MakeConstant(false, kTypeBoolean);
  if (tokens_.AcceptKeyword("NULL")) return MakeNullConstant();
  if (const NamedCode* current = FindKeyword(kCurrentValues, token)) {
    tokens_.Next();
    if (tokens_.AcceptSymbol("(")) Expect(")", ")");
    return MakeNode(ExprKind::kFunction, current->code);
  }
  // An identifier followed by "(" is a function call; both tokens are consumed before
  // ParseFunction.
  if (tokens_.Peek(1).IsSymbol("(")) {
    const Token& name = tokens_.Next();
    tokens_.Next();
    return ParseFunction(name);
  }
  return ParseName(tokens_.Next().text);
}

// Takes an optional correlation prefix. table.* gives an all-columns node carrying the table name,
// and the column after the dot may be an identifier, a bracketed name or a double-quoted string.
ExprPtr ExpressionParser::ParseName(const std::string& first) {
  std::string table;
  std::string name = first;
  if (tokens_.AcceptSymbol(".")) {
    table = first;
    const Token& column = tokens_.Peek();
    if (column.IsSymbol("*")) {
      if (!syntax_.allowAllColumns) errors_.RaiseIn("* (all columns) symbol is not allowed");
      tokens_.Next();
      auto node = MakeNode(ExprKind::kAllColumns, 0);
      node->tableName = table;
      return node;
    }
    if (column.kind != TokenKind::kIdentifier && column.kind != TokenKind::kBracketName &&
        !(column.kind == TokenKind::kString && column.quotedDouble)) {
      Unexpected("Column name");
    }
    name = tokens_.Next().text;
  }
  // Without a resolver, every column name is invalid; a binding without a field is also rejected.
  std::optional<ColumnBinding> binding = resolver_ ? resolver_(table, name) : std::nullopt;
  if (!binding || binding->field == nullptr) {
    errors_.RaiseIn(table.empty() ? "Invalid column name '" + name + "'"
                                  : "Invalid column name '" + name + "' or table correlation name '" + table + "'");
  }
  auto node = MakeNode(ExprKind::kColumn, 0);
  node->source = binding->source;
  node->field = binding->field->number;
  node->subtype = binding->field->subtype;
  node->type = ColumnType(*binding->field);
  node->tableName = table;
  // The name is taken from the field definition, so its spelling follows the table rather than the
  // text.
  node->name = binding->field->name;
  return node;
}

// `name` and "(" are consumed.
ExprPtr ExpressionParser::ParseFunction(const Token& name) {
  // Aggregate names are tried first, so they can never be parsed as ordinary functions.
  if (const NamedCode* aggregate = FindKeyword(kAggregates, name)) {
    if (!syntax_.allowAggregates) errors_.RaiseIn("Aggregate functions are not allowed");
    return ParseAggregate(aggregate->code);
  }
  auto node = std::make_unique<ExprNode>();
  node->kind = ExprKind::kFunction;
  // Sets the code and parses one full-expression argument.
  auto one = [&](uint16_t code) {
    node->code = code;
    node->args.push_back(ParseExpression());
  };
  if (name.IsKeyword("UPPER")) {
    one(kFnUpper);
  } else if (name.IsKeyword("LOWER")) {
    one(kFnLower);
  } else if (name.IsKeyword("LENGTH")) {
    one(kFnLength);
  } else if (name.IsKeyword("ABS")) {
    one(kFnAbs);
  } else if (name.IsKeyword("SUBSTRING")) {
    one(kFnSubstring);
    // Accepts both SUBSTRING(x FROM s FOR n) and SUBSTRING(x, s, n); the length is optional in
    // either form.
    if (!tokens_.AcceptSymbol(",")) ExpectKeyword("FROM");
    node->args.push_back(ParseExpression());
    if (tokens_.AcceptKeyword("FOR") || tokens_.AcceptSymbol(",")) node->args.push_back(ParseExpression());
  } else if (name.IsKeyword("TRIM")) {
    node->code = kFnTrim;
    // The mode must be written out; there is no default mode.
    if (tokens_.AcceptKeyword("LEADING")) {
      node->option = kTrimLeading;
    } else if (tokens_.AcceptKeyword("TRAILING")) {
      node->option = kTrimTrailing;
    } else if (tokens_.AcceptKeyword("BOTH")) {
      node->option = kTrimBoth;
    } else {
      Unexpected("LEADING, TRAILING or BOTH");
    }
    const Token& character = tokens_.Peek();
    // The character must be a string constant exactly one character long, such as 'x', and cannot
    // be an expression.
    if (character.kind != TokenKind::kString || Utf8Length(character.text) != 1)
      Unexpected("Single character constant");
    node->args.push_back(MakeConstant(tokens_.Next().text, kTypeString));
    ExpectKeyword("FROM");
    node->args.push_back(ParseExpression());
  } else if (name.IsKeyword("EXTRACT")) {
    node->code = kFnExtract;
    const NamedCode* part = FindKeyword(kExtractParts, tokens_.Peek());
    if (part == nullptr) Unexpected("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE or SECOND");
    tokens_.Next();
    node->option = static_cast<uint8_t>(part->code);
    ExpectKeyword("FROM");
    node->args.push_back(ParseExpression());
  } else if (name.IsKeyword("POS") || name.IsKeyword("OCCURS") || name.IsKeyword("TEXTSEARCH") ||
             name.IsKeyword("TEXTOCCURS")) {
    node->code = name.IsKeyword("POS")          ? kFnPos
                 : name.IsKeyword("OCCURS")     ? kFnOccurs
                 : name.IsKeyword("TEXTSEARCH") ? kFnTextSearch
                                                : kFnTextOccurs;
    // Operands stop before IN, which would otherwise start an IN list.
    node->args.push_back(ParseAdditive());
    ExpectKeyword("IN");
    node->args.push_back(ParseAdditive());
  } else if (name.IsKeyword("REPLACE")) {
    node->code = kFnReplace;
    // The form is REPLACE(searched WITH replacement IN text), and each operand stops before the
    // next keyword.
    node->args.push_back(ParseAdditive());
    ExpectKeyword("WITH");
    node->args.push_back(ParseAdditive());
    ExpectKeyword("IN");
    node->args.push_back(ParseAdditive());
  } else if (name.IsKeyword("CAST")) {
    return ParseCast();
  } else if (name.IsKeyword("ROUND")) {
    one(kFnRound);
    // Accepts ROUND(x TO n) and ROUND(x, n); places are optional.
    if (tokens_.AcceptKeyword("TO") || tokens_.AcceptSymbol(",")) node->args.push_back(ParseExpression());
  } else if (name.IsKeyword("IF")) {
    return ParseConditional(kFnIf);
  } else if (name.IsKeyword("IFNULL")) {
    return ParseConditional(kFnIfNull);
  } else if (name.IsKeyword("COALESCE")) {
    node->code = kFnCoalesce;
    do {
      node->args.push_back(ParseExpression());
    } while (tokens_.AcceptSymbol(","));
  } else if (name.IsKeyword("LASTAUTOINC") || name.IsKeyword("IDENT_CURRENT")) {
    node->code = name.IsKeyword("LASTAUTOINC") ? kFnLastAutoInc : kFnIdentCurrent;
    // The table name must be a string constant, which is kept as the only argument.
    if (tokens_.Peek().kind != TokenKind::kString) Unexpected("Table name constant");
    node->args.push_back(MakeConstant(tokens_.Next().text, kTypeString));
  } else {
    errors_.RaiseIn("Invalid function name '" + name.text + "'");
  }
  Expect(")", ")");
  return node;
}

ExprPtr ExpressionParser::ParseAggregate(uint16_t code) {
  auto node = MakeNode(ExprKind::kAggregate, code);
  // Only COUNT accepts * directly. For any other aggregate, * goes through ParsePrimary and
  // depends on allowAllColumns.
  if (code == kAggCount && tokens_.AcceptSymbol("*")) {
    node->args.push_back(MakeNode(ExprKind::kAllColumns, 0));
  } else {
    node->args.push_back(ParseExpression());
  }
  Expect(")", ")");
  return node;
}

ExprPtr ExpressionParser::ParseCast() {
  auto node = MakeNode(ExprKind::kFunction, kFnCast);
  node->args.push_back(ParseExpression());
  ExpectKeyword("AS");
  const NamedCode* type = FindKeyword(kCastTypes, tokens_.Peek());
  if (type == nullptr) Unexpected("Type name");
  tokens_.Next();
  node->option = static_cast<uint8_t>(type->code);
  if (node->option == kTypeString && tokens_.AcceptSymbol("(")) {
    const Token& size = tokens_.Peek();
    // A size is allowed only for STRING, as STRING(n) with n an integer from 1 to 255.
    if (size.kind != TokenKind::kInteger || size.integer < 1 || size.integer > 255) Unexpected("String size 1 to 255");
    node->size = static_cast<uint16_t>(tokens_.Next().integer);
    Expect(")", ")");
  }
  // Closes CAST's own parenthesis, after the optional size's one.
  Expect(")", ")");
  return node;
}

// Accepts IF(c, a, b) and IF(c THEN a ELSE b); the arguments are always condition, then, else.
ExprPtr ExpressionParser::ParseConditional(uint16_t code) {
  auto node = MakeNode(ExprKind::kFunction, code);
  node->args.push_back(ParseExpression());
  if (tokens_.AcceptSymbol(",")) {
    node->args.push_back(ParseExpression());
    Expect(",", ",");
  } else {
    ExpectKeyword("THEN");
    node->args.push_back(ParseExpression());
    ExpectKeyword("ELSE");
  }
  node->args.push_back(ParseExpression());
  Expect(")", ")");
  return node;
}

ExprPtr ParseExpressionText(std::string_view text, const ColumnResolver& resolver, const ExpressionSyntax& syntax,
                            const ExpressionErrorContext& errors) {
  // The whole text is tokenized first. A text with no tokens raises the "is empty" error through
  // Raise rather than RaiseIn.
  TokenStream tokens(TokenizeExpression(text, errors));
  if (tokens.AtEnd()) errors.Raise(errors.words + " is empty");
  ExpressionParser parser(tokens, resolver, syntax, errors);
  ExprPtr root = parser.ParseExpression();
  // Tokens left after a complete expression raise, as in "a = 1 b".
  if (!tokens.AtEnd()) errors.RaiseIn("End of expression expected, instead found " + DescribeToken(tokens.Peek()));
  return root;
}

}  // namespace vesk
