#include "engine/core/IndexCarry.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/core/DataTable.h"
#include "engine/core/TextUtil.h"
#include "engine/files/BTree.h"
#include "engine/files/EngineError.h"

namespace vesk {
namespace {

// The source's slot of the index defined as `wanted`, or nothing.
std::optional<int> LikeSlot(TDataTable& source, const IndexDefinition& wanted) {
  for (int slot : source.KeyedSlots()) {
    const IndexDefinition& index = source.Indexes().Definition(slot);
    if (EqualsNoCase(index.name, wanted.name) && index.keySize == wanted.keySize &&
        index.fieldNumbers == wanted.fieldNumbers && index.fieldDescending == wanted.fieldDescending &&
        index.descending == wanted.descending && index.caseInsensitive == wanted.caseInsensitive &&
        index.unique == wanted.unique) {
      return slot;
    }
  }
  return std::nullopt;
}

// A hash of one index entry, summed over all entries of an index: the sum
// stays whatever the order of the entries, and any entry that differs
// changes it. The key's words go to four lanes in turn, so that the steps
// of one lane overlap with those of the others; each step is one-to-one in
// its lane's value, so two keys that differ in one word always hash apart.
uint64_t EntryHash(const uint8_t* key, size_t size, uint32_t number) {
  constexpr size_t kLanes = 4;
  constexpr size_t kWord = sizeof(uint64_t);
  uint64_t lanes[kLanes] = {number + 1, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
  const auto step = [](uint64_t& lane, uint64_t word) {
    lane = (lane ^ word) * 0xFF51AFD7ED558CCDull;
    lane ^= lane >> 32;
  };
  size_t at = 0;
  for (; at + kLanes * kWord <= size; at += kLanes * kWord) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      uint64_t word = 0;
      std::memcpy(&word, key + at + lane * kWord, kWord);
      step(lanes[lane], word);
    }
  }
  size_t lane = 0;
  for (; at + kWord <= size; at += kWord) {
    uint64_t word = 0;
    std::memcpy(&word, key + at, kWord);
    step(lanes[lane++], word);
  }
  // The last bytes one by one: a copy of a varying length into a word
  // would be read back before the processor has it.
  uint64_t tail = 0;
  for (size_t i = at; i < size; ++i) tail |= uint64_t{key[i]} << (8 * (i - at));
  step(lanes[lane], tail);
  uint64_t hash = 0;
  for (uint64_t lane : lanes) {
    hash = (hash ^ lane) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  }
  hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBull;
  return hash ^ (hash >> 31);
}

}  // namespace

std::optional<IndexCarry> IndexCarry::Between(TDataTable& source, TDataTable& target) {
  const TableLocale from = source.Locale();
  const TableLocale to = target.Locale();
  if (from.languageId != to.languageId || from.sortId != to.sortId) return std::nullopt;
  std::vector<TreePair> pairs;
  for (int slot : target.KeyedSlots()) {
    const std::optional<int> like = LikeSlot(source, target.Indexes().Definition(slot));
    if (!like) return std::nullopt;
    TreePair& pair = pairs.emplace_back();
    pair.sourceSlot = *like;
    pair.source = &source.Indexes().Tree(*like);
    pair.target = &target.Indexes().Tree(slot);
  }
  return IndexCarry(std::move(pairs), source.Data().SlotCount());
}

IndexCarry::IndexCarry(std::vector<TreePair> pairs, uint32_t sourceSlots)
    : pairs_(std::move(pairs)), targetOf_(size_t{sourceSlots} + 1, 0) {
  size_t longest = 0;
  for (const TreePair& pair : pairs_) longest = std::max(longest, pair.target->Keys().KeySize());
  key_.resize(longest);
}

IndexCarry::~IndexCarry() {
  if (!ahead_) return;
  ahead_->abandon = true;
  ahead_->thread.join();
}

void IndexCarry::CarryAhead(TDataTable& source, const std::vector<uint32_t>& order) {
  auto ahead = std::make_unique<Ahead>();
  try {
    ahead->sourceIndexes = std::make_unique<IndexFile>(source.Indexes().SharedFile(), source.Fields(), source.Locale());
  } catch (const EVdbEngineError&) {
    return;  // carried in Build, from the table's own reading, if at all
  }
  ahead->sums.resize(pairs_.size());
  ahead->records = static_cast<uint32_t>(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] < targetOf_.size()) targetOf_[order[i]] = static_cast<uint32_t>(i + 1);
  }
  Ahead& state = *ahead;
  try {
    ahead->thread = std::thread([this, &state] {
      for (size_t i = 0; i < pairs_.size(); ++i) {
        try {
          BTree& tree = state.sourceIndexes->Tree(pairs_[i].sourceSlot);
          state.sums[i] = Carry(pairs_[i], tree, state.records, &state.abandon);
        } catch (...) {
          state.sums[i] = std::nullopt;  // a fault of the target's file comes back when it is built again
        }
      }
    });
  } catch (const std::system_error&) {
    std::fill(targetOf_.begin(), targetOf_.end(), 0);  // no thread to be had: carried in Build
    return;
  }
  ahead_ = std::move(ahead);
}

void IndexCarry::Note(uint32_t sourceNumber, uint32_t targetNumber, const uint8_t* slot) {
  if (ahead_) {
    // The carry reads the numbers meanwhile: they are only checked here.
    ahead_->guessHeld = ahead_->guessHeld && sourceNumber < targetOf_.size() && targetOf_[sourceNumber] == targetNumber;
  } else {
    targetOf_.at(sourceNumber) = targetNumber;
  }
  ++copied_;
  for (TreePair& pair : pairs_) {
    const KeyCodec& codec = pair.target->Keys();
    codec.PutRecordKey(slot, key_.data());
    pair.recordSum += EntryHash(key_.data(), codec.KeySize(), targetNumber);
  }
}

bool IndexCarry::Build() {
  if (ahead_) {
    ahead_->thread.join();
    bool matches = ahead_->guessHeld && copied_ == ahead_->records;
    for (size_t i = 0; i < pairs_.size() && matches; ++i) matches = ahead_->sums[i] == pairs_[i].recordSum;
    ahead_.reset();
    return matches;
  }
  for (TreePair& pair : pairs_) {
    if (Carry(pair, *pair.source, copied_, nullptr) != pair.recordSum) return false;
  }
  return true;
}

std::optional<uint64_t> IndexCarry::Carry(TreePair& pair, BTree& source, uint32_t records,
                                          const std::atomic<bool>* abandon) {
  if (source.Count() != records) return std::nullopt;
  const KeyCodec& codec = pair.target->Keys();
  const size_t k = codec.KeySize();
  // The source's entries come in key order, their record numbers in any:
  // each waits a few entries in a ring while the processor fetches its new
  // number, so that the lookups do not wait for memory one after the other.
  // The entry judged last stays in the ring for the order check.
  constexpr size_t kAhead = 16;
  std::vector<uint8_t> keys(kAhead * k);
  uint32_t numbers[kAhead] = {};
  size_t taken = 0;  // entries put in the ring
  size_t done = 0;   // entries judged and added
  bool matches = true;
  uint64_t sum = 0;
  const auto judge = [&](const BTree::EntryVisitor& add) {
    const uint8_t* key = keys.data() + (done % kAhead) * k;
    const uint32_t number = numbers[done % kAhead];
    const uint32_t copy = number < targetOf_.size() ? targetOf_[number] : 0;
    matches = copy != 0 && (done == 0 || codec.Compare(keys.data() + ((done - 1) % kAhead) * k, key) < 0);
    ++done;
    if (!matches) return;
    sum += EntryHash(key, k, copy);
    add(key, copy);
  };
  try {
    pair.target->BuildSorted([&](const BTree::EntryVisitor& add) {
      source.ForEachEntry(1, records, [&](const uint8_t* key, uint32_t number) {
        if (!matches) return;
        if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) matches = false;
        if (matches && taken - done == kAhead - 1) judge(add);
        if (!matches) return;
        std::memcpy(keys.data() + (taken % kAhead) * k, key, k);
        numbers[taken % kAhead] = number;
        if (number < targetOf_.size()) __builtin_prefetch(&targetOf_[number]);
        ++taken;
      });
      while (matches && done < taken) judge(add);
    });
  } catch (const EVdbEngineError&) {
    // A damaged page of the source tree; a fault of the target's file comes
    // back when its indexes are built again.
    return std::nullopt;
  }
  if (!matches) return std::nullopt;
  return sum;
}

}  // namespace vesk
