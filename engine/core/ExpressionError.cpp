/*
 * Builds an engine error from the chosen code, the table name and a message, and throws it.
 * RaiseIn appends the context words.
 */
#include "engine/core/ExpressionError.h"

namespace vesk {

void ExpressionErrorContext::Raise(const std::string& message) const {
  ErrorContext context;
  context.tableName = table;
  context.message = message;
  throw EVdbEngineError(code, std::move(context));
}

void ExpressionErrorContext::RaiseIn(const std::string& problem) const { Raise(problem + " in " + words); }

}  // namespace vesk
