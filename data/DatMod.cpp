/*
 * Sets up the data module: the tables and queries of the program and data folders, their data
 * sources, and the handlers that keep displays, change flags and version upgrades in step. The
 * constructor wires these without opening any of them. ConnectDataFolder points the tables at
 * their folders and opens the database and lookup tables. RebuildQuery then opens the main query
 * with its SQL and places the cursor. The destructor closes each table and query before the
 * database.
 */
#include "data/DatMod.h"

#include <initializer_list>
#include <vector>

#include <QDir>

#include "data/Installation.h"
#include "data/LostIndexFiles.h"
#include "data/TableKeptOpen.h"
#include "engine/components/DatabaseError.h"
#include "engine/components/SchemaFile.h"

namespace vesk {

namespace {

constexpr const char* kDatabaseName = "VESK";
constexpr const char* kOldestCurrentVersion = "3.00";
// "The index file of %s was lost: it has been rebuilt from the records."
constexpr int kMsgIndexFilesRestored = 162;

// The stored columns the main query shows: the address table's as its
// built-in schema defines them, in table order, all but Test.
std::vector<FieldDefinition> QueryColumns() {
  std::vector<FieldDefinition> fields = ParseSchema(BuiltInSchemas()("GAddress")).params.fields;
  std::erase_if(fields, [](const FieldDefinition& field) { return field.name == "Test"; });
  return fields;
}

TFieldType CustomFieldType(int typeCode) {
  // Any code not listed gives a string field.
  switch (typeCode) {
    case 3: return ftInteger;
    case 5: return ftBoolean;
    case 6: return ftFloat;
    case 7: return ftCurrency;
    case 9: return ftDate;
    case 10: return ftTime;
    case 11: return ftDateTime;
    default: return ftString;
  }
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// Calls `visit` with the record number and the text of `column` of each row of
// `dataSet`, first to last, until it returns false. Reads a chunk of rows at a
// time and leaves the cursor where it is.
void VisitColumn(TDataSet& dataSet, TField& column, const std::function<bool(int recNo, const std::string&)>& visit) {
  // Record numbers start at 1. With 2500 rows the reads start at 1, 1025 and 2049, and the third,
  // returning 452 rows, ends the walk; a visit returning false ends it at once.
  constexpr int kChunk = 1024;
  for (int first = 1;; first += kChunk) {
    const auto rows = dataSet.ReadRows(first, kChunk, {&column});
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!visit(first + static_cast<int>(i), ValueToText(rows[i][0]))) return;
    }
    if (static_cast<int>(rows.size()) < kChunk) return;
  }
}

}  // namespace

TDatMod::TDatMod(DatModHooks hooks, TVdbSession& session)
    : Hooks(std::move(hooks)),
      Database(session),
      AddressTable(session),
      Query(session),
      CategoryTable(session),
      CountryTable(session),
      TitleTable(session),
      RequestTable(session),
      LabsTable(session),
      EnvTable(session),
      PrintTable(session),
      Tips(session),
      CopyTable(session),
      ChangeQuery(session),
      AddressSource(&Query),
      CategorySource(&CategoryTable),
      CountrySource(&CountryTable),
      TitleSource(&TitleTable),
      RequestSource(&RequestTable),
      LabsSource(&LabsTable),
      EnvSource(&EnvTable),
      TipsSource(&Tips),
      queryDisplay_(Query, Display),
      tableDisplay_(AddressTable, Display) {
  // A record without a name is shown with message 4, fetched each time it is needed.
  Display.noNameText = [this] { return Utf8(Message(4)); };
  Database.SetDatabaseName(kDatabaseName);
  for (TVdbTable* table : {&AddressTable, &CategoryTable, &CountryTable, &TitleTable, &RequestTable}) {
    table->SetDatabaseName(kDatabaseName);
  }
  AddressTable.SetTableName("GAddress");
  AddressTable.SetIndexName("LNameIndex");
  // CompName and FirstLast are calculated fields, 40 wide, filled by the table's display for each
  // record.
  AddressTable.AddField("CompName", ftString, 40, TFieldKind::Calculated);
  AddressTable.AddField("FirstLast", ftString, 40, TFieldKind::Calculated);
  AddressTable.OnCalcFields = [this](TDataSet&) { tableDisplay_.Calculate(); };
  AddressTable.AfterClose = [this](TDataSet&) { tableDisplay_.Unbind(); };
  // The lookup tables start on their "F" files until pointed elsewhere.
  PointLookupTables(QChar('F'));
  RequestTable.SetTableName("GRequest");
  PrintTable.SetExclusive(true);
  // Only label sets with Cols=3 are seen.
  LabsTable.SetFilter("Cols=3");
  LabsTable.SetFiltered(true);

  SetUpQuery();
  ChangeQuery.SetDatabaseName(kDatabaseName);
  ChangeQuery.SetSQL("UPDATE GAddress SET Marked = :NewValue");

  for (TDataSource* source :
       {&AddressSource, &CategorySource, &CountrySource, &TitleSource, &RequestSource, &LabsSource}) {
    source->SetAutoEdit(false);
  }

  // Each table's word in its log lines, after the action's word (17, 18, 16).
  const auto flushAddress = [this] {
    // While DeferAddressFlush is set, an address change leaves the buffers unflushed.
    if (!DeferAddressFlush) Query.FlushBuffers();
  };
  WatchTable(Query, {19, 19, "CompName", &TableChangeFlags::addresses, false, flushAddress, {}});
  auto rebuildMenu = [this] {
    if (Hooks.RebuildCategoryMenu) Hooks.RebuildCategoryMenu();
  };
  // The category table passes rebuildMenu for both of its handlers; the other tables pass none.
  WatchTable(CategoryTable, {33, 46, "Category", &TableChangeFlags::categories, false, rebuildMenu, rebuildMenu});
  WatchTable(CountryTable, {34, 34, "Country", &TableChangeFlags::countries, false, {}, {}});
  WatchTable(TitleTable, {35, 35, "Title", &TableChangeFlags::titles, false, {}, {}});
  WatchTable(RequestTable, {36, 36, "ReqName", &TableChangeFlags::requests, true, {}, {}});
  WatchLabelFormats();
  EnvTable.AfterPost = [this](TDataSet&) { ChangeFlags.envelopeFormats = true; };
  for (TVdbTable* table : {&CategoryTable, &CountryTable, &TitleTable, &RequestTable}) {
    // Each lookup table is upgraded, when older than the current format, before it opens.
    table->BeforeOpen = [this, table](TDataSet&) { EnsureCurrentVersion(*table); };
  }
  // The engine's repair messages join the report the repair window shows;
  // the copy work table's own copies are no maintenance of the user's.
  for (TVdbTable* table : {&AddressTable, &CategoryTable, &CountryTable, &TitleTable, &RequestTable, &LabsTable,
                           &EnvTable, &PrintTable, &Tips}) {
    table->OnRepairLog = [this](TVdbTable&, const std::string& line) {
      AppendRepairLog(QString::fromStdString(line));
    };
  }
}

TDatMod::~TDatMod() {
  // The queries close before the tables they read, and the database closes last.
  for (TVdbTable* table : std::initializer_list<TVdbTable*>{&Query, &ChangeQuery, &AddressTable, &CategoryTable,
                                                            &CountryTable, &TitleTable, &RequestTable, &LabsTable,
                                                            &EnvTable, &PrintTable, &Tips, &CopyTable}) {
    table->Close();
  }
  Database.Close();
}

void TDatMod::SetUpQuery() {
  Query.SetDatabaseName(kDatabaseName);
  Query.RequestLive = true;
  Query.MaxRowCount = -1;
  Query.SetSQL("SELECT * FROM GAddress");
  // Stored columns come first, then the calculated display columns, so the field list follows the
  // table order with the display fields after it.
  for (const FieldDefinition& column : QueryColumns()) {
    Query.AddField(column.name, FieldTypeOf(column), DeclaredSizeOf(column));
  }
  for (const DisplayFieldSpec& field : kDisplayFields) {
    Query.AddField(field.name, ftString, field.width, TFieldKind::Calculated);
  }
  Query.OnCalcFields = [this](TDataSet&) { queryDisplay_.Calculate(); };
  // A new record gets its defaults from FillNewAddress.
  Query.OnNewRecord = [this](TDataSet&) { FillNewAddress(); };
  // The query's version check runs on AddressTable, the table it reads.
  Query.BeforeOpen = [this](TDataSet&) { EnsureCurrentVersion(AddressTable); };
}

void TDatMod::ConnectDataFolder(const QString& dataFolder, const QString& programFolder) {
  // Every data-folder table is closed before the database closes, so none keeps the old folder;
  // the program-folder tables are only renamed.
  for (TVdbTable* table : std::initializer_list<TVdbTable*>{&Query, &AddressTable, &CategoryTable, &CountryTable,
                                                            &TitleTable, &RequestTable}) {
    table->Close();
  }
  const QDir program(programFolder);
  PrintTable.SetTableName(Utf8(program.filePath("Print.DAT")));
  LabsTable.SetTableName(Utf8(program.filePath("LabSets.DAT")));
  Tips.SetTableName(Utf8(program.filePath("Tips.DAT")));
  // By full path like the other program tables: the process's current folder
  // is nowhere fixed on this platform.
  EnvTable.SetTableName(Utf8(program.filePath("EnvSets.DAT")));

  Database.Close();
  // Lost index files are rebuilt before the database opens on the folder. Their names, joined with
  // commas, replace "%s" in the warning.
  const QStringList restored = RestoreLostIndexFiles(dataFolder, BuiltInSchemas(), Database.Session());
  if (!restored.isEmpty() && Hooks.Warn) {
    Hooks.Warn(Message(kMsgIndexFilesRestored).replace(QLatin1String("%s"), restored.join(QLatin1String(", "))));
  }
  Database.SetDirectory(Utf8(dataFolder));
  Database.Open();
  CategoryTable.Open();
  CountryTable.Open();
  // Only the lookup tables open here; the main query opens in RebuildQuery.
  TitleTable.Open();
}

void TDatMod::PointLookupTables(QChar letter) {
  CategoryTable.Close();
  CountryTable.Close();
  TitleTable.Close();
  // With letter 'F' the names are "GCountryF.DAT", "GCatsF.DAT" and "GTitleF.DAT"; the tables are
  // closed first because their files change.
  const std::string suffix = Utf8(QString(letter)) + ".DAT";
  CountryTable.SetTableName("GCountry" + suffix);
  CategoryTable.SetTableName("GCats" + suffix);
  TitleTable.SetTableName("GTitle" + suffix);
}

void TDatMod::EnsureCurrentVersion(TVdbTable& table) {
  const std::string version = table.GetVersionNum();
  // A plain text comparison: "2.50" is less than "3.00", so that table is upgraded, while "3.00"
  // or "3.10" is kept.
  if (version.compare(kOldestCurrentVersion) >= 0) return;
  // Formats older than the engine can convert are refused with 12035.
  table.UpgradeTable();
}

void TDatMod::RebuildQuery(const MainViewState& view) {
  Query.Close();
  Query.SetSQL(BuildMainQuerySql(view));
  Query.Open();
  // In edit mode, or when sorted by CreationDate, the cursor stays where opening left it.
  if (view.editMode || SameFieldName(view.sortColumn, "CreationDate")) return;
  PlaceOnFirstListed(view);
}

void TDatMod::PlaceOnFirstListed(const MainViewState& view) {
  const bool ascending = view.sortOrder != "DESC";
  // Characters from "0" to "Z" in the order they are tried.
  auto rank = [&](unsigned char c) -> int {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < '0' || c > 'Z') return -1;
    return ascending ? c - '0' : 'Z' - c;
  };
  // 43 characters, '0' through 'Z'.
  constexpr int kRanks = 'Z' - '0' + 1;

  if (Query.ResultIsLive()) {
    // The result runs along an index of the sort column: one key search per character.
    for (int r = 0; r < kRanks; ++r) {
      const char c = static_cast<char>(ascending ? '0' + r : 'Z' - r);
      // The first character in rank order that has a matching key places the cursor; when none
      // does, the cursor stays.
      if (Query.Locate(view.sortColumn, {std::string(1, c)}, {.caseInsensitive = true, .partialKey = true})) return;
    }
    return;
  }
  // A computed result: one pass in list order, stopping at the best possible character.
  TField* column = Query.FindField(view.sortColumn);
  if (column == nullptr) return;
  int bestRank = kRanks;
  int bestRecNo = 0;
  VisitColumn(Query, *column, [&](int recNo, const std::string& text) {
    const int r = text.empty() ? -1 : rank(static_cast<unsigned char>(text[0]));
    if (r >= 0 && r < bestRank) {
      bestRank = r;
      bestRecNo = recNo;
    }
    // A rank of 0 cannot be beaten, so the walk stops there. Ascending over "beta", "Alpha",
    // "7up", the ranks are 18, 17 and 7, so record 3 is chosen.
    return bestRank > 0;
  });
  // With no ranked first character, the cursor is left where it was.
  if (bestRecNo > 0) Query.SetRecNo(bestRecNo);
}

QStringList TDatMod::ColumnValues(TVdbTable& table, const char* field) {
  const TableKeptOpen open(table);
  QStringList values;
  // One text per row in table order, empty ones included.
  VisitColumn(table, table.FieldByName(field), [&](int, const std::string& text) {
    values.append(QString::fromStdString(text));
    return true;
  });
  return values;
}

void TDatMod::ClearAllMarks(const MainViewState& view) {
  ChangeQuery.ParamByName("NewValue").SetValue(false);
  // Clears Marked in every GAddress record, not only those the view lists, then reopens the query
  // to show the change.
  ChangeQuery.ExecSQL();
  RebuildQuery(view);
}

void TDatMod::ReloadCustomFields(const std::array<CustomFieldDeclaration, 4>& declarations) {
  // The query is closed before its fields change.
  Query.Close();
  for (size_t i = 0; i < declarations.size(); ++i) {
    const std::string name = "Cust" + std::to_string(i + 1);
    // All four custom fields are removed first, so a declaration taken out of use leaves no field
    // behind.
    if (TField* old = Query.FindField(name)) Query.RemoveField(*old);
  }
  for (size_t i = 0; i < declarations.size(); ++i) {
    if (!declarations[i].inUse) continue;
    const TFieldType type = CustomFieldType(declarations[i].typeCode);
    // Only string fields get the declared size; other types pass 0.
    Query.AddField("Cust" + std::to_string(i + 1), type, type == ftString ? declarations[i].size : 0);
  }
}

TVdbTable* TDatMod::TableByTag(int tag) {
  const std::array<TVdbTable*, 10> tagged{&AddressTable, &CategoryTable, &CountryTable, &TitleTable, &RequestTable,
                                          &LabsTable,    &EnvTable,      &PrintTable,   &Tips,       &CopyTable};
  // Tags 1 to 10 follow the array order, AddressTable to CopyTable. Any other tag gets nullptr,
  // and the two queries have no tag.
  return tag >= 1 && tag <= 10 ? tagged[static_cast<size_t>(tag - 1)] : nullptr;
}

}  // namespace vesk
