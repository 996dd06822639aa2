/*
 * Compiles filter text for one table and tests records against it. Compile copies the field list
 * to the heap, parses the text against that copy and checks the types. It requires the root to be
 * boolean or NULL, then builds an evaluator over the same copy and compiles the tree with it.
 * Matches then evaluates the finished tree for one record.
 */
#include "engine/core/ExpressionFilter.h"

#include "engine/core/ExpressionParser.h"
#include "engine/core/ExpressionTyping.h"

namespace vesk {

CompiledFilter CompiledFilter::Compile(std::string_view text, const std::vector<FieldDefinition>& fields,
                                       const TableLocale& locale, const FilterOptions& options,
                                       const std::string& table, const ExpressionEnvironment* environment) {
  ExpressionErrorContext errors;
  // Only the table name is set here; every other member of the context keeps its default.
  errors.table = table;
  return Compile(text, fields, locale, options, errors, environment);
}

CompiledFilter CompiledFilter::Compile(std::string_view text, const std::vector<FieldDefinition>& fields,
                                       const TableLocale& locale, const FilterOptions& options,
                                       const ExpressionErrorContext& errors, const ExpressionEnvironment* environment) {
  CompiledFilter filter;
  filter.options_ = options;
  // The copy lives behind a unique_ptr, so the resolver's reference and the evaluator's span keep
  // pointing at it when the filter is moved.
  filter.fields_ = std::make_unique<std::vector<FieldDefinition>>(fields);
  filter.root_ =
      ParseExpressionText(text, FieldListResolver(*filter.fields_, errors.table), ExpressionSyntax{}, errors);
  VerifyExpression(*filter.root_, errors);
  // A NULL root, such as the bare text NULL, is accepted along with boolean ones.
  if (filter.root_->type != kTypeBoolean && filter.root_->type != kTypeNull) {
    errors.Raise(errors.words + " must be a boolean expression");
  }
  filter.evaluator_ = std::make_unique<ExpressionEvaluator>(
      std::vector<std::span<const FieldDefinition>>{*filter.fields_}, locale, errors, environment);
  // Compilation runs only after the evaluator exists, because it is handed the evaluator.
  CompileExpression(filter.root_, options, *filter.evaluator_);
  return filter;
}

bool CompiledFilter::Matches(const uint8_t* record) const {
  // The evaluator reads one record per source, and a filter has the single source 0, so a
  // one-element array is enough.
  const uint8_t* records[] = {record};
  return evaluator_->IsTrue(*root_, records);
}

}  // namespace vesk
