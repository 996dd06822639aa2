// Rebuilding the index file of a table from its records: the records are
// read once, and each tree is built at once from its sorted keys
// (IndexTree::BuildSorted) instead of by one insert per record.

#include <algorithm>

#include "engine/core/DataTable.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexTree.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

// Keys of one index collected from the records, side by side, with the
// record number of each.
struct CollectedKeys {
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
};

// Builds `tree` from the collected entries in index order, leaving out the
// entries marked in `leaveOut` (by position; may be empty).
void BuildFrom(IndexTree& tree, const CollectedKeys& collected, const std::vector<uint32_t>& order,
               const std::vector<uint8_t>& leaveOut) {
  const size_t k = tree.Keys().KeySize();
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
  keys.reserve(collected.keys.size());
  records.reserve(order.size());
  for (uint32_t i : order) {
    if (!leaveOut.empty() && leaveOut[i]) continue;
    keys.insert(keys.end(), collected.keys.begin() + i * k, collected.keys.begin() + (i + 1) * k);
    records.push_back(collected.records[i]);
  }
  tree.BuildSorted(keys.data(), records.data(), records.size());
}

}  // namespace

void TDataTable::RebuildAllIndexes(const RebuildProblem& onProblem, const RebuildProgress& progress) {
  const uint32_t total = data_->SlotCount();
  const std::vector<int> slots = KeyedSlots();
  IndexTree& physical = indexes_->Tree(kPhysicalIndexSlot);
  // One pass over the records: every slot's physical-record key, and the keys
  // of the active records (in slot order) for each keyed index.
  std::vector<uint32_t> active;
  CollectedKeys physicalKeys;
  std::vector<CollectedKeys> collected(slots.size());
  std::vector<uint8_t> record;
  DataFileScan scan(*data_);
  const size_t recordSize = data_->RecordSize();
  for (uint32_t number = 1; number <= total; ++number) {
    if (progress) progress(number, total);
    const uint8_t* slot = scan.Slot(number);
    record.assign(slot, slot + recordSize);
    const std::vector<uint8_t> key = physical.Keys().RecordKey(record.data());
    physicalKeys.keys.insert(physicalKeys.keys.end(), key.begin(), key.end());
    physicalKeys.records.push_back(number);
    if (SlotIsDeleted(record.data())) continue;
    active.push_back(number);
    for (size_t s = 0; s < slots.size(); ++s) {
      const std::vector<uint8_t> slotKey = indexes_->Tree(slots[s]).Keys().RecordKey(record.data());
      collected[s].keys.insert(collected[s].keys.end(), slotKey.begin(), slotKey.end());
      collected[s].records.push_back(number);
    }
  }

  // Unique indexes: of records with equal keys the first in slot order
  // stays; a record whose key any unique index already holds is dropped.
  std::vector<std::vector<uint32_t>> orders(slots.size());
  std::vector<std::vector<uint32_t>> groups;  // by unique index and position: its run of equal keys
  for (size_t s = 0; s < slots.size(); ++s) {
    const KeyCodec& codec = indexes_->Tree(slots[s]).Keys();
    orders[s] = SortEntries(codec, collected[s].keys);
    if (!indexes_->Definition(slots[s]).unique) continue;
    const size_t k = codec.KeySize();
    const uint8_t* keys = collected[s].keys.data();
    std::vector<uint32_t>& group = groups.emplace_back(active.size());
    uint32_t run = 0;
    for (size_t i = 0; i < orders[s].size(); ++i) {
      if (i > 0 && codec.Compare(keys + size_t(orders[s][i - 1]) * k, keys + size_t(orders[s][i]) * k) != 0) ++run;
      group[orders[s][i]] = run;
    }
  }
  std::vector<uint8_t> dropped(active.size(), 0);
  std::vector<std::pair<uint32_t, uint16_t>> problems;
  std::vector<std::vector<uint8_t>> taken(groups.size(), std::vector<uint8_t>(active.size(), 0));
  for (size_t i = 0; i < active.size(); ++i) {
    bool duplicate = false;
    for (size_t u = 0; u < groups.size(); ++u) duplicate = duplicate || taken[u][groups[u][i]];
    if (!duplicate) {
      for (size_t u = 0; u < groups.size(); ++u) taken[u][groups[u][i]] = 1;
      continue;
    }
    dropped[i] = 1;
    ReadRecord(active[i], record);
    DropDuringRebuild(active[i], record);
    const std::vector<uint8_t> key = physical.Keys().RecordKey(record.data());
    std::copy(key.begin(), key.end(), physicalKeys.keys.begin() + size_t(active[i] - 1) * key.size());
    problems.emplace_back(active[i], VDB_KEYVIOL);
  }
  for (size_t s = 0; s < slots.size(); ++s) {
    BuildFrom(indexes_->Tree(slots[s]), collected[s], orders[s], dropped);
    collected[s] = {};
  }
  BuildFrom(physical, physicalKeys, SortEntries(physical.Keys(), physicalKeys.keys), {});

  for (size_t i = 0; i < active.size(); ++i) {
    if (dropped[i]) continue;
    indexes_->IncActiveRecordCount();
    if (!text_) continue;
    try {
      ReadRecord(active[i], record);
      const std::vector<std::string> texts = TextIndexTexts(record.data(), nullptr);
      for (size_t f = 0; f < textFields_.size(); ++f) {
        text_->AddWords(textFields_[f], texts[f], SlotRecordId(record.data()), active[i]);
      }
    } catch (const EVdbEngineError& error) {
      if (!onProblem) throw;
      problems.emplace_back(active[i], error.ErrorCode());
    }
  }
  if (onProblem) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, code] : problems) onProblem(number, code);
  }
  ++changeCount_;
}

void TDataTable::DropDuringRebuild(uint32_t recordNumber, std::vector<uint8_t>& record) {
  for (const FieldDefinition& field : Fields()) {
    const BlobRef ref = field.IsBlob() ? GetBlobRef(field, record.data()) : BlobRef{};
    if (ref.firstBlock > 0 && blobs_ != nullptr) blobs_->FreeChain(ref.firstBlock, ref.signature);
  }
  data_->FreeSlot(recordNumber, HasPrimaryIndex());
  ReadRecord(recordNumber, record);
}

void TDataTable::RebuildIndexes(const RebuildProblem& onProblem, const RebuildProgress& progress) {
  if (!exclusive_) ThrowTableError(VDB_NEEDEXCLACCESS, name_);
  indexes_->Clear();
  RebuildAllIndexes(onProblem, progress);
}

}  // namespace vesk
