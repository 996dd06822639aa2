#pragma once
// Prints Google Benchmark's usual lines and, at the end, one table that puts
// the two stores side by side: time per operation for each size and the
// ratio ours ÷ SQLite (below 1 means our engine is faster).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vesk::bench {

class ComparisonReporter : public benchmark::ConsoleReporter {
 public:
  // `engines` are the two stores, ours first; `notes` are printed above the table.
  ComparisonReporter(std::vector<std::string> operations, std::vector<std::string> engines,
                     std::vector<std::string> notes);

  // Declares that the benchmark registered as `name` measures `operation`
  // (index into operations) of `engine` at `size` contacts.
  void Expect(const std::string& name, size_t operation, size_t engine, size_t size);

  void ReportRuns(const std::vector<Run>& reports) override;
  void Finalize() override;

 private:
  struct Slot {
    size_t operation;
    size_t engine;
    size_t size;
  };
  struct Measure {
    double seconds = 0;  // summed over repetitions
    int runs = 0;
    std::string error;
  };
  using Cell = std::tuple<size_t, size_t, size_t>;  // size, operation, engine

  std::vector<std::string> operations_;
  std::vector<std::string> engines_;
  std::vector<std::string> notes_;
  std::map<std::string, Slot> expected_;
  std::map<Cell, Measure> measured_;
};

}  // namespace vesk::bench
