#pragma once
// The type check of an expression tree: gives every node its result type,
// converts string constants compared with dates, times, timestamps, numbers
// and booleans to those types, and raises "Type mismatch between ..." (or
// "'x' is not a valid date", time, date and time, boolean, number) through
// `errors`.
//
// Typing rules: comparisons, LIKE, BETWEEN, IN, IS NULL, NOT, AND and OR give
// booleans; + joins strings; on numbers the result is the wider type
// (smallint < word < integer < largeint < bcd < float); a date plus or minus
// an integer stays a date (days), a time or timestamp stays one
// (milliseconds); the difference of two dates, times or timestamps is a
// largeint (days or milliseconds). NULL (and an unbound parameter) fits any
// type.

#include "engine/core/ExpressionError.h"
#include "engine/core/ExpressionNode.h"

namespace vesk {

void VerifyExpression(ExprNode& node, const ExpressionErrorContext& errors);

bool IsNumericType(uint8_t type);
bool IsIntegerType(uint8_t type);

}  // namespace vesk
