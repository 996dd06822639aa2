#pragma once
// What a filter expression over one open table needs beyond the record: the
// text of its memo columns, read from the table's BLOB file.

#include "engine/core/DataTable.h"
#include "engine/core/ExpressionEvaluator.h"

namespace vesk {

class TableExpressionEnvironment : public ExpressionEnvironment {
 public:
  // `table` must outlive the environment.
  explicit TableExpressionEnvironment(TDataTable& table) : table_(table) {}

  bool MemoText(const ExprNode& column, const uint8_t* record, std::string& text) const override;

 private:
  TDataTable& table_;
};

}  // namespace vesk
