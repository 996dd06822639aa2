/*
 * Scans a data folder for tables whose index file no longer reads and rebuilds each from its
 * shipped schema. SchemaNameOf decides from the table name alone which schema applies;
 * RestoreLostIndexFiles opens each .dat table with the session, checks its index file and repairs
 * only those that fail.
 */
#include "data/LostIndexFiles.h"

#include <QDir>
#include <QFileInfo>

#include "engine/components/VdbTable.h"

namespace vesk {
namespace {

// The shipped schema of the data folder's table `table`; empty when none.
QString SchemaNameOf(const QString& table) {
  for (const char* name : {"GAddress", "GRequest"}) {
    if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QString::fromLatin1(name);
  }
  for (const char* name : {"GCats", "GCountry", "GTitle"}) {
    const QLatin1String prefix(name);
    // A lookup table is its prefix plus exactly one letter, compared without case: "gcatsf" gives
    // GCats, while "GCats" or "GCatsFR" give nothing.
    if (table.size() == prefix.size() + 1 && table.startsWith(prefix, Qt::CaseInsensitive)) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

}  // namespace

QStringList RestoreLostIndexFiles(const QString& dataFolder, const TSchemaSource& schemas, TVdbSession& session) {
  QStringList repaired;
  const QDir folder(dataFolder);
  for (const QFileInfo& data : folder.entryInfoList({QStringLiteral("*.dat")}, QDir::Files)) {
    const QString table = data.completeBaseName();
    const QString schemaName = SchemaNameOf(table);
    if (schemaName.isEmpty()) continue;
    TVdbTable vdbTable(session);
    vdbTable.SetDatabaseName(dataFolder.toStdString());
    vdbTable.SetTableName(table.toStdString());
    if (vdbTable.IndexFileReadable()) continue;
    const TableDefinition definition = DefinitionOfSchema(schemas(schemaName.toStdString()));
    (void)vdbTable.RepairTable(true, &definition);
    repaired << table;
  }
  return repaired;
}

}  // namespace vesk
