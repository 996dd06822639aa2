#pragma once
// The BLOB file <name>.BLB: a 512-byte header, then fixed-size blocks; every
// value is a doubly linked chain of blocks carrying the value's signature.
// Layout tables are in BlobFile.cpp. One BlobFile per open table with BLOB
// fields; not thread-safe (the table serialises its users).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/OsFile.h"

namespace vesk {

class TableCipher;

constexpr uint32_t kBlobHeaderSize = 512;
constexpr uint32_t kBlockHeaderSize = 18;
constexpr uint32_t kMinBlobBlockSize = 64;

class BlobFile {
 public:
  // Writes a new, empty BLOB file (version 5, first free 0, next block 1);
  // an encrypted table's with its data file's cipher.
  static void Create(OsFile& file, const std::shared_ptr<TableCipher>& cipher = nullptr);

  // Reads and validates the header (12035, 8961). `blockSize` comes from the
  // data file header (0 means 512). `cipher` is the data file's (nullptr for
  // a plain table): the header and every block are decrypted as read and
  // encrypted as written.
  BlobFile(std::shared_ptr<OsFile> file, uint32_t blockSize, std::shared_ptr<TableCipher> cipher = nullptr);
  ~BlobFile();

  OsFile& File() { return *file_; }
  uint32_t BlockSize() const;
  uint32_t DataAreaSize() const;  // block size - 18
  uint32_t BlockCount() const;    // next block number - 1

  // The whole value of the chain starting at `firstBlock` (empty for 0).
  // Raises 8708 on a signature other than `signature`, 8963 on a bad or
  // looping pointer, 8711 when the chain ends before the stored length.
  std::vector<uint8_t> ReadValue(int32_t firstBlock, int32_t signature);
  // Writes `value` reusing the chain at `oldFirstBlock` in place (0 = none),
  // every block stamped with `newSignature`; frees what is left of the old
  // chain. Returns the first block number (0 for an empty value, whose old
  // chain is freed whole).
  int32_t WriteValue(int32_t oldFirstBlock, int32_t oldSignature, const std::vector<uint8_t>& value,
                     int32_t newSignature);
  // Pushes every block of the chain onto the free chain (8963 on a wrong
  // signature or bad pointer).
  void FreeChain(int32_t firstBlock, int32_t signature);

  void Flush(FlushOptions options = {});
  // Compares the header's update stamp with ours; when another writer
  // changed the file, re-reads the header and drops every cached block (true).
  bool CheckForChanges();
  bool StampMoved();
  // Re-reads the header (free chain, block count) and drops every cached
  // block, whatever the stamp says.
  void Reload();
  void DropCache();
  void Clear();
  void SetCacheLimits(uint32_t maxBytes, uint32_t maxCount);

  // Walks the free chain and the given chains: every block used once, links
  // consistent. Returns a description of the first fault, empty when sound.
  std::string CheckIntegrity(const std::vector<std::pair<int32_t, int32_t>>& chains);

 private:
  struct State;
  std::shared_ptr<OsFile> file_;
  std::unique_ptr<State> state_;
};

}  // namespace vesk
