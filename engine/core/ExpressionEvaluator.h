#pragma once
// Evaluates a typed, compiled expression tree against record slot images.
//
// Null rules: = is true when both sides are null and false when one is;
// <> is its opposite; <, >, <=, >=, LIKE, BETWEEN and IN with a null operand
// are false (an IN list may hold NULL, matched by the = rule), NOT LIKE,
// NOT BETWEEN and NOT IN are the negations. AND, OR and NOT count a null
// boolean as false. Arithmetic and functions of a null give null; an empty
// text is null, as in a record; a division by zero gives null. BCD values
// are computed as doubles.
//
// An evaluator is immutable once built and may be shared by the threads
// that hold the table's read lock, provided its environment is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ExpressionError.h"
#include "engine/core/ExpressionNode.h"
#include "engine/core/ExpressionText.h"
#include "engine/files/TextIndex.h"

namespace vesk {

// What an expression may need beyond the record. Each call's default says
// the value is not available here, and the evaluator raises an error.
class ExpressionEnvironment {
 public:
  virtual ~ExpressionEnvironment() = default;
  // The text of a memo column in `record` (empty when null); false when
  // memo text cannot be read.
  virtual bool MemoText(const ExprNode& /*column*/, const uint8_t* /*record*/, std::string& /*text*/) const {
    return false;
  }
  // The last record ID of a table (LASTAUTOINC, IDENT_CURRENT).
  virtual std::optional<int64_t> LastAutoInc(const std::string& /*table*/) const { return std::nullopt; }
  // The bound value of a parameter node.
  virtual std::optional<FieldValue> Parameter(const ExprNode& /*node*/) const { return std::nullopt; }
  // The current value of an aggregate node, kept by the statement that groups.
  virtual std::optional<FieldValue> Aggregate(const ExprNode& /*node*/) const { return std::nullopt; }
  // How TEXTSEARCH and TEXTOCCURS split texts into words.
  virtual TextIndexParameters TextParameters() const { return DefaultTextIndexParameters(); }
};

// One record per source of the expression (a filter has one).
using RecordSet = std::span<const uint8_t* const>;

class ExpressionEvaluator {
 public:
  // `sources` are the field lists of the expression's sources; the spans must
  // stay valid as long as the evaluator. `environment` may be null.
  ExpressionEvaluator(std::vector<std::span<const FieldDefinition>> sources, TableLocale locale,
                      ExpressionErrorContext errors, const ExpressionEnvironment* environment = nullptr);

  [[nodiscard]] FieldValue Evaluate(const ExprNode& node, RecordSet records) const;
  // A boolean node's value, null counting as false.
  [[nodiscard]] bool IsTrue(const ExprNode& node, RecordSet records) const;

  const TextRules& Rules() const { return rules_; }
  // How TEXTSEARCH and TEXTOCCURS split texts into words.
  const TextIndexParameters& TextParameters() const { return textParameters_; }
  const ExpressionErrorContext& Errors() const { return errors_; }

 private:
  const FieldDefinition& FieldOf(const ExprNode& column) const;
  // The text of a string (or memo) operand, viewing the record, the constant
  // or `scratch`; false when null.
  bool Text(const ExprNode& node, RecordSet records, std::string& scratch, std::string_view& out) const;
  bool IsNullOperand(const ExprNode& node, RecordSet records) const;

  bool Test(const ExprNode& node, RecordSet records) const;
  bool Compare(const ExprNode& node, RecordSet records) const;
  bool CompareTexts(const ExprNode& node, RecordSet records) const;
  bool Equal(const FieldValue& a, const FieldValue& b) const;
  int Order(const FieldValue& a, const FieldValue& b) const;
  bool Like(const ExprNode& node, RecordSet records) const;
  bool Between(const ExprNode& node, RecordSet records) const;
  bool In(const ExprNode& node, RecordSet records) const;

  FieldValue Unary(const ExprNode& node, RecordSet records) const;
  FieldValue Arithmetic(const ExprNode& node, RecordSet records) const;
  FieldValue Function(const ExprNode& node, RecordSet records) const;
  FieldValue TextFunction(const ExprNode& node, RecordSet records) const;
  FieldValue Cast(const ExprNode& node, RecordSet records) const;
  FieldValue TextSearch(const ExprNode& node, RecordSet records) const;

  std::vector<std::span<const FieldDefinition>> sources_;
  TextRules rules_;
  ExpressionErrorContext errors_;
  const ExpressionEnvironment* environment_;
  TextIndexParameters textParameters_;
};

// Value conversions shared by the evaluator's parts.
double NumberAsDouble(const FieldValue& value);
int64_t NumberAsInt64(const FieldValue& value);
// A value as the type code says (an int64 for every integer type, a double for float).
FieldValue NumberOfType(double value, uint8_t type);

}  // namespace vesk
