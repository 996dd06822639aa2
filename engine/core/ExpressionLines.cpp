#include "engine/core/ExpressionLines.h"

#include <algorithm>

#include "engine/files/DataFile.h"

namespace vesk {
namespace {

constexpr uint32_t kCacheLine = 64;

// Slots lie at any distance from a line's start, so a line is named by a
// byte in it, never by an offset rounded within the slot: the first bytes
// [first, first + 63] touch at most two lines, named by their two ends.
void AddRange(uint32_t first, uint32_t last, std::vector<uint32_t>& offsets) {
  offsets.push_back(first);
  offsets.push_back(std::min(first + kCacheLine - 1, last));
  offsets.push_back(last);
}

// A field is its null flag at `offset`, then its value.
void AddFieldOffsets(const FieldDefinition& field, std::vector<uint32_t>& offsets) {
  AddRange(field.offset, field.offset + uint32_t{field.physicalSize}, offsets);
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
  std::vector<uint32_t> offsets;
  AddRange(0, kRecordPrefixSize - 1, offsets);
  for (const ExprNode* expression : expressions) {
    if (expression != nullptr) CollectColumnOffsets(*expression, fields, offsets);
  }
  for (size_t field : alsoRead) AddFieldOffsets(fields.at(field), offsets);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

}  // namespace vesk
