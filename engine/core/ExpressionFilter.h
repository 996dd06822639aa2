#pragma once
// A filter expression compiled for one table: what a cursor keeps for each
// expression filter and asks of every candidate record.
//
// Compile parses, checks (the whole expression must be boolean), folds and
// prepares the text; every fault raises the error of `errors` (10051 with the
// table's name by default). Matches is const and allocation-free for the
// common column-versus-constant comparisons.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ExpressionCompiler.h"
#include "engine/core/ExpressionEvaluator.h"
#include "engine/core/ExpressionNode.h"

namespace vesk {

class CompiledFilter {
 public:
  // `fields` are the table's field definitions (copied). `environment` may be
  // null and must otherwise outlive the filter.
  [[nodiscard]] static CompiledFilter Compile(std::string_view text, const std::vector<FieldDefinition>& fields,
                                              const TableLocale& locale, const FilterOptions& options,
                                              const std::string& table,
                                              const ExpressionEnvironment* environment = nullptr);
  // The same with the caller's error code and context words.
  [[nodiscard]] static CompiledFilter Compile(std::string_view text, const std::vector<FieldDefinition>& fields,
                                              const TableLocale& locale, const FilterOptions& options,
                                              const ExpressionErrorContext& errors,
                                              const ExpressionEnvironment* environment = nullptr);

  // Whether the record (a slot image of the table's layout) passes.
  [[nodiscard]] bool Matches(const uint8_t* record) const;
  // The compiled tree, for index optimisation.
  const ExprNode& Root() const { return *root_; }
  const FilterOptions& Options() const { return options_; }
  const TextIndexParameters& TextParameters() const { return evaluator_->TextParameters(); }

  CompiledFilter(CompiledFilter&&) noexcept = default;
  CompiledFilter& operator=(CompiledFilter&&) noexcept = default;

 private:
  CompiledFilter() = default;

  std::unique_ptr<std::vector<FieldDefinition>> fields_;  // stable for the evaluator's span
  std::unique_ptr<ExpressionEvaluator> evaluator_;
  ExprPtr root_;
  FilterOptions options_;
};

}  // namespace vesk
