#include "engine/core/ExpressionLines.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr uint32_t kCacheLine = 64;

void CollectColumnOffsets(const ExprNode& node, const std::vector<FieldDefinition>& fields,
                          std::vector<uint32_t>& offsets) {
  if (node.IsColumn() && node.field >= 1 && node.field <= fields.size()) {
    const FieldDefinition& field = fields[node.field - 1];
    offsets.push_back(field.offset);
    offsets.push_back(field.offset + field.physicalSize);
  }
  for (const ExprNode* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr) CollectColumnOffsets(*child, fields, offsets);
  }
  for (const ExprPtr& arg : node.args) CollectColumnOffsets(*arg, fields, offsets);
}

}  // namespace

std::vector<uint32_t> SlotLinesRead(std::span<const ExprNode* const> expressions,
                                    const std::vector<FieldDefinition>& fields) {
  std::vector<uint32_t> offsets{0};
  for (const ExprNode* expression : expressions) {
    if (expression != nullptr) CollectColumnOffsets(*expression, fields, offsets);
  }
  for (uint32_t& offset : offsets) offset = offset / kCacheLine * kCacheLine;
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

}  // namespace vesk
