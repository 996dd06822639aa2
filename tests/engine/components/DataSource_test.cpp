/*
 * Checks how a data source passes its data set's events on to a data link and decides whether the
 * link may edit. RecordingLink writes each notification it gets into the fixture's log, so one
 * sequence shows data-set events and link events in the order they happened. Its UpdateData writes
 * pendingText into FName, which stands for text typed into a control but not yet stored.
 * DataSourceTest clears the state, data and scroll handlers on the source and on people, then
 * attaches the link to the fixture's source in its constructor.
 */
#include "engine/components/DataSource.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/components/DataSetFixture.h"

namespace vesk::testing {
namespace {

// A control's link that logs what it hears and may hold typed text not yet
// written to its field.
class RecordingLink : public TDataLink {
 public:
  // The log is held by reference, so the link must not outlive the vector it writes to.
  explicit RecordingLink(std::vector<std::string>& log) : log_(log) {}
  std::string pendingText;

 protected:
  void ActiveChanged() override { log_.push_back(Active() ? "link active" : "link inactive"); }
  void EditingChanged() override { log_.push_back(Editing() ? "link editing" : "link browsing"); }
  void RecordChanged(TField* field) override {
    log_.push_back(field != nullptr ? "link record " + field->FieldName() : "link record");
  }
  void DataSetChanged() override { log_.push_back("link data set"); }
  void DataSetScrolled(int distance) override { log_.push_back("link scrolled " + std::to_string(distance)); }
  // An empty pendingText means nothing is waiting, so the field is left alone. Clearing it after
  // the write stops the same text from being written again on the next call.
  void UpdateData() override {
    if (pendingText.empty()) return;
    DataSet()->FieldByName("FName").SetAsString(pendingText);
    pendingText.clear();
  }

 private:
  std::vector<std::string>& log_;
};

class DataSourceTest : public DataSetFixture {
 protected:
  // With these handlers cleared, the log holds only what the link hears plus the data set's own
  // Before and After events.
  DataSourceTest() {
    // Only the link's view: the fixture's data-set and source events stay silent.
    source.OnStateChange = nullptr;
    source.OnDataChange = nullptr;
    source.OnUpdateData = nullptr;
    people.AfterScroll = nullptr;
    people.BeforeScroll = nullptr;
    link.SetDataSource(&source);
  }
  // log belongs to the fixture base, which is built before this member, so the reference is bound
  // to a live vector.
  RecordingLink link{log};
};

// With AutoEdit off, link.Edit refuses and a field write in browse state throws. A disabled source
// reports dsInactive even though people is still browsing.
TEST_F(DataSourceTest, AutoEditDecidesWhetherControlsMayEdit) {
  OpenQuietly();
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(people.State(), dsBrowse);
  EXPECT_THROW(people.FieldByName("LName").SetAsString("x"), EDatabaseError);

  source.SetAutoEdit(true);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(people.State(), dsEdit);
  people.Cancel();

  source.SetEnabled(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(source.State(), dsInactive);
  EXPECT_EQ(people.State(), dsBrowse);
}

// The expected list shows the link hearing each change between the data set's Before and After
// events. A post reports browsing and then a data-set change, while a move reports only its
// distance.
TEST_F(DataSourceTest, LinksHearStateRecordAndScroll) {
  people.Open();
  ASSERT_TRUE(link.Edit());
  people.FieldByName("Age").SetAsInteger(7);
  people.Post();
  people.MoveBy(2);
  people.Close();
  const std::vector<std::string> expected = {
      "BeforeOpen", "link active", "link data set", "AfterOpen",                   // Open
      "BeforeEdit", "link editing", "link record", "AfterEdit",                     // Edit
      "link record Age",                                                            // field written
      "BeforePost", "link browsing", "link data set", "AfterPost",                  // Post
      "link scrolled 2",                                                            // MoveBy
      "BeforeClose", "link inactive", "AfterClose",                                 // Close
  };
  EXPECT_EQ(log, expected);
}

// Next has the link flush its pending text before moving, so the edited first row is posted with
// "Typed" in its third column.
TEST_F(DataSourceTest, PendingControlTextIsWrittenBeforePostAndMoves) {
  people.Open();
  ASSERT_TRUE(link.Edit());
  link.pendingText = "Typed";
  people.Next();  // the pending text makes the record modified, so the move posts it
  EXPECT_EQ(people.Rows()[0].values[2], Text("Typed"));
  EXPECT_EQ(people.State(), dsBrowse);
}

// DisableControls nests: after two calls, one EnableControls still leaves controls disabled. While
// they are disabled the link hears nothing, and the last enable sends it one state report and one
// data-set change. BeforeEdit and AfterEdit are still logged because they are data-set events.
TEST_F(DataSourceTest, DisabledControlsHearOneChangeAtTheEnd) {
  OpenQuietly();
  people.DisableControls();
  people.DisableControls();
  people.Next();
  people.Edit();
  people.FieldByName("Age").SetAsInteger(1);
  people.EnableControls();
  EXPECT_TRUE(people.ControlsDisabled());
  people.EnableControls();
  EXPECT_FALSE(people.ControlsDisabled());
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "link editing", "link data set"}));
}

// Destroying the data set clears the source's pointer to it and makes the link inactive.
// Destroying the source then clears the link's pointer to the source.
TEST_F(DataSourceTest, DestroyedPartnersDetach) {
  auto table = std::make_unique<MemoryDataSet>(std::vector<Column>{{"A", ftString, 5}},
                                               std::vector<std::vector<FieldValue>>{});
  auto other = std::make_unique<TDataSource>(table.get());
  RecordingLink otherLink(log);
  otherLink.SetDataSource(other.get());
  table->Open();
  EXPECT_TRUE(otherLink.Active());
  table.reset();
  EXPECT_EQ(other->DataSet(), nullptr);
  EXPECT_FALSE(otherLink.Active());
  other.reset();
  EXPECT_EQ(otherLink.DataSource(), nullptr);
}

}  // namespace
}  // namespace vesk::testing
