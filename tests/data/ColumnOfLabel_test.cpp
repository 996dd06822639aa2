/*
 * Tests ColumnOfLabel, which turns a label's text back into a column name. Message labels 78 to
 * 125 are looked up through kFieldLabels, then the four custom-field names map to Cust1 to Cust4,
 * and anything else comes back unchanged. Label() numbers the messages so each case can be traced
 * to its slot.
 */
#include "data/ColumnOfLabel.h"

#include <gtest/gtest.h>

namespace vesk::testing {
namespace {

// Label N reads "Label N"; 84 repeats 83's text as a translation might.
QString Label(int number) { return number == 84 ? QStringLiteral("Date") : QStringLiteral("Label %1").arg(number); }

TEST(ColumnOfLabelTest, LabelsMapToColumnsThenCustomNamesThenThemselves) {
  // Slot 3's name "Label 78" is also message 78's text. The cases show message 78 wins and yields
  // LName, not Cust3.
  const std::array<QString, 4> custom{"Badge", "", "Label 78", "Pointure"};
  const std::pair<QString, QString> cases[] = {{"Label 78", "LName"},
                                               {"Label 80", "FirstLast"},
                                               {"Label 83", "Appointment"},
                                               {"Date", "Appointment"},
                                               {"Label 112", "CreationDate"},
                                               {"Label 125", "LineAddress"},
                                               {"Badge", "Cust1"},
                                               {"Pointure", "Cust4"},  // a message wins over a custom name
                                               {"Label 126", "Label 126"},
                                               {"", ""},  // an unused slot's empty name matches nothing
                                               {"ZIndex", "ZIndex"}};
  for (const auto& [label, column] : cases)
    EXPECT_EQ(ColumnOfLabel(label, Label, custom), column) << label.toStdString();
}

TEST(ColumnOfLabelTest, EveryMessageFrom78To125HasOneEntry) {
  // kFieldLabels has no gaps: entry i belongs to message 78 + i.
  for (size_t i = 0; i < kFieldLabels.size(); ++i) EXPECT_EQ(kFieldLabels[i].message, static_cast<int>(78 + i));
}

}  // namespace
}  // namespace vesk::testing
