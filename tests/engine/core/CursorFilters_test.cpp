/*
 * Checks a cursor's filters by comparing what the filtered cursor walks, counts and numbers with
 * the IDs got by running CompiledFilter::Matches on every record of the same cursor without the
 * filter. TRecordsBitmap is tested on its own first. The CursorFiltersTest fixture builds a Sample
 * table with one column per value type and several secondary indexes, fills it from a seeded
 * generator with nulls and deleted holes, and provides forward, backward and expected-ID walks.
 * The tests cover index-answered optimisation levels, re-evaluation after changes made by the
 * cursor itself or by another cursor, lazy navigation mixed with counting, sparse walks, handle
 * limits and errors, and Locate through a temporary filter.
 */
#include "engine/core/CursorFilters.h"

#include <gtest/gtest.h>

#include <random>

#include "TableFixture.h"
#include "engine/core/RecordsBitmap.h"
#include "engine/files/Calendar.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"

namespace vesk::testing {
namespace {

TEST(RecordsBitmapTest, BitsCountsSetOperationsAndSearchesAcrossWords) {
  // The set bits sit on both sides of 64 and 128, so counts and searches have to cross word
  // boundaries, as the test name states.
  TRecordsBitmap a(200);
  for (size_t bit : {0, 1, 63, 64, 65, 130, 199}) a.Set(bit);
  EXPECT_EQ(a.Count(), 7u);
  EXPECT_TRUE(a.Test(64));
  EXPECT_FALSE(a.Test(62));
  // An index past the size reads as clear; it does not fail.
  EXPECT_FALSE(a.Test(5000)) << "beyond the size";
  // Searches return the nearest set bit from the start point: from 2 that is 63, and from 66 it is
  // 130.
  EXPECT_EQ(a.NextSet(2), 63u);
  EXPECT_EQ(a.NextSet(66), 130u);
  // Starting at the size itself finds nothing and yields npos.
  EXPECT_EQ(a.NextSet(200), TRecordsBitmap::npos);
  // Searching backwards from 129 skips the gap down to 65, and from 62 it reaches 1.
  EXPECT_EQ(a.PreviousSet(129), 65u);
  EXPECT_EQ(a.PreviousSet(62), 1u);
  a.Clear(0);
  a.Clear(1);
  // With bits 0 and 1 cleared, no set bit remains below 62.
  EXPECT_EQ(a.PreviousSet(62), TRecordsBitmap::npos);

  TRecordsBitmap b(200);
  // The range includes both ends, so 60..140 sets 140 - 60 + 1 = 81 bits.
  b.SetRange(60, 140);
  EXPECT_EQ(b.Count(), 81u);
  TRecordsBitmap both = a;
  both &= b;
  // a now holds 63, 64, 65, 130 and 199, and only the first four lie inside 60..140.
  EXPECT_EQ(both.Count(), 4u);  // 63 64 65 130
  TRecordsBitmap either = a;
  either |= b;
  // The union is the 81 range bits plus 199, which is outside the range.
  EXPECT_EQ(either.Count(), 82u);  // the range and 199
  TRecordsBitmap one = a;
  one ^= b;
  // XOR keeps the union minus the intersection: 82 - 4 = 78.
  EXPECT_EQ(one.Count(), 82u - 4u);
  b.Not();
  // Inverting the 200-bit map leaves 119 set bits; bits past the size are not counted.
  EXPECT_EQ(b.Count(), 200u - 81u) << "NOT leaves the bits past the size clear";
  // After NOT, bits 60..140 are clear, so the first set bit from 60 is 141.
  EXPECT_EQ(b.NextSet(60), 141u);
  b.Resize(300);
  // Growing to 300 bits keeps the 119 set bits and adds only clear ones.
  EXPECT_EQ(b.Count(), 200u - 81u) << "grown bits are clear";
}

// Zero-based field positions for GetField and PutField, in the order SampleDefinition lists the
// fields.
constexpr size_t kId = 0, kLName = 1, kFName = 2, kAge = 3, kBorn = 4, kActive = 5, kScore = 6;

// Sample(ID autoinc, LName, FName, Age, Born, Active, Score) with an index on
// every column but FName, LName both case-insensitive and case-sensitive.
TableDefinition SampleDefinition() {
  TableDefinition definition;
  definition.data.fields = {MakeField("ID", kTypeInteger, 0, kSubtypeAutoInc), MakeField("LName", kTypeString, 20),
                            MakeField("FName", kTypeString, 20),  MakeField("Age", kTypeInteger),
                            MakeField("Born", kTypeDate),         MakeField("Active", kTypeBoolean),
                            MakeField("Score", kTypeFloat)};
  // MakeIndex numbers fields from 1, so {1} is ID. Going by the other calls, the third argument
  // marks the index unique and the fourth marks it case-insensitive.
  definition.primary = MakeIndex("", {1}, true);
  // LNameCase keys on LName and then FName; the other secondaries each key one column.
  definition.secondaries = {MakeIndex("LNameNoCase", {2}, false, true), MakeIndex("LNameCase", {2, 3}),
                            MakeIndex("AgeIndex", {4}), MakeIndex("BornIndex", {5}), MakeIndex("ActiveIndex", {6}),
                            MakeIndex("ScoreIndex", {7})};
  return definition;
}

// Each test gets a fresh, empty Sample table and a cursor on it; other_ is there for tests that
// need a second view of the same table.
class CursorFiltersTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    directory_->CreateTable("Sample", SampleDefinition(), IfExists::Refuse);
    cursor_ = Open("Sample");
  }
  void TearDown() override {
    // Both cursors are released before the base fixture's own tear-down runs.
    other_.reset();
    cursor_.reset();
    TableTest::TearDown();
  }

  // Random rows with nulls, names differing in case and accents, and a literal "Dup*".
  void Generate(int rows) {
    // The nullptr entry leaves LName null, about one row in thirteen.
    const char* names[] = {"Dupont", "dupont", "DUPRE", "Dup*", "Dupuis", "Martin", "martinez", "Zola",
                           "\xC3\x89lie", "eric", "Anne", "O'Hara", nullptr};
    const char* firsts[] = {"Anne", "anne", "Jean", "Paul", nullptr};
    // The fixed seed makes every run produce the same rows, so a failure can be reproduced.
    std::mt19937 random(20031104);
    // pick(n) returns 0..n-1 by taking the engine's output modulo n.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < rows; ++i) {
      std::vector<std::pair<size_t, FieldValue>> values;
      if (const char* name = names[pick(std::size(names))]) values.push_back({kLName, std::string(name)});
      if (const char* first = firsts[pick(std::size(firsts))]) values.push_back({kFName, std::string(first)});
      // Age is null in about one row in ten; otherwise it is 0..89.
      if (pick(10) != 0) values.push_back({kAge, int64_t{pick(90)}});
      // Born is one of 20 consecutive days, null in about one row in eight.
      if (pick(8) != 0) values.push_back({kBorn, Date{DayNumber(2003, 4, 1) + pick(20)}});
      if (pick(5) != 0) values.push_back({kActive, pick(2) == 0});
      // Score runs from -2.0 (pick 0) to 2.0 (pick 8) in steps of 0.5, which makes 0 and exact
      // halves common.
      if (pick(6) != 0) values.push_back({kScore, (pick(9) - 4) / 2.0});
      Add(*cursor_, values);
    }
    // Holes in the physical order.
    for (int id : {3, rows / 2, rows - 1}) {
      ASSERT_TRUE(cursor_->GotoRecordId(id));
      cursor_->Delete();
    }
  }

  // Compiles against cursor_'s field layout and its table's locale, so expressions work for any
  // cursor on Sample.
  CompiledFilter Compile(const std::string& text, FilterOptions options = {}) {
    return CompiledFilter::Compile(text, cursor_->Fields(), cursor_->Table().Locale(), options, "Sample");
  }

  // The IDs of the records `filter` accepts, in the order of `cursor` walked
  // without it: what the cursor is to give once the filter is added.
  std::vector<int64_t> ExpectedIds(TDataCursor& cursor, const CompiledFilter& filter) {
    std::vector<int64_t> ids;
    std::vector<uint8_t> record;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      // Matches works on the raw record bytes, the same buffer GetCurrent fills.
      if (filter.Matches(record.data())) ids.push_back(std::get<int64_t>(cursor.GetField(record, kId)));
    }
    return ids;
  }

  // The IDs the cursor walks through, in its order.
  std::vector<int64_t> Walk(TDataCursor& cursor) {
    std::vector<int64_t> ids;
    std::vector<uint8_t> record;
    for (bool ok = cursor.MoveFirst(); ok; ok = cursor.MoveNext()) {
      cursor.GetCurrent(record);
      ids.push_back(std::get<int64_t>(cursor.GetField(record, kId)));
    }
    return ids;
  }

  // The same IDs, walked from the last record back.
  std::vector<int64_t> WalkBackwards(TDataCursor& cursor) {
    std::vector<int64_t> ids;
    std::vector<uint8_t> record;
    for (bool ok = cursor.MoveLast(); ok; ok = cursor.MovePrior()) {
      cursor.GetCurrent(record);
      // Inserting at the front restores forward order, so the result compares directly with Walk.
      ids.insert(ids.begin(), std::get<int64_t>(cursor.GetField(record, kId)));
    }
    return ids;
  }

  std::unique_ptr<TDataCursor> cursor_;
  std::unique_ptr<TDataCursor> other_;
};

TEST_F(CursorFiltersTest, IndexAnsweredFiltersEqualRecordByRecordEvaluation) {
  Generate(400);
  constexpr FilterOptions kNoCase{true, false};
  constexpr FilterOptions kNoPartial{false, true};
  // Each case gives the expression, its compile options, and the level FilterLevel must report
  // once the filter has been walked and counted.
  struct Case {
    const char* text;
    FilterOptions options;
    FilterOptimizeLevel level;
  } cases[] = {
      {"Age = 30", {}, foFull},
      {"Age <> 30", {}, foFull},  // nulls pass <>
      {"Age < 30", {}, foFull},
      {"30 <= Age", {}, foFull},
      {"Age > 30 AND Age <= 50", {}, foFull},
      {"Age IS NULL", {}, foFull},
      {"Age IS NOT NULL OR Active = TRUE", {}, foFull},
      {"Age = NULL", {}, foFull},
      {"Age <> NULL", {}, foFull},
      {"Age < NULL", {}, foFull},
      {"LName = 'Dup*'", {}, foFull},
      {"LName = 'Dup*'", kNoPartial, foFull},
      {"LName <> 'Dup*'", {}, foFull},
      {"LName = '*'", {}, foFull},
      {"LName = 'dupont'", {}, foFull},
      {"LName = 'dupont'", kNoCase, foFull},
      {"LName <> 'dupont'", kNoCase, foFull},
      {"LName = 'dup*'", kNoCase, foPartial},  // case-insensitive prefix: candidates from the index
      {"LName < 'dup'", {}, foFull},
      {"LName >= 'O''Hara'", {}, foFull},
      {"LName IS NULL", {}, foFull},
      {"LName = NULL", {}, foFull},
      {"LName > '\xC3\x89'", {}, foFull},
      {"UPPER(LName) = 'DUPONT'", {}, foFull},
      {"UPPER(LName) >= 'M'", {}, foFull},
      {"UPPER(LName) = 'DUP*'", {}, foFull},
      {"UPPER(LName) = 'dupont'", {}, foNone},  // never true, left to the evaluator
      {"Born = '2003-04-11'", {}, foFull},
      {"Born >= '2003-04-15' AND Active = FALSE", {}, foFull},
      {"Score > 0.5 OR Score < -1", {}, foFull},
      {"Score = 0", {}, foNone},
      {"Age > 2.5", {}, foNone},
      {"FName = 'Anne'", {}, foNone},
      {"FName = 'anne'", kNoCase, foNone},
      {"Age < 40 AND FName LIKE '%n%'", {}, foPartial},
      {"Age = 10 AND FName LIKE '%n%'", {}, foPartial},  // a few candidates, outside the range below
      {"Age = 30 AND FName LIKE '%n%'", {}, foPartial},
      {"Age < 40 OR FName = 'Paul'", {}, foNone},
      {"NOT (Age < 40)", {}, foNone},
      {"(LName = 'Zola' OR Age BETWEEN 10 AND 20) AND Active = TRUE", {}, foPartial},
  };
  // Each filter in primary order, in physical order, and inside a range of another index.
  struct Order {
    // An empty name selects the primary index; range restricts AgeIndex to keys 20..70 for every
    // case in that order.
    const char* index;
    bool range;
  } orders[] = {{"", false}, {"AgeIndex", true}, {"LNameCase", false}};
  std::vector<uint8_t> record;
  for (const Order& order : orders) {
    // The order and the optional range are set once, and all cases run inside them.
    cursor_->SetIndexName(order.index);
    if (order.range) cursor_->SetRange({int64_t{20}}, {int64_t{70}});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " in order '" + order.index + "'");
      auto filter = std::make_shared<const CompiledFilter>(Compile(c.text, c.options));
      // The expected IDs come from the unfiltered cursor in the same order and range, before the
      // filter is attached.
      const std::vector<int64_t> expected = ExpectedIds(*cursor_, *filter);
      // Fresh: counted and walked backwards before any slot is judged.
      size_t handle = cursor_->AddFilter(filter);
      EXPECT_EQ(cursor_->RecordCount(), expected.size()) << "counted first";
      EXPECT_EQ(WalkBackwards(*cursor_), expected) << "walked backwards first";
      // The same compiled filter goes back in under a new handle for the forward checks.
      cursor_->DropFilter(handle);
      handle = cursor_->AddFilter(filter);
      EXPECT_EQ(Walk(*cursor_), expected);
      EXPECT_EQ(cursor_->RecordCount(), expected.size());
      // The level is checked only after a full walk and a count.
      EXPECT_EQ(cursor_->FilterLevel(handle), c.level);
      if (!expected.empty()) {
        // RecNo is 1-based: with 7 expected IDs, middle is 7 / 2 + 1 = 4, which must land on
        // expected[3].
        const uint32_t middle = static_cast<uint32_t>(expected.size() / 2 + 1);
        ASSERT_TRUE(cursor_->SetRecNo(middle));
        cursor_->GetCurrent(record);
        EXPECT_EQ(std::get<int64_t>(cursor_->GetField(record, kId)), expected[middle - 1]);
        EXPECT_EQ(cursor_->RecNo(), middle);
      }
      EXPECT_EQ(Walk(*cursor_), expected) << "again, through the positions collected for RecNo";
      EXPECT_EQ(WalkBackwards(*cursor_), expected);
      cursor_->DropFilter(handle);
    }
  }
  // Physical order: a table without a primary index walks slots.
  TableDefinition heap = SampleDefinition();
  // Dropping the primary index leaves the Heap table in physical slot order, which the assertion
  // below confirms.
  heap.primary.reset();
  directory_->CreateTable("Heap", heap, IfExists::Refuse);
  auto physical = Open("Heap");
  ASSERT_EQ(physical->IndexSlot(), kPhysicalOrder);
  // Every filter was dropped above, so this copies each Sample row in cursor_'s current index
  // order.
  for (bool ok = cursor_->MoveFirst(); ok; ok = cursor_->MoveNext()) {
    cursor_->GetCurrent(record);
    std::vector<uint8_t> copy;
    physical->InitRecord(copy);
    // The loop starts at kLName and skips ID, so Heap assigns its own autoinc IDs.
    for (size_t field = kLName; field <= kScore; ++field) physical->PutField(copy, field, cursor_->GetField(record, field));
    physical->Append(copy);
  }
  // Deleting ID 5 leaves an empty slot for the physical walk to skip.
  ASSERT_TRUE(physical->GotoRecordId(5));
  physical->Delete();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in physical order");
    auto filter = std::make_shared<const CompiledFilter>(Compile(c.text, c.options));
    const std::vector<int64_t> expected = ExpectedIds(*physical, *filter);
    const size_t handle = physical->AddFilter(filter);
    EXPECT_EQ(Walk(*physical), expected);
    // MoveLast succeeds exactly when something passes, and on the last record RecNo must equal the
    // number of passing records.
    ASSERT_TRUE(physical->MoveLast() == !expected.empty());
    if (!expected.empty()) {
      EXPECT_EQ(physical->RecNo(), expected.size());
    }
    physical->DropFilter(handle);
  }
}

TEST_F(CursorFiltersTest, OwnChangesReevaluateOneRecordOthersRebuildEverything) {
  Generate(50);
  // The expression is added before the callback, and calls counts each time the callback is asked.
  cursor_->SetIndexName("AgeIndex");
  int calls = 0;
  cursor_->AddFilter(std::make_shared<const CompiledFilter>(Compile("Age >= 40")));
  const size_t callback = cursor_->AddFilter([&](const uint8_t*) {
    ++calls;
    return true;
  });
  // RecordCount has every record judged, so it also drives the callback.
  const uint32_t count = cursor_->RecordCount();
  EXPECT_EQ(calls, static_cast<int>(count)) << "the callback reads only the records the expression let through";

  // A post that takes the record out of the set: one evaluation, and the count drops.
  ASSERT_TRUE(cursor_->MoveFirst());
  std::vector<uint8_t> shown, record;
  cursor_->GetCurrent(shown);
  // Edit fills record from shown; the post below writes it back.
  cursor_->Edit(shown, record);
  // Age 12 fails Age >= 40, so the post takes the record out of the set.
  cursor_->PutField(record, kAge, int64_t{12});
  calls = 0;
  cursor_->Post(record);
  // The ID is kept so that other_ can find this record later.
  const auto left = static_cast<int32_t>(std::get<int64_t>(cursor_->GetField(record, kId)));
  EXPECT_EQ(cursor_->RecordCount(), count - 1);
  EXPECT_EQ(calls, 0) << "the expression refused it: the callback is not asked";
  cursor_->GetCurrent(record);
  EXPECT_EQ(std::get<int64_t>(cursor_->GetField(record, kAge)), 12) << "the cursor stays on the record it posted";

  cursor_->InitRecord(record);
  // Age 77 passes the expression, so the append asks the callback exactly once.
  cursor_->PutField(record, kAge, int64_t{77});
  cursor_->Append(record);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cursor_->RecordCount(), count);
  // Deleting the appended record drops the count without asking the callback again.
  cursor_->Delete();
  EXPECT_EQ(cursor_->RecordCount(), count - 1);
  EXPECT_EQ(calls, 1);

  // A change through another cursor: every bitmap is rebuilt.
  other_ = Open("Sample");
  ASSERT_TRUE(other_->GotoRecordId(left));
  other_->GetCurrent(shown);
  other_->Edit(shown, record);
  other_->PutField(record, kAge, int64_t{99});
  // other_ has no filters; Age 99 puts the record back into the expression's set, so the count
  // returns to its first value.
  other_->Post(record);
  // The counter is reset before the count, so it measures only the rebuild that the foreign change
  // forces.
  calls = 0;
  EXPECT_EQ(cursor_->RecordCount(), count);
  EXPECT_EQ(calls, static_cast<int>(count));

  // The callback stays registered but is no longer consulted, unlike DropFilter.
  cursor_->DeactivateFilter(callback);
  calls = 0;
  // The count stays the same because the callback accepted every record.
  EXPECT_EQ(cursor_->RecordCount(), count);
  EXPECT_EQ(calls, 0);
  // The expression alone is counted from the index; a post of this cursor's
  // own leaves that count stale, and the verdicts take over.
  ASSERT_TRUE(cursor_->MoveFirst());
  cursor_->GetCurrent(shown);
  cursor_->Edit(shown, record);
  cursor_->PutField(record, kAge, int64_t{12});
  cursor_->Post(record);
  EXPECT_EQ(cursor_->RecordCount(), count - 1);
  EXPECT_EQ(Walk(*cursor_).size(), count - 1);
  // Generated ages stop at 89 and the appended 77 was deleted, so only the record given 99 falls
  // inside 90..100.
  cursor_->SetRange({int64_t{90}}, {int64_t{100}});
  EXPECT_EQ(Walk(*cursor_).size(), cursor_->RecordCount());
  EXPECT_EQ(cursor_->RecordCount(), 1u) << "the range rebuilds the base";
}

// Words(ID, Name, Notes): Name has only a case-insensitive index, Notes a text index.
TEST_F(CursorFiltersTest, CaseInsensitiveAndTextIndexesNarrowWithoutChangingResults) {
  // Field numbers in MakeIndex and textIndexFields are 1-based, while Add below uses 0-based
  // positions (1 Name, 2 Notes).
  TableDefinition definition;
  definition.data.fields = {MakeField("ID", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 20),
                            MakeField("Notes", kTypeString, 160)};
  definition.primary = MakeIndex("", {1}, true);
  definition.secondaries = {MakeIndex("NameNoCase", {2}, false, true)};
  definition.textIndexFields = {3};
  directory_->CreateTable("Words", definition, IfExists::Refuse);
  auto words = Open("Words");
  // Notes of 70 and 71 letters; by the case list, both are cut to the same 60-character word in
  // the text index.
  const std::string longWord(70, 'k');
  const char* names[] = {"Dupont", "dupont", "DUPONT", "Dupuis", "Zola", nullptr};
  // The notes mix case, punctuation between words, an empty value and the two long words.
  const std::string notes[] = {"red", "Red blue", "blue green", "green, red; RED", "", longWord, longWord + "x"};
  std::mt19937 random(11);
  for (int i = 0; i < 150; ++i) {
    std::vector<std::pair<size_t, FieldValue>> values{{2, notes[random() % std::size(notes)]}};
    // Notes is always set; Name stays null in about one row in six.
    if (const char* name = names[random() % std::size(names)]) values.push_back({1, std::string(name)});
    Add(*words, values);
  }
  // Candidates this few are judged from a list of their own.
  Add(*words, {{1, std::string("Rare")}, {2, std::string("violet")}});
  // This row has no Notes, so only Name can bring it into a filter.
  Add(*words, {{1, std::string("RARE")}});
  struct Case {
    std::string text;
    FilterOptimizeLevel level;
  } cases[] = {
      {"Name = 'Dupont'", foPartial},  // the index gives every case of it
      {"Name = 'Dup*'", foPartial},
      {"Name <> 'Dupont'", foNone},
      {"Name = 'dupont' AND TEXTSEARCH('red' IN Notes)", foPartial},
      {"TEXTSEARCH('red' IN Notes)", foFull},
      {"TEXTSEARCH('blue RED' IN Notes)", foFull},
      {"TEXTSEARCH('purple' IN Notes)", foFull},
      {"TEXTSEARCH('' IN Notes)", foFull},
      {"TEXTSEARCH('" + longWord + "' IN Notes)", foFull},  // words are cut to 60 characters on both sides
      {"TEXTSEARCH('red' IN Name)", foNone},
      {"TEXTSEARCH('red' IN Notes) OR Name = 'Zola'", foPartial},
      {"Name = 'Rare'", foPartial},
      {"TEXTSEARCH('violet' IN Notes)", foFull},
  };
  // Every case runs in primary order with no range, checking the count, the walk and the reported
  // level.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto filter = std::make_shared<const CompiledFilter>(CompiledFilter::Compile(
        c.text, words->Fields(), words->Table().Locale(), FilterOptions{}, "Words"));
    const std::vector<int64_t> expected = ExpectedIds(*words, *filter);
    const size_t handle = words->AddFilter(filter);
    EXPECT_EQ(words->RecordCount(), expected.size());
    EXPECT_EQ(Walk(*words), expected);
    EXPECT_EQ(words->FilterLevel(handle), c.level);
    words->DropFilter(handle);
  }
}

// Navigation judges records one by one, counts and record numbers complete
// the bitmaps: any mix of the two, with changes in between, must agree with
// evaluating every record.
TEST_F(CursorFiltersTest, LazyNavigationAgreesWithCompletedBitmapsThroughChanges) {
  Generate(300);
  // other_ carries no filters and serves as the reference view of the same records.
  other_ = Open("Sample");
  auto filter = std::make_shared<const CompiledFilter>(Compile("FName LIKE '%n%' AND Age < 60"));
  const auto id = [](TDataCursor& cursor, const std::vector<uint8_t>& record) {
    return std::get<int64_t>(cursor.GetField(record, kId));
  };
  // Mirrors both filters on cursor_: the expression, and the callback's test that the ID is not a
  // multiple of 3. The ID is read as a 32-bit little-endian value one byte past the field's
  // offset, as the callback does.
  const auto accepts = [&](const uint8_t* record) {
    return filter->Matches(record) && GetInt32LE(record + cursor_->Fields()[kId].offset + 1) % 3 != 0;
  };
  std::mt19937 random(7);
  std::vector<uint8_t> record, shown;
  for (const char* index : {"AgeIndex", "LNameNoCase", ""}) {  // the primary index follows the slots
    SCOPED_TRACE(index);
    const bool range = std::string(index) == "AgeIndex";
    // Both cursors get the same index and range, so other_ walks exactly the records cursor_
    // filters.
    for (TDataCursor* cursor : {cursor_.get(), other_.get()}) {
      cursor->SetIndexName(index);
      if (range) cursor->SetRange({int64_t{20}}, {int64_t{70}});
    }
    const size_t expression = cursor_->AddFilter(filter);
    const size_t callback =
        cursor_->AddFilter([&](const uint8_t* r) { return GetInt32LE(r + cursor_->Fields()[kId].offset + 1) % 3 != 0; });
    // Every record of the range in order, and which of them pass.
    std::vector<std::pair<int64_t, bool>> all;
    std::vector<int64_t> passing;
    // Rebuilds the full ordered list and the passing IDs from other_; it runs after every change.
    const auto reference = [&] {
      all.clear();
      passing.clear();
      for (bool ok = other_->MoveFirst(); ok; ok = other_->MoveNext()) {
        other_->GetCurrent(record);
        all.emplace_back(id(*other_, record), accepts(record.data()));
        if (all.back().second) passing.push_back(all.back().first);
      }
    };
    const auto current = [&] {
      cursor_->GetCurrent(record);
      return id(*cursor_, record);
    };
    // The passing record after (before) the current one, or the current one at the end.
    const auto neighbour = [&](bool forward) {
      const int64_t here = current();
      auto at = std::find_if(all.begin(), all.end(), [&](auto& entry) { return entry.first == here; });
      // A current record missing from the reference yields -1, which can never match an ID.
      if (at == all.end()) return int64_t{-1};
      if (forward) {
        for (auto it = at + 1; it != all.end(); ++it) {
          if (it->second) return it->first;
        }
      } else {
        // The iterator is decremented before each test, so the current entry itself is skipped.
        for (auto it = at; it != all.begin();) {
          if ((--it)->second) return it->first;
        }
      }
      // At either end, a move leaves the cursor on its current record.
      return here;
    };
    reference();
    ASSERT_FALSE(passing.empty());
    ASSERT_TRUE(cursor_->MoveFirst());
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // 0 first, 1 last, 2-4 a step (forward two times in three), 5 count and RecNo, 6 SetRecNo, 7
      // own post, 8 append or delete, and 9 a post through other_.
      switch (random() % 10) {
        case 0:
          ASSERT_EQ(cursor_->MoveFirst(), !passing.empty());
          if (!passing.empty()) EXPECT_EQ(current(), passing.front());
          break;
        case 1:
          ASSERT_EQ(cursor_->MoveLast(), !passing.empty());
          if (!passing.empty()) EXPECT_EQ(current(), passing.back());
          break;
        case 2:
        case 3:
        case 4: {
          const bool forward = random() % 3 != 0;
          const int64_t expected = neighbour(forward);
          forward ? cursor_->MoveNext() : cursor_->MovePrior();
          EXPECT_EQ(current(), expected);
          break;
        }
        case 5: {
          EXPECT_EQ(cursor_->RecordCount(), passing.size());
          const auto at = std::find(passing.begin(), passing.end(), current());
          // A record the cursor still sits on after it stopped passing has RecNo 0.
          EXPECT_EQ(cursor_->RecNo(), at == passing.end() ? 0u : static_cast<uint32_t>(at - passing.begin()) + 1);
          break;
        }
        case 6: {
          // Picks a 1-based position from 1 to passing.size().
          const auto recNo = static_cast<uint32_t>(random() % passing.size()) + 1;
          ASSERT_TRUE(cursor_->SetRecNo(recNo));
          EXPECT_EQ(current(), passing[recNo - 1]);
          break;
        }
        case 7: {
          // A post through the cursor, often moving the record in or out of the set.
          cursor_->GetCurrent(shown);
          cursor_->Edit(shown, record);
          // Anne contains an n and passes LIKE '%n%' while Paul does not, so the post may move the
          // record into or out of the set.
          cursor_->PutField(record, kFName, std::string(random() % 2 == 0 ? "Anne" : "Paul"));
          cursor_->Post(record);
          reference();
          break;
        }
        case 8: {
          if (random() % 2 == 0) {
            cursor_->InitRecord(record);
            // Age 20..59 lies inside the range and below 60, and Jean contains an n, so the new
            // record passes unless its ID is a multiple of 3.
            cursor_->PutField(record, kAge, int64_t{20 + static_cast<int>(random() % 40)});
            cursor_->PutField(record, kFName, std::string("Jean"));
            cursor_->Append(record);
          } else if (passing.size() > 1) {
            cursor_->Delete();
            // The cursor is moved to the first record so that the following steps start from a
            // known place.
            ASSERT_TRUE(cursor_->MoveFirst());
          }
          reference();
          break;
        }
        default: {
          // A change through another cursor.
          ASSERT_TRUE(other_->SetRecNo(static_cast<uint32_t>(random() % all.size()) + 1));
          other_->GetCurrent(shown);
          other_->Edit(shown, record);
          other_->PutField(record, kFName, std::string(random() % 2 == 0 ? "Anne" : "Paul"));
          other_->Post(record);
          reference();
          break;
        }
      }
      // Posts can empty the set, and case 6 divides by passing.size(), so the loop stops there.
      if (passing.empty()) break;
    }
    cursor_->DropFilter(expression);
    cursor_->DropFilter(callback);
  }
}

// A walk that finds few passing records among many judges the rest in one
// pass and goes on from there, forwards and backwards.
TEST_F(CursorFiltersTest, SparseWalksSwitchToACompletedBitmap) {
  // Enough rows that a walk runs past the one-by-one budget. The filter below accepts only IDs
  // above 2000, few among many.
  Generate(static_cast<int>(CursorFilters::kOneByOneBudget) + 300);
  auto filter = std::make_shared<const CompiledFilter>(Compile("ID > 2000 AND FName LIKE '%n%'"));
  for (const char* index : {"LNameNoCase", "AgeIndex", ""}) {
    SCOPED_TRACE(index);
    cursor_->SetIndexName(index);
    const std::vector<int64_t> expected = ExpectedIds(*cursor_, *filter);
    // The test relies on some ID above 2000 passing; without one the sparse walk is never
    // exercised.
    ASSERT_FALSE(expected.empty());
    const size_t handle = cursor_->AddFilter(filter);
    EXPECT_EQ(Walk(*cursor_), expected);
    cursor_->DropFilter(handle);
    const size_t again = cursor_->AddFilter(filter);  // nothing known: the walk starts at the end
    EXPECT_EQ(WalkBackwards(*cursor_), expected);
    cursor_->DropFilter(again);
  }
}

TEST_F(CursorFiltersTest, HandlesLimitsAndErrors) {
  Generate(5);
  std::vector<size_t> handles;
  // Sixty-four filters are accepted; the next one raises VDB_INTERNALLIMIT.
  for (int i = 0; i < 64; ++i) handles.push_back(cursor_->AddFilter([](const uint8_t*) { return true; }));
  try {
    cursor_->AddFilter([](const uint8_t*) { return true; });
    FAIL() << "a 65th filter";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_INTERNALLIMIT);
  }
  cursor_->DropFilter(handles[10]);
  try {
    // A handle that was already dropped cannot be dropped again.
    cursor_->DropFilter(handles[10]);
    FAIL() << "a dropped handle";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_NOSUCHFILTER);
  }
  // An unknown handle is rejected by ActivateFilter too.
  EXPECT_THROW(cursor_->ActivateFilter(12345), EVdbEngineError);
  try {
    // A null expression is refused with VDB_INVALIDFILTER, and the message names the problem.
    cursor_->AddFilter(std::shared_ptr<const CompiledFilter>());
    FAIL() << "a filter without expression";
  } catch (const EVdbEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), VDB_INVALIDFILTER);
    EXPECT_NE(std::string(error.what()).find("filter expression is invalid"), std::string::npos);
  }
}

TEST_F(CursorFiltersTest, LocateWithoutIndexUsesATemporaryFilterInTheCurrentOrder) {
  // FName gets the values "Dup*", "Dupont" and "dupuis", plus one row where it stays null; Age is
  // 1..4, so AgeIndex order follows this list.
  for (auto [first, age] : {std::pair{"Dup*", 1}, {"Dupont", 2}, {"dupuis", 3}, {"", 4}}) {
    std::vector<std::pair<size_t, FieldValue>> values{{kAge, int64_t{age}}};
    if (*first != '\0') values.push_back({kFName, std::string(first)});
    Add(*cursor_, values);
  }
  cursor_->SetIndexName("AgeIndex");
  // The search starts from the last record, age 4.
  ASSERT_TRUE(cursor_->SetRecNo(4));
  // In LocateOptions the first member asks for case-insensitive matching and the second for a
  // prefix match, as the comments on the cases show.
  struct Case {
    FieldValue value;
    LocateOptions options;
    int age;  // 0: not found
  } cases[] = {
      {std::string("Dup*"), {}, 1},               // the asterisk is an ordinary character
      {std::string("Dup*"), {false, true}, 1},    // a prefix: the first in the current order
      {std::string("dupu"), {true, true}, 3},
      {std::string("DUPONT"), {}, 0},
      {std::string("DUPONT"), {true, false}, 2},
      {std::string(""), {}, 4},                   // an empty string tests for null
  };
  std::vector<uint8_t> record;
  int64_t here = 4;
  for (const Case& c : cases) {
    // FName has no index, so Locate goes through a temporary filter in AgeIndex order.
    const bool found = cursor_->Locate({kFName}, {c.value}, c.options);
    EXPECT_EQ(found, c.age != 0);
    cursor_->GetCurrent(record);
    if (found) here = c.age;
    // here keeps the age of the last record found, which is where a failed search must leave the
    // cursor.
    EXPECT_EQ(std::get<int64_t>(cursor_->GetField(record, kAge)), here) << "not found: the cursor stays where it was";
    EXPECT_FALSE(cursor_->Filtered()) << "the temporary filter is dropped";
  }
  // An active filter still applies.
  cursor_->AddFilter(std::make_shared<const CompiledFilter>(Compile("Age > 1")));
  EXPECT_TRUE(cursor_->Locate({kFName}, {std::string("Dup")}, {false, true}));
  cursor_->GetCurrent(record);
  EXPECT_EQ(std::get<int64_t>(cursor_->GetField(record, kAge)), 2);
}

}  // namespace
}  // namespace vesk::testing
