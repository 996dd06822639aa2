#include <algorithm>

#include "engine/core/TextUtil.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SqlExecutor.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlSelectRunner.h"

namespace vesk {

namespace {

size_t FieldIndexOf(const std::vector<FieldDefinition>& fields, const std::string& name, const std::string& clause) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (EqualsNoCase(fields[i].name, name)) return i;
  }
  ThrowInvalidColumn(name, clause);
}

// Whether some row combination of the sources after the first passes
// `where`, the first source's record being in `records[0]`; `pointers` point
// at `records`.
bool AnyCombinationPasses(SqlContext& context, std::vector<std::vector<uint8_t>>& records,
                          std::vector<const uint8_t*>& pointers, size_t level, const ExprNode* where) {
  if (level == records.size()) return where == nullptr || context.Evaluator().IsTrue(*where, pointers);
  TDataCursor& cursor = *context.Sources()[level].cursor;
  cursor.SetToBegin();
  while (cursor.MoveNext()) {
    if (!cursor.GetCurrent(records[level])) continue;
    pointers[level] = records[level].data();
    if (AnyCombinationPasses(context, records, pointers, level + 1, where)) return true;
  }
  return false;
}

// The record numbers of the target's rows that pass `where` (the target is
// source 0), and for each the other sources' records that made it pass,
// end to end in `matched`.
std::vector<uint32_t> SelectRows(SqlContext& context, const ExprNode* where,
                                 std::vector<std::vector<uint8_t>>& matched) {
  std::vector<uint32_t> numbers;
  auto& sources = context.Sources();
  std::vector<std::vector<uint8_t>> records(sources.size());
  std::vector<const uint8_t*> pointers(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    records[i].assign(sources[i].cursor->RecordSize(), 0);
    pointers[i] = records[i].data();
  }
  TDataCursor& cursor = *sources[0].cursor;
  cursor.SetToBegin();
  while (cursor.MoveNext()) {
    if (!cursor.GetCurrent(records[0])) continue;
    pointers[0] = records[0].data();
    if (!AnyCombinationPasses(context, records, pointers, 1, where)) continue;
    numbers.push_back(cursor.CurrentRecordNumber());
    if (sources.size() == 1) continue;
    std::vector<uint8_t>& others = matched.emplace_back();
    for (size_t i = 1; i < records.size(); ++i) others.insert(others.end(), records[i].begin(), records[i].end());
  }
  return numbers;
}

struct PostedRow {
  uint32_t number;
  std::vector<uint8_t> original;
  std::vector<uint8_t> updated;
  std::vector<BlobChange> oldBlobs;
};

// Writes the part's posted rows back as they were, newest first.
void UndoPart(TDataTable& table, std::vector<PostedRow>& posted) {
  for (auto row = posted.rbegin(); row != posted.rend(); ++row) {
    std::vector<uint8_t> image = row->original;
    table.ModifyRecord(row->number, row->updated, image, row->oldBlobs, false, true);
  }
}

}  // namespace

int64_t ExecuteUpdate(const std::shared_ptr<TDataDirectory>& database, const SqlUpdate& update,
                      const std::vector<FieldValue>& parameters) {
  SqlContext context(database, parameters);
  context.AddSource(update.table, false);
  for (const SqlJoin& join : update.from) context.AddSource(join.table, true);
  TDataTable& table = *context.Sources()[0].table;
  TDataCursor& cursor = *context.Sources()[0].cursor;
  const auto& fields = table.Fields();

  struct Assignment {
    size_t field;
    ExprPtr value;
  };
  std::vector<Assignment> assignments;
  for (const SqlAssignment& assignment : update.assignments) {
    assignments.push_back(
        {FieldIndexOf(fields, assignment.column, "SET clause"), context.Bind(assignment.value, "SET clause", false)});
  }
  ExprPtr where = update.where.empty() ? nullptr : context.Bind(update.where, "WHERE or JOIN clause", false);

  std::vector<std::vector<uint8_t>> joined;
  const std::vector<uint32_t> numbers = SelectRows(context, where.get(), joined);

  const size_t recordSize = std::max<size_t>(cursor.RecordSize(), 1);
  const SessionSettings& settings = table.Settings();
  size_t partSize = update.commitInterval ? static_cast<size_t>(*update.commitInterval)
                                          : std::min<size_t>(2 * size_t{settings.maxTableDataBufferSize} / recordSize,
                                                             settings.maxTableDataBufferCount);
  partSize = std::max<size_t>(partSize, 1);

  std::vector<const uint8_t*> pointers(context.Sources().size());
  std::vector<uint8_t> original;
  int64_t changed = 0;
  for (size_t start = 0; start < numbers.size(); start += partSize) {
    const size_t end = std::min(numbers.size(), start + partSize);
    auto guard = table.WriteLock();
    std::vector<PostedRow> posted;
    try {
      for (size_t i = start; i < end; ++i) {
        table.ReadRecord(numbers[i], original);
        if (SlotIsDeleted(original.data())) continue;  // gone since it was selected
        pointers[0] = original.data();
        size_t offset = 0;
        for (size_t s = 1; s < pointers.size(); ++s) {
          pointers[s] = joined[i].data() + offset;
          offset += context.Sources()[s].cursor->RecordSize();
        }
        PostedRow row{numbers[i], original, original, {}};
        std::vector<BlobChange> blobs;
        for (const Assignment& assignment : assignments) {
          FieldValue value = context.Evaluator().Evaluate(*assignment.value, pointers);
          const FieldDefinition& field = fields[assignment.field];
          if (!field.IsBlob()) {
            cursor.PutField(row.updated, assignment.field, value);
            continue;
          }
          BlobChange change{assignment.field, {}};
          if (const auto* text = std::get_if<std::string>(&value)) change.value.assign(text->begin(), text->end());
          if (const auto* bytes = std::get_if<Bytes>(&value)) change.value = *bytes;
          blobs.push_back(std::move(change));
          row.oldBlobs.push_back({assignment.field, table.ReadBlob(field, original.data())});
        }
        table.ModifyRecord(row.number, original, row.updated, blobs, false, update.noAutoInc);
        posted.push_back(std::move(row));
      }
    } catch (...) {
      UndoPart(table, posted);
      throw;
    }
    changed += static_cast<int64_t>(posted.size());
  }
  if (update.flush) table.FlushBuffers();
  return changed;
}

int64_t ExecuteDelete(const std::shared_ptr<TDataDirectory>& database, const SqlDelete& remove,
                      const std::vector<FieldValue>& parameters) {
  SqlContext context(database, parameters);
  context.AddSource(remove.table, false);
  ExprPtr where = remove.where.empty() ? nullptr : context.Bind(remove.where, "WHERE or JOIN clause", false);
  std::vector<std::vector<uint8_t>> unused;
  const std::vector<uint32_t> numbers = SelectRows(context, where.get(), unused);
  TDataTable& table = *context.Sources()[0].table;
  auto guard = table.WriteLock();
  std::vector<uint8_t> original;
  int64_t deleted = 0;
  for (uint32_t number : numbers) {
    table.ReadRecord(number, original);
    if (SlotIsDeleted(original.data())) continue;
    table.DeleteRecord(number, original, &context);
    ++deleted;
  }
  return deleted;
}

int64_t ExecuteInsert(const std::shared_ptr<TDataDirectory>& database, const SqlInsert& insert,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
  std::vector<std::vector<FieldValue>> rows;
  if (insert.select) {
    rows = RunSelect(database, *insert.select, parameters, limits).rows;
  } else {
    SqlContext values(database, parameters);
    std::vector<FieldValue> row;
    for (const SqlExpression& value : insert.values) {
      row.push_back(values.Evaluator().Evaluate(*values.Bind(value, "VALUES clause", false), {}));
    }
    rows.push_back(std::move(row));
  }
  TDataCursor cursor(OpenSqlTable(database, insert.table, false), false);
  std::vector<size_t> targets;
  for (const std::string& name : insert.columns)
    targets.push_back(FieldIndexOf(cursor.Fields(), name, "INSERT statement"));
  if (targets.empty()) {
    for (size_t i = 0; i < cursor.Fields().size(); ++i) targets.push_back(i);
  }
  std::vector<uint8_t> record;
  for (const auto& row : rows) {
    if (row.size() != targets.size()) {
      ThrowSqlError("Number of values does not match the number of columns in INSERT statement");
    }
    cursor.InitRecord(record);
    for (size_t i = 0; i < row.size(); ++i) {
      if (!IsNull(row[i]) || !cursor.Fields()[targets[i]].IsAutoInc()) cursor.PutField(record, targets[i], row[i]);
    }
    cursor.Append(record);
  }
  return static_cast<int64_t>(rows.size());
}

int64_t ExecuteSqlStatement(const std::shared_ptr<TDataDirectory>& database, const SqlStatement& statement,
                            const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
  switch (statement.type) {
    case SqlStatementType::stSelect: {
      if (!statement.select.into) ThrowSqlError("A SELECT without INTO has no rows to change");
      SqlResultSet result = RunSelect(database, statement.select, parameters, limits);
      WriteResultTable(*DirectoryOf(database, *statement.select.into), statement.select.into->name, result);
      return static_cast<int64_t>(result.rows.size());
    }
    case SqlStatementType::stInsert: return ExecuteInsert(database, statement.insert, parameters, limits);
    case SqlStatementType::stUpdate: return ExecuteUpdate(database, statement.update, parameters);
    case SqlStatementType::stDelete: return ExecuteDelete(database, statement.remove, parameters);
    case SqlStatementType::stStartTransaction:
    case SqlStatementType::stCommitTransaction:
    case SqlStatementType::stRollbackTransaction:
    case SqlStatementType::stUnknown: return 0;
    default: ExecuteSchemaStatement(database, statement); return 0;
  }
}

}  // namespace vesk
