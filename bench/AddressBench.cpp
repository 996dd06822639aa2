// The address-book workload on our engine and on SQLite, side by side.
//
//   engine_bench [--sizes=10000,100000] [--full] [--dir=FOLDER] [--keep]
//                [--sqlite-journal=wal|delete] [--fresh-cache]
//                [--warm-memory=GB] [Google Benchmark flags]
//
// Each size gets one table per store, built by the bulk-append benchmark (or
// before the first operation that needs it when that one is filtered out) in
// a temporary folder, and reused by the other operations. Contact generation
// is never timed. A built table's files are written to disk and read back
// once, as after a restart (bench/PageCache.h); --fresh-cache leaves them in
// the page cache as the bulk load wrote them. --warm-memory touches and
// releases that much free memory right before each timed run of an operation
// that writes files of about the table's size (bench/FreeMemory.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ComparisonReporter.h"
#include "bench/ContactGenerator.h"
#include "bench/EngineAddressStore.h"
#include "bench/FreeMemory.h"
#include "bench/PageCache.h"
#include "bench/SqliteAddressStore.h"

namespace vesk::bench {
namespace {

constexpr size_t kBatch = 1000;                  // appends, updates, deletes per timed batch
constexpr size_t kLocates = 10000;               // prefix searches per timed batch
constexpr int kWalkLength = 50;                  // records read by the opening walk
constexpr size_t kGenerateChunk = 10000;         // contacts generated between timed bulk appends
constexpr int kChangeRounds = 5;                 // timed batches of changes, so tables grow predictably
constexpr int kQueryRows = 50;                   // rows read from an opened SQL query
constexpr int kUpdateAllRounds = 2;              // sets Marked on, then off again
constexpr const char* kFrequentName = "Barton";  // one of the 500 generated last names

struct Options {
  std::vector<size_t> sizes = {10000, 100000};
  std::string folder;
  bool keep = false;
  std::string journalMode = "delete";  // SQLite's default; WAL slows its large transactions down
  bool settleCache = true;
  size_t warmBytes = 0;  // free memory warmed before operations that write large files
};

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "engine_bench: %s\n"
               "usage: engine_bench [--sizes=N,N,...] [--full] [--dir=FOLDER] [--keep]\n"
               "                    [--sqlite-journal=wal|delete] [--fresh-cache] [--warm-memory=GB]\n"
               "                    [--benchmark_...]\n",
               problem.c_str());
  std::exit(2);
}

std::vector<size_t> ParseSizes(const std::string& list) {
  std::vector<size_t> sizes;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    char* rest = nullptr;
    const unsigned long long value = std::strtoull(item.c_str(), &rest, 10);
    if (item.empty() || *rest != '\0' || value < 2 * kBatch) Usage("bad size '" + item + "' (at least 2000)");
    sizes.push_back(static_cast<size_t>(value));
    start = end + 1;
  }
  return sizes;
}

// Takes this program's flags out of argv, leaving the benchmark library's.
Options TakeOptions(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const std::string& flag) { return arg.substr(flag.size()); };
    if (arg.rfind("--sizes=", 0) == 0) {
      options.sizes = ParseSizes(value("--sizes="));
    } else if (arg == "--full") {
      options.sizes = {10000, 100000, 1000000};
    } else if (arg.rfind("--dir=", 0) == 0) {
      options.folder = value("--dir=");
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg.rfind("--sqlite-journal=", 0) == 0) {
      options.journalMode = value("--sqlite-journal=");
      if (options.journalMode != "wal" && options.journalMode != "delete") Usage("bad journal mode");
    } else if (arg == "--fresh-cache") {
      options.settleCache = false;
    } else if (arg.rfind("--warm-memory=", 0) == 0) {
      const std::string gigabytes = value("--warm-memory=");
      char* rest = nullptr;
      const double amount = std::strtod(gigabytes.c_str(), &rest);
      if (gigabytes.empty() || *rest != '\0' || !(amount >= 0 && amount <= 64)) Usage("bad amount of memory to warm");
      options.warmBytes = static_cast<size_t>(amount * (1ull << 30));
    } else if (arg == "--help") {
      Usage("the address-book workload on our engine and on SQLite");
    } else if (arg.rfind("--benchmark_", 0) == 0) {
      argv[kept++] = argv[i];
    } else {
      Usage("unknown argument '" + arg + "'");
    }
  }
  argc = kept;
  return options;
}

using Clock = std::chrono::steady_clock;

template <typename Work>
double Seconds(Work&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One store's table at one size and what the workload knows about it. The
// ZIndex values of live records are firstLive .. lastId: deletions always
// take the oldest records, appends get new, higher numbers.
struct Subject {
  std::unique_ptr<AddressStore> store;
  std::string folder;  // the store's files
  size_t size = 0;
  bool built = false;
  bool shared = false;
  int64_t firstLive = 1;
  int64_t lastId = 0;
  uint64_t nextSerial = 0;  // contact number of the next append
};

class Workload {
 public:
  Workload(const ContactGenerator& generator, bool settleCache, size_t warmBytes)
      : generator_(generator), settleCache_(settleCache), warmBytes_(warmBytes) {}

  // Creates the table and bulk-appends `size` contacts; returns the time spent
  // appending and closing.
  double Build(Subject& s) {
    s.store->Close();
    s.shared = false;
    s.built = false;
    s.store->CreateForBulk();
    WarmMemory();
    double seconds = 0;
    for (size_t first = 0; first < s.size; first += kGenerateChunk) {
      const auto contacts = generator_.Batch(first, std::min(kGenerateChunk, s.size - first));
      seconds += Seconds([&] { s.store->BulkAppend(contacts); });
    }
    seconds += Seconds([&] { s.store->FinishBulk(); });
    if (settleCache_) SettlePageCache(s.folder);
    s.built = true;
    s.firstLive = 1;
    s.lastId = static_cast<int64_t>(s.size);
    s.nextSerial = s.size;
    return seconds;
  }

  void EnsureBuilt(Subject& s) {
    if (!s.built) (void)Build(s);
  }

  void EnsureShared(Subject& s) {
    EnsureBuilt(s);
    if (!s.shared) s.store->OpenShared();
    s.shared = true;
  }

  void EnsureClosed(Subject& s) {
    EnsureBuilt(s);
    s.store->Close();
    s.shared = false;
  }

  const ContactGenerator& Generator() const { return generator_; }

  // Called by an operation that writes files of about the table's size,
  // right before the timed part.
  void WarmMemory() const { WarmFreeMemory(warmBytes_); }

 private:
  const ContactGenerator& generator_;
  bool settleCache_;
  size_t warmBytes_;  // --warm-memory
};

// One iteration of an operation: it prepares its input untimed and returns
// the seconds the measured part took.
using Operation = std::function<double(Workload&, Subject&, benchmark::State&)>;

struct OperationSpec {
  std::string label;
  std::string key;  // benchmark name part
  Operation run;
  int iterations = 0;  // 0: as many as the benchmark library wants
};

// The SQL side of the workload: the main list's queries, counts and the
// mass update. The update comes last: it changes the marks the reads select.
void AddSqlOperations(std::vector<OperationSpec>& ops) {
  struct Select {
    const char* label;
    const char* key;
    const char* where;
    QueryOrder order;
    QueryRows rows;
  };
  for (const Select& select :
       {Select{"SQL live main query: open + first 50 by LName NOCASE", "SqlMain50", "", QueryOrder::LastNameNoCase,
               QueryRows::All},
        Select{"SQL main query WHERE Category = 'Amis' (30 %)", "SqlCategory50", "Category = 'Amis'",
               QueryOrder::LastNameNoCase, QueryRows::All},
        Select{"SQL main query WHERE Marked = true (10 %)", "SqlMarked50", "Marked = true", QueryOrder::LastNameNoCase,
               QueryRows::All},
        Select{"SQL ORDER BY City (no index): open all + first 50", "SqlCity50", "", QueryOrder::City,
               QueryRows::All},
        Select{"SQL ORDER BY City (no index): top 50", "SqlCityTop50", "", QueryOrder::City, QueryRows::Top}}) {
    // A canned result of every row is a copy of the table.
    const bool copiesTable = select.order == QueryOrder::City && select.rows == QueryRows::All;
    ops.push_back({select.label, select.key, [select, copiesTable](Workload& w, Subject& s, benchmark::State&) {
                     w.EnsureShared(s);
                     if (copiesTable) w.WarmMemory();
                     return Seconds([&] { s.store->QueryFirst(select.where, select.order, select.rows, kQueryRows); });
                   }});
  }
  // A count records the number it found beside its time.
  auto counting = [](std::function<uint64_t(AddressStore&)> count) -> Operation {
    return [count](Workload& w, Subject& s, benchmark::State& state) {
      w.EnsureShared(s);
      uint64_t records = 0;
      const double seconds = Seconds([&] { records = count(*s.store); });
      state.counters["records"] = static_cast<double>(records);
      return seconds;
    };
  };
  ops.push_back({"SQL count LName LIKE '%dup%' (full scan)", "SqlCountLike",
                 counting([](AddressStore& store) { return store.CountWhere("LName LIKE '%dup%'"); })});
  ops.push_back({std::string("SQL count LName = '") + kFrequentName + "' ignoring case (NOCASE index)", "SqlCountName",
                 counting([](AddressStore& store) { return store.CountLastName(kFrequentName); })});
  ops.push_back({"SQL UPDATE all: SET Marked = :NewValue", "SqlUpdateAll",
                 [](Workload& w, Subject& s, benchmark::State& state) {
                   w.EnsureShared(s);
                   w.WarmMemory();
                   const bool marked = state.iterations() % 2 == 0;
                   uint64_t rows = 0;
                   const double seconds = Seconds([&] { rows = s.store->SetAllMarked(marked); });
                   state.counters["rows"] = static_cast<double>(rows);
                   return seconds;
                 },
                 kUpdateAllRounds});
}

// Table maintenance on the closed table, last: optimise rewrites the files
// every other operation works on, so it comes after those that only read
// them (verify, copy). Our optimise writes its new data file past the page
// cache, SQLite's VACUUM through it: a copy right after it would read a
// cold table on one side only.
void AddMaintenanceOperations(std::vector<OperationSpec>& ops) {
  auto closed = [](std::function<void(AddressStore&)> work, bool writesTable = true) -> Operation {
    return [work, writesTable](Workload& w, Subject& s, benchmark::State&) {
      w.EnsureClosed(s);
      if (writesTable) w.WarmMemory();
      return Seconds([&] { work(*s.store); });
    };
  };
  ops.push_back({"verify table (SQLite: PRAGMA integrity_check)", "Verify",
                 closed(
                     [](AddressStore& store) {
                       if (!store.CheckIntegrity()) throw std::runtime_error(store.Name() + ": integrity check failed");
                     },
                     false)});
  ops.push_back({"repair with index rebuild (SQLite: REINDEX)", "RebuildIndexes",
                 closed([](AddressStore& store) { store.RebuildIndexes(); })});
  ops.push_back({"copy into another folder (SQLite: VACUUM INTO)", "Copy",
                 closed([](AddressStore& store) { store.CopyBeside(); })});
  ops.push_back({"optimise (SQLite: VACUUM)", "Optimize", closed([](AddressStore& store) { store.Compact(); })});
}

std::vector<OperationSpec> Operations(const std::vector<std::string>& prefixes) {
  std::vector<OperationSpec> ops;
  ops.push_back({"bulk append N (exclusive / 1 transaction)", "BulkAppend",
                 [](Workload& w, Subject& s, benchmark::State&) { return w.Build(s); }, 1});
  ops.push_back({"1,000 appends (shared / autocommit)", "Append1000",
                 [](Workload& w, Subject& s, benchmark::State&) {
                   w.EnsureShared(s);
                   const auto contacts = w.Generator().Batch(s.nextSerial, kBatch);
                   s.nextSerial += kBatch;
                   return Seconds([&] {
                     for (const Contact& contact : contacts) s.lastId = s.store->Append(contact);
                   });
                 },
                 kChangeRounds});
  for (bool descending : {false, true}) {
    ops.push_back({descending ? "open + first 50 by LName, descending" : "open + first 50 by LName, ascending",
                   descending ? "Walk50Desc" : "Walk50Asc", [descending](Workload& w, Subject& s, benchmark::State&) {
                     w.EnsureClosed(s);
                     return Seconds([&] { s.store->WalkFirst(kWalkLength, descending); });
                   }});
  }
  ops.push_back({"10,000 case-insensitive LName prefix locates", "Locate10000",
                 [&prefixes](Workload& w, Subject& s, benchmark::State& state) {
                   w.EnsureShared(s);
                   size_t hits = 0;
                   const double seconds = Seconds([&] {
                     for (const std::string& prefix : prefixes) hits += s.store->LocatePrefix(prefix) ? 1 : 0;
                   });
                   state.counters["hits"] = static_cast<double>(hits);
                   return seconds;
                 }});
  ops.push_back({"jump to the middle of LName order", "JumpMiddle", [](Workload& w, Subject& s, benchmark::State&) {
                   w.EnsureShared(s);
                   return Seconds([&] { s.store->ReadAtPosition(static_cast<uint32_t>(s.size / 2)); });
                 }});
  ops.push_back({"record count", "RecordCount", [](Workload& w, Subject& s, benchmark::State& state) {
                   w.EnsureShared(s);
                   uint64_t count = 0;
                   const double seconds = Seconds([&] { count = s.store->RecordCount(); });
                   state.counters["records"] = static_cast<double>(count);
                   return seconds;
                 }});
  ops.push_back({"1,000 point updates of City", "Update1000",
                 [](Workload& w, Subject& s, benchmark::State&) {
                   w.EnsureShared(s);
                   Random random(s.nextSerial + static_cast<uint64_t>(s.lastId));
                   const auto span = static_cast<size_t>(s.lastId - s.firstLive + 1);
                   std::vector<std::pair<int64_t, std::string>> changes;
                   for (size_t i = 0; i < kBatch; ++i) {
                     changes.emplace_back(s.firstLive + static_cast<int64_t>(random.Below(span)),
                                          w.Generator().City(random.Next()));
                   }
                   return Seconds([&] {
                     for (const auto& [zindex, city] : changes) s.store->UpdateCity(zindex, city);
                   });
                 },
                 kChangeRounds});
  ops.push_back({"delete + re-append 1,000 records", "DeleteAppend1000",
                 [](Workload& w, Subject& s, benchmark::State&) {
                   w.EnsureShared(s);
                   const auto contacts = w.Generator().Batch(s.nextSerial, kBatch);
                   s.nextSerial += kBatch;
                   const int64_t first = s.firstLive;
                   s.firstLive += static_cast<int64_t>(kBatch);
                   return Seconds([&] {
                     for (size_t i = 0; i < kBatch; ++i) s.store->DeleteRecord(first + static_cast<int64_t>(i));
                     for (const Contact& contact : contacts) s.lastId = s.store->Append(contact);
                   });
                 },
                 kChangeRounds});
  AddSqlOperations(ops);
  AddMaintenanceOperations(ops);
  return ops;
}

int Main(int argc, char** argv) {
  Options options = TakeOptions(argc, argv);
  const bool temporary = options.folder.empty();
  if (temporary) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    options.folder = pattern;
  }
  options.folder = std::filesystem::absolute(options.folder).string();

  const ContactGenerator generator;
  const std::vector<std::string> prefixes = generator.Prefixes(kLocates, 2026);
  Workload workload(generator, options.settleCache, options.warmBytes);
  const std::vector<OperationSpec> operations = Operations(prefixes);

  std::vector<std::unique_ptr<Subject>> subjects;  // per size: ours, SQLite
  for (size_t size : options.sizes) {
    const std::filesystem::path base = std::filesystem::path(options.folder) / std::to_string(size);
    for (const char* engine : {"vesk", "sqlite"}) std::filesystem::create_directories(base / engine);
    auto ours = std::make_unique<Subject>();
    ours->folder = (base / "vesk").string();
    ours->store = std::make_unique<EngineAddressStore>(ours->folder);
    ours->size = size;
    auto theirs = std::make_unique<Subject>();
    theirs->folder = (base / "sqlite").string();
    theirs->store = std::make_unique<SqliteAddressStore>(theirs->folder, options.journalMode);
    theirs->size = size;
    subjects.push_back(std::move(ours));
    subjects.push_back(std::move(theirs));
  }

  std::vector<std::string> labels;
  labels.reserve(operations.size());
  for (const OperationSpec& op : operations) labels.push_back(op.label);
  std::vector<std::string> notes = {subjects[0]->store->Settings(), subjects[1]->store->Settings(),
                                    "batches of 1,000 changes run " + std::to_string(kChangeRounds) +
                                        " times each; appends grow the table beyond its nominal size",
                                    "tables in " + options.folder};
  if (options.warmBytes > 0) {
    notes.push_back(std::to_string(options.warmBytes >> 20) +
                    " MB of free memory warmed before each run of an operation that writes large files");
  }
  ComparisonReporter reporter(labels, {subjects[0]->store->Name(), subjects[1]->store->Name()}, notes);

  for (size_t i = 0; i < subjects.size(); i += 2) {
    for (size_t op = 0; op < operations.size(); ++op) {
      for (size_t engine = 0; engine < 2; ++engine) {
        Subject* subject = subjects[i + engine].get();
        const std::string name =
            operations[op].key + "/" + subject->store->Name() + "/" + std::to_string(subject->size);
        const Operation& run = operations[op].run;
        auto* bench = benchmark::RegisterBenchmark(name.c_str(), [&run, &workload, subject](benchmark::State& state) {
          try {
            for (auto _ : state) state.SetIterationTime(run(workload, *subject, state));
          } catch (const std::exception& error) {
            state.SkipWithError(error.what());
          }
        });
        bench->UseManualTime()->Unit(benchmark::kMillisecond);
        if (operations[op].iterations > 0) bench->Iterations(operations[op].iterations);
        reporter.Expect(name, op, engine, subject->size);
      }
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  subjects.clear();  // closes every table before the folder goes
  if (temporary && !options.keep) std::filesystem::remove_all(options.folder);
  return 0;
}

}  // namespace
}  // namespace vesk::bench

int main(int argc, char** argv) {
  try {
    return vesk::bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine_bench: %s\n", error.what());
    return 1;
  }
}
