/*
 * Executes INSERT, UPDATE and DELETE, and dispatches any statement by kind. UPDATE and DELETE bind
 * their expressions in a context whose source 0 is the target, choose rows either all at once
 * through SelectRows (UPDATE with FROM tables) or slot by slot from Candidates, and change them in
 * parts, each a table batch committed when the part ends. SqlProgress is advanced per row and a
 * stop ends the loop after the open part. INSERT computes all its rows first, then appends each
 * through a cursor.
 */
#include <algorithm>

#include "engine/core/IndexedFilter.h"
#include "engine/core/TextUtil.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SqlExecutor.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlSelectRunner.h"

namespace vesk {

namespace {

// Case-insensitive lookup returning a 0-based field index; an unknown name raises the
// invalid-column error for clause.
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
  // All levels filled: with no WHERE any combination passes, but an empty later source gives no
  // combination, so no target row passes even then.
  if (level == records.size()) return where == nullptr || context.Evaluator().IsTrue(*where, pointers);
  TDataCursor& cursor = *context.Sources()[level].cursor;
  // A nested loop: each level restarts its cursor and returns at the first passing combination,
  // leaving that combination in records.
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
    // A single source adds no matched entry, so matched runs parallel to numbers only when there
    // are joined sources.
    if (sources.size() == 1) continue;
    std::vector<uint8_t>& others = matched.emplace_back();
    // Records of sources 1..n are concatenated in source order; ExecuteUpdate splits them by the
    // same record sizes.
    for (size_t i = 1; i < records.size(); ++i) others.insert(others.end(), records[i].begin(), records[i].end());
  }
  return numbers;
}

// The rows an UPDATE or DELETE of one table (no FROM) looks at: the slots
// the indexes give for the WHERE condition, or every slot. `exact` tells
// that the slots are the answer, with no condition left to evaluate.
struct Candidates {
  std::optional<TRecordsBitmap> slots;  // nullopt: 1 .. count
  uint32_t count = 0;
  bool exact = false;

  // The first candidate slot >= `from`, or 0.
  uint32_t Next(uint32_t from) const {
    // Slots are 1-based and 0 ends the walk: without a bitmap and with count 3, Next(1), Next(2),
    // Next(3) give 1, 2, 3 and Next(4) gives 0.
    if (!slots) return from <= count ? from : 0;
    const size_t bit = slots->NextSet(from);
    return bit == TRecordsBitmap::npos ? 0 : static_cast<uint32_t>(bit);
  }
};

Candidates FindCandidates(TDataTable& table, const ExprNode* where) {
  // The slot count and the index answer are both taken under one read lock.
  auto guard = table.ReadLock();
  Candidates candidates;
  candidates.count = table.Data().SlotCount();
  if (where == nullptr) return candidates;
  // The bitmap size is count + 1 so that bit numbers 1 .. count fit; with no index answer the
  // slots stay unnarrowed and exact stays false, so the condition is evaluated per row.
  if (std::optional<IndexAnswer> answer = AnswerFromIndexes(*where, table, size_t{candidates.count} + 1)) {
    candidates.slots = std::move(answer->records);
    candidates.exact = answer->exact;
  }
  return candidates;
}

size_t PartSize(TDataTable& table, const std::optional<int64_t>& interval) {
  const size_t recordSize = std::max<size_t>(table.Data().RecordSize(), 1);
  const SessionSettings& settings = table.Settings();
  // A COMMIT INTERVAL below 1 counts as 1. Otherwise, e.g. a 65536-byte buffer size, 100-byte
  // records and a buffer count of 1000 give min(1310, 1000) = 1000; records larger than twice the
  // buffer size would give 0, which the final max lifts to 1.
  const size_t size = interval ? static_cast<size_t>(std::max<int64_t>(*interval, 1))
                               : std::min<size_t>(2 * size_t{settings.maxTableDataBufferSize} / recordSize,
                                                  settings.maxTableDataBufferCount);
  return std::max<size_t>(size, 1);
}

// One changed row of the open part: its slot, the image read before the change, the image written
// and the BLOB values replaced, enough for UndoPart to restore it.
struct PostedRow {
  uint32_t number = 0;
  std::vector<uint8_t> original;
  std::vector<uint8_t> updated;
  std::vector<BlobChange> oldBlobs;
};

// Writes the part's posted rows back as they were, newest first.
void UndoPart(TDataTable& table, std::vector<PostedRow>& posted, size_t count) {
  std::vector<uint8_t> image;
  // Reverses each forward ModifyRecord call: the updated image is passed as the current one and a
  // copy of the original as the new one, with the old BLOB values.
  for (size_t i = count; i-- > 0;) {
    image = posted[i].original;
    table.ModifyRecord(posted[i].number, posted[i].updated, image, posted[i].oldBlobs, false, true);
  }
}

}  // namespace

int64_t ExecuteUpdate(const std::shared_ptr<TDataDirectory>& database, const SqlUpdate& update,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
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
  // Every SET and the WHERE are bound before any row is chosen or changed, so an error in any of
  // them changes nothing.
  for (const SqlAssignment& assignment : update.assignments) {
    assignments.push_back(
        {FieldIndexOf(fields, assignment.column, "SET clause"), context.Bind(assignment.value, "SET clause", false)});
  }
  ExprPtr where = update.where.empty() ? nullptr : context.Bind(update.where, "WHERE or JOIN clause", false);

  // With FROM tables the rows (and the joined rows that let them pass) are
  // chosen before any changes; a single table is chosen row by row as each
  // part reads it, the indexes narrowing the slots first.
  const bool joined = context.Sources().size() > 1;
  std::vector<std::vector<uint8_t>> joinedRecords;
  std::vector<uint32_t> numbers;
  Candidates candidates;
  if (joined) {
    numbers = SelectRows(context, where.get(), joinedRecords);
  } else {
    candidates = FindCandidates(table, where.get());
  }
  // Progress for a single table is measured by slot number against the slot count, not by the rows
  // that pass.
  const uint64_t total = joined ? numbers.size() : candidates.count;
  SqlProgress progress(limits.progress, limits.progressSteps, total);
  const size_t partSize = PartSize(table, update.commitInterval);

  std::vector<const uint8_t*> pointers(context.Sources().size());
  std::vector<PostedRow> posted;  // grows to the part's size, then is reused
  std::vector<BlobChange> blobs;
  int64_t changed = 0;
  size_t nextJoined = 0;                                // position in `numbers`
  uint32_t nextSlot = joined ? 0 : candidates.Next(1);  // next candidate slot
  auto more = [&] { return joined ? nextJoined < numbers.size() : nextSlot != 0; };
  while (more() && !progress.Stopped()) {
    auto batch = table.BeginBatch();
    size_t count = 0;
    try {
      while (count < partSize && more()) {
        // Entries are created only when a part reaches past earlier parts' sizes and are then
        // reused, keeping their buffers.
        if (count == posted.size()) posted.emplace_back();
        PostedRow& row = posted[count];
        if (joined) {
          row.number = numbers[nextJoined];
          size_t offset = 0;
          // Splits the matched concatenation by record size: FROM tables with 40- and 60-byte
          // records put source 1 at offset 0 and source 2 at offset 40.
          for (size_t s = 1; s < pointers.size(); ++s) {
            pointers[s] = joinedRecords[nextJoined].data() + offset;
            offset += context.Sources()[s].cursor->RecordSize();
          }
          ++nextJoined;
        } else {
          row.number = nextSlot;
          nextSlot = candidates.Next(nextSlot + 1);
        }
        // Advance runs before the row is read, so a stop leaves this row unchanged and ends the
        // part with the rows counted so far.
        if (!progress.Advance(joined ? nextJoined : row.number)) break;
        table.ReadRecord(row.number, row.original);
        // continue leaves count as it is, so the same posted entry is reused and skipped rows do
        // not count toward the part size.
        if (SlotIsDeleted(row.original.data())) continue;  // gone since it was chosen
        pointers[0] = row.original.data();
        // Joined rows already passed in SelectRows and an exact index answer needs no check; only
        // the remaining single-table case evaluates WHERE.
        if (!joined && where && !candidates.exact && !context.Evaluator().IsTrue(*where, pointers)) continue;
        row.updated = row.original;
        row.oldBlobs.clear();
        blobs.clear();
        // Every value is evaluated with pointers[0] on the original image, so each SET sees the
        // row as read, not values set by earlier assignments.
        for (const Assignment& assignment : assignments) {
          FieldValue value = context.Evaluator().Evaluate(*assignment.value, pointers);
          const FieldDefinition& field = fields[assignment.field];
          if (!field.IsBlob()) {
            cursor.PutField(row.updated, assignment.field, value);
            continue;
          }
          // A string or bytes value becomes the new BLOB content; any other value, null included,
          // leaves it empty. The old content is read first for undo.
          BlobChange change{assignment.field, {}};
          if (const auto* text = std::get_if<std::string>(&value)) change.value.assign(text->begin(), text->end());
          if (const auto* bytes = std::get_if<Bytes>(&value)) change.value = *bytes;
          blobs.push_back(std::move(change));
          row.oldBlobs.push_back({assignment.field, table.ReadBlob(field, row.original.data())});
        }
        // If this call throws, count still excludes the row, so UndoPart restores only the rows
        // posted before it.
        table.ModifyRecord(row.number, row.original, row.updated, blobs, false, update.noAutoInc);
        ++count;
      }
    } catch (...) {
      UndoPart(table, posted, count);
      throw;
    }
    batch.Commit();
    changed += static_cast<int64_t>(count);
  }
  progress.Finish();
  if (update.flush) table.FlushBuffers();
  return changed;
}

int64_t ExecuteDelete(const std::shared_ptr<TDataDirectory>& database, const SqlDelete& remove,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
  SqlContext context(database, parameters);
  context.AddSource(remove.table, false);
  ExprPtr where = remove.where.empty() ? nullptr : context.Bind(remove.where, "WHERE or JOIN clause", false);
  TDataTable& table = *context.Sources()[0].table;
  const Candidates candidates = FindCandidates(table, where.get());
  SqlProgress progress(limits.progress, limits.progressSteps, candidates.count);
  const size_t partSize = PartSize(table, std::nullopt);
  // A part's rows are all chosen and checked (not locked by another cursor)
  // before the first is deleted, so a refused row leaves the part untouched.
  std::vector<std::vector<uint8_t>> part;  // grows to the part's size, then is reused
  std::vector<uint32_t> numbers;
  const uint8_t* pointers[1] = {nullptr};
  int64_t deleted = 0;
  uint32_t next = candidates.Next(1);
  while (next != 0 && !progress.Stopped()) {
    auto batch = table.BeginBatch();
    numbers.clear();
    while (numbers.size() < partSize && next != 0) {
      const uint32_t number = next;
      next = candidates.Next(number + 1);
      if (!progress.Advance(number)) break;
      // part[i] holds the record of numbers[i]: a record is read into the entry at numbers.size(),
      // which a skipped row leaves free for the next.
      if (numbers.size() == part.size()) part.emplace_back();
      std::vector<uint8_t>& record = part[numbers.size()];
      table.ReadRecord(number, record);
      if (SlotIsDeleted(record.data())) continue;
      pointers[0] = record.data();
      if (where && !candidates.exact && !context.Evaluator().IsTrue(*where, pointers)) continue;
      if (table.RecordLockedByOther(number, &context)) ThrowTableError(VDB_RECLOCKFAILED, table.Name());
      numbers.push_back(number);
    }
    for (size_t i = 0; i < numbers.size(); ++i) table.DeleteRecord(numbers[i], part[i], &context);
    batch.Commit();
    deleted += static_cast<int64_t>(numbers.size());
  }
  progress.Finish();
  return deleted;
}

int64_t ExecuteInsert(const std::shared_ptr<TDataDirectory>& database, const SqlInsert& insert,
                      const std::vector<FieldValue>& parameters, const SqlLimits& limits) {
  std::vector<std::vector<FieldValue>> rows;
  if (insert.select) {
    // A SELECT source is run to completion, with the same limits, before the target table is
    // opened.
    rows = RunSelect(database, *insert.select, parameters, limits).rows;
  } else {
    // This context has no sources, so values are evaluated with an empty record list and Resolve
    // finds no column for them.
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
  // Without a column list every field is a target, in table order, so each row must give one value
  // per field.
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
      // A null aimed at an autoinc field is not written, so the field keeps what InitRecord gave
      // it.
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
      // The INTO directory is opened once; the callback returns it whatever number it is asked
      // for.
      auto directory = DirectoryOf(database, *statement.select.into);
      return RunSelectIntoTable(database, statement.select, parameters, limits, statement.select.into->name,
                                [&directory](uint64_t) { return directory; });
    }
    case SqlStatementType::stInsert: return ExecuteInsert(database, statement.insert, parameters, limits);
    case SqlStatementType::stUpdate: return ExecuteUpdate(database, statement.update, parameters, limits);
    case SqlStatementType::stDelete: return ExecuteDelete(database, statement.remove, parameters, limits);
    case SqlStatementType::stStartTransaction:
    case SqlStatementType::stCommitTransaction:
    case SqlStatementType::stRollbackTransaction:
    case SqlStatementType::stUnknown: return 0;
    // Every other kind goes to ExecuteSchemaStatement and reports 0 rows.
    default: ExecuteSchemaStatement(database, statement); return 0;
  }
}

}  // namespace vesk
