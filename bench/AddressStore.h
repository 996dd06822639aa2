#pragma once
// One storage engine under measurement, seen through the operations of the
// address-book workload. The harness times the calls; a store only does the
// work. Every failure is thrown (EVdbEngineError or std::runtime_error).
//
// Life of a store:
//   1. nothing on disk
//   2. bulk loading   CreateForBulk .. BulkAppend* .. FinishBulk
//                     (our engine: exclusively opened table; SQLite: one transaction)
//   3. closed         a full table on disk, nothing open
//   4. shared         OpenShared: every change is written through at once
// WalkFirst starts from state 3; CreateForBulk from any state.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ContactGenerator.h"

namespace vesk::bench {

// The orders an SQL query of the workload asks for.
enum class QueryOrder {
  LastNameNoCase,  // the main list: an index gives it
  City,            // no index: the result must be sorted
};

// How many rows an SQL query of the workload asks for.
enum class QueryRows {
  All,  // the whole result, as a list opens it to scroll through
  Top,  // only the rows read ("TOP n" in our dialect, "LIMIT n" in SQLite's)
};

class AddressStore {
 public:
  virtual ~AddressStore() = default;

  [[nodiscard]] virtual std::string Name() const = 0;
  // The settings that make the comparison fair, for the report.
  [[nodiscard]] virtual std::string Settings() const = 0;

  // Replaces any earlier table with an empty one and starts a bulk load.
  virtual void CreateForBulk() = 0;
  virtual void BulkAppend(const std::vector<Contact>& contacts) = 0;
  // Ends the bulk load with everything written (not synced) and closes.
  virtual void FinishBulk() = 0;

  virtual void OpenShared() = 0;
  virtual void Close() = 0;

  // Opens the table, reads the first `count` records in last-name order
  // (from the end when `descending`) and closes it again.
  virtual void WalkFirst(int count, bool descending) = 0;

  // The operations below need the shared state.
  // Appends one contact and returns the ZIndex it was given.
  virtual int64_t Append(const Contact& contact) = 0;
  // Finds and reads the first record whose last name starts with `prefix`,
  // without regard to case. False when there is none.
  virtual bool LocatePrefix(const std::string& prefix) = 0;
  // Reads the record at 0-based `position` of last-name order.
  virtual void ReadAtPosition(uint32_t position) = 0;
  virtual uint64_t RecordCount() = 0;
  // Sets the City of the record with this ZIndex (which exists).
  virtual void UpdateCity(int64_t zindex, const std::string& city) = 0;
  virtual void DeleteRecord(int64_t zindex) = 0;

  // The SQL operations, also on the shared state. `where` is an SQL
  // condition both dialects read alike ("" for none).
  // Opens "SELECT * FROM GAddress [WHERE where] ORDER BY order" (live on our
  // engine where the statement allows it), asking for `rows`, and reads its
  // first `count` rows.
  virtual void QueryFirst(const std::string& where, QueryOrder order, QueryRows rows, int count) = 0;
  // The number of records passing `where`.
  virtual uint64_t CountWhere(const std::string& where) = 0;
  // The number of records whose last name equals the ASCII `name` ignoring
  // case, through the case-insensitive LName index.
  virtual uint64_t CountLastName(const std::string& name) = 0;
  // Sets Marked of every record with one parameterised UPDATE; returns the
  // rows it changed.
  virtual uint64_t SetAllMarked(bool marked) = 0;

  // Maintenance on the closed store.
  // Checks every structure of the table; false when a fault was found.
  [[nodiscard]] virtual bool CheckIntegrity() = 0;
  // Rebuilds every index from the records.
  virtual void RebuildIndexes() = 0;
  // Rewrites the table without gaps.
  virtual void Compact() = 0;
  // Writes a copy of the table into a folder of its own beside the store's.
  virtual void CopyBeside() = 0;
};

}  // namespace vesk::bench
