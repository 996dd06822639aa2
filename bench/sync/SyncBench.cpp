// What syncing changes to the device costs: a person posting one record at
// a time (each post followed by the flush that syncs the table's changed
// files, as the data module does), and 1,000 appends written as one batch
// and synced once at its end, as an import does. Each is also run without
// the flush, the figure from before changes were synced: that run only
// leaves the flush out, it is no switch of the engine's.
//
//   sync_bench [--dir=FOLDER] [--posts=N]
//
// FOLDER (by default a temporary folder) should lie on the device whose
// syncs are to be measured.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"

namespace vesk::bench {
namespace {

constexpr int kAppends = 1000;

FieldDefinition Field(const std::string& name, uint8_t type, uint8_t size = 0, uint8_t subtype = 0) {
  FieldDefinition field;
  field.name = name;
  field.type = type;
  field.size = size;
  field.subtype = subtype;
  return field;
}

// A small address table: ID, names, city and a memo, with a primary index
// and one on the last name.
TableDefinition Contacts() {
  TableDefinition definition;
  definition.data.fields = {Field("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), Field("LName", kTypeString, 40),
                            Field("FName", kTypeString, 40), Field("City", kTypeString, 40),
                            Field("Comment", kTypeBlob, 0, kSubtypeMemo)};
  IndexDefinition primary;
  primary.fieldNumbers = {1};
  primary.fieldDescending = {false};
  primary.unique = true;
  definition.primary = primary;
  IndexDefinition byName;
  byName.name = "LNameIndex";
  byName.fieldNumbers = {2};
  byName.fieldDescending = {false};
  byName.caseInsensitive = true;
  definition.secondaries = {byName};
  return definition;
}

void Fill(TDataCursor& cursor, std::vector<uint8_t>& record, int serial) {
  cursor.InitRecord(record);
  cursor.PutField(record, 1, "Name" + std::to_string(serial * 7919 % 100003));
  cursor.PutField(record, 2, "First" + std::to_string(serial));
  cursor.PutField(record, 3, std::string("Lyon"));
  cursor.PutField(record, 4, std::string(300, static_cast<char>('a' + serial % 26)));
}

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int Run(const std::string& folder, int posts) {
  auto session = std::make_shared<TDataSession>("Bench");
  auto directory = session->OpenDirectory(folder);
  directory->CreateTable("Contacts", Contacts(), IfExists::Replace);
  TDataCursor cursor(directory->OpenTable("Contacts", false, false), false);
  std::vector<uint8_t> record;
  int serial = 0;
  for (; serial < 2000; ++serial) {  // a table that is not empty
    Fill(cursor, record, serial);
    cursor.Append(record);
  }
  cursor.FlushBuffers();

  std::printf("%-52s %12s\n", "operation", "milliseconds");
  auto report = [](const char* what, double ms) { std::printf("%-52s %12.3f\n", what, ms); };
  for (bool flush : {false, true}) {
    const double append = Milliseconds([&] {
      for (int i = 0; i < posts; ++i) {
        Fill(cursor, record, serial++);
        cursor.Append(record);
        if (flush) cursor.FlushBuffers();
      }
    });
    report(flush ? "post of a new record, then flush (per record)" : "post of a new record, no flush (per record)",
           append / posts);
    const double change = Milliseconds([&] {
      for (int i = 0; i < posts; ++i) {
        cursor.GotoRecordId(1 + i);
        std::vector<uint8_t> shown;
        cursor.GetCurrent(shown);
        cursor.Edit(shown, record);
        cursor.PutField(record, 3, "City" + std::to_string(serial++));
        cursor.PutField(record, 4, std::string(400, static_cast<char>('a' + serial % 26)));
        cursor.Post(record);
        if (flush) cursor.FlushBuffers();
      }
    });
    report(flush ? "post of a changed record and memo, then flush" : "post of a changed record and memo, no flush",
           change / posts);
  }
  for (bool flush : {false, true}) {
    const double batch = Milliseconds([&] {
      auto guard = cursor.Table().BeginBatch();
      for (int i = 0; i < kAppends; ++i) {
        Fill(cursor, record, serial++);
        cursor.Append(record);
      }
      guard.Commit();
      if (flush) cursor.FlushBuffers();
    });
    report(flush ? "1,000 appends in one batch, then flush" : "1,000 appends in one batch, no flush", batch);
  }
  for (bool flush : {false, true}) {
    const double each = Milliseconds([&] {
      for (int i = 0; i < kAppends; ++i) {
        Fill(cursor, record, serial++);
        cursor.Append(record);
      }
      if (flush) cursor.FlushBuffers();
    });
    report(flush ? "1,000 appends written through, then one flush" : "1,000 appends written through, no flush",
           each);
  }
  return 0;
}

}  // namespace
}  // namespace vesk::bench

int main(int argc, char** argv) {
  std::string folder;
  int posts = 50;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--dir=", 0) == 0) {
      folder = argument.substr(6);
    } else if (argument.rfind("--posts=", 0) == 0) {
      posts = std::max(1, std::atoi(argument.c_str() + 8));
    } else {
      std::fprintf(stderr, "usage: sync_bench [--dir=FOLDER] [--posts=N]\n");
      return 2;
    }
  }
  const bool temporary = folder.empty();
  if (temporary) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-sync-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    folder = pattern;
  }
  const int status = vesk::bench::Run(folder, posts);
  if (temporary) std::filesystem::remove_all(folder);
  return status;
}
