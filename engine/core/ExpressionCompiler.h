#pragma once
// Compilation of a typed expression: constant sub-expressions are folded,
// each comparison gets its column (or at least its non-constant side) on the
// left, and string comparisons are prepared:
// - `=` / `<>` with a string constant ending in `*` on the right compare only
//   the left's first characters, as many as precede the `*` (unless
//   noPartialCompare, when `*` is an ordinary character);
// - with caseInsensitive, `=` and `<>` between strings ignore case;
// - `LIKE 'abc%'` (a constant of two characters or more whose only `%` is
//   the last character, without `_`) becomes the prefix comparison `=`
//   (`NOT LIKE` becomes `<>`), which the case-insensitive option does not
//   reach. Every other pattern stays a LIKE.

#include "engine/core/ExpressionEvaluator.h"
#include "engine/core/ExpressionNode.h"

namespace vesk {

struct FilterOptions {
  bool caseInsensitive = false;
  bool noPartialCompare = false;
};

// `evaluator` folds the constants (no record is read).
void CompileExpression(ExprPtr& root, const FilterOptions& options, const ExpressionEvaluator& evaluator);

}  // namespace vesk
