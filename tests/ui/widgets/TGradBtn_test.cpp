/*
 * Renders the gradient button offscreen and samples the pixel at (98, 15), near its right edge, to
 * see which end colour is painted. Enter and leave events sent straight to the button stand in for
 * the pointer moving over it and away. The tests expect the right edge to move from blue to the
 * hover pair while the pointer is over the button, except when the button is disabled.
 */
#include "ui/widgets/TGradBtn.h"

#include <QEnterEvent>
#include <QImage>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

class GradBtnTest : public testing::WidgetTest {
 protected:
  GradBtnTest() {
    button.resize(100, 30);
    button.SetBeginColor(Qt::white);
    button.SetEndColor(Qt::blue);
    button.SetHoverColors(Qt::red, Qt::yellow);
  }
  QColor RightEdge() {
    QImage image(button.size(), QImage::Format_ARGB32);
    button.render(&image);
    return image.pixelColor(98, 15);
  }
  void Hover(bool inside) {
    if (inside) {
      // The event takes the pointer's local, scene and global positions; (5, 5) lies inside the
      // 100 × 30 button.
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(&button, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(&button, &leave);
    }
  }

  TGradBtn button{"&Edition"};
};

TEST_F(GradBtnTest, GradientEndsInTheHoverColourWhileThePointerIsOver) {
  EXPECT_GT(RightEdge().blue(), 200);
  Hover(true);
  EXPECT_TRUE(button.Hovered());
  EXPECT_GT(RightEdge().red(), 200);
  // The test only needs the right edge to be reddish and no longer blue, not an exact colour.
  EXPECT_LT(RightEdge().blue(), 50);
  Hover(false);
  EXPECT_GT(RightEdge().blue(), 200);
}

TEST_F(GradBtnTest, DisabledButtonKeepsItsColoursOnHover) {
  button.setEnabled(false);
  Hover(true);
  EXPECT_GT(RightEdge().blue(), 200);
}

}  // namespace
}  // namespace vesk
