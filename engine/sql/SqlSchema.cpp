// CREATE TABLE, CREATE INDEX, DROP TABLE, DROP INDEX and ALTER TABLE.
//
// ALTER TABLE rebuilds the table: the rows are read into memory, a table
// with the new columns (its indexes kept unless they use a dropped column,
// which is refused) is made beside it and the rows are written to it with
// their record IDs, each kept column by name; it then replaces the old
// files in one journalled step. The new definition is checked before
// anything is made. Text indexes are not carried over.

#include "engine/core/TableMaintenance.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SqlExecutor.h"
#include "engine/sql/SqlParser.h"

namespace vesk {

namespace {

uint16_t FieldNumberOf(const std::vector<FieldDefinition>& fields, const std::string& name, const std::string& clause) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (EqualsNoCase(fields[i].name, name)) return static_cast<uint16_t>(i + 1);
  }
  ThrowInvalidColumn(name, clause);
}

IndexDefinition MakeIndex(const SqlIndexDefinition& source, const std::vector<FieldDefinition>& fields,
                          const std::string& clause) {
  IndexDefinition index;
  index.name = source.primary ? std::string() : source.name;
  index.unique = source.unique;
  index.caseInsensitive = source.caseInsensitive;
  for (const std::string& column : source.columns) index.fieldNumbers.push_back(FieldNumberOf(fields, column, clause));
  index.fieldDescending = source.descending;
  index.descending = !source.descending.empty() &&
                     std::all_of(source.descending.begin(), source.descending.end(), [](bool d) { return d; });
  return index;
}

std::vector<FieldDefinition> Numbered(std::vector<FieldDefinition> fields) {
  for (size_t i = 0; i < fields.size(); ++i) fields[i].number = static_cast<uint16_t>(i + 1);
  return fields;
}

void AlterTable(const std::shared_ptr<TDataDirectory>& database, const SqlAlterTable& alter) {
  auto directory = DirectoryOf(database, alter.table);
  TableDefinition definition;
  std::vector<std::vector<FieldValue>> rows;
  std::vector<int32_t> ids;
  std::vector<std::string> oldNames;
  // Held until the altered table takes its place.
  TDataCursor cursor(directory->OpenTable(alter.table.name, true, false), false);
  {
    TDataTable& table = cursor.Table();
    const auto& oldFields = table.Fields();
    for (const FieldDefinition& field : oldFields) oldNames.push_back(field.name);
    std::vector<FieldDefinition> fields;
    for (const FieldDefinition& field : oldFields) {
      const bool dropped = std::any_of(alter.dropped.begin(), alter.dropped.end(),
                                       [&](const std::string& name) { return EqualsNoCase(name, field.name); });
      if (!dropped) fields.push_back(field);
    }
    for (const std::string& name : alter.dropped) (void)FieldNumberOf(oldFields, name, "ALTER TABLE statement");
    for (const SqlColumnDefinition& column : alter.added) fields.push_back(column.field);
    definition.data.fields = Numbered(std::move(fields));
    definition.data.languageId = table.Data().Header().languageId;
    definition.data.sortId = table.Data().Header().sortId;
    // Indexes follow their columns to their new numbers.
    for (int slot : table.KeyedSlots()) {
      IndexDefinition index = table.Indexes().Definition(slot);
      for (uint16_t& number : index.fieldNumbers) {
        const std::string& name = oldFields.at(number - 1u).name;
        auto found = std::find_if(definition.data.fields.begin(), definition.data.fields.end(),
                                  [&](const FieldDefinition& f) { return EqualsNoCase(f.name, name); });
        if (found == definition.data.fields.end()) {
          ThrowSqlError("Column '" + name + "' cannot be dropped: it is a key field of an index");
        }
        number = found->number;
      }
      index.rootPage = index.firstFreePage = index.firstParameterPage = 0;
      if (index.name.empty()) {
        definition.primary = std::move(index);
      } else {
        definition.secondaries.push_back(std::move(index));
      }
    }
    // Check the new definition on a scratch copy before anything is replaced.
    TableDefinition check = definition;
    LayoutFields(check.data, alter.table.name);
    if (check.primary) PrepareIndexDefinition(*check.primary, true, check.data.fields, alter.table.name);
    for (IndexDefinition& index : check.secondaries) {
      PrepareIndexDefinition(index, false, check.data.fields, alter.table.name);
    }
    std::vector<uint8_t> record;
    cursor.SetIndexSlot(kPhysicalOrder);
    cursor.SetToBegin();
    while (cursor.MoveNext()) {
      if (!cursor.GetCurrent(record)) continue;
      ids.push_back(SlotRecordId(record.data()));
      std::vector<FieldValue> row;
      for (size_t i = 0; i < oldFields.size(); ++i) {
        if (!oldFields[i].IsBlob()) {
          row.push_back(cursor.GetField(record, i));
          continue;
        }
        std::vector<uint8_t> value = cursor.ReadBlob(record, i);
        row.push_back(value.empty() ? FieldValue{} : FieldValue{Bytes(std::move(value))});
      }
      rows.push_back(std::move(row));
    }
  }
  // The altered table is built beside the old one, records keeping their
  // IDs, and replaces it in one step.
  TemporaryTable altered(directory, alter.table.name);
  directory->CreateTable(altered.Name(), definition, IfExists::Replace);
  {
    TDataCursor copy(directory->OpenTable(altered.Name(), true, false), false);
    copy.SetSuppressAutoInc(true);
    std::vector<uint8_t> record;
    for (size_t row = 0; row < rows.size(); ++row) {
      copy.InitRecord(record);
      SetSlotRecordId(record.data(), ids[row]);
      for (size_t i = 0; i < oldNames.size(); ++i) {
        if (auto index = copy.FieldIndex(oldNames[i]); index && !IsNull(rows[row][i]))
          copy.PutField(record, *index, rows[row][i]);
      }
      copy.Append(record);
    }
    copy.Table().FlushBuffers();
  }
  TableSwap swap(*directory);
  swap.Replace(alter.table.name, altered, false);
  swap.Commit();
}

}  // namespace

void ExecuteSchemaStatement(const std::shared_ptr<TDataDirectory>& database, const SqlStatement& statement) {
  switch (statement.type) {
    case SqlStatementType::stCreateTable: {
      const SqlCreateTable& create = statement.createTable;
      TableDefinition definition;
      std::vector<FieldDefinition> fields;
      for (const SqlColumnDefinition& column : create.columns) fields.push_back(column.field);
      definition.data.fields = Numbered(std::move(fields));
      if (create.primaryKey) definition.primary = MakeIndex(*create.primaryKey, definition.data.fields, "PRIMARY KEY");
      DirectoryOf(database, create.table)->CreateTable(create.table.name, std::move(definition), IfExists::Refuse);
      return;
    }
    case SqlStatementType::stCreateIndex: {
      auto table = OpenSqlTable(database, statement.table, false);
      (void)table->AddSecondaryIndex(MakeIndex(statement.index, table->Fields(), "CREATE INDEX statement"));
      return;
    }
    case SqlStatementType::stDropTable:
      DirectoryOf(database, statement.table)->DeleteTable(statement.table.name);
      return;
    case SqlStatementType::stDropIndex:
      OpenSqlTable(database, statement.table, false)->DeleteIndex(statement.index.name);
      return;
    case SqlStatementType::stAlterTable: AlterTable(database, statement.alter); return;
    default: ThrowSqlError("Statement cannot be executed");
  }
}

}  // namespace vesk
