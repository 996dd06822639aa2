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

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/files/IndexFile.h"

namespace vesk {

class BTree;
class TDataTable;

class IndexCarry {
 public:
  // A carry from `source` to `target` (both must outlive it) when every
  // keyed index of `target` has its like in `source` (same name, key fields,
  // options and key size, same locale); nothing otherwise.
  static std::optional<IndexCarry> Between(TDataTable& source, TDataTable& target);
  IndexCarry(IndexCarry&&) = default;  // only before CarryAhead
  IndexCarry& operator=(IndexCarry&&) = delete;
  ~IndexCarry();  // stops and waits for a carry ahead still under way

  // The copy is to make records `order` of `source` its records 1, 2, ...
  // in turn, unless one of them turns out deleted: the trees are carried on
  // a thread of their own while the records are copied, and Build checks
  // that the records went where the carry put them. The thread reads the
  // source's index file through an object of its own, so that the source
  // table stays free for its other users meanwhile (whatever a progress
  // event does). Only for plain tables, whose files need no cipher (a
  // table's cipher serves one thread at a time).
  void CarryAhead(TDataTable& source, const std::vector<uint32_t>& order);

  // Source record `sourceNumber` was copied as `targetNumber`, whose slot
  // image (record ID and BLOB references final) is `slot`.
  void Note(uint32_t sourceNumber, uint32_t targetNumber, const uint8_t* slot);

  // Builds the target's keyed indexes, which must be empty, once every
  // record is copied (or waits for the carry ahead). False when a source
  // tree does not match the records copied: the target's index file must
  // then be cleared and built again.
  [[nodiscard]] bool Build();

 private:
  struct TreePair {
    int sourceSlot = 0;
    BTree* source = nullptr;
    BTree* target = nullptr;
    uint64_t recordSum = 0;  // of the entry hashes of the copied records' keys
  };
  // The carry on its own thread: what it found of each tree, and a stop.
  struct Ahead {
    std::unique_ptr<IndexFile> sourceIndexes;  // the thread's own reading of the source's
    std::vector<std::optional<uint64_t>> sums;
    std::atomic<bool> abandon{false};
    std::thread thread;
    uint32_t records = 0;  // the records the carry expects
    bool guessHeld = true;  // every record went where the carry put it
  };

  IndexCarry(std::vector<TreePair> pairs, uint32_t sourceSlots);
  // Builds the target tree of `pair` from `source` (the source's tree),
  // `records` entries; the sum of their entry hashes, or nothing when the
  // source tree cannot be carried or `abandon` (if any) is set.
  std::optional<uint64_t> Carry(TreePair& pair, BTree& source, uint32_t records, const std::atomic<bool>* abandon);

  std::vector<TreePair> pairs_;
  std::vector<uint32_t> targetOf_;  // by source record number; 0: not copied
  uint32_t copied_ = 0;
  std::vector<uint8_t> key_;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace vesk
