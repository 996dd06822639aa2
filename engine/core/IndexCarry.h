#pragma once
// Building the primary and secondary indexes of a table's copy from the
// source's own trees. The copy has the same index definitions, locale and
// record IDs, so it has the same keys in the same order, only under new
// record numbers: walking each source tree once spares extracting, holding
// and sorting every key again.
//
// A source tree is carried over only when it still matches the records
// copied: while they are copied, the keys each one gives are summed up as
// hashes (Note); walking the tree must give the same sum, as many entries
// as records were copied, copied records only and keys in strictly
// ascending order. Otherwise Build says so, and the caller builds the
// copy's indexes from its records, as for any table.

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

class IndexTree;
class TDataTable;

class IndexCarry {
 public:
  // A carry from `source` to `target` (both must outlive it) when every
  // keyed index of `target` has its like in `source` (same name, key fields,
  // options and key size, same locale); nothing otherwise.
  static std::optional<IndexCarry> Between(TDataTable& source, TDataTable& target);

  // Source record `sourceNumber` was copied as `targetNumber`, whose slot
  // image (record ID and BLOB references final) is `slot`.
  void Note(uint32_t sourceNumber, uint32_t targetNumber, const uint8_t* slot);

  // Builds the target's keyed indexes, which must be empty, once every
  // record is copied. False when a source tree does not match the records
  // copied: the target's index file must then be cleared and built again.
  [[nodiscard]] bool Build();

 private:
  struct TreePair {
    IndexTree* source = nullptr;
    IndexTree* target = nullptr;
    uint64_t recordSum = 0;  // of the entry hashes of the copied records' keys
  };

  IndexCarry(std::vector<TreePair> pairs, uint32_t sourceSlots);
  bool Carry(TreePair& pair);

  std::vector<TreePair> pairs_;
  std::vector<uint32_t> targetOf_;  // by source record number; 0: not copied
  uint32_t copied_ = 0;
  std::vector<uint8_t> key_;
};

}  // namespace vesk
