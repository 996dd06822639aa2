#pragma once
// Runs the statements that change tables or schemas, and SELECT ... INTO.
// Each returns the number of rows it changed (0 for schema statements).
//
// UPDATE and DELETE commit in parts, each a batch of the table (see
// TDataTable::BeginBatch): the write lock is held while a part's rows are
// changed, the changes stay in the caches and are written in one pass when
// the part ends, so other processes wait at their next write and see the
// table either before or after the part. The rows of a single table are
// read in slot order, the WHERE condition's index answer (when it has one)
// narrowing the slots that are read. UPDATE keeps the original images of
// the part's rows (and the old values of BLOB columns it sets); when a row
// fails (validation, key violation, lock) the rows already posted in the
// part are written back from those images before the error is raised.
// DELETE checks all of a part's rows before deleting the first. Parts
// already finished stay done; so do they when a progress handler stops the
// statement, which ends after the rows of the open part done so far. A part
// holds COMMIT INTERVAL rows (UPDATE), by default min(2 x
// MaxTableDataBufferSize / record size, MaxTableDataBufferCount).
//
// START TRANSACTION, COMMIT and ROLLBACK are accepted and change nothing:
// every statement is applied as it runs.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/DataDirectory.h"
#include "engine/sql/SqlContext.h"
#include "engine/sql/SqlStatement.h"

namespace vesk {

// `database` is the directory bare table names refer to. A SELECT without
// INTO raises 11949 here: its result is opened by the query.
[[nodiscard]] int64_t ExecuteSqlStatement(const std::shared_ptr<TDataDirectory>& database,
                                          const SqlStatement& statement, const std::vector<FieldValue>& parameters,
                                          const SqlLimits& limits);

// The parts of ExecuteSqlStatement, one per kind.
int64_t ExecuteUpdate(const std::shared_ptr<TDataDirectory>& database, const SqlUpdate& update,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits);
int64_t ExecuteDelete(const std::shared_ptr<TDataDirectory>& database, const SqlDelete& remove,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits);
int64_t ExecuteInsert(const std::shared_ptr<TDataDirectory>& database, const SqlInsert& insert,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits);
void ExecuteSchemaStatement(const std::shared_ptr<TDataDirectory>& database, const SqlStatement& statement);

}  // namespace vesk
