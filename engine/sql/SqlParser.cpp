/*
 * Turns the text of one SQL statement into a SqlStatement by recursive descent over a shared token
 * stream. ParseSqlStatement first rejects near-empty text, then builds a SqlParser. Its Parse
 * dispatches on the leading keyword to per-statement routines; each routine consumes tokens left
 * to right and fills the same statement_, so the order of the calls fixes the order of the
 * clauses. Expressions go to ExpressionParser with a resolver that accepts any column name. Each
 * one is kept as its trimmed source text, together with an aggregate flag and its own range of the
 * statement's parameter name list. Every syntax fault goes through ThrowSqlError, with a message
 * saying what was expected and what was found.
 */
#include "engine/sql/SqlParser.h"

#include <algorithm>
#include <array>
#include <functional>

#include "engine/core/ExpressionParser.h"
#include "engine/core/TextUtil.h"

namespace vesk {

// Wraps the message in an ErrorContext and throws EVdbEngineError with the SQL parse code. It
// never returns, which is why callers such as Expected and NameToken can end without returning a
// value.
void ThrowSqlError(const std::string& message) {
  ErrorContext context;
  context.message = message;
  throw EVdbEngineError(VDB_SQLPARSE, std::move(context));
}

namespace {

// One row of the type table: the schema name, the type and subtype codes it maps to, and whether a
// parenthesized number must follow it.
struct ColumnTypeName {
  std::string_view name;
  uint8_t type;
  uint8_t subtype;
  bool sized;  // takes (n): the size, for bcd the decimals
};

// The table schema's type names.
constexpr std::array kColumnTypes{
    ColumnTypeName{"string", kTypeString, kSubtypeNone, true},
    ColumnTypeName{"fixedchar", kTypeString, kSubtypeFixedChar, true},
    ColumnTypeName{"widestring", kTypeString, kSubtypeWideString, true},
    ColumnTypeName{"date", kTypeDate, kSubtypeNone, false},
    ColumnTypeName{"blob", kTypeBlob, kSubtypeNone, false},
    ColumnTypeName{"memo", kTypeBlob, kSubtypeMemo, false},
    ColumnTypeName{"fmtmemo", kTypeBlob, kSubtypeFormattedMemo, false},
    ColumnTypeName{"graphic", kTypeBlob, kSubtypeGraphic, false},
    ColumnTypeName{"typedbinary", kTypeBlob, kSubtypeTypedBinary, false},
    ColumnTypeName{"boolean", kTypeBoolean, kSubtypeNone, false},
    ColumnTypeName{"smallint", kTypeSmallInt, kSubtypeNone, false},
    ColumnTypeName{"integer", kTypeInteger, kSubtypeNone, false},
    ColumnTypeName{"autoinc", kTypeInteger, kSubtypeAutoInc, false},
    ColumnTypeName{"word", kTypeWord, kSubtypeNone, false},
    ColumnTypeName{"uint32", kTypeUInt32, kSubtypeNone, false},
    ColumnTypeName{"largeint", kTypeLargeInt, kSubtypeNone, false},
    ColumnTypeName{"float", kTypeFloat, kSubtypeNone, false},
    ColumnTypeName{"money", kTypeFloat, kSubtypeMoney, false},
    ColumnTypeName{"extended", kTypeExtended, kSubtypeNone, false},
    ColumnTypeName{"bcd", kTypeBcd, kSubtypeNone, true},
    ColumnTypeName{"bytes", kTypeBytes, kSubtypeNone, true},
    ColumnTypeName{"varbytes", kTypeVarBytes, kSubtypeNone, true},
    ColumnTypeName{"time", kTypeTime, kSubtypeNone, false},
    ColumnTypeName{"timestamp", kTypeTimestamp, kSubtypeNone, false},
};

// Linear search of kColumnTypes without regard to case. It returns a pointer into the static
// table, which stays valid for the whole program, or nullptr for an unknown name. For example,
// "MONEY" yields kTypeFloat with kSubtypeMoney.
const ColumnTypeName* FindColumnType(std::string_view name) {
  for (const ColumnTypeName& entry : kColumnTypes) {
    if (EqualsNoCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Words that end a clause and so can never be an alias.
constexpr std::array<std::string_view, 28> kReservedWords{
    "FROM", "WHERE",  "GROUP",          "HAVING", "ORDER",  "TOP",       "UNION",
    "INTO", "INNER",  "LEFT",           "RIGHT",  "FULL",   "JOIN",      "ON",
    "SET",  "COMMIT", "NOAUTOINC",      "VALUES", "SELECT", "OUTER",     "CROSS",
    "AS",   "NOCASE", "NOJOINOPTIMIZE", "ASC",    "DESC",   "ASCENDING", "DESCENDING"};

// Only identifier tokens can be reserved. A bracketed or double-quoted FROM is a different token
// kind, so it can still serve as a table, column or alias name.
bool IsReserved(const Token& token) {
  return token.kind == TokenKind::kIdentifier &&
         std::any_of(kReservedWords.begin(), kReservedWords.end(), [&](auto word) { return token.IsKeyword(word); });
}

// During the syntax pass every column name is accepted; the statement binds
// its columns once the tables are open.
ColumnResolver AnyColumn() {
  // Built once, on the first call, as a function-local static. Every column resolved during the
  // syntax pass points at this single string field with number 1.
  static const FieldDefinition placeholder = [] {
    FieldDefinition field;
    field.number = 1;
    field.type = kTypeString;
    return field;
  }();
  // Ignores both the table and the column name and always binds index 0, so the expression parser
  // never rejects a column while only the syntax is checked.
  return [](const std::string&, const std::string&) -> std::optional<ColumnBinding> {
    return ColumnBinding{0, &placeholder};
  };
}

// Depth-first search through left, right and every argument. ParseExpression uses it to set
// hasAggregate.
bool HasKind(const ExprNode& node, ExprKind kind) {
  if (node.kind == kind) return true;
  if (node.left && HasKind(*node.left, kind)) return true;
  if (node.right && HasKind(*node.right, kind)) return true;
  return std::any_of(node.args.begin(), node.args.end(), [&](const ExprPtr& arg) { return HasKind(*arg, kind); });
}

// Preorder walk that appends every parameter node it reaches. Tree order does not matter, because
// ParseExpression sorts the result afterwards.
void CollectParameters(const ExprNode& node, std::vector<const ExprNode*>& found) {
  if (node.kind == ExprKind::kParameter) found.push_back(&node);
  if (node.left) CollectParameters(*node.left, found);
  if (node.right) CollectParameters(*node.right, found);
  for (const ExprPtr& arg : node.args) CollectParameters(*arg, found);
}

// Holds the source text, the token stream and the statement being built. One instance parses one
// statement. Parse moves statement_ out, so Parse must be called only once per instance.
class SqlParser {
 public:
  // Token positions are offsets into the text passed in. text_ keeps a copy of the same
  // characters, so ParseExpression can cut expression text out of it using those positions.
  SqlParser(std::string_view text, bool paramCheck)
      : text_(text), tokens_(TokenizeExpression(text, ErrorsFor("SQL statement"))), paramCheck_(paramCheck) {}

  // CREATE and DROP set the statement type inside their own routines, because the type depends on
  // whether TABLE or INDEX follows.
  SqlStatement Parse() {
    if (tokens_.AcceptKeyword("SELECT")) {
      statement_.type = SqlStatementType::stSelect;
      statement_.select = ParseSelect();
    } else if (tokens_.AcceptKeyword("INSERT")) {
      statement_.type = SqlStatementType::stInsert;
      ParseInsert();
    } else if (tokens_.AcceptKeyword("UPDATE")) {
      statement_.type = SqlStatementType::stUpdate;
      ParseUpdate();
    } else if (tokens_.AcceptKeyword("DELETE")) {
      statement_.type = SqlStatementType::stDelete;
      ExpectKeyword("FROM");
      statement_.remove.table = ParseTable(true);
      // The DELETE condition is parsed with aggregates disallowed.
      if (tokens_.AcceptKeyword("WHERE")) statement_.remove.where = ParseExpression("WHERE clause", false);
    } else if (tokens_.AcceptKeyword("CREATE")) {
      ParseCreate();
    } else if (tokens_.AcceptKeyword("ALTER")) {
      statement_.type = SqlStatementType::stAlterTable;
      ParseAlter();
    } else if (tokens_.AcceptKeyword("DROP")) {
      ParseDrop();
    } else if (tokens_.AcceptKeyword("START")) {
      statement_.type = SqlStatementType::stStartTransaction;
      ExpectKeyword("TRANSACTION");
    } else if (tokens_.AcceptKeyword("COMMIT")) {
      statement_.type = SqlStatementType::stCommitTransaction;
      (void)tokens_.AcceptKeyword("WORK");
      // FLUSH is optional and only sets a flag; WORK before it is accepted and ignored.
      statement_.flush = tokens_.AcceptKeyword("FLUSH");
    } else if (tokens_.AcceptKeyword("ROLLBACK")) {
      statement_.type = SqlStatementType::stRollbackTransaction;
      (void)tokens_.AcceptKeyword("WORK");
    } else {
      Expected("SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, START, COMMIT or ROLLBACK keyword");
    }
    (void)tokens_.AcceptSymbol(";");
    // After an optional semicolon, any leftover token is an error. For example, "DELETE FROM t; x"
    // fails with "End of statement expected".
    if (!tokens_.AtEnd()) Expected("End of statement");
    // This leaves statement_ moved-from, so the parser cannot produce a second result.
    return std::move(statement_);
  }

 private:
  // Makes the expression parser's errors use the SQL parse code and name the clause being read,
  // for example "HAVING clause".
  static ExpressionErrorContext ErrorsFor(const std::string& words) {
    ExpressionErrorContext errors;
    errors.code = VDB_SQLPARSE;
    errors.words = words;
    return errors;
  }

  // Builds messages such as "SET keyword expected, instead found" followed by DescribeToken of the
  // current token. At the end of input, the found part reads "end of statement".
  [[noreturn]] void Expected(const std::string& what) {
    const Token& token = tokens_.Peek();
    ThrowSqlError(what + " expected, instead found " +
                  (token.kind == TokenKind::kEnd ? std::string("end of statement") : DescribeToken(token)));
  }
  void ExpectKeyword(std::string_view keyword) {
    if (!tokens_.AcceptKeyword(keyword)) Expected(std::string(keyword) + " keyword");
  }
  void ExpectSymbol(std::string_view symbol) {
    if (!tokens_.AcceptSymbol(symbol)) Expected("'" + std::string(symbol) + "'");
  }

  // A name is an identifier that is not reserved, a bracketed name, or a string token with
  // quotedDouble set. Other string tokens are literals and never count as names.
  bool PeekName() const {
    const Token& token = tokens_.Peek();
    return (token.kind == TokenKind::kIdentifier && !IsReserved(token)) || token.kind == TokenKind::kBracketName ||
           (token.kind == TokenKind::kString && token.quotedDouble);
  }
  // Consumes the token and returns its text only when PeekName accepts it.
  std::string ParseName(const std::string& what) {
    if (!PeekName()) Expected(what);
    return tokens_.Next().text;
  }
  // Accepts only integer or large-integer tokens whose value is zero or more. Any other token
  // kind, or a negative value, raises "<what> expected".
  int64_t ParseCount(const std::string& what) {
    const Token& token = tokens_.Peek();
    if ((token.kind != TokenKind::kInteger && token.kind != TokenKind::kLargeInt) || token.integer < 0) {
      Expected(what);
    }
    return tokens_.Next().integer;
  }

  // An expression up to the first token it cannot use, kept as its text.
  SqlExpression ParseExpression(const std::string& clause, bool aggregates, bool allColumns = false) {
    // Marks where the expression starts in the source. The matching end is the position of the
    // first token the expression parser leaves unconsumed.
    const size_t start = tokens_.Peek().position;
    // The expression parser reads from the shared tokens_ directly. When it returns, the stream
    // already sits at the token that follows the expression, such as a clause keyword.
    ExpressionParser parser(tokens_, AnyColumn(), {aggregates, paramCheck_, allColumns}, ErrorsFor(clause));
    ExprPtr root = parser.ParseExpression();
    const size_t end = tokens_.Peek().position;
    SqlExpression expression;
    // Example: for "WHERE a = 1 ORDER BY a", start is at "a" and end is at "ORDER", so the text
    // kept is "a = 1" once the trailing space is trimmed.
    expression.text = Trim(text_.substr(start, end - start));
    expression.hasAggregate = HasKind(*root, ExprKind::kAggregate);
    // Each expression owns a contiguous run of statement_.parameters, starting at firstParameter
    // and holding parameterCount names. Expressions are parsed in source order, so these runs
    // follow one another.
    expression.firstParameter = static_cast<uint16_t>(statement_.parameters.size());
    std::vector<const ExprNode*> parameters;
    CollectParameters(*root, parameters);
    // Sorting on each node's parameter field decides the order in which names enter the list,
    // independent of where the nodes sit in the tree.
    std::sort(parameters.begin(), parameters.end(),
              [](const ExprNode* a, const ExprNode* b) { return a->parameter < b->parameter; });
    // A name that occurs several times gets one entry per occurrence.
    for (const ExprNode* parameter : parameters) statement_.parameters.push_back(parameter->name);
    expression.parameterCount = static_cast<uint16_t>(parameters.size());
    return expression;
  }

  // A table name with an optional alias.
  SqlTableName ParseTable(bool allowAlias) {
    SqlTableName table;
    const Token& token = tokens_.Peek();
    // MEMORY counts as a directory prefix only if another token follows that could be a table
    // name. That token must not be the end, a reserved word, or ",", "(" or ";". So in "FROM
    // Memory WHERE ..." the word Memory is read as the table name itself.
    if (token.IsKeyword("MEMORY") && tokens_.Peek(1).kind != TokenKind::kEnd && !IsReserved(tokens_.Peek(1)) &&
        !tokens_.Peek(1).IsSymbol(",") && !tokens_.Peek(1).IsSymbol("(") && !tokens_.Peek(1).IsSymbol(";")) {
      tokens_.Next();
      table.directory = "Memory";
      table.name = BareTableName(NameToken("Table name"));
    } else {
      // Unlike ParseName, this accepts any string token, so a quoted path with spaces or slashes
      // can name a table.
      std::string path = NameToken("Table name");
      // A trailing ".DAT" after the name is dropped, so "FROM Parts.DAT" reads the same as "FROM
      // Parts".
      if (tokens_.Peek().IsSymbol(".") && tokens_.Peek(1).IsKeyword("DAT")) {
        tokens_.Next();
        tokens_.Next();
      }
      // Backslashes become slashes, and the last slash splits the directory from the name. For
      // example, 'C:\data\Parts' gives directory "C:/data" and name "Parts". A name such as
      // "/Parts" gives directory "/".
      std::replace(path.begin(), path.end(), '\\', '/');
      if (auto slash = path.rfind('/'); slash != std::string::npos) {
        table.directory = slash == 0 ? "/" : path.substr(0, slash);
        path.erase(0, slash + 1);
      }
      table.name = BareTableName(path);
    }
    // This catches a path that ends in a slash, and any name that comes out empty after
    // BareTableName.
    if (table.name.empty()) ThrowSqlError("Table name expected");
    // The alias defaults to the table name, so later references that use the plain table name
    // still match.
    table.alias = table.name;
    // Only FROM, JOIN, UPDATE and DELETE tables pass true. INTO, INSERT, CREATE, ALTER and DROP
    // tables never take an alias.
    if (allowAlias) {
      if (tokens_.AcceptKeyword("AS")) {
        table.alias = ParseName("Table correlation name");
      } else if (PeekName()) {
        table.alias = tokens_.Next().text;
      }
    }
    return table;
  }
  // Accepts any string token, a bracketed name, or an identifier that is not reserved. Expected
  // throws, so control never falls off the end.
  std::string NameToken(const std::string& what) {
    const Token& token = tokens_.Peek();
    if (token.kind == TokenKind::kString || token.kind == TokenKind::kBracketName ||
        (token.kind == TokenKind::kIdentifier && !IsReserved(token))) {
      return tokens_.Next().text;
    }
    Expected(what);
  }

  // The clause order is fixed. TOP may come before the columns or after ORDER BY; when both are
  // present, the later one overwrites the earlier.
  SqlSelect ParseSelect() {
    SqlSelect select;
    // DISTINCT sets the flag; ALL is accepted but changes nothing.
    if (!tokens_.AcceptKeyword("DISTINCT"))
      (void)tokens_.AcceptKeyword("ALL");
    else
      select.distinct = true;
    if (tokens_.AcceptKeyword("TOP")) select.top = ParseCount("TOP row count");
    // Reads result columns separated by commas. There is always at least one.
    do {
      select.columns.push_back(ParseResultColumn());
    } while (tokens_.AcceptSymbol(","));
    if (tokens_.AcceptKeyword("INTO")) select.into = ParseTable(false);
    ExpectKeyword("FROM");
    select.from = ParseTable(true);
    // Reads further tables, either after commas or through keyword joins, until a token starts
    // neither.
    ParseJoins(select.joins, true);
    if (tokens_.AcceptKeyword("WHERE")) select.where = ParseExpression("WHERE or JOIN clause", false);
    if (tokens_.AcceptKeyword("GROUP")) {
      ExpectKeyword("BY");
      // GROUP BY items take no direction. Aggregates are refused inside them, because
      // ParseOrderItems allows aggregates only for the ORDER BY clause.
      select.groupBy = ParseOrderItems("GROUP BY clause", false);
    }
    if (tokens_.AcceptKeyword("HAVING")) select.having = ParseExpression("HAVING clause", true);
    if (tokens_.AcceptKeyword("ORDER")) {
      ExpectKeyword("BY");
      select.orderBy = ParseOrderItems("ORDER BY clause", true);
      select.orderNoCase = tokens_.AcceptKeyword("NOCASE");
    }
    if (tokens_.AcceptKeyword("TOP")) select.top = ParseCount("TOP row count");
    // NOJOINOPTIMIZE must come after ORDER BY and the trailing TOP, or the end-of-statement check
    // fails.
    select.noJoinOptimize = tokens_.AcceptKeyword("NOJOINOPTIMIZE");
    if (tokens_.AcceptKeyword("UNION")) {
      select.unionAll = tokens_.AcceptKeyword("ALL");
      ExpectKeyword("SELECT");
      // The recursive call reads the rest of the statement, including any further UNIONs.
      SqlSelect next = ParseSelect();
      select.unionParts.push_back(std::move(next));
      // Flatten: every part sits in the first one's list.
      auto& nested = select.unionParts.back().unionParts;
      // Flattens the chain. For "A UNION B UNION C", parsing B leaves C inside B's unionParts.
      // Moving that list out and appending it makes A's list [B, C] and leaves B's list empty.
      // Each part keeps the unionAll flag of the UNION that followed it.
      std::vector<SqlSelect> rest = std::move(nested);
      nested.clear();
      for (SqlSelect& part : rest) select.unionParts.push_back(std::move(part));
    }
    return select;
  }

  SqlResultColumn ParseResultColumn() {
    SqlResultColumn column;
    const Token& token = tokens_.Peek();
    // A bare "*" selects all columns and has neither expression nor alias.
    if (token.IsSymbol("*")) {
      tokens_.Next();
      column.allColumns = true;
      return column;
    }
    // The "t.*" form. The table token may be an identifier, a bracketed name or a string with
    // quotedDouble set, and reserved words are not excluded here.
    if ((token.kind == TokenKind::kIdentifier || token.kind == TokenKind::kBracketName ||
         (token.kind == TokenKind::kString && token.quotedDouble)) &&
        tokens_.Peek(1).IsSymbol(".") && tokens_.Peek(2).IsSymbol("*")) {
      column.allColumns = true;
      column.table = tokens_.Next().text;
      tokens_.Next();
      tokens_.Next();
      return column;
    }
    // Aggregates are allowed in the select list.
    column.expression = ParseExpression("SELECT clause", true);
    // An alias comes after AS or as a bare following name. Reserved words such as FROM stop this,
    // which is why every clause keyword appears in kReservedWords.
    if (tokens_.AcceptKeyword("AS")) {
      column.alias = ParseName("Column name");
    } else if (PeekName()) {
      column.alias = tokens_.Next().text;
    }
    return column;
  }

  // Each pass reads one of two things: a comma table, with no condition and the default join kind,
  // or a keyword join that needs ON and a condition. The loop returns at the first token that
  // starts neither. Both callers pass true.
  void ParseJoins(std::vector<SqlJoin>& joins, bool allowKeywordJoins) {
    for (;;) {
      SqlJoin join;
      if (tokens_.AcceptSymbol(",")) {
        join.table = ParseTable(true);
        joins.push_back(std::move(join));
        continue;
      }
      if (!allowKeywordJoins) return;
      // FULL is checked before the other keywords so that it gets this specific message rather
      // than a generic one.
      if (tokens_.Peek().IsKeyword("FULL")) ThrowSqlError("FULL OUTER joins are not supported");
      if (tokens_.AcceptKeyword("INNER")) {
        join.kind = SqlJoinKind::kInner;
      } else if (tokens_.AcceptKeyword("LEFT")) {
        join.kind = SqlJoinKind::kLeft;
        (void)tokens_.AcceptKeyword("OUTER");
      } else if (tokens_.AcceptKeyword("RIGHT")) {
        join.kind = SqlJoinKind::kRight;
        (void)tokens_.AcceptKeyword("OUTER");
      } else if (tokens_.Peek().IsKeyword("JOIN")) {
        join.kind = SqlJoinKind::kInner;
      } else {
        return;
      }
      // After INNER, LEFT [OUTER] or RIGHT [OUTER], JOIN is required.
      ExpectKeyword("JOIN");
      join.table = ParseTable(true);
      ExpectKeyword("ON");
      join.condition = ParseExpression("WHERE or JOIN clause", false);
      joins.push_back(std::move(join));
    }
  }

  // Only kInteger tokens are read as result column numbers; anything else goes through as an
  // expression. Numbers below 1 are rejected. For example, "ORDER BY 2 DESC" gives columnNumber 2
  // with descending set.
  std::vector<SqlOrderItem> ParseOrderItems(const std::string& clause, bool directions) {
    std::vector<SqlOrderItem> items;
    do {
      SqlOrderItem item;
      const Token& token = tokens_.Peek();
      if (token.kind == TokenKind::kInteger) {
        item.columnNumber = static_cast<int>(tokens_.Next().integer);
        if (item.columnNumber < 1) ThrowSqlError("Invalid column number specified in " + clause);
      } else {
        // Aggregates are allowed only when the clause is ORDER BY.
        item.expression = ParseExpression(clause, clause == "ORDER BY clause");
      }
      if (directions) {
        // The default direction is ascending. ASC or ASCENDING may be written and is consumed with
        // no effect.
        if (tokens_.AcceptKeyword("DESC") || tokens_.AcceptKeyword("DESCENDING")) {
          item.descending = true;
        } else if (!tokens_.AcceptKeyword("ASC")) {
          (void)tokens_.AcceptKeyword("ASCENDING");
        }
      }
      items.push_back(std::move(item));
    } while (tokens_.AcceptSymbol(","));
    return items;
  }

  void ParseInsert() {
    ExpectKeyword("INTO");
    SqlInsert& insert = statement_.insert;
    insert.table = ParseTable(false);
    // The column list is optional. When it is given, it holds at least one name.
    if (tokens_.AcceptSymbol("(")) {
      do {
        insert.columns.push_back(ParseName("Column name"));
      } while (tokens_.AcceptSymbol(","));
      ExpectSymbol(")");
    }
    // INSERT ... SELECT returns early, so no VALUES list is read and no count check is made.
    if (tokens_.AcceptKeyword("SELECT")) {
      insert.select = ParseSelect();
      return;
    }
    ExpectKeyword("VALUES");
    ExpectSymbol("(");
    do {
      insert.values.push_back(ParseExpression("VALUES clause", false));
    } while (tokens_.AcceptSymbol(","));
    ExpectSymbol(")");
    // The count check runs only when a column list was given. For example, "(a, b) VALUES (1)"
    // fails, while without a list any number of values is accepted here.
    if (!insert.columns.empty() && insert.columns.size() != insert.values.size()) {
      ThrowSqlError("Number of values does not match the number of columns in INSERT statement");
    }
  }

  void ParseUpdate() {
    SqlUpdate& update = statement_.update;
    update.table = ParseTable(true);
    ExpectKeyword("SET");
    do {
      SqlAssignment assignment;
      assignment.column = ParseName("Column name");
      // For "t.col", the qualifier is read and then overwritten; only the column name is kept.
      if (tokens_.AcceptSymbol(".")) assignment.column = ParseName("Column name");
      ExpectSymbol("=");
      assignment.value = ParseExpression("SET clause", false);
      update.assignments.push_back(std::move(assignment));
    } while (tokens_.AcceptSymbol(","));
    // The FROM clause must repeat the updated table first. The names are compared without regard
    // to case, and only the tables after it are stored in update.from.
    if (tokens_.AcceptKeyword("FROM")) {
      SqlTableName first = ParseTable(true);
      if (!EqualsNoCase(first.name, update.table.name)) {
        ThrowSqlError("The first table in the FROM clause must be the updated table '" + update.table.name +
                      "', instead found '" + first.name + "'");
      }
      ParseJoins(update.from, true);
    }
    if (tokens_.AcceptKeyword("WHERE")) update.where = ParseExpression("WHERE or JOIN clause", false);
    // Options are read in a fixed order: NOAUTOINC before COMMIT.
    update.noAutoInc = tokens_.AcceptKeyword("NOAUTOINC");
    if (tokens_.AcceptKeyword("COMMIT")) {
      if (tokens_.AcceptKeyword("INTERVAL")) {
        update.commitInterval = ParseCount("COMMIT INTERVAL row count");
        // ParseCount already rejects negative values; this also rejects 0.
        if (*update.commitInterval == 0) ThrowSqlError("COMMIT INTERVAL must be at least 1");
      }
      // FLUSH is recognized only after COMMIT.
      update.flush = tokens_.AcceptKeyword("FLUSH");
    }
  }

  SqlColumnDefinition ParseColumnDefinition() {
    SqlColumnDefinition column;
    column.field.name = ParseName("Column name");
    const Token& typeToken = tokens_.Peek();
    // The type must be a plain identifier; bracketed or quoted type names are not looked up.
    const ColumnTypeName* type = typeToken.kind == TokenKind::kIdentifier ? FindColumnType(typeToken.text) : nullptr;
    if (type == nullptr) Expected("Column type");
    tokens_.Next();
    column.field.type = type->type;
    column.field.subtype = type->subtype;
    // Sized types need "(n)" with 0 to 255 so the value fits the uint8_t field. For bcd the number
    // sets decimals and leaves size untouched, so "bcd(4)" gives 4 decimals.
    if (type->sized) {
      ExpectSymbol("(");
      const int64_t size = ParseCount("Column size");
      if (size > 255) ThrowSqlError("Invalid size " + std::to_string(size) + " for column '" + column.field.name + "'");
      if (type->type == kTypeBcd) {
        column.field.decimals = static_cast<uint8_t>(size);
      } else {
        column.field.size = static_cast<uint8_t>(size);
      }
      ExpectSymbol(")");
    }
    // NOT must be followed by NULL; NOT NULL marks the column as required.
    if (tokens_.AcceptKeyword("NOT")) {
      ExpectKeyword("NULL");
      column.field.required = true;
    }
    return column;
  }

  void ParseCreate() {
    if (tokens_.AcceptKeyword("TABLE")) {
      statement_.type = SqlStatementType::stCreateTable;
      SqlCreateTable& create = statement_.createTable;
      create.table = ParseTable(false);
      ExpectSymbol("(");
      // Column definitions and PRIMARY KEY may appear in any order within the parentheses. A
      // second PRIMARY KEY replaces the first.
      do {
        if (tokens_.AcceptKeyword("PRIMARY")) {
          ExpectKeyword("KEY");
          SqlIndexDefinition key;
          key.primary = true;
          key.unique = true;
          ParseIndexColumns(key);
          create.primaryKey = std::move(key);
        } else {
          create.columns.push_back(ParseColumnDefinition());
        }
      } while (tokens_.AcceptSymbol(","));
      ExpectSymbol(")");
      return;
    }
    // UNIQUE and NOCASE may appear in either order, and may be repeated, before INDEX.
    SqlIndexDefinition& index = statement_.index;
    for (;;) {
      if (tokens_.AcceptKeyword("UNIQUE")) {
        index.unique = true;
      } else if (tokens_.AcceptKeyword("NOCASE")) {
        index.caseInsensitive = true;
      } else {
        break;
      }
    }
    if (!tokens_.AcceptKeyword("INDEX")) Expected("TABLE or INDEX keyword");
    statement_.type = SqlStatementType::stCreateIndex;
    index.name = ParseName("Index name");
    ExpectKeyword("ON");
    // The indexed table goes into statement_.table, not into the index definition.
    statement_.table = ParseTable(false);
    ParseIndexColumns(index);
  }

  // Fills columns and descending in parallel, so entry i of one belongs to entry i of the other.
  void ParseIndexColumns(SqlIndexDefinition& index) {
    ExpectSymbol("(");
    do {
      index.columns.push_back(ParseName("Column name"));
      bool descending = false;
      if (tokens_.AcceptKeyword("DESC") || tokens_.AcceptKeyword("DESCENDING")) {
        descending = true;
      } else if (!tokens_.AcceptKeyword("ASC")) {
        (void)tokens_.AcceptKeyword("ASCENDING");
      }
      index.descending.push_back(descending);
    } while (tokens_.AcceptSymbol(","));
    ExpectSymbol(")");
  }

  // Each comma-separated item is either ADD or DROP, in any mix. They go into separate lists, so
  // their relative order is not kept.
  void ParseAlter() {
    ExpectKeyword("TABLE");
    SqlAlterTable& alter = statement_.alter;
    alter.table = ParseTable(false);
    do {
      if (tokens_.AcceptKeyword("ADD")) {
        (void)tokens_.AcceptKeyword("COLUMN");
        alter.added.push_back(ParseColumnDefinition());
      } else if (tokens_.AcceptKeyword("DROP")) {
        (void)tokens_.AcceptKeyword("COLUMN");
        alter.dropped.push_back(ParseName("Column name"));
      } else {
        Expected("ADD or DROP keyword");
      }
    } while (tokens_.AcceptSymbol(","));
  }

  void ParseDrop() {
    if (tokens_.AcceptKeyword("TABLE")) {
      statement_.type = SqlStatementType::stDropTable;
      statement_.table = ParseTable(false);
      return;
    }
    if (!tokens_.AcceptKeyword("INDEX")) Expected("TABLE or INDEX keyword");
    statement_.type = SqlStatementType::stDropIndex;
    // NameToken also accepts quoted text here. "DROP INDEX Parts.ByName" gives table Parts and
    // index ByName, while the other form is "DROP INDEX ByName ON Parts". The dotted form does not
    // split a directory off the table name.
    const std::string first = NameToken("Index name");
    if (tokens_.AcceptSymbol(".")) {
      statement_.table.name = BareTableName(first);
      statement_.table.alias = statement_.table.name;
      statement_.index.name = ParseName("Index name");
      return;
    }
    statement_.index.name = first;
    ExpectKeyword("ON");
    statement_.table = ParseTable(false);
  }

  std::string text_;
  TokenStream tokens_;
  bool paramCheck_;
  SqlStatement statement_;
};

}  // namespace

SqlStatement ParseSqlStatement(std::string_view text, bool paramCheck) {
  // Text shorter than two characters after trimming, such as "" or ";", is rejected before
  // tokenizing.
  if (Trim(text).size() < 2) ThrowSqlError("No SQL statement available");
  return SqlParser(text, paramCheck).Parse();
}

}  // namespace vesk
