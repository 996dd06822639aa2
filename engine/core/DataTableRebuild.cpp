// Rebuilding the index file of a table from its records. Each tree is built
// at once from its sorted keys (IndexTree::BuildSorted) rather than by one
// insert per record, which makes a rebuild several times faster.

#include <algorithm>

#include "engine/core/DataTable.h"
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
  std::vector<uint8_t> record;
  // The active records in slot order, and every slot's physical-record key.
  std::vector<uint32_t> active;
  IndexTree& physical = indexes_->Tree(kPhysicalIndexSlot);
  CollectedKeys physicalKeys;
  physicalKeys.keys.reserve(size_t(total) * physical.Keys().KeySize());
  for (uint32_t number = 1; number <= total; ++number) {
    if (progress) progress(number, total);
    ReadRecord(number, record);
    if (!SlotIsDeleted(record.data())) active.push_back(number);
    const std::vector<uint8_t> key = physical.Keys().RecordKey(record.data());
    physicalKeys.keys.insert(physicalKeys.keys.end(), key.begin(), key.end());
    physicalKeys.records.push_back(number);
  }
  auto collect = [&](int slot) {
    IndexTree& tree = indexes_->Tree(slot);
    CollectedKeys collected;
    collected.keys.reserve(active.size() * tree.Keys().KeySize());
    collected.records = active;
    for (uint32_t number : active) {
      ReadRecord(number, record);
      const std::vector<uint8_t> key = tree.Keys().RecordKey(record.data());
      collected.keys.insert(collected.keys.end(), key.begin(), key.end());
    }
    return collected;
  };

  // Unique indexes: of records with equal keys the first in slot order
  // stays; a record whose key any unique index already holds is dropped.
  struct UniqueIndex {
    int slot = 0;
    CollectedKeys collected;
    std::vector<uint32_t> order;
    std::vector<uint32_t> group;  // by position: the run of equal keys it belongs to
  };
  std::vector<UniqueIndex> uniques;
  for (int slot : KeyedSlots()) {
    if (!indexes_->Definition(slot).unique) continue;
    UniqueIndex unique{slot, collect(slot), {}, {}};
    const KeyCodec& codec = indexes_->Tree(slot).Keys();
    const size_t k = codec.KeySize();
    unique.order = SortEntries(codec, unique.collected.keys);
    unique.group.resize(unique.order.size());
    uint32_t group = 0;
    for (size_t i = 0; i < unique.order.size(); ++i) {
      const uint8_t* key = unique.collected.keys.data() + size_t(unique.order[i]) * k;
      if (i > 0 && codec.Compare(unique.collected.keys.data() + size_t(unique.order[i - 1]) * k, key) != 0) ++group;
      unique.group[unique.order[i]] = group;
    }
    uniques.push_back(std::move(unique));
  }
  std::vector<uint8_t> dropped(active.size(), 0);
  std::vector<std::pair<uint32_t, uint16_t>> problems;
  {
    std::vector<std::vector<uint8_t>> taken(uniques.size(), std::vector<uint8_t>(active.size(), 0));
    for (size_t i = 0; i < active.size(); ++i) {
      bool duplicate = false;
      for (size_t u = 0; u < uniques.size(); ++u) duplicate = duplicate || taken[u][uniques[u].group[i]];
      if (duplicate) {
        dropped[i] = 1;
        ReadRecord(active[i], record);
        DropDuringRebuild(active[i], record);
        const std::vector<uint8_t> key = physical.Keys().RecordKey(record.data());
        std::copy(key.begin(), key.end(), physicalKeys.keys.begin() + size_t(active[i] - 1) * key.size());
        problems.emplace_back(active[i], VDB_KEYVIOL);
        continue;
      }
      for (size_t u = 0; u < uniques.size(); ++u) taken[u][uniques[u].group[i]] = 1;
    }
  }
  for (UniqueIndex& unique : uniques) {
    BuildFrom(indexes_->Tree(unique.slot), unique.collected, unique.order, dropped);
    unique = {};
  }
  const bool anyDropped = std::find(dropped.begin(), dropped.end(), 1) != dropped.end();
  if (anyDropped) {
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < active.size(); ++i) {
      if (!dropped[i]) kept.push_back(active[i]);
    }
    active = std::move(kept);
  }
  for (int slot : KeyedSlots()) {
    if (indexes_->Definition(slot).unique) continue;
    IndexTree& tree = indexes_->Tree(slot);
    const CollectedKeys collected = collect(slot);
    BuildFrom(tree, collected, SortEntries(tree.Keys(), collected.keys), {});
  }
  BuildFrom(physical, physicalKeys, SortEntries(physical.Keys(), physicalKeys.keys), {});

  for (uint32_t number : active) {
    indexes_->IncActiveRecordCount();
    if (!text_) continue;
    try {
      ReadRecord(number, record);
      const std::vector<std::string> texts = TextIndexTexts(record.data(), nullptr);
      for (size_t i = 0; i < textFields_.size(); ++i) {
        text_->AddWords(textFields_[i], texts[i], SlotRecordId(record.data()), number);
      }
    } catch (const EVdbEngineError& error) {
      if (!onProblem) throw;
      problems.emplace_back(number, error.ErrorCode());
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
