/*
 * Collects per-operation timings from Google Benchmark runs and prints them as one comparison
 * table after the normal console output. Expect must map each registered benchmark name to an
 * operation, engine and contact count before the runs are reported. ReportRuns then folds each
 * matching iteration run into a Measure keyed by size, operation and engine. Finalize prints one
 * block per size with both engines' mean times and their ratio, followed by the errors of cells
 * that never succeeded. Only engines 0 and 1 are read, so `engines` must hold at least two names.
 */
#include "bench/ComparisonReporter.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace vesk::bench {

namespace {

// Picks the first unit, from seconds downwards, that the value reaches, with nanoseconds as the
// fallback for anything smaller; 0.00042 s fails 1 and 1e-3 but reaches 1e-6, so it prints "420
// us".
std::string FormatTime(double seconds) {
  static constexpr struct {
    double scale;
    const char* unit;
  } kUnits[] = {{1.0, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  for (const auto& unit : kUnits) {
    if (seconds >= unit.scale || unit.scale == 1e-9) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3g %s", seconds / unit.scale, unit.unit);
      return text;
    }
  }
  return {};
}

// Groups the decimal digits in threes from the right: for 1234567 (7 digits) a comma goes before
// indexes 1 and 4, giving "1,234,567".
std::string FormatCount(size_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

}  // namespace

ComparisonReporter::ComparisonReporter(std::vector<std::string> operations, std::vector<std::string> engines,
                                       std::vector<std::string> notes)
    : operations_(std::move(operations)), engines_(std::move(engines)), notes_(std::move(notes)) {}

void ComparisonReporter::Expect(const std::string& name, size_t operation, size_t engine, size_t size) {
  // A later call with the same name replaces the earlier slot.
  expected_[name] = Slot{operation, engine, size};
}

void ComparisonReporter::ReportRuns(const std::vector<Run>& reports) {
  ConsoleReporter::ReportRuns(reports);
  for (const Run& run : reports) {
    // Only plain iteration runs count; aggregate rows such as the mean of repetitions are skipped
    // so their time is not added a second time.
    if (run.run_type != Run::RT_Iteration) continue;
    auto found = expected_.find(run.run_name.function_name);
    // Benchmarks never declared through Expect still get their console lines but stay out of the
    // table.
    if (found == expected_.end()) continue;
    const Slot& slot = found->second;
    Measure& measure = measured_[{slot.size, slot.operation, slot.engine}];
    // The Measure is created even for a failed run, so the cell appears in the table; a new error
    // overwrites an earlier one, while successful repetitions keep accumulating.
    if (run.error_occurred) {
      measure.error = run.error_message;
    } else if (run.iterations > 0) {
      // With manual timing the real time is the time the benchmark measured.
      measure.seconds += run.real_accumulated_time / static_cast<double>(run.iterations);
      // The run count lets Finalize turn the summed seconds back into a mean per repetition.
      ++measure.runs;
    }
  }
}

void ComparisonReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::FILE* out = stdout;
  std::fflush(out);
  std::fprintf(out, "\nAddress-book workload, time per operation (ratio = %s / %s; below 1 means %s is faster)\n",
               engines_[0].c_str(), engines_[1].c_str(), engines_[0].c_str());
  for (const std::string& note : notes_) std::fprintf(out, "  %s\n", note.c_str());

  std::set<size_t> sizes;
  // Cell starts with the size, so both the set and the map walk sizes in ascending order.
  for (const auto& [cell, measure] : measured_) sizes.insert(std::get<0>(cell));
  // Nine is the length of the "Operation" heading, so the first column is never narrower than its
  // title.
  size_t width = 9;
  for (const std::string& operation : operations_) width = std::max(width, operation.size());
  const std::string rule(width + 52, '-');
  std::fprintf(out, "%s\n%-*s %10s %12s %12s %10s\n%s\n", rule.c_str(), static_cast<int>(width), "Operation",
               "Contacts", engines_[0].c_str(), engines_[1].c_str(), "Ratio", rule.c_str());
  // Shows "-" when nothing was measured, "error" when every run of the cell failed, and otherwise
  // the mean time over the successful repetitions.
  auto cellText = [](const Measure* m) {
    if (m == nullptr) return std::string("-");
    if (m->runs == 0) return std::string(m->error.empty() ? "-" : "error");
    return FormatTime(m->seconds / m->runs);
  };
  for (size_t size : sizes) {
    for (size_t operation = 0; operation < operations_.size(); ++operation) {
      const Measure* ours = nullptr;
      const Measure* theirs = nullptr;
      if (auto it = measured_.find({size, operation, 0}); it != measured_.end()) ours = &it->second;
      if (auto it = measured_.find({size, operation, 1}); it != measured_.end()) theirs = &it->second;
      // An operation that neither engine ran at this size gets no row.
      if (ours == nullptr && theirs == nullptr) continue;
      std::string ratio = "-";
      // The ratio needs a successful mean on both sides and a non-zero second time to divide by;
      // otherwise it stays "-".
      if (ours != nullptr && theirs != nullptr && ours->runs > 0 && theirs->runs > 0 && theirs->seconds > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", (ours->seconds / ours->runs) / (theirs->seconds / theirs->runs));
        ratio = text;
      }
      std::fprintf(out, "%-*s %10s %12s %12s %10s\n", static_cast<int>(width), operations_[operation].c_str(),
                   FormatCount(size).c_str(), cellText(ours).c_str(), cellText(theirs).c_str(), ratio.c_str());
    }
    std::fprintf(out, "%s\n", rule.c_str());
  }
  for (const auto& [cell, measure] : measured_) {
    // Only cells with no successful run list their error; a cell that failed once but succeeded in
    // another repetition shows its time instead.
    if (measure.runs == 0 && !measure.error.empty()) {
      std::fprintf(out, "error: %s, %s, %s contacts: %s\n", engines_[std::get<2>(cell)].c_str(),
                   operations_[std::get<1>(cell)].c_str(), FormatCount(std::get<0>(cell)).c_str(),
                   measure.error.c_str());
    }
  }
  std::fflush(out);
}

}  // namespace vesk::bench
