#pragma once
// Encryption of an encrypted table's files with AES-256-XTS, the
// length-preserving mode made for fixed-size sectors: every record slot,
// field definition, index page, BLOB block and header part is one unit,
// encrypted in place under a tweak made of its kind and number, so equal
// contents in two places never look alike. A unit must be at least one
// cipher block (16 bytes) long; longer units need not be a multiple of it.
//
// The files call it at their read and write boundary only: decrypt right
// after a read, encrypt a copy right before a write. One instance per open
// table, shared by its three files; not thread-safe (the table serialises
// its users, and the cipher keeps working state).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/files/KeyDerivation.h"

namespace vesk {

constexpr size_t kMinCipherUnitSize = 16;  // one AES block

// What a unit is; part of its tweak. Headers of the index and BLOB files are
// number 0 of their kind (pages and blocks count from 1).
enum class CipherUnit : uint8_t {
  RecordSlot = 1,       // number: slot number
  FieldDefinition = 2,  // number: field number
  Description = 3,      // number: 0 (the description text of the data file's header)
  IndexPage = 4,        // number: page number, 0 for the header
  BlobBlock = 5,        // number: block number, 0 for the header
};

class TableCipher {
 public:
  // The cipher of a new table; `block` receives its new key block.
  [[nodiscard]] static std::shared_ptr<TableCipher> CreateFor(const std::string& password, KeyBlock& block);

  explicit TableCipher(const DerivedKeys& keys);
  ~TableCipher();
  TableCipher(const TableCipher&) = delete;
  TableCipher& operator=(const TableCipher&) = delete;

  // `count` adjacent units of `unitSize` bytes (at least kMinCipherUnitSize),
  // numbered `first`, `first` + 1, ..., in place.
  void Encrypt(CipherUnit kind, uint64_t first, uint8_t* bytes, size_t unitSize, size_t count = 1);
  void Decrypt(CipherUnit kind, uint64_t first, uint8_t* bytes, size_t unitSize, size_t count = 1);

  // `count` record slots of `recordSize` bytes read from the file, the first
  // being slot `firstSlot`: what a reader of raw slots calls after its read.
  void DecryptSlots(uint8_t* buffer, uint32_t firstSlot, uint32_t count, uint32_t recordSize) {
    Decrypt(CipherUnit::RecordSlot, firstSlot, buffer, recordSize, count);
  }

 private:
  struct Contexts;
  void Run(bool encrypt, CipherUnit kind, uint64_t first, uint8_t* bytes, size_t unitSize, size_t count);
  std::unique_ptr<Contexts> contexts_;
};

}  // namespace vesk
