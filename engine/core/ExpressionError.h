#pragma once
// How the expression language reports its errors: one engine error whose code
// and context words the caller chooses. A cursor filter raises 10051 ("Filter
// error for the table '%s' - %s") with the words "filter expression"; an SQL
// statement raises 11949 ("SQL error - %s") with the words of its clause.

#include <cstdint>
#include <string>

#include "engine/files/EngineError.h"

namespace vesk {

struct ExpressionErrorContext {
  uint16_t code = VDB_INVALIDFILTER;
  std::string table;                        // named by 10051
  std::string words = "filter expression";  // ends the parser's messages

  // Raises the error with `message` as it stands.
  [[noreturn]] void Raise(const std::string& message) const;
  // Raises "<problem> in <words>".
  [[noreturn]] void RaiseIn(const std::string& problem) const;
};

}  // namespace vesk
