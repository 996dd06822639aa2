/*
 * Compiles an expression tree in two passes. Fold replaces each operator or non-volatile function
 * subtree whose operands are all constants with one constant computed by the evaluator. Prepare
 * then walks the folded tree bottom-up, rewriting nodes in place. It moves each comparison's
 * column to the left and marks string comparisons for case-insensitive or prefix matching. Folding
 * runs first, so Prepare sees a single constant where a constant subtree stood.
 */
#include "engine/core/ExpressionCompiler.h"

#include "engine/core/ExpressionText.h"

namespace vesk {
namespace {

// Functions whose value depends on the moment or on the environment.
bool IsVolatile(const ExprNode& node) {
  if (node.kind != ExprKind::kFunction) return false;
  switch (node.code) {
    case kFnCurrentDate:
    case kFnCurrentTime:
    case kFnCurrentTimestamp:
    case kFnLastAutoInc:
    case kFnIdentCurrent: return true;
    default: return false;
  }
}

// Post-order: children fold first, so a node folds only when every left, right and argument child
// is already constant. Columns, parameters and aggregates start non-constant and so block every
// ancestor. An empty record set suffices because a constant subtree reads no record.
void Fold(ExprPtr& node, const ExpressionEvaluator& evaluator) {
  bool constant = node->kind == ExprKind::kUnary || node->kind == ExprKind::kBinary ||
                  (node->kind == ExprKind::kFunction && !IsVolatile(*node));
  for (ExprPtr* child : {&node->left, &node->right}) {
    if (*child == nullptr) continue;
    Fold(*child, evaluator);
    constant = constant && (*child)->IsConstant();
  }
  for (ExprPtr& arg : node->args) {
    Fold(arg, evaluator);
    constant = constant && arg->IsConstant();
  }
  if (!constant) return;
  node = MakeConstant(evaluator.Evaluate(*node, {}), node->type);
}

uint16_t Flipped(uint16_t op) {
  switch (op) {
    case kOpLess: return kOpGreater;
    case kOpGreater: return kOpLess;
    case kOpLessEqual: return kOpGreaterEqual;
    case kOpGreaterEqual: return kOpLessEqual;
    default: return op;
  }
}

// Swaps when only the left is constant (5 < a becomes a > 5), or when only the right is a column
// and the left is neither column nor constant (UPPER(b) = a becomes a = UPPER(b)). The operator is
// flipped to keep the meaning.
void PutColumnLeft(ExprNode& node) {
  bool swap = (node.left->IsConstant() && !node.right->IsConstant()) ||
              (node.right->IsColumn() && !node.left->IsColumn() && !node.left->IsConstant());
  if (!swap) return;
  std::swap(node.left, node.right);
  node.code = Flipped(node.code);
}

// The text of a non-null string constant, or null.
const std::string* ConstantText(const ExprNode& node) {
  if (!node.IsConstant() || node.isNull) return nullptr;
  return std::get_if<std::string>(&node.value);
}

// prefixLength counts UTF-8 characters, not bytes, because the evaluator cuts the left text to
// that many characters before comparing.
void MakePrefix(ExprNode& node, std::string prefix) {
  node.prefixCompare = true;
  node.prefixLength = Utf8Length(prefix);
  node.right->value = std::move(prefix);  // may be empty: every text then begins with it
  node.right->isNull = false;
}

void Prepare(ExprNode& node, const FilterOptions& options) {
  if (node.left) Prepare(*node.left, options);
  if (node.right) Prepare(*node.right, options);
  for (ExprPtr& arg : node.args) Prepare(*arg, options);
  // IN and NOT IN keep their list in `args` and have no right operand.
  if (node.kind != ExprKind::kBinary || !node.right) return;
  if (node.IsComparison()) PutColumnLeft(node);
  bool strings = node.left->type == kTypeString && (node.right->type == kTypeString || node.right->type == kTypeNull);
  if (!strings) return;
  const std::string* text = ConstantText(*node.right);
  if (node.code == kOpEqual || node.code == kOpNotEqual) {
    node.caseInsensitive = options.caseInsensitive;
    if (text != nullptr && !options.noPartialCompare && !text->empty() && text->back() == '*') {
      MakePrefix(node, text->substr(0, text->size() - 1));
    }
  } else if ((node.code == kOpLike || node.code == kOpNotLike) && text != nullptr) {
    // 'ab%' qualifies; '%' alone fails the length test, and 'a%b%' fails because its first '%' is
    // not last.
    bool prefixPattern =
        Utf8Length(*text) >= 2 && text->find('%') == text->size() - 1 && text->find('_') == std::string::npos;
    if (prefixPattern) {
      node.code = node.code == kOpLike ? kOpEqual : kOpNotEqual;
      node.caseInsensitive = false;
      MakePrefix(node, text->substr(0, text->size() - 1));
    }
  }
}

}  // namespace

void CompileExpression(ExprPtr& root, const FilterOptions& options, const ExpressionEvaluator& evaluator) {
  Fold(root, evaluator);
  Prepare(*root, options);
}

}  // namespace vesk
