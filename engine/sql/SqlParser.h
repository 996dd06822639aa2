#pragma once
// Reads one SQL statement into its syntax tree. Every fault raises 11949
// ("SQL error - %s") with a message naming the offending text, e.g.
// "SET keyword expected, instead found 'WHERE'".
//
// Accepted forms (keywords without regard to case):
//   SELECT [DISTINCT | ALL] [TOP n] columns [INTO table] FROM table [[AS] alias] [, table ...]
//     [[INNER | LEFT [OUTER] | RIGHT [OUTER]] JOIN table [[AS] alias] ON condition ...]
//     [WHERE c] [GROUP BY items] [HAVING c] [ORDER BY items [NOCASE]] [TOP n]
//     [NOJOINOPTIMIZE] [UNION [ALL] SELECT ...]
//   INSERT INTO table [(columns)] VALUES (values) | SELECT ...
//   UPDATE table [[AS] alias] SET column = value, ... [FROM table, ...] [WHERE c]
//     [NOAUTOINC] [COMMIT [INTERVAL n] [FLUSH]]
//   DELETE FROM table [[AS] alias] [WHERE c]
//   CREATE TABLE table (column type [NOT NULL], ..., [PRIMARY KEY (columns)])
//   CREATE [UNIQUE] [NOCASE] INDEX name ON table (column [ASC | DESC], ...)
//   ALTER TABLE table ADD [COLUMN] column type | DROP [COLUMN] column, ...
//   DROP TABLE table; DROP INDEX table.name or DROP INDEX name ON table
//   START TRANSACTION; COMMIT [WORK] [FLUSH]; ROLLBACK [WORK]
// Column types are the table schema's type names: string(n), fixedchar(n),
// widestring(n), date, time, timestamp, boolean, smallint, integer,
// autoinc, word, uint32, largeint, float, money, extended, bcd(decimals),
// bytes(n), varbytes(n), blob, memo, fmtmemo, graphic, typedbinary.
// Items of ORDER BY and GROUP BY are result column numbers or expressions.
// A table is a name, a name with ".DAT", a quoted path, or MEMORY name.
// With `paramCheck` each :name (and ?) is a parameter; otherwise they are refused.

#include <string>
#include <string_view>

#include "engine/sql/SqlStatement.h"

namespace vesk {

[[nodiscard]] SqlStatement ParseSqlStatement(std::string_view text, bool paramCheck = true);

// Raises 11949 with `message`.
[[noreturn]] void ThrowSqlError(const std::string& message);

}  // namespace vesk
