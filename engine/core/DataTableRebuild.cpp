// Rebuilding the index file of a table from its records: the keys of every
// slot are collected in one pass (IndexKeyCollector), and each tree is built
// at once from its sorted keys (BTree::BuildSorted) instead of by one
// insert per record.

#include <algorithm>
#include <future>

#include "engine/core/DataTable.h"
#include "engine/core/IndexKeyCollector.h"
#include "engine/files/BTree.h"
#include "engine/files/DataFileScan.h"
#include "engine/files/EngineError.h"
#include "engine/files/HugePages.h"
#include "engine/files/RecordCodec.h"

namespace vesk {
namespace {

// Memory for arranging the entries of one index after another.
struct BuildScratch {
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
};

// Builds `tree` from the collected entries in index order, leaving out the
// entries marked in `leaveOut` (by position; may be empty). Entries already
// in index order are taken as they are; otherwise they are arranged in
// `scratch`, whose memory serves every index in turn.
void BuildFrom(BTree& tree, const std::vector<uint8_t>& collected, const std::vector<uint32_t>& numbers,
               const std::vector<uint32_t>& order, const std::vector<uint8_t>& leaveOut, BuildScratch& scratch) {
  bool inPlace = leaveOut.empty() || std::find(leaveOut.begin(), leaveOut.end(), 1) == leaveOut.end();
  for (size_t i = 0; inPlace && i < order.size(); ++i) inPlace = order[i] == i;
  if (inPlace) {
    tree.BuildSorted(collected.data(), numbers.data(), order.size());
    return;
  }
  const size_t k = tree.Keys().KeySize();
  scratch.keys.resize(collected.size());
  scratch.records.resize(order.size());
  uint8_t* keys = scratch.keys.data();
  uint32_t* records = scratch.records.data();
  size_t count = 0;
  for (uint32_t i : order) {
    if (!leaveOut.empty() && leaveOut[i]) continue;
    std::copy_n(collected.data() + size_t{i} * k, k, keys + count * k);
    records[count++] = numbers[i];
  }
  tree.BuildSorted(keys, records, count);
}

// SortEntries of `keys`, on a thread of its own when the codec compares
// bytes only (collation is left to the caller's thread). Both must outlive
// the result.
std::future<std::vector<uint32_t>> SortLater(const KeyCodec& codec, const std::vector<uint8_t>& keys) {
  return std::async(codec.ComparesBytes() ? std::launch::async : std::launch::deferred,
                    [&codec, &keys] { return SortEntries(codec, keys); });
}

}  // namespace

void TDataTable::RebuildAllIndexes(const RebuildProblem& onProblem, const RebuildProgress& progress) {
  const uint32_t total = data_->SlotCount();
  IndexKeyCollector keys(*this);
  keys.Reserve(total);
  DataFileScan scan(*data_);
  for (uint32_t number = 1; number <= total; ++number) {
    if (progress) progress(number, total);
    keys.Add(number, scan.Slot(number));
  }
  BuildIndexesFrom(keys, onProblem);
}

void TDataTable::BuildIndexesFrom(IndexKeyCollector& keys, const RebuildProblem& onProblem) {
  const std::vector<uint32_t>& active = keys.active_;
  BTree& physical = indexes_->Tree(kPhysicalIndexSlot);
  IndexKeyCollector::Keys& physicalKeys = keys.physical_;

  // Unique indexes: of records with equal keys the first in slot order
  // stays; a record whose key any unique index already holds is dropped.
  // Sorting is most of the work: sorts in byte order, which touch nothing
  // but their keys, run side by side; a collating one runs when its turn comes.
  std::vector<std::future<std::vector<uint32_t>>> sorting;
  for (const IndexKeyCollector::Keys& collected : keys.keyed_) {
    sorting.push_back(SortLater(*collected.codec, collected.bytes));
  }
  std::vector<std::vector<uint32_t>> orders(keys.slots_.size());
  std::vector<std::vector<uint32_t>> groups;  // by unique index and position: its run of equal keys
  for (size_t s = 0; s < keys.slots_.size(); ++s) {
    const IndexKeyCollector::Keys& collected = keys.keyed_[s];
    const KeyCodec& codec = *collected.codec;
    orders[s] = sorting[s].get();
    if (!indexes_->Definition(keys.slots_[s]).unique) continue;
    const size_t k = collected.keySize;
    const uint8_t* bytes = collected.bytes.data();
    std::vector<uint32_t>& group = groups.emplace_back(active.size());
    uint32_t run = 0;
    for (size_t i = 0; i < orders[s].size(); ++i) {
      if (i > 0 && codec.Compare(bytes + size_t(orders[s][i - 1]) * k, bytes + size_t(orders[s][i]) * k) != 0) ++run;
      group[orders[s][i]] = run;
    }
  }
  std::vector<uint8_t> dropped(active.size(), 0);
  std::vector<std::pair<uint32_t, uint16_t>> problems;
  std::vector<std::vector<uint8_t>> taken(groups.size(), std::vector<uint8_t>(active.size(), 0));
  std::vector<uint8_t> record;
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
    const size_t k = physicalKeys.keySize;
    const auto at = static_cast<size_t>(
        std::lower_bound(physicalKeys.records.begin(), physicalKeys.records.end(), active[i]) -
        physicalKeys.records.begin());
    physical.Keys().PutRecordKey(record.data(), physicalKeys.bytes.data() + at * k);
    problems.emplace_back(active[i], VDB_KEYVIOL);
  }
  // The physical-record keys are final now (dropped records changed theirs).
  auto physicalOrder = SortLater(physical.Keys(), physicalKeys.bytes);
  BuildScratch scratch;
  size_t largest = physicalKeys.bytes.size();
  for (const IndexKeyCollector::Keys& collected : keys.keyed_) largest = std::max(largest, collected.bytes.size());
  scratch.keys.reserve(largest);
  scratch.records.reserve(physicalKeys.records.size());
  AdviseHugePages(scratch.keys.data(), scratch.keys.capacity());
  for (size_t s = 0; s < keys.slots_.size(); ++s) {
    IndexKeyCollector::Keys& collected = keys.keyed_[s];
    BuildFrom(indexes_->Tree(keys.slots_[s]), collected.bytes, collected.records, orders[s], dropped, scratch);
    collected = {};
  }
  BuildFrom(physical, physicalKeys.bytes, physicalKeys.records, physicalOrder.get(), {}, scratch);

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
