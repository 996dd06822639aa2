// What the text exchange costs at address-book sizes, beside SQLite doing
// the same work: the export of every contact as delimited text (SQLite:
// the same lines from a SELECT), and the import of the program's own layout
// in add and replace mode (SQLite: what its shell's .import does, one
// transaction, into a table with the same indexes).
//
//   text_exchange_bench [--contacts=N,...]   (default 10000,100000)

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/DatMod.h"
#include "data/Installation.h"
#include "data/TextExport.h"
#include "data/TextImport.h"

namespace vesk::bench {
namespace {

// Measures the call with the steady clock and returns seconds, so anything the lambda does before
// its real work, such as reading a file, is counted too.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One check wraps open, exec, prepare and step, so all three success codes pass; any other status
// prints the connection's message and ends the process with status 1.
void Check(int status, sqlite3* db) {
  if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// A SQLite table of the address columns as text, with the address table's indexes.
sqlite3* OpenSqlite(const QString& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.toUtf8().constData(), &db), db);
  std::string columns;
  // Each name is double-quoted and joined with ", "; ZIndex alone becomes INTEGER PRIMARY KEY and
  // the rest TEXT, so ZIndex and LName give "ZIndex" INTEGER PRIMARY KEY, "LName" TEXT.
  for (const QString& column : QuexColumns())
    columns += (columns.empty() ? "" : ", ") + ("\"" + column.toStdString() + "\"") +
               (column == u"ZIndex" ? " INTEGER PRIMARY KEY" : " TEXT");
  Check(sqlite3_exec(db, ("CREATE TABLE GAddress (" + columns + ");"
                          "CREATE INDEX LNameIndex ON GAddress (LName COLLATE NOCASE);"
                          "CREATE INDEX FNameIndex ON GAddress (FName COLLATE NOCASE);"
                          "CREATE INDEX CompanyIndex ON GAddress (Company COLLATE NOCASE);")
                             .c_str(),
                         nullptr, nullptr, nullptr),
        db);
  return db;
}

// .import: one transaction, one prepared INSERT per line of the file.
void SqliteImport(sqlite3* db, const QString& file) {
  // The file is read and split inside the timed call, the same parsing the program's import does,
  // so the comparison includes it on both sides.
  const QList<TextRecord> records = SplitRecords(ReadTextFile(file).text, u'\t');
  std::string marks;
  // One placeholder per column: three columns give "?,?,?".
  for (qsizetype i = 0; i < QuexColumns().size(); ++i) marks += i ? ",?" : "?";
  sqlite3_stmt* insert = nullptr;
  // Without BEGIN every step would commit on its own; with the single COMMIT at the end the whole
  // file is one transaction.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  Check(sqlite3_prepare_v2(db, ("INSERT INTO GAddress VALUES (" + marks + ")").c_str(), -1, &insert, nullptr), db);
  for (const TextRecord& record : records) {
    for (int i = 0; i < QuexColumns().size(); ++i) {
      // The first column is always bound NULL, and so is every column past the end of a short
      // line.
      if (i == 0 || i >= record.fields.size()) {
        sqlite3_bind_null(insert, i + 1);
      } else {
        const QByteArray text = record.fields[i].text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because `text` is destroyed at the
        // end of each pass of the loop.
        sqlite3_bind_text(insert, i + 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
    Check(sqlite3_step(insert), db);
    // Reset lets the one prepared statement run again for the next line; every binding is replaced
    // on the next pass.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// The same lines as the export, from a SELECT.
void SqliteExport(sqlite3* db, const QString& path) {
  // QSaveFile writes to a temporary file and puts it in place only at commit, so the commit's cost
  // is inside the timing.
  QSaveFile file(path);
  file.open(QIODevice::WriteOnly);
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM GAddress ORDER BY LName COLLATE NOCASE", -1, &select, nullptr), db);
  const TextExportOptions options = QuexExportOptions();
  QStringList values;
  while (sqlite3_step(select) == SQLITE_ROW) {
    values.clear();
    for (int i = 0; i < sqlite3_column_count(select); ++i)
      values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i))));
    // Each row goes through the program's own ExportLine with the export's options and ends in
    // CRLF.
    file.write(ExportLine(values, options).toUtf8() + "\r\n");
  }
  sqlite3_finalize(select);
  file.commit();
}

qint64 Import(const QString& folder, const QString& file, bool replace) {
  TextImportPlan plan;
  plan.replace = replace;
  const TFieldDefs fields = AddressFields(folder);
  plan.assignment = QuexAssignment(fields);
  const PreparedImport prepared = PrepareImport(SplitRecords(ReadTextFile(file).text, u'\t'), plan, fields);
  return WriteImport(folder, prepared, plan);
}

void Run(int contacts) {
  QTemporaryDir root;
  const QString program = root.path() + "/program/";
  const QString data = root.path() + "/data";
  CreateProgramTables(program, BuiltInSchemas());
  CreateDataFolder(data, BuiltInSchemas(), QStringLiteral("F"));
  AddDemoContacts(data, contacts);
  const QString file = root.path() + "/quex.txt";

  double exportSeconds = 0;
  {
    TDatMod datMod(DatModHooks{});
    datMod.PointLookupTables(u'F');
    datMod.ConnectDataFolder(data, program);
    datMod.RebuildQuery(MainViewState{});
    exportSeconds = Seconds([&] { ExportText(datMod.Query, QuexExportOptions(), file); });
  }
  // Both imports read the same exported file, add first and then replace, each on the folder as
  // the one before left it.
  const double addSeconds = Seconds([&] { Import(data, file, false); });
  const double replaceSeconds = Seconds([&] { Import(data, file, true); });

  // The database is created untimed; its import runs first because its export reads the rows that
  // import stored.
  sqlite3* db = OpenSqlite(root.path() + "/bench.sqlite");
  const double sqliteImport = Seconds([&] { SqliteImport(db, file); });
  const double sqliteExport = Seconds([&] { SqliteExport(db, root.path() + "/sqlite.txt"); });
  sqlite3_close(db);

  // A ratio above 1 means the program took longer than SQLite for the same work.
  std::printf("%7d contacts  export %.3f s (%.0f contacts/s)  SQLite %.3f s  ratio %.2f\n", contacts, exportSeconds,
              contacts / exportSeconds, sqliteExport, exportSeconds / sqliteExport);
  std::printf("%7s           Quex import add %.3f s, replace %.3f s  SQLite .import %.3f s  ratios %.2f / %.2f\n",
              "", addSeconds, replaceSeconds, sqliteImport, addSeconds / sqliteImport, replaceSeconds / sqliteImport);
  std::fflush(stdout);
}

}  // namespace
}  // namespace vesk::bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::vector<int> sizes{10000, 100000};
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith("--contacts=")) {
      sizes.clear();
      // mid(11) drops the 11 characters of "--contacts="; each comma-separated part becomes one
      // size.
      for (const QString& size : argument.mid(11).split(u',')) sizes.push_back(size.toInt());
    } else {
      std::fprintf(stderr, "usage: %s [--contacts=N,...]\n", argv[0]);
      return 2;
    }
  }
  for (const int size : sizes) vesk::bench::Run(size);
  return 0;
}
