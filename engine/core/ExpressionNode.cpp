/*
 * Builds constant nodes and turns type, operator and function codes into the names that messages
 * show.
 */
#include "engine/core/ExpressionNode.h"

namespace vesk {

ExprPtr MakeConstant(FieldValue value, uint8_t type) {
  auto node = std::make_unique<ExprNode>();
  node->kind = ExprKind::kConstant;
  // A constant counts as null when its value is null or an empty string. A null constant's value
  // is reset to the empty FieldValue, while the given type is kept. So '' is a null constant of
  // type string.
  node->isNull = IsNull(value);
  // An empty text is null, as in a record.
  if (const auto* text = std::get_if<std::string>(&value); text != nullptr && text->empty()) node->isNull = true;
  node->value = node->isNull ? FieldValue{} : std::move(value);
  node->type = type;
  return node;
}

// The NULL keyword's constant carries type kTypeNull, unlike an empty string constant.
ExprPtr MakeNullConstant() { return MakeConstant(std::monostate{}, kTypeNull); }

std::string TypeName(uint8_t type) {
  switch (type) {
    case kTypeNull: return "NULL";
    case kTypeString: return "string";
    case kTypeDate: return "date";
    case kTypeBlob: return "BLOB";
    case kTypeBoolean: return "boolean";
    case kTypeSmallInt: return "smallint";
    case kTypeInteger: return "integer";
    case kTypeFloat: return "float";
    case kTypeBcd: return "bcd";
    case kTypeTime: return "time";
    case kTypeTimestamp: return "timestamp";
    case kTypeWord: return "word";
    case kTypeLargeInt: return "largeint";
    // An unknown code is shown by number, for example "type 99".
    default: return "type " + std::to_string(type);
  }
}

std::string OperatorName(uint16_t op) {
  switch (op) {
    case kOpIsNull: return "IS NULL";
    case kOpIsNotNull: return "IS NOT NULL";
    case kOpEqual: return "=";
    case kOpNotEqual: return "<>";
    case kOpGreater: return ">";
    case kOpLess: return "<";
    case kOpGreaterEqual: return ">=";
    case kOpLessEqual: return "<=";
    case kOpNot: return "NOT";
    case kOpAnd: return "AND";
    case kOpOr: return "OR";
    case kOpNegate: return "-";
    case kOpPlus: return "+";
    // Unary plus and addition both show as "+", and negation and subtraction both as "-", so a
    // message cannot tell them apart.
    case kOpAdd: return "+";
    case kOpSubtract: return "-";
    case kOpMultiply: return "*";
    case kOpDivide: return "/";
    case kOpLike: return "LIKE";
    case kOpNotLike: return "NOT LIKE";
    case kOpBetween: return "BETWEEN";
    case kOpNotBetween: return "NOT BETWEEN";
    case kOpIn: return "IN";
    case kOpNotIn: return "NOT IN";
    default: return "?";
  }
}

std::string FunctionName(uint16_t function) {
  // The table is indexed by the ExprFunction code, so its order must follow the enum. Index 0 is
  // empty because the codes start at 1.
  static const char* const kNames[] = {"",
                                       "UPPER",
                                       "LOWER",
                                       "LENGTH",
                                       "SUBSTRING",
                                       "TRIM",
                                       "EXTRACT",
                                       "POS",
                                       "OCCURS",
                                       "REPLACE",
                                       "CAST",
                                       "ABS",
                                       "ROUND",
                                       "IF",
                                       "IFNULL",
                                       "COALESCE",
                                       "TEXTSEARCH",
                                       "TEXTOCCURS",
                                       "LASTAUTOINC",
                                       "IDENT_CURRENT",
                                       "CURRENT_DATE",
                                       "CURRENT_TIME",
                                       "CURRENT_TIMESTAMP"};
  // Codes past the end of the table give "?", and code 0 gives an empty name.
  return function < std::size(kNames) ? kNames[function] : "?";
}

}  // namespace vesk
