#include "engine/files/BlobBlock.h"

#include <algorithm>
#include <cstring>

#include "engine/files/BlobFile.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"

// Block of the BLOB file (block size bytes, little-endian):
//
//   offset  size  meaning
//   0       4     int32  previous block of the chain (0 in the first block)
//   4       4     int32  next block of the chain (0 in the last block); in a
//                        free block the next free block (0 ends the list)
//   8       2     uint16 data bytes used in this block
//   10      4     int32  signature of the value the block belongs to
//   14      4     int32  total length of the value in the first block, else 0
//   18      n     data area: block size - 18 bytes, unused bytes zero

namespace vesk {
namespace {

constexpr size_t kPrevOffset = 0;
constexpr size_t kNextOffset = 4;
constexpr size_t kUsedOffset = 8;
constexpr size_t kSignatureOffset = 10;
constexpr size_t kTotalLengthOffset = 14;
static_assert(kTotalLengthOffset + 4 == kBlockHeaderSize, "block header is 18 bytes");

void PutInt32IfChanged(BlobBlock& block, size_t offset, int32_t value) {
  if (GetInt32LE(block.bytes.data() + offset) == value) return;
  PutInt32LE(block.bytes.data() + offset, value);
  block.dirty = true;
}

}  // namespace

int32_t BlobBlock::Prev() const { return GetInt32LE(bytes.data() + kPrevOffset); }
int32_t BlobBlock::Next() const { return GetInt32LE(bytes.data() + kNextOffset); }
uint16_t BlobBlock::UsedBytes() const { return GetUInt16LE(bytes.data() + kUsedOffset); }
int32_t BlobBlock::Signature() const { return GetInt32LE(bytes.data() + kSignatureOffset); }
int32_t BlobBlock::TotalLength() const { return GetInt32LE(bytes.data() + kTotalLengthOffset); }
const uint8_t* BlobBlock::Data() const { return bytes.data() + kBlockHeaderSize; }
uint32_t BlobBlock::DataAreaSize() const { return static_cast<uint32_t>(bytes.size()) - kBlockHeaderSize; }

void BlobBlock::SetPrev(int32_t value) { PutInt32IfChanged(*this, kPrevOffset, value); }
void BlobBlock::SetNext(int32_t value) { PutInt32IfChanged(*this, kNextOffset, value); }
void BlobBlock::SetSignature(int32_t value) { PutInt32IfChanged(*this, kSignatureOffset, value); }
void BlobBlock::SetTotalLength(int32_t value) { PutInt32IfChanged(*this, kTotalLengthOffset, value); }

void BlobBlock::SetUsedBytes(uint16_t value) {
  if (UsedBytes() == value) return;
  PutUInt16LE(bytes.data() + kUsedOffset, value);
  dirty = true;
}

void BlobBlock::PutData(const uint8_t* data, size_t length, const std::string& table) {
  if (length > DataAreaSize()) ThrowTableError(VDB_INVALIDBLOBLEN, table);
  uint8_t* area = bytes.data() + kBlockHeaderSize;
  const size_t areaSize = DataAreaSize();
  const bool same = std::memcmp(area, data, length) == 0 &&
                    std::all_of(area + length, area + areaSize, [](uint8_t b) { return b == 0; });
  if (same) return;
  std::memcpy(area, data, length);
  std::memset(area + length, 0, areaSize - length);
  dirty = true;
}

void BlobBlock::Clear() {
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  dirty = true;
}

}  // namespace vesk
