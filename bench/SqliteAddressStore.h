#pragma once
// The reference store: the address table in SQLite 3 with the same columns
// and indexes (the name indexes collate NOCASE). synchronous=OFF, because our
// engine does not sync its files unless asked to.

#include <memory>
#include <string>

#include "bench/AddressStore.h"

namespace vesk::bench {

class SqliteAddressStore final : public AddressStore {
 public:
  // `journalMode` is "wal" or "delete".
  SqliteAddressStore(std::string folder, std::string journalMode);
  ~SqliteAddressStore() override;

  std::string Name() const override { return "SQLite"; }
  std::string Settings() const override;

  void CreateForBulk() override;
  void BulkAppend(const std::vector<Contact>& contacts) override;
  void FinishBulk() override;
  void OpenShared() override;
  void Close() override;
  void WalkFirst(int count, bool descending) override;
  int64_t Append(const Contact& contact) override;
  bool LocatePrefix(const std::string& prefix) override;
  void ReadAtPosition(uint32_t position) override;
  uint64_t RecordCount() override;
  void UpdateCity(int64_t zindex, const std::string& city) override;
  void DeleteRecord(int64_t zindex) override;
  void QueryFirst(const std::string& where, QueryOrder order, QueryRows rows, int count) override;
  uint64_t CountWhere(const std::string& where) override;
  uint64_t CountLastName(const std::string& name) override;
  uint64_t SetAllMarked(bool marked) override;
  bool CheckIntegrity() override;
  void RebuildIndexes() override;
  void Compact() override;
  void CopyBeside() override;

 private:
  struct Connection;
  Connection& Open();

  std::string path_;
  std::string journalMode_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace vesk::bench
