#pragma once
// A file that counts the reads and writes passed to the file beneath, so
// tests can check read-ahead, run-wise writes and cache hits.

#include <memory>

#include "engine/files/OsFile.h"

namespace vesk::testing {

class CountingFile final : public OsFile {
 public:
  explicit CountingFile(std::shared_ptr<OsFile> inner)
      : OsFile(inner->Path(), inner->TableName()), inner_(std::move(inner)) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override {
    ++reads;
    return inner_->ReadAt(offset, buffer, length);
  }
  void WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    ++writes;
    inner_->WriteAt(offset, buffer, length);
  }
  uint64_t Size() override { return inner_->Size(); }
  void Truncate(uint64_t size) override { inner_->Truncate(size); }
  void Sync() override { inner_->Sync(); }
  bool TryLock(uint64_t offset, uint64_t length, bool exclusive) override {
    return inner_->TryLock(offset, length, exclusive);
  }
  void Unlock(uint64_t offset, uint64_t length) override { inner_->Unlock(offset, length); }
  bool ReadOnly() const override { return inner_->ReadOnly(); }

  int reads = 0;
  int writes = 0;

 private:
  std::shared_ptr<OsFile> inner_;
};

}  // namespace vesk::testing
