#include "engine/core/ExpressionLines.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr uint32_t kCacheLine = 64;

void AddFieldOffsets(const FieldDefinition& field, std::vector<uint32_t>& offsets) {
  offsets.push_back(field.offset);
  offsets.push_back(field.offset + field.physicalSize);
}

void CollectColumnOffsets(const ExprNode& node, const std::vector<FieldDefinition>& fields,
                          std::vector<uint32_t>& offsets) {
  if (node.IsColumn() && node.field >= 1 && node.field <= fields.size()) AddFieldOffsets(fields[node.field - 1], offsets);
  for (const ExprNode* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr) CollectColumnOffsets(*child, fields, offsets);
  }
  for (const ExprPtr& arg : node.args) CollectColumnOffsets(*arg, fields, offsets);
}

}  // namespace

std::vector<uint32_t> SlotLinesRead(std::span<const ExprNode* const> expressions,
                                    const std::vector<FieldDefinition>& fields, std::span<const size_t> alsoRead) {
  std::vector<uint32_t> offsets{0};
  for (const ExprNode* expression : expressions) {
    if (expression != nullptr) CollectColumnOffsets(*expression, fields, offsets);
  }
  for (size_t field : alsoRead) AddFieldOffsets(fields.at(field), offsets);
  for (uint32_t& offset : offsets) offset = offset / kCacheLine * kCacheLine;
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

}  // namespace vesk
