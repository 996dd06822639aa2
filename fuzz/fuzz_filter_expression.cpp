// Fuzz target: the input is a filter expression. It is compiled against a
// small table of every field family with each case/partial option pair and
// two languages, and each filter that compiles is asked about records with
// and without values. Only engine errors may come out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/DataCursor.h"
#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"
#include "engine/core/ExpressionFilter.h"
#include "engine/core/TableExpressionEnvironment.h"
#include "engine/files/EngineError.h"
#include "tests/support/Definitions.h"

namespace {

using namespace vesk;
using testing::MakeField;

// The table, its memo reader and the images of its records (the last one
// has no values at all).
struct FilterBench {
  // The session and directory stay alive alongside the table opened from them for as long as the
  // static bench lives.
  std::shared_ptr<TDataSession> session;
  std::shared_ptr<TDataDirectory> directory;
  std::shared_ptr<TDataTable> table;
  // Built on the table and handed to every Compile call, so filters can read the memo field.
  std::unique_ptr<TableExpressionEnvironment> environment;
  // Copied from the cursor, so filters compile against the same field list the record images use.
  std::vector<FieldDefinition> fields;
  // These images are read back after appending, so they hold whatever the engine filled in, such
  // as the auto-increment ID.
  std::vector<std::vector<uint8_t>> records;
};

// A table with no indexes and three records. The last record is appended straight after
// InitRecord, so every field in it is left without a value.
FilterBench BuildBench() {
  FilterBench bench;
  bench.session = std::make_shared<TDataSession>("FuzzFilter");
  bench.directory = bench.session->OpenDirectory("Memory");
  TableDefinition definition;
  definition.data.fields = {MakeField("ID", kTypeInteger, 0, kSubtypeAutoInc),
                            MakeField("LName", kTypeString, 20),
                            MakeField("FName", kTypeString, 20),
                            MakeField("Age", kTypeInteger),
                            MakeField("Cols", kTypeSmallInt),
                            MakeField("Born", kTypeDate),
                            MakeField("Starts", kTypeTime),
                            MakeField("Seen", kTypeTimestamp),
                            MakeField("Active", kTypeBoolean),
                            MakeField("Salary", kTypeFloat),
                            MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  bench.directory->CreateTable("People", definition, IfExists::Replace);
  bench.table = bench.directory->OpenTable("People", false, false);
  bench.environment = std::make_unique<TableExpressionEnvironment>(*bench.table);
  TDataCursor cursor(bench.table, false);
  bench.fields = cursor.Fields();
  std::vector<uint8_t> record;
  // Example for age -3: Cols is -3 % 7 = -3, Born is Date{729967} and Starts is Time{427000}.
  const auto add = [&](const std::string& last, const std::string& first, int32_t age, double salary, bool active,
                       const std::string& notes) {
    cursor.InitRecord(record);
    cursor.PutField(record, 1, last);
    cursor.PutField(record, 2, first);
    cursor.PutField(record, 3, int64_t{age});
    cursor.PutField(record, 4, int64_t{age % 7});
    cursor.PutField(record, 5, Date{730000 + age * 11});
    cursor.PutField(record, 6, Time{(age + 10) * 61000});
    cursor.PutField(record, 7, Timestamp{6.3e13 + age * 1000.0});
    cursor.PutField(record, 8, active);
    cursor.PutField(record, 9, salary);
    cursor.WriteBlob(record, 10, std::vector<uint8_t>(notes.begin(), notes.end()));
    cursor.Append(record);
  };
  add("Meyer", "Anna", 42, 3100.5, true, "a dup of the note");
  add("Ängström", "éric", -3, -0.0, false, "");
  cursor.InitRecord(record);
  cursor.Append(record);
  // The images are taken in cursor order after all appends; any record that GetCurrent cannot read
  // is left out.
  for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
    if (cursor.GetCurrent(record)) bench.records.push_back(record);
  }
  return bench;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input only; every later input reuses the same table and images.
  static const FilterBench bench = BuildBench();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Two languages times four option combinations give eight compiles per input. Bit 0 of the
  // combination sets the first option and bit 1 the second.
  for (uint16_t language : {uint16_t{0}, uint16_t{0x040C}}) {
    for (int combination = 0; combination < 4; ++combination) {
      const FilterOptions options{(combination & 1) != 0, (combination & 2) != 0};
      try {
        const CompiledFilter filter =
            CompiledFilter::Compile(text, bench.fields, TableLocale{language, 0}, options, "People",
                                    bench.environment.get());
        // Every compiled filter is tried against all the stored records, including the one without
        // values.
        for (const std::vector<uint8_t>& record : bench.records) (void)filter.Matches(record.data());
      } catch (const EVdbEngineError& error) {
        // A filter the compiler rejects is expected input; any other engine error is rethrown so
        // the fuzzer reports it.
        if (error.ErrorCode() != VDB_INVALIDFILTER) throw;
      }
    }
  }
  return 0;
}
