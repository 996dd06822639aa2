/*
 * Gives filter expressions the text of a memo column by reading that column's BLOB value for the
 * record.
 */
#include "engine/core/TableExpressionEnvironment.h"

namespace vesk {

bool TableExpressionEnvironment::MemoText(const ExprNode& column, const uint8_t* record, std::string& text) const {
  const auto& fields = table_.Fields();
  // Column numbers count from 1. A column of zero, past the last field or not a BLOB returns false
  // and leaves `text` untouched.
  if (column.field == 0 || column.field > fields.size() || !fields[column.field - 1].IsBlob()) return false;
  const std::vector<uint8_t> value = table_.ReadBlob(fields[column.field - 1], record);
  text.assign(value.begin(), value.end());
  return true;
}

}  // namespace vesk
