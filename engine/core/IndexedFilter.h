#pragma once
// Answers the conditions of a filter expression from index key ranges instead
// of reading records: a comparison (= <> < > <= >=) of a column with a
// constant, IS [NOT] NULL on a column, UPPER(column) compared with an
// upper-case constant, and AND / OR of such conditions. The index used has the
// column as its first key field, ascending, with the case sensitivity the
// comparison needs (case-insensitive for UPPER and for = / <> under the
// case-insensitive option).
//
// TEXTSEARCH of constant words in a text-indexed column is answered by the
// table's text index, provided the filter splits texts into words as the
// index does (`textParameters`, the filter's, null when unknown).
//
// An answer is either exact (the records that satisfy the condition) or a
// superset (an AND with a part no index answers, or a case-insensitive prefix
// whose upper-casing may change the length of characters): the caller then
// reads the candidates and evaluates the whole expression. Conditions whose
// index order could differ from the evaluator's comparison (strings under a
// locale, floats against zero, constants the key would shorten or convert)
// are left to the evaluator, so an answer never changes a filter's result.

#include <optional>
#include <vector>

#include "engine/core/DataTable.h"
#include "engine/core/ExpressionNode.h"
#include "engine/core/RecordsBitmap.h"

namespace vesk {

class BTree;

// Entries [first, last) of an index, by position.
struct PositionRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

struct IndexAnswer {
  TRecordsBitmap records;  // one bit per slot: bit n for record slot n
  bool exact = true;
  // When `records` are exactly the entries of `tree` at these sorted,
  // disjoint positions (a single comparison or null test): their count and
  // order come from the positions alone. Null otherwise.
  BTree* tree = nullptr;
  std::vector<PositionRange> ranges;
};

// `bits` is the bitmap size to give the answer (the table's slot count + 1).
[[nodiscard]] std::optional<IndexAnswer> AnswerFromIndexes(const ExprNode& condition, TDataTable& table,
                                                           size_t bits,
                                                           const TextIndexParameters* textParameters = nullptr);

}  // namespace vesk
