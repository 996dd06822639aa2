#pragma once
// TVdbTable: a data set over one table of the engine, in the order of one of
// its indexes, with key searches, ranges, filters (an expression and a
// callback) and the table-wide operations the program uses.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DataSet.h"
#include "engine/components/RestructureDefs.h"
#include "engine/components/VdbDatabase.h"
#include "engine/core/DataCursor.h"
#include "engine/core/ExpressionFilter.h"
#include "engine/core/TableExpressionEnvironment.h"

namespace vesk {

class TVdbTable : public TDataSet {
 public:
  explicit TVdbTable(TVdbSession& session = TVdbSession::Default());
  ~TVdbTable() override;

  // Require a closed data set.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  // "GAddress", "GAddress.DAT" or a path: a directory in the name becomes the database name.
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // Switch the current index (10022 for an unknown name); an open data set
  // stays on its record and loses its range.
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& names);

  // Key searches on the current index.
  bool FindKey(const std::vector<FieldValue>& values);
  void FindNearest(const std::vector<FieldValue>& values);
  bool GotoKey(const std::vector<FieldValue>& values) { return FindKey(values); }
  void GotoNearest(const std::vector<FieldValue>& values) { FindNearest(values); }
  void SetRange(const std::vector<FieldValue>& start, const std::vector<FieldValue>& end);
  void CancelRange();

  // Filters. The expression (`Filter`, compiled against the open table; 10051
  // on a parse or type error, the old filter staying in place) and the
  // callback both apply while Filtered is on. Switching Filtered moves to the
  // first record; changing the expression or the options of an open, filtered
  // data set does too.
  const std::string& Filter() const { return filterText_; }
  void SetFilter(const std::string& text);
  const vesk::FilterOptions& FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(const vesk::FilterOptions& options);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);
  // Called with each candidate record made current (field reads see it);
  // `accept` starts true, false hides the record. An exception it raises goes
  // to the application's error handler (ApplicationErrors.h) and the record
  // is accepted. Assigning installs the callback filter, an empty function
  // removes it.
  using FilterRecordEvent = std::function<void(TDataSet& data, bool& accept)>;
  const FilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  void SetOnFilterRecord(FilterRecordEvent handler);
  // How far indexes answer the expression filter (foNone without one).
  FilterOptimizeLevel GetFilterOptimizeLevel();

  // Table-wide operations.
  void CreateTable(const TableDefinition& definition, bool overwrite = false);
  void DeleteTable();
  bool Exists();
  void EmptyTable();
  void FlushBuffers();
  void AddIndex(const IndexDefinition& index);
  void DeleteIndex(const std::string& name);
  void LockTable();
  void UnlockTable();
  bool LockSemaphore(int number);
  void UnlockSemaphore(int number);
  std::vector<std::string> IndexNames();

  // Header values; on a closed table read from the data file directly.
  std::string GetVersionNum();
  int GetLanguageID();
  int GetSortID();
  int GetUserMajorVersion();
  int GetUserMinorVersion();
  int GetBlobBlockSize();

  // Maintenance (VdbTableMaintenance.cpp). All but CopyTable and EmptyTable
  // need the data set closed and open the table exclusively for their run.
  using LogEvent = std::function<void(TVdbTable& sender, const std::string& line)>;
  using ProgressEvent = std::function<void(TVdbTable& sender, const std::string& step, int percent)>;
  using DataLostEvent = std::function<void(TVdbTable& sender, TDataLossCause cause, const std::string& context,
                                           bool& continueRestructure, bool& stopAsking)>;
  LogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  ProgressEvent OnVerifyProgress, OnRepairProgress, OnOptimizeProgress, OnRestructureProgress, OnUpgradeProgress,
      OnCopyProgress;
  DataLostEvent OnDataLost;
  TRestructureFieldDefs RestructureFieldDefs;
  TRestructureIndexDefs RestructureIndexDefs;
  // True when nothing is wrong (verify) or nothing had to be fixed (repair).
  bool VerifyTable();
  // `schema` (the table's, for the program's own tables) gives the index
  // definitions to a repair that must make the index file anew.
  bool RepairTable(bool forceIndexRebuild, const TableDefinition* schema = nullptr);
  // False when the closed table's index file is missing or its header does
  // not read, which a repair with the schema mends.
  bool IndexFileReadable();
  // Empty index name: the primary index.
  void OptimizeTable(const std::string& indexName, bool noBackup);
  // Applies RestructureFieldDefs and RestructureIndexDefs (load them with
  // their Update first); `lastAutoInc` -1 keeps the counter. False when
  // OnDataLost stopped it, the table then being unchanged.
  bool RestructureTable(int languageId, int sortId, int userMajorVersion, int userMinorVersion, bool encrypted,
                        const std::string& password, const std::string& description, int blobBlockSize,
                        int64_t lastAutoInc, bool noBackup);
  bool RestructureTable(int languageId, int sortId, int userMajorVersion, int userMinorVersion, bool encrypted,
                        const std::string& password, const std::string& description, int blobBlockSize,
                        int64_t lastAutoInc, bool noBackup, const std::vector<std::string>& textIndexFields,
                        const TextIndexParameters& textParameters);
  void UpgradeTable();
  // A folder or the name of a database of this session; under a read lock,
  // in the order of the current index when open.
  void CopyTable(const std::string& targetDatabase, const std::string& targetTable);
  // Loads RestructureFieldDefs and RestructureIndexDefs from the closed table.
  void UpdateRestructureDefs();

  // Whole BLOB values of the active record (memo text or binary bytes).
  std::vector<uint8_t> ReadBlob(const TField& field);
  void WriteBlob(TField& field, const std::vector<uint8_t>& value);
  // Piecewise changes of a BLOB of the record being edited (TVdbBlobStream).
  void OpenEditBlob(TField& field);
  void PutEditBlob(TField& field, size_t offset, const uint8_t* data, size_t length);
  void TruncateEditBlob(TField& field, size_t length);

  TDataCursor& Cursor();

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalFirst() override;
  void InternalLast() override;
  TGetResult GetRecord(TGetMode mode) override;
  void InternalInitRecord(bool append) override;
  void InternalEdit() override;
  void InternalPost(bool inserting) override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  int GetRecNo() const override;
  bool InternalSetRecNo(int recNo) override;
  int GetRecordCount() const override;
  TBookmark GetBookmarkData() const override;
  bool InternalGotoBookmark(const TBookmark& bookmark) override;
  bool InternalBookmarkValid(const TBookmark& bookmark) const override;
  FieldValue GetFieldData(int fieldNo, TRecordBuffer buffer) const override;
  void SetFieldData(int fieldNo, const FieldValue& value) override;
  bool InternalLocate(const std::vector<TField*>& fields, const std::vector<FieldValue>& values,
                      const LocateOptions& options) override;
  bool CanModify() const override { return !readOnly_; }
  // The engine checks required values itself (9732).
  void CheckRequiredFields() const override {}

 private:
  void CheckClosed() const;
  MaintenanceEvents Events(const LogEvent& log, const ProgressEvent& progress);
  bool Restructure(RestructureRequest request, int languageId, int sortId, int userMajorVersion, int userMinorVersion,
                   bool encrypted, const std::string& password, const std::string& description, int blobBlockSize,
                   int64_t lastAutoInc, bool noBackup);
  std::shared_ptr<TDataDirectory> Directory();
  // Runs `action` on the open table, or on a briefly opened one when closed
  // (writable when `write`).
  template <typename Action>
  auto WithTable(bool write, Action action);
  // The data file's header: the open table's, or as stored when closed.
  DataHeader Header();
  // Replaces the cursor's expression filter by one compiled from `text`.
  void InstallExpression(const std::string& text, const vesk::FilterOptions& options);
  void InstallCallback();
  void SwitchFilters();
  bool AcceptRecord(const uint8_t* record);
  bool FetchCurrent();

  TVdbSession& session_;
  std::string databaseName_;
  std::string tableName_;
  std::string indexName_;
  std::string indexFieldNames_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool filtered_ = false;
  std::string filterText_;
  vesk::FilterOptions filterOptions_;
  FilterRecordEvent onFilterRecord_;
  std::optional<size_t> expressionFilter_;  // the cursor's filter handles
  std::optional<size_t> callbackFilter_;
  std::vector<uint8_t> filterBuffer_;
  std::unique_ptr<TDataCursor> cursor_;
  std::unique_ptr<TableExpressionEnvironment> filterEnvironment_;  // memo texts for the expression filter
  mutable std::vector<uint8_t> current_;
  std::vector<uint8_t> edit_;
  const std::vector<uint8_t>* filterRecord_ = nullptr;  // the candidate while OnFilterRecord runs
};

}  // namespace vesk
