/*
 * Sets up a program folder and a data folder. It creates each table from JSON schema text supplied
 * by a TSchemaSource and fills it with shipped rows. It also copies language files and registers
 * the data folder as an alias in the settings file. InstallProgram works in order: program tables,
 * language files, data tables, optional demo contacts, then the alias. The language files come
 * before the data tables because they decide which per-language tables are made. Tables that
 * already exist are left untouched, so running it again creates only what is missing.
 */
#include "data/Installation.h"

#include <stdexcept>

#include <QDir>
#include <QFile>

#include "app/AliasList.h"
#include "app/IniFile.h"
#include "app/ProgramFiles.h"
#include "data/ShippedRows.h"
#include "engine/components/SchemaFile.h"
#include "engine/components/VdbTable.h"

namespace vesk {

namespace {

using Row = TShippedRow;
using Rows = TShippedRows;

std::string Utf8(const QString& text) { return text.toStdString(); }

// Copies the language files missing from the program folder; returns the
// first letters of the languages whose lookup tables are to be created.
QString CopyLanguageFiles(const QString& programFolder, const QString& languageSource, QStringList& copied) {
  // Starts from the shipped letters and adds the upper-cased first letter of every .lng file in
  // the source, copied or not. Example: "Deutsch.lng" adds 'D'.
  QString letters = kShippedLanguageLetters;
  const QDir languages(languageSource);
  for (const QString& name : languages.entryList(QDir::Files, QDir::Name)) {
    const QString target = QDir(programFolder).filePath(name);
    // Files already in the program folder are never overwritten.
    if (!QFile::exists(target)) {
      if (!QFile::copy(languages.filePath(name), target))
        throw std::runtime_error("cannot write " + target.toStdString());
      QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      copied << name;
    }
    const QChar letter = name.at(0).toUpper();
    if (name.endsWith(QStringLiteral(".lng")) && !letters.contains(letter)) letters += letter;
  }
  return letters;
}

void RegisterAlias(const QString& programFolder, const QString& dataFolder, const QString& version) {
  // The version is written on every run, even when the alias already exists.
  const IniFile ini(QDir(programFolder).filePath(QString::fromLatin1(kSettingsFileName)));
  ini.WriteString(QStringLiteral("Settings"), QStringLiteral("version"), version);
  if (ini.ReadString(QStringLiteral("Options"), QStringLiteral("language"), QString()).isEmpty() &&
      QFile::exists(QDir(programFolder).filePath(QStringLiteral("Français.lng")))) {
    ini.WriteString(QStringLiteral("Options"), QStringLiteral("language"), QStringLiteral("Français"));
  }
  const QStringList aliases = ReadAliases(ini);
  for (const QString& alias : aliases) {
    // The folders are compared as exact strings.
    if (AliasFolder(alias) == dataFolder) return;
  }
  const int count = static_cast<int>(aliases.size());
  // Example: with two aliases the new one goes to Alias3, and nbalias becomes 3.
  const QString section = QStringLiteral("Alias%1").arg(count + 1);
  ini.WriteString(section, QStringLiteral("name"), QStringLiteral("Vesk"));
  ini.WriteString(section, QStringLiteral("path"), dataFolder);
  ini.WriteInteger(QStringLiteral("Database"), QStringLiteral("nbalias"), count + 1);
}

}  // namespace

TableDefinition DefinitionOfSchema(const std::string& schemaJson) {
  TableSchema schema = ParseSchema(schemaJson);
  return TableDefinition{std::move(schema.params), std::move(schema.primary), std::move(schema.secondaries),
                         std::move(schema.textIndexFields)};
}

TSchemaSource SchemaFolder(const QString& folder) {
  // The lambda holds its own copy of the folder and reads "<folder>/<schemaName>.json" on each
  // call, throwing when the file cannot be opened.
  return [folder](const std::string& schemaName) {
    QFile file(QDir(folder).filePath(QString::fromStdString(schemaName) + ".json"));
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error(Utf8(file.fileName()) + ": cannot open the schema file");
    return file.readAll().toStdString();
  };
}

// The schemas are read from the Qt resource folder ":/schemas".
TSchemaSource BuiltInSchemas() { return SchemaFolder(QStringLiteral(":/schemas")); }

bool CreateTableFromSchema(const QString& folder, const std::string& tableName, const std::string& schemaJson,
                           const Rows& rows, TVdbSession& session) {
  TVdbTable table(session);
  table.SetDatabaseName(Utf8(folder));
  table.SetTableName(tableName);
  // An existing table is left as it is and reported as not created.
  if (table.Exists()) return false;
  table.CreateTable(DefinitionOfSchema(schemaJson));
  if (rows.empty()) return true;
  table.Open();
  // Each shipped row is appended and posted one at a time, with every value set from its text.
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
  // Print is created with no rows.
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
  // GAddress and GRequest are made once per folder; the lookup tables below are made once per
  // language letter.
  create("GAddress", "GAddress", {});
  create("GRequest", "GRequest", {});
  for (const QChar letter : languageLetters) {
    const char l = letter.toLatin1();
    // Example: letter 'E' creates GCatsE, GCountryE and GTitleE from the shared GCats, GCountry
    // and GTitle schemas.
    create("GCats", std::string("GCats") + l, CategoryRows(l));
    create("GCountry", std::string("GCountry") + l, CountryRows(l));
    create("GTitle", std::string("GTitle") + l, TitleRows(l));
  }
  return created;
}

int ContactCount(const QString& dataFolder, TVdbSession& session) {
  TVdbTable table(session);
  table.SetDatabaseName(Utf8(dataFolder));
  table.SetTableName("GAddress");
  // A data folder without GAddress counts 0 contacts.
  if (!table.Exists()) return 0;
  table.Open();
  const int count = table.RecordCount();
  table.Close();
  return count;
}

InstallReport InstallProgram(const QString& programFolder, const QString& dataFolder, const TSchemaSource& schemas,
                              const QString& languageSource, const QString& version, int demoCount) {
  InstallReport report;
  report.programTables = CreateProgramTables(programFolder, schemas);
  const QString letters = CopyLanguageFiles(programFolder, languageSource, report.languageFiles);
  report.dataTables = CreateDataFolder(dataFolder, schemas, letters);
  // Demo contacts are added only for a count above 0.
  if (demoCount > 0) AddDemoContacts(dataFolder, demoCount);
  RegisterAlias(programFolder, dataFolder, version);
  return report;
}

}  // namespace vesk
