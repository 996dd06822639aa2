#pragma once
// What the installation lays down: the program's own tables in the program
// folder, and a first data folder with an empty address table, the stored
// requests and the lookup tables of each language, all created from the
// table schemas. Existing tables are never overwritten.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "engine/components/VdbDatabase.h"

namespace vesk {

// The JSON text of the schema named `schemaName` ("GAddress", "GCats", ...).
using TSchemaSource = std::function<std::string(const std::string& schemaName)>;

// A schema source reading <folder>/<name>.json.
[[nodiscard]] TSchemaSource SchemaFolder(const QString& folder);

// The schemas built into the data module.
[[nodiscard]] TSchemaSource BuiltInSchemas();

// The table definition a schema's JSON text gives.
[[nodiscard]] TableDefinition DefinitionOfSchema(const std::string& schemaJson);

// Creates the table `tableName` in `folder` from a schema's JSON text and
// fills it with `rows` (field name and value as text, one list per row). Returns
// false, creating nothing, when the table exists already.
bool CreateTableFromSchema(const QString& folder, const std::string& tableName, const std::string& schemaJson,
                           const std::vector<std::vector<std::pair<std::string, std::string>>>& rows = {},
                           TVdbSession& session = TVdbSession::Default());

// LabSets, EnvSets, Tips (with their shipped rows) and an empty Print.
// Returns the names of the tables created.
QStringList CreateProgramTables(const QString& programFolder, const TSchemaSource& schemas,
                                TVdbSession& session = TVdbSession::Default());

// GAddress, GRequest and, for each language letter, GCats<L>, GCountry<L>
// and GTitle<L> with their shipped rows. Returns the names of the tables created.
QStringList CreateDataFolder(const QString& dataFolder, const TSchemaSource& schemas, const QString& languageLetters,
                             TVdbSession& session = TVdbSession::Default());

// The number of records in the folder's address table; 0 when it has none
// or there is no such table yet.
int ContactCount(const QString& dataFolder, TVdbSession& session = TVdbSession::Default());

// Appends `count` fictional contacts to the folder's address table.
void AddDemoContacts(const QString& dataFolder, int count, TVdbSession& session = TVdbSession::Default());

// The languages whose lookup tables are shipped: F, E, D and M.
inline const QString kShippedLanguageLetters = QStringLiteral("FEDM");

// What a whole installation laid down; each list is empty when all was present.
struct InstallReport {
  QStringList programTables, languageFiles, dataTables;
};

// The whole installation: the program's tables, the language files of
// `languageSource` missing from the program folder, the data folder with the
// lookup tables of every language shipped, `demoCount` fictional contacts,
// then `version` in [Settings], a first language when none is chosen, and
// the alias "Vesk" naming `dataFolder` unless an alias names it already.
// Existing tables, files and aliases are kept, so running it again is safe.
InstallReport InstallProgram(const QString& programFolder, const QString& dataFolder, const TSchemaSource& schemas,
                              const QString& languageSource, const QString& version, int demoCount = 0);

}  // namespace vesk
