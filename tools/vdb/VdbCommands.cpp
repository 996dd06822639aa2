/*
 * Implements the vdb shell's commands: each Vdb function splits its argument words with Parse into
 * positional words and --options, opens a session that knows the table password (from --password
 * or VDB_PASSWORD), and then calls one engine operation and prints a short result to `out`. The
 * record commands (import, export, update, delete) work through a TDataCursor held by OpenTable.
 * Export and SQL SELECT write the TSV format of TsvCells through FormatCell and JoinTsvLine, and
 * import reads that format back through SplitTsvLine, UnescapeCell and ParseCell, so an export can
 * be imported again. The maintenance commands pass the folder to engine routines, with
 * PrintingEvents sending their log lines to `out`. Every failure leaves as an exception for the
 * caller to report.
 */
#include "tools/vdb/VdbCommands.h"

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "engine/components/SchemaFile.h"
#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/TableCopy.h"
#include "engine/core/TableOptimize.h"
#include "engine/core/TableRepair.h"
#include "engine/core/TableRestructure.h"
#include "engine/core/TableUpgrade.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SqlExecutor.h"
#include "engine/sql/SqlLive.h"
#include "engine/sql/SqlParser.h"
#include "engine/sql/SqlSelectRunner.h"
#include "tools/vdb/TsvCells.h"

namespace vesk {
namespace {

// How often update reads a record again that another process changed
// between its read and its lock.
constexpr int kEditAttempts = 20;

// Splits the words of a command into positional words and --options.
struct Parsed {
  // Positional arguments in the order they were given, with the options taken out.
  std::vector<std::string> words;
  // Options in command-line order. A repeated option is kept each time, and Option finds only its
  // first occurrence.
  std::vector<std::pair<std::string, std::string>> options;  // name, value

  // Returns a pointer to the value of the first option with this name, or nullptr when there is
  // none. The pointer points into `options`, so it stays valid only while this Parsed lives and
  // `options` is not changed.
  const std::string* Option(const std::string& name) const {
    for (auto& [key, value] : options) {
      if (key == name) return &value;
    }
    return nullptr;
  }
  // Flags are stored with an empty value, so a presence test is enough. It is also true for a
  // valued option that was given.
  bool Flag(const std::string& name) const { return Option(name) != nullptr; }
};

// Options named in `valued` (and always "password") take the next argument as their value, options
// named in `flags` take none, and any other "--name" throws. Example: {"dir", "T", "--index",
// "Name"} with valued {"index"} gives words {"dir", "T"} and options {("index", "Name")}. The word
// count is checked against minWords and maxWords only after every argument has been read, so
// options may come anywhere.
Parsed Parse(const VdbArgs& args, const std::vector<std::string>& valued, const std::vector<std::string>& flags,
             size_t minWords, size_t maxWords) {
  Parsed parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A prefix test: only arguments that start with "--" and are longer than it count as options,
    // so a bare "--" becomes a positional word.
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      const std::string name = arg.substr(2);
      // Every command opens tables, so every command takes a password.
      if (name == "password" || std::find(valued.begin(), valued.end(), name) != valued.end()) {
        // An option at the very end with no value throws. The next argument is taken as the value
        // even when it starts with "--".
        if (i + 1 >= args.size()) throw std::runtime_error("option " + arg + " needs a value");
        parsed.options.emplace_back(name, args[++i]);
      } else if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
        parsed.options.emplace_back(name, "");
      } else {
        throw std::runtime_error("unknown option " + arg);
      }
    } else {
      parsed.words.push_back(arg);
    }
  }
  if (parsed.words.size() < minWords || parsed.words.size() > maxWords) {
    throw std::runtime_error("wrong number of arguments (see vdb --help)");
  }
  return parsed;
}

// The password for encrypted tables: `given` (the --password option), else
// the VDB_PASSWORD environment variable; empty when neither is set. It is
// never printed.
std::string TablePassword(const std::string* given) {
  // A given --password wins even when it is empty, and the environment variable is then not read.
  if (given != nullptr) return *given;
  const char* fromEnvironment = std::getenv("VDB_PASSWORD");
  return fromEnvironment != nullptr ? fromEnvironment : "";
}

// A session knowing the command line's table password, if any.
std::shared_ptr<TDataSession> NewSession(const std::string* password) {
  auto session = std::make_shared<TDataSession>("vdb");
  // The password is added even when it is empty, which is the case when neither the option nor the
  // variable is set.
  session->AddPassword(TablePassword(password));
  return session;
}

// An open table of the command line's folder.
struct OpenTable {
  std::shared_ptr<TDataSession> session;
  std::shared_ptr<TDataDirectory> directory;
  std::unique_ptr<TDataCursor> cursor;

  // The session is made in the initializer list and the directory and cursor are made after it.
  // Members are destroyed in reverse order of declaration, so the cursor goes first, then the
  // directory, then the session. `readOnly` is given both to the table open and to the cursor.
  OpenTable(const std::string& folder, const std::string& table, bool exclusive, bool readOnly,
            const std::string* password = nullptr)
      : session(NewSession(password)) {
    directory = session->OpenDirectory(folder);
    cursor = std::make_unique<TDataCursor>(directory->OpenTable(table, exclusive, readOnly), readOnly);
  }
};

// A cell's value as export writes it: BLOBs read whole, memo as text.
FieldValue ExportValue(TDataCursor& cursor, std::vector<uint8_t>& record, size_t field) {
  // Non-BLOB fields come straight from the record buffer. BLOB fields are read whole through
  // ReadBlob and turned into a value by BlobFieldValue.
  const FieldDefinition& definition = cursor.Fields()[field];
  if (!definition.IsBlob()) return cursor.GetField(record, field);
  return BlobFieldValue(definition, cursor.ReadBlob(record, field));
}

// Every record of the cursor, in its order, as TSV with a header line.
void WriteRecords(TDataCursor& cursor, std::ostream& out) {
  // The header holds the field names in field order, the same order the data cells use below.
  std::vector<std::string> cells;
  for (const FieldDefinition& field : cursor.Fields()) cells.push_back(field.name);
  out << JoinTsvLine(cells) << "\n";
  std::vector<uint8_t> record;
  // Walks the cursor's current order from the first record. An empty table writes only the header
  // line.
  for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
    cursor.GetCurrent(record);
    cells.clear();
    for (size_t i = 0; i < cursor.Fields().size(); ++i) {
      cells.push_back(FormatCell(ExportValue(cursor, record, i), cursor.Fields()[i]));
    }
    out << JoinTsvLine(cells) << "\n";
  }
}

// Maps a field name to its index and throws when the cursor has no such field.
size_t FieldByName(TDataCursor& cursor, const std::string& name) {
  auto index = cursor.FieldIndex(name);
  if (!index) throw std::runtime_error("no field named '" + name + "' in the table");
  return *index;
}

// Accepts a decimal number from 1 to 2147483647 that uses the whole text. Examples: "12x" stops
// stoll at 2 of 3 characters and is rejected, "0" is below range, and an empty or overlong text
// makes stoll throw, which sets `used` to 0 and leads to the same error.
int32_t ParseRecordId(const std::string& text) {
  size_t used = 0;
  long long id = 0;
  try {
    id = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || id < 1 || id > 2147483647) throw std::runtime_error("not a record ID: " + text);
  return static_cast<int32_t>(id);
}

// Builds the flag words shown by info. A primary index always shows "primary unique", whatever its
// `unique` value. Example: a unique, case-insensitive index with compression 2 gives "unique
// case-insensitive trailing-compressed".
std::string IndexFlags(const IndexDefinition& index, bool primary) {
  std::string flags = primary ? "primary unique" : (index.unique ? "unique" : "");
  // Joins with single spaces and adds no leading space when the text is still empty.
  auto add = [&](const char* flag) { flags += (flags.empty() ? "" : " ") + std::string(flag); };
  if (index.caseInsensitive) add("case-insensitive");
  if (index.descending) add("descending");
  static const char* kCompression[] = {"", "duplicate-compressed", "trailing-compressed", "fully-compressed"};
  // Only compression values 1 to 3 add a word. Zero or any other value adds nothing.
  if (index.compression > 0 && index.compression < 4) add(kCompression[index.compression]);
  return flags;
}

}  // namespace

// Takes exactly the folder and the table name and requires --schema. The table is created
// encrypted only when the password from the option or the environment is non-empty. With
// --overwrite an existing table is replaced, otherwise the creation is refused.
void VdbCreate(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"schema"}, {"overwrite"}, 2, 2);
  const std::string* schemaPath = parsed.Option("schema");
  if (schemaPath == nullptr) throw std::runtime_error("create needs --schema FILE.json");
  TableSchema schema = LoadSchemaFile(*schemaPath);
  TableDefinition definition{schema.params, schema.primary, schema.secondaries, schema.textIndexFields};
  definition.data.password = TablePassword(parsed.Option("password"));
  if (!definition.data.password.empty()) definition.data.encrypted = true;
  // The password goes into the table definition and not into this session.
  auto session = std::make_shared<TDataSession>("vdb");
  const IfExists ifExists = parsed.Flag("overwrite") ? IfExists::Replace : IfExists::Refuse;
  session->OpenDirectory(parsed.words[0])->CreateTable(parsed.words[1], definition, ifExists);
  out << "Created " << BareTableName(parsed.words[1]) << " with " << definition.data.fields.size() << " fields\n";
}

// Takes the folder, the table and the TSV file. The table is opened writable and not exclusively.
void VdbImport(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {}, {}, 3, 3);
  // Binary mode keeps a CR from CR LF line ends in the line text. SplitTsvLine drops it, and the
  // blank-line test below allows for it.
  std::ifstream file(parsed.words[2], std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + parsed.words[2]);
  OpenTable open(parsed.words[0], parsed.words[1], false, false, parsed.Option("password"));
  TDataCursor& cursor = *open.cursor;

  std::string line;
  // The first line must exist and name the columns.
  if (!std::getline(file, line)) throw std::runtime_error(parsed.words[2] + ": empty file");
  std::vector<size_t> columns;
  // Each header cell is unescaped and mapped to a field index, and an unknown name throws before
  // any row is read. Fields without a column keep the values that InitRecord gives them.
  for (std::string_view name : SplitTsvLine(line)) columns.push_back(FieldByName(cursor, UnescapeCell(name)));

  // Every line is checked and converted before the first record is added, so
  // a bad file adds nothing.
  struct Row {
    size_t lineNumber;
    std::vector<FieldValue> values;
  };
  std::vector<Row> rows;
  for (size_t lineNumber = 2; std::getline(file, line); ++lineNumber) {
    // Blank lines, including a lone CR left by a CR LF line end, are skipped.
    if (line.empty() || line == "\r") continue;
    std::vector<std::string_view> cells = SplitTsvLine(line);
    if (cells.size() != columns.size()) {
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + std::to_string(cells.size()) +
                               " cells for " + std::to_string(columns.size()) + " columns");
    }
    Row row{lineNumber, {}};
    for (size_t i = 0; i < cells.size(); ++i) {
      try {
        row.values.push_back(ParseCell(UnescapeCell(cells[i]), cursor.Fields()[columns[i]]));
      } catch (const std::exception& error) {
        // A cell's parse error is wrapped with its line and the field name, so the message points
        // at the spot in the file.
        throw std::runtime_error("line " + std::to_string(lineNumber) + ", column " +
                                 cursor.Fields()[columns[i]].name + ": " + error.what());
      }
    }
    rows.push_back(std::move(row));
  }

  // One change for the whole file, made durable once at its end.
  auto batch = cursor.Table().BeginBatch();
  std::vector<uint8_t> record;
  for (const Row& row : rows) {
    // The buffer is reset for every row, so values from the previous row never carry over.
    cursor.InitRecord(record);
    bool givenId = false;
    for (size_t i = 0; i < columns.size(); ++i) {
      const FieldDefinition& field = cursor.Fields()[columns[i]];
      // The auto-increment column is never written through PutField. A non-null value becomes the
      // slot's record ID, and ParseCell has already returned it as an int64_t within the type's
      // range.
      if (field.IsAutoInc()) {
        givenId = !IsNull(row.values[i]);
        if (givenId) SetSlotRecordId(record.data(), static_cast<int32_t>(std::get<int64_t>(row.values[i])));
        continue;
      }
      cursor.PutField(record, columns[i], row.values[i]);
    }
    // An exported record ID is kept, so that an export imports back unchanged.
    cursor.SetSuppressAutoInc(givenId);
    try {
      cursor.Append(record);
    } catch (const EVdbEngineError& error) {
      throw std::runtime_error("line " + std::to_string(row.lineNumber) + ": " + error.what());
    }
  }
  batch.Commit();
  cursor.FlushBuffers();
  out << "Imported " << rows.size() << " records into " << cursor.Table().Name() << "\n";
}

// Opens the table read-only. "*physical", matched without regard to case, selects file order, and
// any other --index value is taken as an index name. Without --index the cursor keeps the order it
// opens with.
void VdbExport(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"index"}, {}, 2, 2);
  OpenTable open(parsed.words[0], parsed.words[1], false, true, parsed.Option("password"));
  TDataCursor& cursor = *open.cursor;
  if (const std::string* index = parsed.Option("index")) {
    if (EqualsNoCase(*index, "*physical")) {
      cursor.SetIndexSlot(kPhysicalOrder);
    } else {
      cursor.SetIndexName(*index);
    }
  }
  WriteRecords(cursor, out);
}

void VdbInfo(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {}, {"json"}, 2, 2);
  OpenTable open(parsed.words[0], parsed.words[1], false, true, parsed.Option("password"));
  TDataTable& table = open.cursor->Table();
  const DataHeader& header = table.Data().Header();
  IndexFile& indexes = table.Indexes();
  // Counts only the active records. The slot count below also includes free slots.
  const uint32_t records = open.cursor->RecordCount();

  // The header values are gathered into a TableSchema so that --json prints the schema in the same
  // shape that SchemaToJson gives for schema files.
  TableSchema schema;
  schema.params.languageId = header.languageId;
  schema.params.sortId = header.sortId;
  schema.params.userMajorVersion = header.userMajorVersion;
  schema.params.userMinorVersion = header.userMinorVersion;
  schema.params.description = header.description;
  // A stored block size of 0 is shown as 512.
  schema.params.blobBlockSize = static_cast<uint16_t>(header.blobBlockSize == 0 ? 512 : header.blobBlockSize);
  schema.params.fields = table.Fields();
  if (indexes.HasPrimaryIndex()) schema.primary = indexes.Definition(kPrimarySlot);
  // Secondary indexes are read from slots 1 to SecondaryCount(). The primary index and the text
  // index are read from their own slots.
  for (int slot = 1; slot <= indexes.SecondaryCount(); ++slot) schema.secondaries.push_back(indexes.Definition(slot));
  schema.textIndexFields = indexes.Definition(kTextIndexSlot).fieldNumbers;

  // With --json, ordered JSON indented by 2 is printed in place of the text report.
  if (parsed.Flag("json")) {
    nlohmann::ordered_json json;
    json["table"] = table.Name();
    json["version"] = VersionText(header.version);
    json["recordCount"] = records;
    json["slotCount"] = table.Data().SlotCount();
    json["lastRecordId"] = header.lastRecordId;
    json["recordSize"] = header.recordSize;
    json["encrypted"] = header.encrypted;
    json["schema"] = SchemaToJson(schema);
    out << json.dump(2) << "\n";
    return;
  }
  out << "Table            " << table.Name() << "\n"
      << "Version          " << VersionText(header.version) << " (format " << int{header.version} << ")\n"
      << "Records          " << records << " active in " << table.Data().SlotCount() << " slots\n"
      << "Last record ID   " << header.lastRecordId << "\n"
      << "Record size      " << header.recordSize << " bytes\n"
      << "Language, sort   " << header.languageId << ", " << header.sortId << "\n"
      << "BLOB block size  " << schema.params.blobBlockSize << "\n"
      << "User version     " << header.userMajorVersion << "." << header.userMinorVersion << "\n"
      << "Description      " << header.description << "\n"
      << "Fields\n";
  for (const FieldDefinition& field : table.Fields()) {
    // The field number is right-aligned in 3 columns. Name and type are left-aligned, and
    // std::right is set again so later numbers are not padded to the left.
    out << "  " << std::setw(3) << field.number << "  " << std::left << std::setw(20) << field.name << std::setw(10)
        << FieldTypeName(field) << std::right;
    if (field.size > 0) out << " size " << int{field.size};
    if (field.required) out << " required";
    if (!field.defaultValue.empty()) out << " default " << field.defaultValue;
    if (!field.minValue.empty()) out << " min " << field.minValue;
    if (!field.maxValue.empty()) out << " max " << field.maxValue;
    out << "\n";
  }
  out << "Indexes\n";
  // Field numbers are 1-based, so number - 1 indexes Fields(), and at() throws for a number
  // outside the table. The field names are joined with ';', and the primary index is listed as
  // "(primary)".
  auto printIndex = [&](const IndexDefinition& index, bool primary) {
    std::string fields;
    for (uint16_t number : index.fieldNumbers) {
      fields += (fields.empty() ? "" : ";") + table.Fields().at(number - 1).name;
    }
    out << "  " << std::left << std::setw(20) << (primary ? "(primary)" : index.name) << std::setw(30) << fields
        << std::right << IndexFlags(index, primary) << "\n";
  };
  if (schema.primary) printIndex(*schema.primary, true);
  for (const IndexDefinition& index : schema.secondaries) printIndex(index, false);
}

// Needs the folder, the table, a record ID and at least one FIELD=VALUE.
void VdbUpdate(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {}, {}, 4, 10000);
  OpenTable open(parsed.words[0], parsed.words[1], false, false, parsed.Option("password"));
  TDataCursor& cursor = *open.cursor;
  const int32_t id = ParseRecordId(parsed.words[2]);
  std::vector<uint8_t> shown;
  std::vector<uint8_t> record;
  // The record as it is when locked: another process may change it between
  // the read and the lock, which only means reading it again.
  for (int attempt = 1;; ++attempt) {
    if (!cursor.GotoRecordId(id)) throw std::runtime_error("no record with ID " + parsed.words[2]);
    // `shown` is the record as it was read. Edit takes it and fills `record`, and the assignments
    // below change `record`.
    cursor.GetCurrent(shown);
    try {
      cursor.Edit(shown, record);
      break;
    } catch (const EVdbEngineError& error) {
      if (error.ErrorCode() != VDB_KEYORRECDELETED || attempt >= kEditAttempts) throw;
    }
  }
  try {
    for (size_t i = 3; i < parsed.words.size(); ++i) {
      const std::string& assignment = parsed.words[i];
      // Splits at the first '=', so the value may contain '='. Example: "Note=a=b" puts "a=b" into
      // Note. The value is parsed without unescaping, and an empty value gives null.
      const size_t equals = assignment.find('=');
      if (equals == std::string::npos) throw std::runtime_error("expected FIELD=VALUE, got " + assignment);
      const size_t field = FieldByName(cursor, assignment.substr(0, equals));
      cursor.PutField(record, field, ParseCell(assignment.substr(equals + 1), cursor.Fields()[field]));
    }
    cursor.Post(record);
  } catch (...) {
    cursor.CancelEdit(record);
    throw;
  }
  cursor.FlushBuffers();
  out << "Updated record " << id << "\n";
}

// Every ID is parsed before anything is deleted, so a malformed ID deletes nothing. A missing
// record stops the loop, and the records already deleted stay deleted.
void VdbDelete(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {}, {}, 3, 100000);
  OpenTable open(parsed.words[0], parsed.words[1], false, false, parsed.Option("password"));
  TDataCursor& cursor = *open.cursor;
  std::vector<int32_t> ids;
  for (size_t i = 2; i < parsed.words.size(); ++i) ids.push_back(ParseRecordId(parsed.words[i]));
  for (int32_t id : ids) {
    if (!cursor.GotoRecordId(id)) throw std::runtime_error("no record with ID " + std::to_string(id));
    cursor.Delete();
    out << "Deleted record " << id << "\n";
  }
  cursor.FlushBuffers();
}

namespace {

// The value of each statement parameter, from the --param options.
std::vector<FieldValue> SqlParameterValues(const SqlStatement& statement, const Parsed& parsed) {
  std::vector<FieldValue> values;
  for (const std::string& name : statement.parameters) {
    const std::string* found = nullptr;
    for (auto& [key, value] : parsed.options) {
      const auto equals = value.find('=');
      // Options other than --param, such as --password, are ignored here.
      if (key == "param" && equals != std::string::npos && EqualsNoCase(value.substr(0, equals), name)) {
        found = &value;
      }
    }
    if (found == nullptr) throw std::runtime_error("No value for parameter '" + name + "'");
    std::string text = found->substr(found->find('=') + 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    values.push_back(text.empty() ? FieldValue{} : FieldValue{text});
  }
  return values;
}

// A statement that is not a SELECT, or a SELECT INTO, is executed and its changed-row count
// printed. A SELECT first tries a live plan, which walks the table through a cursor on the plan's
// index and filter. When there is no live plan, the SELECT runs as a result set. Either way the
// rows go to `out` as TSV with a header, and the path taken goes to `err`, so `out` holds only
// data.
void RunSqlText(const std::shared_ptr<TDataDirectory>& directory, const std::string& text, const Parsed& parsed,
                std::ostream& out, std::ostream& err) {
  const SqlStatement statement = ParseSqlStatement(text);
  const std::vector<FieldValue> values = SqlParameterValues(statement, parsed);
  if (statement.type != SqlStatementType::stSelect || statement.select.into) {
    out << ExecuteSqlStatement(directory, statement, values, {}) << " rows changed\n";
    return;
  }
  if (auto plan = PlanLiveSelect(directory, statement.select, values)) {
    err << "live\n";
    // The cursor is read-only. The plan's index sets the order before the live filter is applied.
    TDataCursor cursor(OpenSqlTable(directory, plan->table, true), true);
    cursor.SetIndexName(plan->indexName);
    ApplyLiveWhere(cursor, *plan);
    WriteRecords(cursor, out);
    return;
  }
  err << "canned\n";
  const SqlResultSet result = RunSelect(directory, statement.select, values, {});
  std::vector<std::string> cells;
  for (const FieldDefinition& field : result.fields) cells.push_back(field.name);
  out << JoinTsvLine(cells) << "\n";
  for (const auto& row : result.rows) {
    cells.clear();
    // Result cells are formatted with the result's own field definitions, so they follow the same
    // cell rules as export.
    for (size_t i = 0; i < row.size(); ++i) cells.push_back(FormatCell(row[i], result.fields[i]));
    out << JoinTsvLine(cells) << "\n";
  }
}

}  // namespace

void VdbSql(const VdbArgs& args, std::istream& in, std::ostream& out, std::ostream& err) {
  Parsed parsed = Parse(args, {"param"}, {}, 1, 2);
  for (auto& [key, value] : parsed.options) {
    if (value.find('=') == std::string::npos) throw std::runtime_error("--param needs NAME=VALUE");
  }
  auto session = NewSession(parsed.Option("password"));
  auto directory = session->OpenDirectory(parsed.words[0]);
  // A second word is a single statement given on the command line, and standard input is then not
  // read.
  if (parsed.words.size() == 2) {
    RunSqlText(directory, parsed.words[1], parsed, out, err);
    return;
  }
  std::string statement;
  std::string line;
  // Lines are gathered until one whose trimmed text ends with ';'. A ';' in the middle of a line
  // does not end a statement. Example: "SELECT *" and then "FROM T;" run as one statement.
  while (std::getline(in, line)) {
    statement += line + "\n";
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.back() == ';') {
      RunSqlText(directory, statement, parsed, out, err);
      statement.clear();
    }
  }
  // Text left at end of input that is not blank runs as a last statement even without ';'.
  if (!Trim(statement).empty()) RunSqlText(directory, statement, parsed, out, err);
}

// ---- maintenance ----

namespace {

// Log lines straight to `out`; progress is not shown.
MaintenanceEvents PrintingEvents(std::ostream& out) {
  // The lambda holds `out` by reference, so the events must not outlive that stream. Only `log` is
  // set, and the other members keep their defaults.
  MaintenanceEvents events;
  events.log = [&out](const std::string& line) { out << line << "\n"; };
  return events;
}

// The folder in a session knowing the command line's table password, if any.
std::shared_ptr<TDataDirectory> FolderOf(const std::string& folder, const Parsed& parsed) {
  return NewSession(parsed.Option("password"))->OpenDirectory(folder);
}

}  // namespace

void VdbVerify(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"password"}, {}, 2, 2);
  // A false result from VerifyTable is turned into an error, so the command fails when the table
  // has problems.
  if (!VerifyTable(FolderOf(parsed.words[0], parsed), parsed.words[1], PrintingEvents(out))) {
    throw std::runtime_error("the table has problems (vdb repair fixes what it can)");
  }
}

void VdbRepair(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"password", "schema"}, {"force"}, 2, 2);
  std::optional<TableDefinition> schema;
  // The optional schema becomes a TableDefinition. A pointer to it, or nullptr without --schema,
  // is passed to RepairTable, and it stays alive in `schema` until RepairTable returns.
  if (const std::string* schemaPath = parsed.Option("schema")) {
    const TableSchema loaded = LoadSchemaFile(*schemaPath);
    schema = TableDefinition{loaded.params, loaded.primary, loaded.secondaries, loaded.textIndexFields};
  }
  const RepairResult result = RepairTable(FolderOf(parsed.words[0], parsed), parsed.words[1],
                                          {false, parsed.Flag("force"), schema ? &*schema : nullptr},
                                          PrintingEvents(out));
  // Problems that were fixed only print log lines. Only unfixable ones make the command fail.
  if (result.unfixable) throw std::runtime_error("the table has problems that cannot be fixed");
}

void VdbOptimize(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"index", "password"}, {"no-backup"}, 2, 2);
  const std::string* index = parsed.Option("index");
  // Without --index an empty name is passed.
  OptimizeTable(FolderOf(parsed.words[0], parsed), parsed.words[1], index ? *index : "", parsed.Flag("no-backup"), {});
  out << "Optimized " << BareTableName(parsed.words[1]) << "\n";
}

void VdbRestructure(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"schema", "password"}, {"no-backup", "decrypt"}, 2, 2);
  const std::string* schemaPath = parsed.Option("schema");
  if (schemaPath == nullptr) throw std::runtime_error("restructure needs --schema FILE.json");
  const TableSchema schema = LoadSchemaFile(*schemaPath);
  auto directory = FolderOf(parsed.words[0], parsed);
  RestructureRequest request;
  {
    // Fields keep the values of the existing fields of the same name.
    auto table = directory->OpenTable(parsed.words[1], false, true);
    // Each new field takes its values from the old field with the same name, compared without
    // regard to case. It gets source 0 when no old field matches. If several old fields match, the
    // last one wins.
    for (const FieldDefinition& field : schema.params.fields) {
      uint16_t source = 0;
      for (const FieldDefinition& old : table->Fields()) {
        if (EqualsNoCase(old.name, field.name)) source = old.number;
      }
      request.fields.push_back({source, field});
    }
    request.lastAutoInc = -1;
  }
  request.primary = schema.primary;
  request.secondaries = schema.secondaries;
  request.textIndexFields = schema.textIndexFields;
  request.languageId = schema.params.languageId;
  request.sortId = schema.params.sortId;
  request.userMajorVersion = schema.params.userMajorVersion;
  request.userMinorVersion = schema.params.userMinorVersion;
  request.description = schema.params.description;
  request.blobBlockSize = schema.params.blobBlockSize;
  request.noBackup = parsed.Flag("no-backup");
  // The password opens an encrypted table and encrypts the new one, unless
  // --decrypt asks for a plain table.
  request.encrypted = !parsed.Flag("decrypt") && !TablePassword(parsed.Option("password")).empty();
  if (request.encrypted) request.password = TablePassword(parsed.Option("password"));
  size_t lost = 0;
  const bool done = RestructureTable(directory, parsed.words[1], request, {},
                                     [&](DataLossCause, const std::string&, bool&, bool&) { ++lost; });
  // A false result from RestructureTable prints "Restructure stopped for" in place of
  // "Restructured".
  out << (done ? "Restructured " : "Restructure stopped for ") << BareTableName(parsed.words[1]);
  out << (lost > 0 ? ", " + std::to_string(lost) + " values or records lost\n" : "\n");
}

void VdbUpgrade(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"password"}, {}, 2, 2);
  UpgradeTable(FolderOf(parsed.words[0], parsed), parsed.words[1], PrintingEvents(out));
}

void VdbCopy(const VdbArgs& args, std::ostream& out) {
  // Takes the source folder, the table, the target folder and an optional new name, which defaults
  // to the table's bare name. One session opens both folders.
  Parsed parsed = Parse(args, {"password"}, {}, 3, 4);
  auto session = NewSession(parsed.Option("password"));
  auto source = session->OpenDirectory(parsed.words[0]);
  auto target = session->OpenDirectory(parsed.words[2]);
  const std::string name = parsed.words.size() > 3 ? parsed.words[3] : BareTableName(parsed.words[1]);
  auto table = source->OpenTable(parsed.words[1], false, true);
  // Copies in primary index order when the table has a primary index, and in file order otherwise.
  CopyTable(table, table->HasPrimaryIndex() ? kPrimarySlot : kPhysicalOrder, *target, name, {});
  out << "Copied " << table->Name() << " to " << BareTableName(name) << "\n";
}

void VdbEmpty(const VdbArgs& args, std::ostream& out) {
  Parsed parsed = Parse(args, {"password"}, {}, 2, 2);
  // Opens the table exclusively and writable before emptying it.
  FolderOf(parsed.words[0], parsed)->OpenTable(parsed.words[1], true, false)->EmptyTable();
  out << "Emptied " << BareTableName(parsed.words[1]) << "\n";
}

// The help text printed by vdb --help. Its cell rules repeat those of TsvCells.
std::string VdbUsage() {
  return R"(vdb - work on the table files of a Vesk data folder

Usage:
  vdb create DIR TABLE --schema FILE.json [--overwrite]
      Creates the table's files from a schema file (fields and indexes);
      encrypted when a password is given (1 to 15 characters).
  vdb import DIR TABLE FILE.tsv
      Appends the rows of a tab-separated file. Its first line names the
      fields; a row may leave fields out. The whole file is checked first:
      a bad file adds nothing. A record ID column keeps the IDs it gives.
  vdb export DIR TABLE [--index NAME]
      Writes every active record as tab-separated text on standard output,
      in the order of the index (the primary one by default; '*physical'
      for the order of the file), with a header line.
  vdb info DIR TABLE [--json]
      Shows the header values, fields, indexes and record count.
  vdb update DIR TABLE RECORDID FIELD=VALUE...
      Changes fields of one record, cells written as below.
  vdb delete DIR TABLE RECORDID...
      Deletes records by record ID.
  vdb sql DIR ["STATEMENT"] [--param NAME=VALUE]...
      Runs one SQL statement, or else the statements read from standard
      input, each ending with ';' at the end of a line. A SELECT prints its
      rows like export and "live" or "canned" on standard error; other
      statements print the number of rows they changed. Each --param gives
      :NAME its value, written as a cell (an empty value is null).
  vdb verify DIR TABLE
  vdb repair DIR TABLE [--force] [--schema FILE.json]
      Checks the table's files and prints what is wrong; repair fixes what
      it can (--force rebuilds every index even when sound) and fails when
      something cannot be fixed. An index file that is missing or unreadable
      is made anew from the data file, with the schema's indexes if given.
  vdb optimize DIR TABLE [--index NAME] [--no-backup]
      Rewrites the table in the order of the index, without gaps; the old
      files are kept as .DBK, .IBK and .BBK unless --no-backup.
  vdb restructure DIR TABLE --schema FILE.json [--password P] [--decrypt]
                  [--no-backup]
      Gives the table the schema's fields, indexes and settings; fields keep
      the values of the fields of the same name. A password (or the
      environment variable VDB_PASSWORD) opens an encrypted table and makes
      the new table encrypted; --decrypt makes it plain.
  vdb upgrade DIR TABLE
  vdb copy DIR TABLE TARGETDIR [NEWNAME]
      Writes a copy of the table (record IDs kept), replacing one there.
  vdb empty DIR TABLE
      Deletes every record; the next one gets record ID 1.
  vdb --help

Cells: empty = null; dates yyyy-mm-dd; times hh:mm:ss[.zzz]; timestamps
"yyyy-mm-dd hh:mm:ss[.zzz]"; booleans true/false; numbers with '.'; memo
text as it is; binary values in hexadecimal. A backslash escapes tab (\t),
carriage return (\r), line feed (\n) and itself (\\).

Schema file:
  {"languageId": 0, "blobBlockSize": 512,
   "fields": [{"name": "ZIndex", "type": "autoinc"},
              {"name": "LName", "type": "string", "size": 40, "required": false,
               "default": "", "min": "", "max": "", "case": 0, "description": ""}],
   "indexes": [{"name": "", "fields": ["ZIndex", "LName"], "primary": true, "unique": true},
               {"name": "LNameIndex", "fields": ["LName"], "caseInsensitive": true,
                "descending": [false], "compression": "none"}]}
  Types: string date blob memo graphic boolean smallint integer word float
  money bcd bytes varbytes time timestamp largeint autoinc.
  Compression: none, duplicate, trailing, full. Case: 0 as typed, 1 lower, 2 upper.

Every command takes --password P for encrypted tables; without it the
VDB_PASSWORD environment variable is used (prefer it: command lines are
visible to other users of the machine). The password is never printed.

Errors print the engine's message on standard error and exit with 1.
)";
}

}  // namespace vesk
