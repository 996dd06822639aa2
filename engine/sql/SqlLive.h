#pragma once
// Whether a SELECT can be answered by a cursor on its table itself (a live
// result) and how: one table and nothing that computes rows (no joins, INTO,
// DISTINCT, GROUP BY, HAVING, aggregates, TOP or UNION), every column of the
// table (*), and an ORDER BY that an index gives exactly: the same key
// fields in order, the same direction for each and, when a key field is a
// string, the index's case-insensitive flag equal to NOCASE.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ExpressionFilter.h"
#include "engine/sql/SqlContext.h"

namespace vesk {

struct SqlLivePlan {
  SqlTableName table;
  std::string indexName;  // empty: the primary index, or physical order without one
  // The WHERE condition, compiled with partial comparison and case folding
  // off: `filter` when it has no parameters, else `predicate`; neither
  // without a WHERE.
  std::shared_ptr<const CompiledFilter> filter;
  std::function<bool(const uint8_t*)> predicate;
};

// nullopt when the result must be computed. Raises 11949 for an ORDER BY
// column the table does not have, and for WHERE errors.
[[nodiscard]] std::optional<SqlLivePlan> PlanLiveSelect(const std::shared_ptr<TDataDirectory>& database,
                                                        const SqlSelect& select,
                                                        const std::vector<FieldValue>& parameters);

// Makes the plan's WHERE condition the cursor's filter (nothing without one).
void ApplyLiveWhere(TDataCursor& cursor, const SqlLivePlan& plan);

}  // namespace vesk
