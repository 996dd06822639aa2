/*
 * Checks that the list grid over 100,000 in-memory rows reads only blocks of records near the rows
 * it paints. It also checks that the grid's current row and the data set's cursor follow each
 * other, and that edits, deletes and closing the data set show in the rows. `CountingDataSet`
 * counts every sequential fetch and every jump by record number. `Fetches` resets that count, runs
 * an action, processes events so that the view paints, and returns the count.
 */
#include "ui/widgets/TDBListGrid.h"

#include <QApplication>
#include <QScrollBar>

#include "engine/components/DataSource.h"
#include "tests/OffscreenApp.h"
#include "tests/engine/components/MemoryDataSet.h"

namespace vesk {
namespace {

// 100,000 names in memory that count the records the list fetches.
class CountingDataSet : public testing::MemoryDataSet {
 public:
  CountingDataSet() : MemoryDataSet({{"Name", ftString, 20}}, Names()) {}
  int fetched = 0;

 protected:
  // Sequential reads and jumps by record number are both counted, so neither way of reading can
  // escape the limit.
  TGetResult GetRecord(TGetMode mode) override {
    ++fetched;
    return MemoryDataSet::GetRecord(mode);
  }
  bool InternalSetRecNo(int recNo) override {
    ++fetched;
    return MemoryDataSet::InternalSetRecNo(recNo);
  }

 private:
  // Builds "Name 1" to "Name 100000", so the text of row r is "Name r+1".
  static std::vector<std::vector<FieldValue>> Names() {
    std::vector<std::vector<FieldValue>> rows;
    rows.reserve(100'000);
    for (int i = 1; i <= 100'000; ++i) rows.push_back({FieldValue(std::string("Name ") + std::to_string(i))});
    return rows;
  }
};

class ListGridTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    names.Open();
    // Binding, sizing and the first paint are measured together, since the model may read records
    // at any of these steps.
    fetchedAtShow = Fetches([&] {
      grid.SetDataSource(&source);
      grid.SetDataField("Name");
      grid.resize(200, 300);
      grid.show();
    });
  }
  QString Shown(int row) { return grid.model()->index(row, 0).data().toString(); }
  // Records fetched by `action`.
  template <typename Action>
  int Fetches(Action action) {
    names.fetched = 0;
    action();
    QApplication::processEvents();
    return names.fetched;
  }

  CountingDataSet names;
  int fetchedAtShow = 0;
  TDataSource source{&names};
  TDBListGrid grid;
};

TEST_F(ListGridTest, ReadsOnlyTheRowsShown) {
  EXPECT_EQ(grid.model()->rowCount(), 100'000);
  EXPECT_EQ(Shown(0), "Name 1");
  // A block of rows around each place the view paints, nothing like the whole result.
  const int limit = 4 * DataSetListModel::kBlockRows;
  // Four blocks allow some slack around the painted rows while staying far below the 100,000 rows.
  EXPECT_LT(fetchedAtShow, limit);
  EXPECT_LT(Fetches([&] { grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum()); }), limit);
  // Row 99,999 is the last row, which holds record 100,000.
  EXPECT_EQ(Shown(99'999), "Name 100000");
  EXPECT_LT(Fetches([&] { grid.verticalScrollBar()->setValue(50'000); }), limit);
  // The rows to repaint were read by the earlier scroll, so repainting the same view must not
  // fetch again.
  EXPECT_EQ(Fetches([&] { grid.viewport()->repaint(); }), 0) << "shown rows come from the cache";
}

TEST_F(ListGridTest, SelectionAndCursorFollowEachOther) {
  names.SetRecNo(70'000);
  QApplication::processEvents();
  // Record numbers start at 1 and rows at 0, so record 70,000 is row 69,999.
  EXPECT_EQ(grid.currentIndex().row(), 69'999);
  EXPECT_TRUE(grid.viewport()->rect().intersects(grid.visualRect(grid.currentIndex()))) << "scrolled into view";

  grid.setCurrentIndex(grid.model()->index(12, 0));
  // Row 12 is record 13, which holds "Name 13".
  EXPECT_EQ(names.RecNo(), 13);
  EXPECT_EQ(names.FieldByName("Name").AsString(), "Name 13");
}

TEST_F(ListGridTest, EditsOfTheCurrentRecordShowInItsRow) {
  names.SetRecNo(5);
  EXPECT_EQ(Shown(4), "Name 5");
  names.Edit();
  names.FieldByName("Name").SetAsString("Changed");
  EXPECT_EQ(Shown(4), "Changed") << "the row shows the record being edited";
  names.Cancel();
  EXPECT_EQ(Shown(4), "Name 5");
  // After record 5 is deleted, "Name 6" moves up into row 4 and the count drops by one.
  names.Delete();
  EXPECT_EQ(grid.model()->rowCount(), 99'999);
  EXPECT_EQ(Shown(4), "Name 6");
  names.Close();
  EXPECT_EQ(grid.model()->rowCount(), 0);
}

}  // namespace
}  // namespace vesk
