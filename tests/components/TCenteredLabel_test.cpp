/*
 * Tests that TCenteredLabel keeps its centre on an anchor point taken from where it sits in its
 * parent. Resizing moves its top-left corner on the next paint. Undocking stops the re-centring,
 * and docking again or reparenting takes a new anchor from the current geometry. SetUp places a
 * 10×20 label at (100, 50), giving the anchor (105, 60).
 */
#include "components/TCenteredLabel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

class CenteredLabelTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    label_ = new TCenteredLabel(&window_);
    label_->SetAutoSize(false);
    label_->setGeometry(100, 50, 10, 20);
    label_->ensurePolished();  // the window has placed it: the anchor is taken
  }
  // Rendering into an image runs the paint path, where the label re-centres. The tests call it
  // after each resize.
  void Paint() {
    QImage image(label_->size(), QImage::Format_ARGB32);
    label_->render(&image);
  }

  QWidget window_;
  TCenteredLabel* label_ = nullptr;
};

TEST_F(CenteredLabelTest, GrowsAroundItsAnchor) {
  EXPECT_EQ(label_->Anchor(), QPoint(105, 60));
  label_->resize(30, 20);
  Paint();
  // A width of 30 centred on x 105 gives a left edge of 105 − 15 = 90.
  EXPECT_EQ(label_->geometry(), QRect(90, 50, 30, 20)) << "the left edge moved 10 pixels to the left";
  label_->resize(30, 40);
  Paint();
  // A height of 40 centred on y 60 gives a top of 60 − 20 = 40.
  EXPECT_EQ(label_->pos(), QPoint(90, 40));
}

TEST_F(CenteredLabelTest, UndockedLabelStaysPutAndDockingTakesANewAnchor) {
  label_->SetDocked(false);
  label_->resize(30, 20);
  Paint();
  EXPECT_EQ(label_->pos(), QPoint(100, 50));
  label_->SetDocked(true);
  // Docking takes the centre of the current geometry: (100 + 30/2, 50 + 20/2) = (115, 60).
  EXPECT_EQ(label_->Anchor(), QPoint(115, 60));
  label_->resize(10, 20);
  Paint();
  // Back to width 10 around x 115 gives 115 − 5 = 110.
  EXPECT_EQ(label_->pos(), QPoint(110, 50));
}

TEST_F(CenteredLabelTest, AutoSizeTakesTheTextsWidth) {
  label_->SetAutoSize(true);
  label_->setText("A much longer caption than before");
  Paint();
  const int width = label_->width();
  EXPECT_GT(width, 10);
  EXPECT_EQ(label_->x(), 105 - width / 2);
  const QString author = label_->Author();
  // Setting the Author property leaves the value unchanged.
  label_->setProperty("Author", "x");
  EXPECT_EQ(label_->Author(), author);
}

TEST_F(CenteredLabelTest, ShownLabelRecentresAfterATextChange) {
  label_->SetAutoSize(true);
  window_.resize(300, 200);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  label_->setText("Version 1.0 of the address book");
  QApplication::processEvents();
  // On a shown window, processing events after the text change is enough to re-centre, with no
  // explicit render.
  EXPECT_EQ(label_->x() + label_->width() / 2, 105);
  EXPECT_EQ(label_->y() + label_->height() / 2, 60);
}

TEST_F(CenteredLabelTest, NewParentTakesTheAnchor) {
  QWidget other;
  label_->setParent(&other);
  label_->move(0, 0);
  label_->setParent(&window_);
  // The label was moved to (0, 0) before returning. A 10×20 label there has its centre at (5, 10).
  EXPECT_EQ(label_->Anchor(), QPoint(5, 10));
}

}  // namespace
}  // namespace vesk
