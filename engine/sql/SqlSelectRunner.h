#pragma once
// Computes the rows of a SELECT that is not a live view of one table
// (a "canned" result): sources read in nested loops, WHERE and join
// conditions, grouping with aggregates, HAVING, DISTINCT, ORDER BY, TOP and
// UNION. The rows are kept in memory as values and then written to a result
// table; a SELECT of one table without grouping or DISTINCT streams its
// rows into the table instead (RunSelectIntoTable).
//
// Joins read the joined table once per row of the tables before it, through
// an index when a condition allows; inner joins are read in an order that
// lets each joined table be reached that way (unless NOJOINOPTIMIZE). A
// RIGHT join is taken as the LEFT join of the two tables swapped and is
// accepted only between the first two tables. In a UNION, ORDER BY and TOP
// apply to the SELECT that carries them; MaxRowCount to the whole result.
// Progress is told as the first table's slots are read.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataDirectory.h"
#include "engine/sql/SqlContext.h"

namespace vesk {

struct SqlResultSet {
  std::vector<FieldDefinition> fields;  // result columns, layout not computed
  std::vector<std::vector<FieldValue>> rows;
};

// Runs `select` with every UNION part. BLOB columns hold text (memos) or bytes.
[[nodiscard]] SqlResultSet RunSelect(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
                                     const std::vector<FieldValue>& parameters, const SqlLimits& limits);

// Creates (replacing) table `name` of `directory` with the result's columns
// and rows; `progress` (optional) hears how far the writing got.
void WriteResultTable(TDataDirectory& directory, const std::string& name, const SqlResultSet& result,
                      const std::function<void(int percent)>& progress = {});

// The directory a result table goes to, chosen once its size (about that
// many bytes of records) is known.
using ResultPlacement = std::function<std::shared_ptr<TDataDirectory>(uint64_t bytes)>;

// RunSelect and WriteResultTable in one: the rows of `select` in a new table
// `name` (replacing one) of the directory `place` chooses. A SELECT of one
// table without grouping, DISTINCT or UNION streams its rows into the table
// without making values of them. Returns the rows written.
int64_t RunSelectIntoTable(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
                           const std::vector<FieldValue>& parameters, const SqlLimits& limits, const std::string& name,
                           const ResultPlacement& place);

// Three-way order of two values: null first, texts by `rules` (ignoring case when asked).
int CompareSqlValues(const FieldValue& a, const FieldValue& b, const TextRules& rules, bool ignoreCase);

}  // namespace vesk
