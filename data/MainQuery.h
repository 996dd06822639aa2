#pragma once
// The statement of the main query, built from the main window's view: its
// filter and mark conditions, sort column and order, and edit mode. Values
// the program puts into condition texts go through QuoteSqlText, so a value
// can never change what the statement does.

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct MainViewState {
  std::string filterCondition;  // empty: no filter
  std::string markCondition;    // empty, "Marked = true" or "Marked = false"
  std::string sortColumn = "LName";
  std::string sortOrder = "ASC";  // or "DESC"
  bool editMode = false;          // edits need a live result, so no ORDER BY then
};

// "SELECT * FROM GAddress", the conditions after " WHERE " joined by
// " AND " (the filter in parentheses then), and
// " ORDER BY <column> <order> NOCASE" unless in edit mode.
[[nodiscard]] std::string BuildMainQuerySql(const MainViewState& view);

// `text` between single quotes, every single quote in it doubled.
[[nodiscard]] std::string QuoteSqlText(const std::string& text);

// The column sort index `sortIndex` (0 to 9) orders by; an unknown index
// orders by name.
[[nodiscard]] std::string SortColumnOf(int sortIndex);

// The filter condition of the category filter for one category.
[[nodiscard]] std::string CategoryFilterCondition(const std::string& category);

// "ZIndex IN (a , b , …)" over `records`; "ZIndex IN ()" for none, which the
// engine refuses like any invalid condition.
[[nodiscard]] std::string RecordListCondition(const std::vector<int64_t>& records);

}  // namespace vesk
