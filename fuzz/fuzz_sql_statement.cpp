// Fuzz target: the input is an SQL statement. It is parsed and, when it is
// a SELECT, UPDATE, DELETE or INSERT on tables of the in-memory directory,
// run against a tiny GAddress table (and a GCategory table for joins) with
// every parameter given a fixed value. Statements naming a table path are
// only parsed, so that no run writes to the disk. Only engine errors may
// come out: 11949 from the parser, any engine error from the execution.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/files/EngineError.h"
#include "engine/sql/SqlExecutor.h"
#include "engine/sql/SqlLive.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlSelectRunner.h"
#include "tests/support/Definitions.h"

namespace {

using namespace vesk;
using testing::IndexOn;
using testing::MakeField;

std::shared_ptr<TDataDirectory>& Database() {
  static std::shared_ptr<TDataSession> session = std::make_shared<TDataSession>("FuzzSql");
  static std::shared_ptr<TDataDirectory> directory = session->OpenDirectory("Memory");
  return directory;
}

// Rebuilds both tables with their few records (a statement may have changed them).
void ResetTables() {
  TDataDirectory& directory = *Database();
  TableDefinition address;
  address.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc),
                         MakeField("LName", kTypeString, 20),
                         MakeField("FName", kTypeString, 20),
                         MakeField("Category", kTypeString, 12),
                         MakeField("Marked", kTypeBoolean),
                         MakeField("Born", kTypeDate),
                         MakeField("Changed", kTypeTimestamp),
                         MakeField("Calls", kTypeSmallInt),
                         MakeField("Balance", kTypeFloat),
                         MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  address.primary = IndexOn("", {1}, {});
  address.secondaries = {IndexOn("LNameIdx", {2}, {.caseInsensitive = true}), IndexOn("CatName", {4, 2}, {})};
  directory.CreateTable("GAddress", address, IfExists::Replace);
  {
    TDataCursor cursor(directory.OpenTable("GAddress", false, false), false);
    std::vector<uint8_t> record;
    const char* const names[][3] = {{"Meyer", "Anna", "Amis"}, {"müller", "Jo", "Travail"}, {"Dupont", "", "Amis"}};
    for (int i = 0; i < 3; ++i) {
      cursor.InitRecord(record);
      cursor.PutField(record, 1, std::string(names[i][0]));
      if (*names[i][1] != 0) cursor.PutField(record, 2, std::string(names[i][1]));
      cursor.PutField(record, 3, std::string(names[i][2]));
      cursor.PutField(record, 4, i != 1);
      if (i != 2) cursor.PutField(record, 5, Date{720000 + i * 4000});
      cursor.PutField(record, 6, Timestamp{6.3e13 + i * 8.64e7});
      cursor.PutField(record, 7, static_cast<int64_t>(i * 5 - 3));
      cursor.PutField(record, 8, 10.25 * i);
      if (i == 0) {
        const std::string notes = "a dup note";
        cursor.WriteBlob(record, 9, std::vector<uint8_t>(notes.begin(), notes.end()));
      }
      cursor.Append(record);
    }
  }
  TableDefinition category;
  category.data.fields = {MakeField("Name", kTypeString, 12), MakeField("Rank", kTypeInteger)};
  category.primary = IndexOn("", {1}, {});
  directory.CreateTable("GCategory", category, IfExists::Replace);
  TDataCursor cursor(directory.OpenTable("GCategory", false, false), false);
  std::vector<uint8_t> record;
  cursor.InitRecord(record);
  cursor.PutField(record, 0, std::string("Amis"));
  cursor.PutField(record, 1, int64_t{1});
  cursor.Append(record);
}

// Drops the table a SELECT INTO made; ResetTables rebuilds it when it was one of the two.
void DropResult(const std::string& name) {
  try {
    if (Database()->TableExists(name)) Database()->DeleteTable(name);
  } catch (const EVdbEngineError&) {
  }
}

bool InMemory(const SqlTableName& table) { return table.directory.empty() || table.directory == "Memory"; }

bool JoinsInMemory(const std::vector<SqlJoin>& joins) {
  for (const SqlJoin& join : joins) {
    if (!InMemory(join.table)) return false;
  }
  return true;
}

bool SelectInMemory(const SqlSelect& select) {
  if (!InMemory(select.from) || !JoinsInMemory(select.joins)) return false;
  if (select.into && !InMemory(*select.into)) return false;
  for (const SqlSelect& part : select.unionParts) {
    if (!SelectInMemory(part)) return false;
  }
  return true;
}

// Whether the statement is one the target runs, on in-memory tables only.
bool Runnable(const SqlStatement& statement) {
  switch (statement.type) {
    case SqlStatementType::stSelect:
      return SelectInMemory(statement.select);
    case SqlStatementType::stUpdate:
      return InMemory(statement.update.table) && JoinsInMemory(statement.update.from);
    case SqlStatementType::stDelete:
      return InMemory(statement.remove.table);
    case SqlStatementType::stInsert:
      return InMemory(statement.insert.table) && (!statement.insert.select || SelectInMemory(*statement.insert.select));
    default:
      return false;
  }
}

// Fixed values cycling through the types a parameter is usually given.
std::vector<FieldValue> Parameters(size_t count) {
  const FieldValue values[] = {FieldValue{true}, FieldValue{std::string("Amis")}, FieldValue{int64_t{7}},
                               FieldValue{}, FieldValue{Date{730000}}, FieldValue{2.5}};
  std::vector<FieldValue> parameters;
  for (size_t i = 0; i < count; ++i) parameters.push_back(values[i % std::size(values)]);
  return parameters;
}

void Run(const SqlStatement& statement) {
  const std::vector<FieldValue> parameters = Parameters(statement.parameters.size());
  const SqlLimits limits{20};
  if (statement.type == SqlStatementType::stSelect && !statement.select.into) {
    if (std::optional<SqlLivePlan> plan = PlanLiveSelect(Database(), statement.select, parameters)) {
      TDataCursor cursor(OpenSqlTable(Database(), plan->table, true), true);
      ApplyLiveWhere(cursor, *plan);
      for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      }
    }
    (void)RunSelect(Database(), statement.select, parameters, limits);
    return;
  }
  (void)ExecuteSqlStatement(Database(), statement, parameters, limits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = (ResetTables(), true);
  (void)built;
  SqlStatement statement;
  try {
    statement = ParseSqlStatement(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EVdbEngineError& error) {
    if (error.ErrorCode() != VDB_SQLPARSE) throw;
    return 0;
  }
  if (!Runnable(statement)) return 0;
  try {
    Run(statement);
  } catch (const EVdbEngineError&) {
  }
  // Only a statement that writes can change or replace the tables; a table
  // made by SELECT INTO is dropped so that runs do not pile them up.
  if (statement.type == SqlStatementType::stSelect && statement.select.into) {
    DropResult(statement.select.into->name);
  }
  if (statement.type != SqlStatementType::stSelect || statement.select.into) ResetTables();
  return 0;
}
