// The record pass of a table check: every slot with its record ID, BLOB
// chains and index keys, then the data file's free chain and the BLOB file's
// free list. See TableCheck.h.

#include <algorithm>
#include <unordered_set>

#include "engine/core/TableCheck.h"
#include "engine/files/BTree.h"
#include "engine/files/BlobFile.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexFile.h"
#include "engine/files/RecordCodec.h"
#include "engine/files/TableCipher.h"

namespace vesk {
namespace {

// Block header fields (BlobBlock.cpp) and BLOB file header fields (BlobFile.cpp).
constexpr size_t kBlockPrevOffset = 0;
constexpr size_t kBlockNextOffset = 4;
constexpr size_t kBlockUsedOffset = 8;
constexpr size_t kBlockSignatureOffset = 10;
constexpr size_t kBlockTotalOffset = 14;
constexpr size_t kBlobStampOffset = 0;
constexpr size_t kBlobVersionOffset = 4;
constexpr size_t kBlobFirstFreeOffset = 5;
constexpr size_t kBlobNextBlockOffset = 9;
constexpr uint8_t kBlobFormatVersion = 5;
constexpr uint32_t kChunkBytes = 1 << 16;  // slots read and written together

// Raw access to the blocks of the BLOB file being checked.
class BlockWalker {
 public:
  // `trustFreeList`: the header's free list is as the last writer left it
  // (no change was cut short), so a chain that runs into one of its blocks
  // names a value that was freed, which is reported.
  BlockWalker(CheckRun& run, OsFile& file, const CheckedBlobs& header, bool trustFreeList)
      : run_(run), file_(file), header_(header), cipher_(run.cipher.get()),
        used_(static_cast<size_t>(header.blockCount) + 1, 0), free_(used_.size(), 0), block_(header.blockSize),
        scratch_(cipher_ != nullptr ? header.blockSize : 0) {
    if (!trustFreeList) return;
    for (int32_t number = header_.firstFree; number > 0 && number <= header_.blockCount && !free_[number];) {
      free_[number] = 1;
      Read(number);
      number = GetInt32LE(block_.data() + kBlockNextOffset);
    }
  }

  // Follows the chain of one BLOB reference, fixing what a repair can; the
  // reference is cleared when not even its first block is sound. Returns
  // true when `ref` changed.
  bool CheckChain(BlobRef& ref, uint32_t slot) {
    const std::string where = " in BLOB file for physical record # " + std::to_string(slot);
    if (ref.firstBlock < 0 || ref.firstBlock > header_.blockCount) {
      run_.Fixed("Invalid BLOB offset into BLOB file for physical record # " + std::to_string(slot));
      ref = {};
      return true;
    }
    const uint32_t dataArea = header_.blockSize - kBlockHeaderSize;
    int32_t previous = 0;
    int64_t present = 0;
    int32_t total = 0;
    for (int32_t number = ref.firstBlock; number != 0;) {
      std::string fault;
      if (number < 0 || number > header_.blockCount) {
        fault = "Invalid intra-block pointer";
      } else if (used_[number]) {
        fault = "Recursive intra-block pointer";
      } else {
        Read(number);
        if (GetInt32LE(block_.data() + kBlockSignatureOffset) != ref.signature) {
          fault = "Invalid BLOB signature";
        } else if (GetUInt16LE(block_.data() + kBlockUsedOffset) > dataArea) {
          fault = "Invalid block size";
        }
      }
      if (!fault.empty()) {
        run_.Fixed(fault + where);
        if (previous == 0) {
          ref = {};
          return true;
        }
        if (run_.repair) PutInt32At(previous, kBlockNextOffset, 0);
        break;
      }
      used_[number] = 1;
      // Freed but still holding this value (its signature): the value is
      // whole so far, the block goes back to it, and the record is no sound one.
      if (free_[number]) run_.Fixed("Freed block in BLOB chain" + where);
      if (previous == 0) total = GetInt32LE(block_.data() + kBlockTotalOffset);
      if (GetInt32LE(block_.data() + kBlockPrevOffset) != previous) {
        run_.Fixed("Invalid intra-block pointer" + where);
        if (run_.repair) PutInt32At(number, kBlockPrevOffset, previous);
      }
      present += GetUInt16LE(block_.data() + kBlockUsedOffset);
      previous = number;
      number = GetInt32LE(block_.data() + kBlockNextOffset);
    }
    if (present != total) {
      run_.Fixed("BLOB size mismatch" + where);
      if (run_.repair) PutInt32At(ref.firstBlock, kBlockTotalOffset, static_cast<int32_t>(present));
    }
    return false;
  }

  // Checks the free list against the chains; when repairing, makes every
  // block no chain uses free and rewrites the header's counters.
  void CheckFreeList() {
    bool sound = true;
    std::vector<uint8_t> seen(used_.size(), 0);
    for (int32_t number = header_.firstFree; number != 0 && sound;) {
      sound = number > 0 && number <= header_.blockCount && !used_[number] && !seen[number];
      if (!sound) break;
      seen[number] = 1;
      Read(number);
      number = GetInt32LE(block_.data() + kBlockNextOffset);
    }
    if (!sound) run_.Fixed("Invalid free BLOB block pointer in header");
    if (!run_.repair) return;
    int32_t head = 0;
    for (int32_t number = header_.blockCount; number >= 1; --number) {
      if (used_[number]) continue;
      PutInt32At(number, kBlockNextOffset, head);
      head = number;
    }
    uint8_t raw[kBlobHeaderSize] = {};
    file_.ReadAt(0, raw, kBlobHeaderSize);
    if (cipher_ != nullptr) cipher_->Decrypt(CipherUnit::BlobBlock, 0, raw, kBlobHeaderSize);
    PutInt32LE(raw + kBlobStampOffset, GetInt32LE(raw + kBlobStampOffset) + 1);
    raw[kBlobVersionOffset] = kBlobFormatVersion;
    PutInt32LE(raw + kBlobFirstFreeOffset, head);
    PutInt32LE(raw + kBlobNextBlockOffset, header_.blockCount + 1);
    if (cipher_ != nullptr) cipher_->Encrypt(CipherUnit::BlobBlock, 0, raw, kBlobHeaderSize);
    file_.WriteAt(0, raw, kBlobHeaderSize);
  }

 private:
  uint64_t Offset(int32_t number) const { return kBlobHeaderSize + uint64_t(number - 1) * header_.blockSize; }
  void Read(int32_t number) {
    if (file_.ReadAt(Offset(number), block_.data(), block_.size()) != block_.size()) {
      ThrowTableError(VDB_MEMOCORRUPT, file_.TableName());
    }
    if (cipher_ != nullptr) cipher_->Decrypt(CipherUnit::BlobBlock, number, block_.data(), block_.size());
  }
  // An encrypted block is rewritten whole (it is one cipher unit); a plain
  // one just where the value goes.
  void PutInt32At(int32_t number, size_t offset, int32_t value) {
    if (cipher_ == nullptr) {
      uint8_t bytes[4];
      PutInt32LE(bytes, value);
      file_.WriteAt(Offset(number) + offset, bytes, sizeof bytes);
      return;
    }
    // Its own buffer: the caller may still be reading the block in block_.
    if (file_.ReadAt(Offset(number), scratch_.data(), scratch_.size()) != scratch_.size()) {
      ThrowTableError(VDB_MEMOCORRUPT, file_.TableName());
    }
    cipher_->Decrypt(CipherUnit::BlobBlock, number, scratch_.data(), scratch_.size());
    PutInt32LE(scratch_.data() + offset, value);
    cipher_->Encrypt(CipherUnit::BlobBlock, number, scratch_.data(), scratch_.size());
    file_.WriteAt(Offset(number), scratch_.data(), scratch_.size());
  }

  CheckRun& run_;
  OsFile& file_;
  const CheckedBlobs& header_;
  TableCipher* cipher_;
  std::vector<uint8_t> used_;
  std::vector<uint8_t> free_;  // on the header's free list, when trusted
  std::vector<uint8_t> block_;
  std::vector<uint8_t> scratch_;
};

// Whether every index holds the record's key, pointing at its slot.
bool KeysPresent(IndexFile& indexes, const std::vector<int>& slots, const uint8_t* record, uint32_t number) {
  for (int slot : slots) {
    BTree& tree = indexes.Tree(slot);
    const std::vector<uint8_t> key = tree.Keys().RecordKey(record);
    const std::optional<BTree::Entry> found = tree.Seek(key.data(), false);
    if (!found || found->key != key || found->recordNumber != number) return false;
  }
  return true;
}

// Writes one int32 into slot `number`: an encrypted slot is one cipher unit
// and is rewritten whole (through `slot`, reused between calls), a plain one
// just where the value goes.
void PutSlotInt32(const CheckRun& run, OsFile& data, const CheckedData& checked, uint32_t number, size_t offset,
                  int32_t value, std::vector<uint8_t>& slot) {
  const uint32_t recordSize = checked.header.recordSize;
  const uint64_t at = checked.dataStart + uint64_t{number - 1} * recordSize;
  if (!run.cipher) {
    uint8_t bytes[4];
    PutInt32LE(bytes, value);
    data.WriteAt(at + offset, bytes, sizeof bytes);
    return;
  }
  slot.resize(recordSize);
  if (data.ReadAt(at, slot.data(), slot.size()) != slot.size()) ThrowTableError(VDB_HEADERCORRUPT, data.TableName());
  run.cipher->DecryptSlots(slot.data(), number, 1, recordSize);
  PutInt32LE(slot.data() + offset, value);
  run.cipher->Encrypt(CipherUnit::RecordSlot, number, slot.data(), recordSize);
  data.WriteAt(at, slot.data(), slot.size());
}

// Whether a slot is damage with nothing of a record left in it: neither a
// record nor a free slot (SlotIsSound), and every field byte zero. A slot
// with field values keeps them under a new record ID or status.
bool NothingLeft(const uint8_t* slot, uint32_t recordSize) {
  if (SlotIsSound(slot)) return false;
  return std::all_of(slot + kRecordPrefixSize, slot + recordSize, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

RecordPassResult CheckRecords(CheckRun& run, OsFile& data, CheckedData& checked, OsFile* blobs,
                              CheckedBlobs* blobHeader, IndexFile* indexes, bool lookUpKeys) {
  RecordPassResult result;
  result.indexesInvalid = indexes == nullptr;
  const bool hasPrimary = indexes != nullptr && indexes->HasPrimaryIndex();
  std::vector<int> keyed;
  if (indexes != nullptr) {
    if (hasPrimary) keyed.push_back(kPrimarySlot);
    for (int i = 1; i <= indexes->SecondaryCount(); ++i) keyed.push_back(i);
    keyed.push_back(kPhysicalIndexSlot);
  }
  std::vector<const FieldDefinition*> blobFields;
  for (const FieldDefinition& field : checked.fields) {
    if (field.IsBlob()) blobFields.push_back(&field);
  }
  std::unique_ptr<BlockWalker> walker;
  if (blobs != nullptr && blobHeader != nullptr) {
    walker = std::make_unique<BlockWalker>(run, *blobs, *blobHeader, !checked.changeCutShort);
  }

  const uint32_t recordSize = checked.header.recordSize;
  const uint32_t perChunk = std::max<uint32_t>(1, kChunkBytes / recordSize);
  std::vector<uint8_t> chunk;
  std::vector<uint32_t> deleted;
  std::vector<int32_t> freeLinks(size_t{checked.slots} + 1, -1);  // next pointer of each deleted slot
  std::vector<uint32_t> needIds;
  std::unordered_set<int32_t> ids;
  ids.reserve(checked.slots);
  const std::string scan = run.repair ? "repair" : "verification";
  ProgressPacer pacer(run.events, run.progressSteps,
                      run.repair ? "Repairing record and BLOB data" : "Verifying record and BLOB data");
  for (uint32_t first = 1; first <= checked.slots; first += perChunk) {
    const uint32_t count = std::min(perChunk, checked.slots - first + 1);
    const uint64_t offset = checked.dataStart + uint64_t{first - 1} * recordSize;
    chunk.resize(size_t{count} * recordSize);
    data.ReadAt(offset, chunk.data(), chunk.size());
    if (run.cipher) run.cipher->DecryptSlots(chunk.data(), first, count, recordSize);
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t number = first + i;
      uint8_t* record = chunk.data() + size_t{i} * recordSize;
      pacer.Advance(number, checked.slots);
      try {
        if (NothingLeft(record, recordSize)) {
          // A zeroed or overwritten part of the file: no record to keep.
          run.problems = true;
          run.Note("Invalid physical record # " + std::to_string(number) + ", neither a record nor a free slot" +
                   (run.repair ? ", error fixed but physical record deleted" : ""));
          result.indexesInvalid = true;
          MarkSlotFree(record, 0);
          changed = true;
          needIds.push_back(number);  // deleted slots keep distinct IDs, which the physical-record index holds
        } else if (record[kSlotStatusOffset] > kSlotFree) {
          // Field values are there: kept as a record rather than lost.
          run.Fixed("Invalid record status for physical record # " + std::to_string(number));
          record[kSlotStatusOffset] = kSlotActive;
          result.indexesInvalid = true;
          changed = true;
        }
        if (SlotIsDeleted(record)) {
          deleted.push_back(number);
          freeLinks[number] = SlotLink(record);
          // A deleted record keeps its BLOB references; the chains went back to the free list.
          for (const FieldDefinition* field : blobFields) {
            if (run.repair && GetBlobRef(*field, record).firstBlock != 0) {
              PutBlobRef(*field, record, {});
              changed = true;
            }
          }
          continue;
        }
        ++result.activeRecords;
        if (static_cast<uint32_t>(SlotLink(record)) != number) {
          PutOwnNumber(record, number);
          changed = true;
        }
        const int32_t id = SlotRecordId(record);
        if (id <= 0 || !ids.insert(id).second) {
          run.Fixed("Logical record ID for physical record # " + std::to_string(number) + " is invalid");
          needIds.push_back(number);
          result.indexesInvalid = true;
        } else {
          result.largestId = std::max(result.largestId, id);
        }
        for (const FieldDefinition* field : blobFields) {
          BlobRef ref = GetBlobRef(*field, record);
          if (ref.firstBlock == 0) continue;
          bool cleared = false;
          if (!walker) {
            run.Fixed("Invalid BLOB offset into BLOB file for physical record # " + std::to_string(number));
            cleared = true;
          } else {
            cleared = walker->CheckChain(ref, number);
          }
          if (cleared) {
            PutBlobRef(*field, record, {});
            changed = true;
            result.indexesInvalid = true;  // text-index words of the value went with it
          }
        }
        if (lookUpKeys && !result.indexesInvalid && !KeysPresent(*indexes, keyed, record, number)) {
          result.indexesInvalid = true;
        }
      } catch (const EVdbEngineError& error) {
        run.problems = true;
        result.indexesInvalid = true;
        run.Note("Unexpected error " + std::to_string(error.ErrorCode()) + " during " + scan +
                 " for physical record # " + std::to_string(number) + ", continuing with " + scan);
      }
    }
    if (run.repair && changed) {
      if (run.cipher) run.cipher->Encrypt(CipherUnit::RecordSlot, first, chunk.data(), recordSize, count);
      data.WriteAt(offset, chunk.data(), chunk.size());
    }
  }
  pacer.Finish();
  // An index holding more or fewer keys than there are active records shows
  // here, with or without the lookups: these find each record's key, not a
  // key too many (an entry left for a deleted record, say). The physical-
  // record index also keeps the deleted slots, so it is left to the lookups.
  if (!result.indexesInvalid) {
    try {
      for (int slot : keyed) {
        if (slot != kPhysicalIndexSlot && indexes->Tree(slot).Count() != result.activeRecords) {
          result.indexesInvalid = true;
        }
      }
    } catch (const EVdbEngineError&) {
      result.indexesInvalid = true;
    }
  }

  // Records without a usable ID take new ones above every ID in use.
  for (uint32_t number : needIds) {
    if (!run.repair) break;
    PutSlotInt32(run, data, checked, number, kSlotRecordIdOffset, ++result.largestId, chunk);
  }

  // The free chain: every deleted slot once (a table without a primary index never reuses slots).
  DataHeader& header = checked.header;
  std::vector<uint8_t> onChain(size_t{checked.slots} + 1, 0);
  size_t chained = 0;
  bool sound = true;
  for (int32_t number = header.firstFreeRecord; number != 0; ++chained) {
    if (number < 0 || static_cast<uint32_t>(number) > checked.slots ||
        onChain[number] || freeLinks[number] == -1) {
      sound = false;
      break;
    }
    onChain[number] = 1;
    number = freeLinks[number];
    if (!hasPrimary) break;
  }
  if (hasPrimary && chained != deleted.size()) sound = false;
  if (!sound) run.Fixed("Invalid next free record pointer");
  if (run.repair) {
    int32_t head = 0;
    if (hasPrimary) {
      for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
        PutSlotInt32(run, data, checked, *it, kSlotLinkOffset, head, chunk);
        head = static_cast<int32_t>(*it);
      }
    }
    header.firstFreeRecord = head;
  }
  if (walker) walker->CheckFreeList();
  return result;
}

}  // namespace vesk
