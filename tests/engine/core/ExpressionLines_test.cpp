#include "engine/core/ExpressionLines.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/engine/core/ExpressionFixture.h"

namespace vesk::testing {
namespace {

// Slots of most layouts do not start on a cache line: wherever a slot
// starts, the offsets must name the lines holding the record prefix and
// each field's null flag, first bytes and last byte.
TEST(ExpressionLines, NameTheLinesOfWhatIsReadWhereverTheSlotStarts) {
  const std::vector<FieldDefinition> fields = PeopleFields();
  constexpr uint32_t kLine = 64;
  for (size_t field = 0; field < fields.size(); ++field) {
    const std::vector<size_t> read{field};
    const std::vector<uint32_t> offsets = SlotLinesRead({}, fields, read);
    const FieldDefinition& f = fields[field];
    const uint32_t last = f.offset + f.physicalSize;
    for (uint32_t start = 0; start < kLine; ++start) {
      std::set<uint32_t> fetched;
      for (uint32_t offset : offsets) fetched.insert((start + offset) / kLine);
      for (uint32_t byte : {0u, kRecordPrefixSize - 1, uint32_t{f.offset}, std::min(f.offset + kLine - 1, last), last}) {
        EXPECT_TRUE(fetched.count((start + byte) / kLine)) << f.name << " byte " << byte << ", slot at " << start;
      }
    }
  }
}

}  // namespace
}  // namespace vesk::testing
