/*
 * Checks the import preview window F_ImportPreview, which is built from an ImportPreview value
 * holding column names, sample records, the total record count and problem lines. The first test
 * loads the English translation before building the window, then reads back the count label, the
 * grid, the problems box and the import button. The second shows that a preview without records
 * disables import but keeps cancel.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/TranslationFile.h"
#include "tests/OffscreenApp.h"
#include "ui/exchange/F_ImportPreview.h"
#include "ui/widgets/FormTranslator.h"

namespace vesk {
namespace {

class ImportPreviewTest : public testing::WidgetTest {
 protected:
  // Only two records are sampled while recordCount says 50, so the label must show the full count,
  // not the grid's row count.
  static ImportPreview TwoRecordsOfFifty() {
    ImportPreview preview;
    preview.columns = {"LName", "FName", "Birthday"};
    preview.records = {{"Dupont", "Jean", "22/03/1980"}, {"Émile", "", ""}};
    preview.recordCount = 50;
    preview.problems = {"line 7, column Birthday: 31/02/1980 is no date"};
    return preview;
  }
};

TEST_F(ImportPreviewTest, ShowsTheRecordsAsStoredTheirCountAndTheProblemsInTheCurrentLanguage) {
  const auto english = TranslationFile::Load(QStringLiteral(VESK_SOURCE_DIR "/resources/lang/English.ini"));
  ASSERT_TRUE(english);
  SetCurrentTranslation(*english);

  F_ImportPreview window(TwoRecordsOfFifty());
  EXPECT_EQ(window.findChild<QLabel*>("L_Count")->text(), "Records to import: 50");
  const auto* grid = window.findChild<QTableWidget*>("SG_Records");
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Birthday");
  EXPECT_EQ(grid->item(1, 0)->text(), "Émile");
  EXPECT_EQ(window.findChild<QPlainTextEdit*>("M_Problems")->toPlainText(),
            "line 7, column Birthday: 31/02/1980 is no date");
  EXPECT_TRUE(window.findChild<QPushButton*>("B_Import")->isEnabled());
}

TEST_F(ImportPreviewTest, NothingToImportLeavesOnlyTheWayOut) {
  ImportPreview empty;
  empty.columns = {"LName"};
  F_ImportPreview window(empty);
  EXPECT_FALSE(window.findChild<QPushButton*>("B_Import")->isEnabled());
  EXPECT_TRUE(window.findChild<QPushButton*>("B_Cancel")->isEnabled());
}

}  // namespace
}  // namespace vesk
