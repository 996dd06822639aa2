#include "data/Installation.h"

#include <QDir>
#include <QFile>

#include "data/ShippedRows.h"
#include "engine/components/VdbTable.h"
#include "tools/vdb/SchemaFile.h"

namespace vesk {

namespace {

using Row = TShippedRow;
using Rows = TShippedRows;

std::string Utf8(const QString& text) { return text.toStdString(); }

TableDefinition DefinitionOf(const std::string& schemaJson) {
  TableSchema schema = ParseSchema(schemaJson);
  return TableDefinition{std::move(schema.params), std::move(schema.primary), std::move(schema.secondaries),
                         std::move(schema.textIndexFields)};
}

}  // namespace

TSchemaSource SchemaFolder(const QString& folder) {
  return [folder](const std::string& schemaName) {
    QFile file(QDir(folder).filePath(QString::fromStdString(schemaName) + ".json"));
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error(Utf8(file.fileName()) + ": cannot open the schema file");
    return file.readAll().toStdString();
  };
}

bool CreateTableFromSchema(const QString& folder, const std::string& tableName, const std::string& schemaJson,
                           const Rows& rows, TVdbSession& session) {
  TVdbTable table(session);
  table.SetDatabaseName(Utf8(folder));
  table.SetTableName(tableName);
  if (table.Exists()) return false;
  table.CreateTable(DefinitionOf(schemaJson));
  if (rows.empty()) return true;
  table.Open();
  for (const Row& row : rows) {
    table.Append();
    for (const auto& [field, value] : row) table.FieldByName(field).SetAsString(value);
    table.Post();
  }
  table.Close();
  return true;
}

QStringList CreateProgramTables(const QString& programFolder, const TSchemaSource& schemas, TVdbSession& session) {
  QDir().mkpath(programFolder);
  QStringList created;
  auto create = [&](const char* name, const Rows& rows) {
    if (CreateTableFromSchema(programFolder, name, schemas(name), rows, session)) created << QString::fromLatin1(name);
  };
  create("LabSets", LabelFormatRows());
  create("EnvSets", EnvelopeFormatRows());
  create("Tips", TipRows());
  create("Print", {});
  return created;
}

QStringList CreateDataFolder(const QString& dataFolder, const TSchemaSource& schemas, const QString& languageLetters,
                             TVdbSession& session) {
  QDir().mkpath(dataFolder);
  QStringList created;
  auto create = [&](const std::string& schema, const std::string& name, const Rows& rows) {
    if (CreateTableFromSchema(dataFolder, name, schemas(schema), rows, session))
      created << QString::fromStdString(name);
  };
  create("GAddress", "GAddress", {});
  create("GRequest", "GRequest", {});
  for (const QChar letter : languageLetters) {
    const char l = letter.toLatin1();
    create("GCats", std::string("GCats") + l, CategoryRows(l));
    create("GCountry", std::string("GCountry") + l, CountryRows(l));
    create("GTitle", std::string("GTitle") + l, TitleRows(l));
  }
  return created;
}

}  // namespace vesk
