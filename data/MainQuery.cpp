/*
 * Builds the texts of the main query's SQL: the statement itself and the condition pieces it is
 * put together from.
 */
#include "data/MainQuery.h"

#include <array>

namespace vesk {

std::string BuildMainQuerySql(const MainViewState& view) {
  std::string sql = "SELECT * FROM GAddress";
  // With filter "A OR B" and marks "Marked = true" this gives SELECT * FROM GAddress WHERE (A OR
  // B) AND Marked = true ORDER BY LName ASC NOCASE.
  if (!view.filterCondition.empty() || !view.markCondition.empty()) sql += " WHERE ";
  if (view.markCondition.empty()) {
    sql += view.filterCondition;
  } else {
    // A filter joining its parts with OR must not let the marks apply to its last part only.
    if (!view.filterCondition.empty()) sql += "(" + view.filterCondition + ") AND ";
    sql += view.markCondition;
  }
  if (!view.editMode) sql += " ORDER BY " + view.sortColumn + " " + view.sortOrder + " NOCASE";
  return sql;
}

std::string QuoteSqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // Each quote is written twice, so O'Neil becomes 'O''Neil'.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string CategoryFilterCondition(const std::string& category) { return "Category LIKE " + QuoteSqlText(category); }

std::string RecordListCondition(const std::vector<int64_t>& records) {
  std::string condition = "ZIndex IN (";
  for (size_t i = 0; i < records.size(); ++i) {
    // {3, 7} gives "ZIndex IN (3 , 7)".
    if (i > 0) condition += " , ";
    condition += std::to_string(records[i]);
  }
  return condition + ")";
}

std::string SortColumnOf(int sortIndex) {
  static constexpr std::array<const char*, 10> kColumns = {"LName", "FName", "Company", "Country", "CreationDate",
                                                          "HPhone", "WPhone", "MPhone", "Zip", "BZip"};
  // Any index outside 0 to 9 falls back to LName.
  if (sortIndex < 0 || sortIndex >= static_cast<int>(kColumns.size())) return kColumns[0];
  return kColumns[static_cast<size_t>(sortIndex)];
}

}  // namespace vesk
