#include "data/Installation.h"

#include <QDir>
#include <QFile>

#include "engine/components/VdbTable.h"
#include "tools/vdb/SchemaFile.h"

namespace vesk {

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<Row>;

std::string Utf8(const QString& text) { return text.toStdString(); }

std::vector<std::string> Split(const char* list) {
  std::vector<std::string> items;
  std::string text(list);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

Rows OneColumn(const char* column, const char* list) {
  Rows rows;
  for (const std::string& value : Split(list)) rows.push_back({{column, value}});
  return rows;
}

// The lookup lists of one language.
struct LookupLists {
  char letter;
  const char* categories;
  const char* countries;  // name:code pairs
  const char* titles;
};

const LookupLists kLookups[] = {
    {'F', "Amis|Famille|Travail|Clients|Fournisseurs|Voisins",
     "Allemagne:DE|Belgique:BE|Canada:CA|Espagne:ES|France:FR|Hongrie:HU|Italie:IT|Luxembourg:LU|Royaume-Uni:GB|"
     "Suisse:CH|États-Unis:US",
     "M.|Mme|Mlle|Dr|Me|Pr"},
    {'E', "Friends|Family|Work|Customers|Suppliers|Neighbours",
     "Belgium:BE|Canada:CA|France:FR|Germany:DE|Hungary:HU|Italy:IT|Spain:ES|Switzerland:CH|United Kingdom:GB|"
     "United States:US",
     "Mr|Mrs|Ms|Miss|Dr|Prof."},
    {'D', "Freunde|Familie|Arbeit|Kunden|Lieferanten|Nachbarn",
     "Belgien:BE|Deutschland:DE|Frankreich:FR|Italien:IT|Kanada:CA|Österreich:AT|Schweiz:CH|Spanien:ES|"
     "Ungarn:HU|Vereinigte Staaten:US|Vereinigtes Königreich:GB",
     "Herr|Frau|Dr.|Prof."},
    {'M', "Barátok|Család|Munka|Ügyfelek|Beszállítók|Szomszédok",
     "Ausztria:AT|Belgium:BE|Egyesült Államok:US|Egyesült Királyság:GB|Franciaország:FR|Magyarország:HU|"
     "Németország:DE|Olaszország:IT|Spanyolország:ES|Svájc:CH",
     "Úr|Asszony|Dr.|Prof."},
};

Rows CountryRows(const char* list) {
  Rows rows;
  for (const std::string& pair : Split(list)) {
    const size_t colon = pair.rfind(':');
    rows.push_back({{"Country", pair.substr(0, colon)}, {"Code", pair.substr(colon + 1)}});
  }
  return rows;
}

// Label sheets: 3 × 8 and 2 × 7 on A4, and a landscape sheet of 3 × 5.
Rows LabelFormats() {
  auto format = [](const char* height, const char* rows, const char* cols, const char* orientation, const char* top) {
    return Row{{"Height", height},
               {"Rows", rows},
               {"Cols", cols},
               {"Orientation", orientation},
               {"TopMargin", top},
               {"LeftMargin", "0"},
               {"FontName", "DejaVu Sans"},
               {"FontColor", "0"},
               {"FontSize", "10"},
               {"FontBold", "false"},
               {"FontItalic", "false"},
               {"PosV", "4"},
               {"PosH", "5"}};
  };
  return {format("36", "8", "3", "p", "4.5"), format("38", "7", "2", "p", "15"), format("38", "5", "3", "l", "10")};
}

// Envelopes DL (220 × 110) and C5 (229 × 162).
Rows EnvelopeFormats() {
  auto format = [](const char* index, const char* length, const char* width) {
    return Row{{"Index", index},
               {"Length", length},
               {"Width", width},
               {"PosV", "50"},
               {"PosH", "110"},
               {"FrameLeft", "105"},
               {"FrameTop", "45"},
               {"FrameWidth", "100"},
               {"FrameHeight", "45"},
               {"SenderFontName", "DejaVu Sans"},
               {"SenderFontSize", "9"},
               {"SenderFontColor", "0"},
               {"SenderFontBold", "false"},
               {"SenderFontItalic", "false"},
               {"AdrFontName", "DejaVu Sans"},
               {"AdrFontSize", "11"},
               {"AdrFontColor", "0"},
               {"AdrFontBold", "false"},
               {"AdrFontItalic", "false"},
               {"InclSender", "true"},
               {"InclLogo", "false"}};
  };
  return {format("0", "220", "110"), format("1", "229", "162")};
}

Rows TipRows() {
  const std::pair<const char*, const char*> tips[] = {
      {"Comment modifier une fiche ?",
       "Passez en mode édition avec le bouton Edition, modifiez les champs, puis enregistrez. Hors du mode "
       "édition, les fiches sont protégées contre les modifications involontaires."},
      {"Comment retrouver rapidement un contact ?",
       "Tapez le début du nom dans la zone de recherche, ou cliquez sur un onglet de l'alphabet."},
      {"À quoi servent les marques ?",
       "Marquez les fiches qui vous intéressent, puis affichez uniquement les fiches marquées pour les imprimer "
       "ou les exporter."},
      {"Comment être prévenu d'un anniversaire ?",
       "Saisissez la date dans le champ des échéances, cochez Anniversaire et indiquez le nombre de jours "
       "d'avance souhaité."},
  };
  Rows rows;
  for (const auto& [question, text] : tips) rows.push_back({{"Description", question}, {"Text", text}});
  return rows;
}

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
  create("LabSets", LabelFormats());
  create("EnvSets", EnvelopeFormats());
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
    const LookupLists* lists = &kLookups[1];  // a language without lists of its own gets the English ones
    for (const LookupLists& candidate : kLookups) {
      if (candidate.letter == letter.toLatin1()) lists = &candidate;
    }
    const std::string l(1, letter.toLatin1());
    create("GCats", "GCats" + l, OneColumn("Category", lists->categories));
    create("GCountry", "GCountry" + l, CountryRows(lists->countries));
    create("GTitle", "GTitle" + l, OneColumn("Title", lists->titles));
  }
  return created;
}

}  // namespace vesk
