#pragma once
// Our engine as a store of the workload: the address table in a folder of
// its own, opened through the default session with its default settings (no
// flush of the system's buffers after writes). SQL runs through the
// component layer's queries on a database for the folder.

#include <memory>
#include <string>
#include <vector>

#include "bench/AddressStore.h"

namespace vesk {
class TDataCursor;
class TDataDirectory;
class TVdbDatabase;
class TVdbQuery;
}  // namespace vesk

namespace vesk::bench {

class EngineAddressStore final : public AddressStore {
 public:
  explicit EngineAddressStore(const std::string& folder);
  ~EngineAddressStore() override;

  std::string Name() const override { return "Vesk"; }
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
  TDataCursor& ById();
  TDataCursor& ByName();
  void Fill(TDataCursor& cursor, const Contact& contact);
  void FindById(int64_t zindex);
  // A query of the store's database with this text, not yet opened.
  std::unique_ptr<TVdbQuery> MakeQuery(const std::string& sql);

  std::shared_ptr<TDataDirectory> directory_;
  std::unique_ptr<TVdbDatabase> database_;  // the folder under a name of its own, for queries
  std::unique_ptr<TDataCursor> bulk_;       // on the exclusively opened table
  std::unique_ptr<TDataCursor> byId_;       // shared, primary index order
  std::unique_ptr<TDataCursor> byName_;     // shared, LNameIndex order
  std::vector<uint8_t> record_;
};

}  // namespace vesk::bench
