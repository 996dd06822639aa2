/*
 * Runs the same workload on a SQLite file in the store's folder, with columns and indexes built
 * from the shared schema. A Connection opens the file once and prepares the statements used on
 * every call; OpenShared creates it, Close destroys it, and Open throws while none exists.
 * CreateForBulk deletes any old file, writes the schema with the chosen journal mode, and opens a
 * Connection inside one transaction that FinishBulk commits before closing. Queries, counts and
 * maintenance prepare their statements per call, while WalkFirst and maintenance use connections
 * of their own.
 */
#include "bench/SqliteAddressStore.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "bench/AddressSchema.h"

namespace vesk::bench {

namespace {

// A null handle has no connection to ask for a message.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("SQLite: " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// Only SQLITE_OK passes; results such as SQLITE_ROW are handled in Statement::Step instead.
void Check(sqlite3* db, int rc, const std::string& what) {
  if (rc != SQLITE_OK) Fail(db, what);
}

void Exec(sqlite3* db, const std::string& sql) {
  Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql);
}

// The AutoInc column becomes SQLite's rowid alias, so its value is what sqlite3_last_insert_rowid
// returns. Dates and booleans are stored as integers, matching what Bind passes for them.
const char* SqlType(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::AutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";  // assigned once, never reused
    case ColumnKind::Text:
    case ColumnKind::Memo: return "TEXT";
    case ColumnKind::Date:  // day number, 1 January 0001 = 1
    case ColumnKind::Integer:
    case ColumnKind::Boolean: return "INTEGER";
  }
  return "";
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// Returns the CREATE TABLE statement first, then the unique index over the primary key columns,
// then one NOCASE index per name index. CreateForBulk runs them in this order.
std::vector<std::string> SchemaStatements() {
  std::string table = std::string("CREATE TABLE ") + kAddressTable + " (";
  for (size_t i = 0; i < kAddressColumns.size(); ++i) {
    if (i > 0) table += ", ";
    table += Quoted(kAddressColumns[i].name) + " " + SqlType(kAddressColumns[i].kind);
  }
  table += ")";
  std::vector<std::string> statements = {table};
  std::string primary = std::string("CREATE UNIQUE INDEX AddressTableIndex1 ON ") + kAddressTable + " (";
  for (size_t i = 0; i < kPrimaryKeyColumns.size(); ++i) {
    primary += (i > 0 ? ", " : "") + Quoted(kAddressColumns[kPrimaryKeyColumns[i]].name);
  }
  statements.push_back(primary + ")");
  for (const NameIndex& index : kNameIndexes) {
    statements.push_back(std::string("CREATE INDEX ") + index.name + " ON " + kAddressTable + " (" +
                         Quoted(kAddressColumns[index.column].name) + " COLLATE NOCASE)");
  }
  return statements;
}

// Lists every column except the first, which both stores leave for the table to assign, with
// numbered parameters ?1, ?2 and so on in column order. Column i therefore binds to parameter i in
// Append.
std::string InsertStatement() {
  std::string columns;
  std::string parameters;
  for (size_t i = 1; i < kAddressColumns.size(); ++i) {
    if (i > 1) {
      columns += ", ";
      parameters += ", ";
    }
    columns += Quoted(kAddressColumns[i].name);
    parameters += '?';
    parameters += std::to_string(i);
  }
  return std::string("INSERT INTO ") + kAddressTable + " (" + columns + ") VALUES (" + parameters + ")";
}

// Ordering with NOCASE matches the name index's collation, so SQLite can walk that index instead
// of sorting.
std::string LastNameOrder(bool descending) {
  return std::string("SELECT * FROM ") + kAddressTable + " ORDER BY \"LName\" COLLATE NOCASE" +
         (descending ? " DESC" : "");
}

class Statement {
 public:
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused, as the
  // Connection's statements are.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    Check(db, sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr), sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // With SQLITE_STATIC SQLite does not copy the text, so the string must stay alive until the
  // statement has been stepped.
  void BindText(int index, const std::string& text) {
    Check(db_, sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC), "bind");
  }
  void BindInt(int index, int64_t value) { Check(db_, sqlite3_bind_int64(stmt_, index, value), "bind"); }
  void BindNull(int index) { Check(db_, sqlite3_bind_null(stmt_, index), "bind"); }
  // Each FieldValue alternative is bound in a storage form. Text stays text, integers go in as
  // 64-bit values, a bool becomes 1 or 0, and a Date becomes its day number. Any other alternative
  // throws.
  void Bind(int index, const FieldValue& value) {
    if (IsNull(value)) {
      BindNull(index);
    } else if (auto* text = std::get_if<std::string>(&value)) {
      BindText(index, *text);
    } else if (auto* number = std::get_if<int64_t>(&value)) {
      BindInt(index, *number);
    } else if (auto* flag = std::get_if<bool>(&value)) {
      BindInt(index, *flag ? 1 : 0);
    } else if (auto* date = std::get_if<Date>(&value)) {
      BindInt(index, date->day);
    } else {
      throw std::runtime_error("SQLite: a contact value of an unexpected type");
    }
  }
  // Steps once: true with a row, false when done.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other result code throws; Fail never returns.
    Fail(db_, "step");
  }
  // Fetches every column of the current row, as a caller showing it would.
  void ReadRow() {
    const int columns = sqlite3_column_count(stmt_);
    for (int i = 0; i < columns; ++i) {
      // Text columns are fetched as text and their length is taken. Every other type, null
      // included, is read as an integer.
      if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) {
        sqlite3_column_text(stmt_, i);
        sqlite3_column_bytes(stmt_, i);
      } else {
        sqlite3_column_int64(stmt_, i);
      }
    }
  }
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  // Reset readies the statement to run again, and its bindings stay as they were set.
  void Reset() { sqlite3_reset(stmt_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs `statement` to completion and resets it, also when stepping throws.
void Run(Statement& statement) {
  // The guard resets the statement even when Step throws, so a failed statement is not left
  // mid-run for the next call.
  struct ResetOnExit {
    Statement& s;
    ~ResetOnExit() { s.Reset(); }
  } reset{statement};
  while (statement.Step()) {
  }
}

struct Database {
  // A read-only open never creates the file, while a read-write open creates it if it is absent.
  // On failure, any handle sqlite3_open_v2 returned is closed before the throw. synchronous
  // applies per connection, so it is set on every writable one.
  explicit Database(const std::string& path, bool readOnly) {
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw std::runtime_error("SQLite: cannot open " + path + ": " + message);
    }
    if (!readOnly) Exec(db, "PRAGMA synchronous=OFF");
  }
  ~Database() { sqlite3_close(db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* db = nullptr;
};

}  // namespace

// An open connection with the workload's statements prepared once.
struct SqliteAddressStore::Connection {
  // locate covers a half-open NOCASE range [?1, ?2) on LName and keeps the first row in name
  // order. atPosition skips ?1 rows of the name order. update and remove select by ZIndex.
  explicit Connection(const std::string& path)
      : database(path, false),
        insert(database.db, InsertStatement()),
        locate(database.db, std::string("SELECT * FROM ") + kAddressTable +
                                R"( WHERE "LName" >= ?1 COLLATE NOCASE AND "LName" < ?2 COLLATE NOCASE)" +
                                R"( ORDER BY "LName" COLLATE NOCASE LIMIT 1)"),
        atPosition(database.db, LastNameOrder(false) + " LIMIT 1 OFFSET ?1"),
        count(database.db, std::string("SELECT COUNT(*) FROM ") + kAddressTable),
        update(database.db, std::string("UPDATE ") + kAddressTable + R"( SET "City" = ?1 WHERE "ZIndex" = ?2)"),
        remove(database.db, std::string("DELETE FROM ") + kAddressTable + R"( WHERE "ZIndex" = ?1)") {}

  Database database;  // declared first: closed after the statements are finalized
  Statement insert;
  Statement locate;
  Statement atPosition;
  Statement count;
  Statement update;
  Statement remove;
};

// The file sits in the folder, named after the table with a .sqlite extension. Nothing is opened
// until CreateForBulk or OpenShared runs.
SqliteAddressStore::SqliteAddressStore(std::string folder, std::string journalMode)
    : path_(std::move(folder) + "/" + kAddressTable + ".sqlite"), journalMode_(std::move(journalMode)) {}

SqliteAddressStore::~SqliteAddressStore() = default;

std::string SqliteAddressStore::Settings() const {
  return std::string("SQLite ") + sqlite3_libversion() + ": journal_mode=" + journalMode_ +
         ", synchronous=OFF, default page cache; bulk load in one transaction, other changes autocommit";
}

SqliteAddressStore::Connection& SqliteAddressStore::Open() {
  if (!connection_) throw std::logic_error("SQLite store used while closed");
  return *connection_;
}

// The -wal, -shm and -journal files are removed as well, so no file from an earlier run stays
// beside the new database. The schema is written through a short-lived connection that closes at
// the brace; journal_mode=wal is stored in the file, so later connections keep it. BEGIN then
// opens the one transaction that all BulkAppend calls run in.
void SqliteAddressStore::CreateForBulk() {
  Close();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_ + suffix);
  {
    Database fresh(path_, false);
    Exec(fresh.db, "PRAGMA journal_mode=" + journalMode_);
    for (const std::string& statement : SchemaStatements()) Exec(fresh.db, statement);
  }
  connection_ = std::make_unique<Connection>(path_);
  Exec(connection_->database.db, "BEGIN");
}

// Each contact goes through Append, so inside the open transaction only the prepared insert is
// repeated.
void SqliteAddressStore::BulkAppend(const std::vector<Contact>& contacts) {
  for (const Contact& contact : contacts) Append(contact);
}

// Commits and closes, so the next phase must call OpenShared.
void SqliteAddressStore::FinishBulk() {
  Exec(Open().database.db, "COMMIT");
  Close();
}

void SqliteAddressStore::OpenShared() {
  if (!connection_) connection_ = std::make_unique<Connection>(path_);
}

void SqliteAddressStore::Close() { connection_.reset(); }

// Uses a read-only connection and a statement prepared for this call only, so the walk includes
// the opening cost and needs no shared connection. It stops after count rows or at the end of the
// table.
void SqliteAddressStore::WalkFirst(int count, bool descending) {
  Database database(path_, true);
  Statement walk(database.db, LastNameOrder(descending) + " LIMIT ?1");
  walk.BindInt(1, count);
  while (walk.Step()) walk.ReadRow();
}

// Every parameter is bound again on each call, which overwrites the previous contact's values, so
// the contact needs a value for every column. The returned rowid is the ZIndex the table assigned.
int64_t SqliteAddressStore::Append(const Contact& contact) {
  Connection& c = Open();
  for (size_t i = 1; i < kAddressColumns.size(); ++i) c.insert.Bind(static_cast<int>(i), contact[i]);
  Run(c.insert);
  return sqlite3_last_insert_rowid(c.database.db);
}

// LName LIKE 'prefix%' is what is meant, but LIKE with a bound pattern makes
// SQLite prepare the statement again on every binding (about five times
// slower). The key range below is the plan its LIKE optimisation would make
// for a literal pattern, so SQLite is measured at its best.
bool SqliteAddressStore::LocatePrefix(const std::string& prefix) {
  Connection& c = Open();
  std::string low;
  // Both bounds are lower-cased so they sit in the index's NOCASE order. For example, the prefix
  // Ab gives low ab and high ac, which covers Abbott but not Acton. An empty prefix leaves both
  // bounds empty, and that empty range finds nothing.
  for (char ch : prefix) low.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  std::string high = low;
  if (!high.empty()) ++high.back();  // ASCII letters: the next character sorts after every continuation
  c.locate.BindText(1, low);
  c.locate.BindText(2, high);
  const bool found = c.locate.Step();
  if (found) c.locate.ReadRow();
  // Resetting after the read frees the statement for the next lookup.
  c.locate.Reset();
  return found;
}

// OFFSET skips position rows of the name order, so position 0 reads the first record; past the
// end, nothing is read.
void SqliteAddressStore::ReadAtPosition(uint32_t position) {
  Connection& c = Open();
  c.atPosition.BindInt(1, position);
  if (c.atPosition.Step()) c.atPosition.ReadRow();
  c.atPosition.Reset();
}

// The single row COUNT(*) returns is read, then the statement is reset for reuse.
uint64_t SqliteAddressStore::RecordCount() {
  Connection& c = Open();
  c.count.Step();
  const int64_t count = c.count.Int(0);
  c.count.Reset();
  return static_cast<uint64_t>(count);
}

// A ZIndex that matches no row changes nothing and does not throw.
void SqliteAddressStore::UpdateCity(int64_t zindex, const std::string& city) {
  Connection& c = Open();
  c.update.BindText(1, city);
  c.update.BindInt(2, zindex);
  Run(c.update);
}

void SqliteAddressStore::DeleteRecord(int64_t zindex) {
  Connection& c = Open();
  c.remove.BindInt(1, zindex);
  Run(c.remove);
}

// Along the LName index SQLite reads rows as they are stepped, so a LIMIT
// costs nothing there and keeps its planner on that index. Without an index
// a LIMIT lets it keep only the first rows of its sort; the whole result is
// sorted only when the query asks for all of it.
void SqliteAddressStore::QueryFirst(const std::string& where, QueryOrder order, QueryRows rows, int count) {
  std::string sql = std::string("SELECT * FROM ") + kAddressTable;
  if (!where.empty()) sql += " WHERE " + where;
  sql += order == QueryOrder::LastNameNoCase ? R"( ORDER BY "LName" COLLATE NOCASE)" : R"( ORDER BY "City")";
  // Name-ordered queries always get the LIMIT, as the note above explains, while City-ordered ones
  // get it only for Top. For example, City order without Top and count 10 has no LIMIT, and the
  // loop reads 10 rows of the fully sorted result.
  const bool limited = rows == QueryRows::Top || order == QueryOrder::LastNameNoCase;
  if (limited) sql += " LIMIT " + std::to_string(count);
  // Prepared per call, because the text changes with where and count.
  Statement query(Open().database.db, sql);
  for (int row = 0; row < count && query.Step(); ++row) query.ReadRow();
}

// The condition is pasted into the text, so where must be non-empty SQL that SQLite accepts.
uint64_t SqliteAddressStore::CountWhere(const std::string& where) {
  Statement count(Open().database.db, std::string("SELECT COUNT(*) FROM ") + kAddressTable + " WHERE " + where);
  count.Step();
  return static_cast<uint64_t>(count.Int(0));
}

// A plain LName = ?1 compares with the column's binary collation and would
// scan the table; naming NOCASE lets SQLite use its LName index. The
// generated names differ in more than case, so the count is the same.
uint64_t SqliteAddressStore::CountLastName(const std::string& name) {
  Statement count(Open().database.db,
                  std::string("SELECT COUNT(*) FROM ") + kAddressTable + R"( WHERE "LName" = ?1 COLLATE NOCASE)");
  count.BindText(1, name);
  count.Step();
  return static_cast<uint64_t>(count.Int(0));
}

// sqlite3_changes64 reports the rows this UPDATE changed on the shared connection, which here is
// every row.
uint64_t SqliteAddressStore::SetAllMarked(bool marked) {
  Connection& c = Open();
  Statement update(c.database.db, std::string("UPDATE ") + kAddressTable + R"( SET "Marked" = ?1)");
  update.BindInt(1, marked ? 1 : 0);
  Run(update);
  return static_cast<uint64_t>(sqlite3_changes64(c.database.db));
}

}  // namespace vesk::bench

namespace vesk::bench {

// Opens its own writable connection. The callback keeps only the first value of the first row, and
// integrity_check returns ok there only when it finds nothing wrong; any reported problem makes
// the result false.
bool SqliteAddressStore::CheckIntegrity() {
  Database database(path_, false);
  std::string result;
  auto first = [](void* out, int, char** values, char**) {
    if (static_cast<std::string*>(out)->empty() && values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
    return 0;
  };
  Check(database.db, sqlite3_exec(database.db, "PRAGMA integrity_check", first, &result, nullptr), "integrity_check");
  return result == "ok";
}

// Like the other maintenance calls, it works through its own connection, and any shared connection
// is left as it is.
void SqliteAddressStore::RebuildIndexes() {
  Database database(path_, false);
  Exec(database.db, "REINDEX");
}

void SqliteAddressStore::Compact() {
  Database database(path_, false);
  Exec(database.db, "VACUUM");
}

// Any older copy is removed first, because VACUUM INTO needs a target that does not exist or is
// empty.
void SqliteAddressStore::CopyBeside() {
  const std::string copy = path_ + "-copy";
  std::filesystem::remove(copy);
  Database database(path_, false);
  Exec(database.db, "VACUUM INTO '" + copy + "'");  // the path is ours, built from the bench folder
}

}  // namespace vesk::bench
