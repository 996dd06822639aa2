/*
 * Tests TWarningLight's default properties and its painting. The light is rendered into a
 * magenta-filled image and pixel colours are checked: magenta marks what the light left unpainted.
 * It also checks that square and circle shapes shrink to a square on their first paint while an
 * ellipse keeps its size.
 */
#include "components/TWarningLight.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

QImage Paint(TWarningLight& light) {
  QImage image(light.size(), QImage::Format_ARGB32);
  image.fill(Qt::magenta);  // what the light does not paint stays magenta
  // DrawChildren alone leaves out DrawWindowBackground, so only the light's own painting reaches
  // the image.
  light.render(&image, {}, {}, QWidget::DrawChildren);  // no window background: the light is see-through
  return image;
}

class WarningLightTest : public testing::WidgetTest {};

TEST_F(WarningLightTest, Defaults) {
  TWarningLight light;
  EXPECT_EQ(light.size(), QSize(40, 40));
  EXPECT_FALSE(light.On());
  EXPECT_EQ(light.FaceColorOn(), QColor(Qt::white));
  EXPECT_EQ(light.FaceColorOff(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(light.BorderColor(), QColor(Qt::black));
  EXPECT_EQ(light.BackColor(), light.palette().color(QPalette::Button));
  EXPECT_EQ(light.Shape(), TWarningLight::stRoundRect);
  const QString author = light.Author();
  light.setProperty("Author", "someone else");
  // Writing the Author property through the property system does not change what it reads back.
  EXPECT_EQ(light.property("Author").toString(), author);
}

TEST_F(WarningLightTest, RectangleHasOutlineBackRingAndFace) {
  TWarningLight light;
  light.SetShape(TWarningLight::stRectangle);
  light.SetBackColor(Qt::blue);
  light.SetFaceColorOff(Qt::gray);
  light.resize(20, 10);
  // On a 20×10 light, the outer outline is at x 0 and 19 and y 0 and 9, and the back-colour ring
  // is one pixel inside it.
  const QImage dark = Paint(light);
  // Outline on the outermost pixels, then one pixel of back colour, then the
  // inner figure's outline at (2, 2) to (17, 7) and its face within.
  EXPECT_EQ(dark.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(dark.pixelColor(19, 9), QColor(Qt::black));
  EXPECT_EQ(dark.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(dark.pixelColor(18, 8), QColor(Qt::blue));
  EXPECT_EQ(dark.pixelColor(2, 2), QColor(Qt::black));
  EXPECT_EQ(dark.pixelColor(17, 7), QColor(Qt::black));
  EXPECT_EQ(dark.pixelColor(3, 3), QColor(Qt::gray));
  EXPECT_EQ(dark.pixelColor(16, 6), QColor(Qt::gray));

  light.SetOn(true);
  const QImage lit = Paint(light);
  // (10, 5) is in the face, which takes FaceColorOn once lit.
  EXPECT_EQ(lit.pixelColor(10, 5), QColor(Qt::white));
  // Turning the light on changes only the face. Outline and ring pixels match the unlit image.
  for (const QPoint& outline : {QPoint(0, 0), QPoint(1, 1), QPoint(19, 9), QPoint(2, 2)}) {
    EXPECT_EQ(lit.pixelColor(outline), dark.pixelColor(outline)) << "the outline stays as it was";
  }
}

TEST_F(WarningLightTest, SquareShapesBecomeSquareAtFirstPaint) {
  for (auto shape : {TWarningLight::stSquare, TWarningLight::stRoundSquare, TWarningLight::stCircle}) {
    TWarningLight light;
    light.SetShape(shape);
    light.resize(30, 20);
    Paint(light);
    // Each square-type shape shrinks to its shorter side: 30×20 becomes 20×20.
    EXPECT_EQ(light.size(), QSize(20, 20)) << shape;
  }
  TWarningLight ellipse;
  ellipse.SetShape(TWarningLight::stEllipse);
  ellipse.resize(30, 20);
  Paint(ellipse);
  EXPECT_EQ(ellipse.size(), QSize(30, 20));
}

TEST_F(WarningLightTest, ShownCircleSquaresItselfOnScreen) {
  QWidget window;
  window.resize(100, 100);
  auto* light = new TWarningLight(&window);
  light->SetShape(TWarningLight::stCircle);
  light->setGeometry(10, 10, 30, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  // On screen the top-left stays at (10, 10) and only the size squares to 20×20.
  EXPECT_EQ(light->geometry(), QRect(10, 10, 20, 20));
}

TEST_F(WarningLightTest, CircleLeavesCornersUnpainted) {
  TWarningLight light;
  light.SetShape(TWarningLight::stCircle);
  light.SetFaceColorOn(QColor(0, 0xFF, 0));
  light.SetOn(true);
  light.resize(12, 12);
  const QImage image = Paint(light);
  // The corners of a 12×12 circle lie outside the figure and stay magenta.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta));
  EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::magenta));
  EXPECT_EQ(image.pixelColor(6, 6), QColor(0, 0xFF, 0));
}

TEST_F(WarningLightTest, RoundedCornersFollowTheSize) {
  // Corner ellipses of width/4 × height/4 leave the corner pixel outside
  // the figure once they are at least 4 pixels across.
  TWarningLight light;
  light.SetShape(TWarningLight::stRoundRect);
  light.resize(40, 40);
  // 40/4 = 10-pixel corner ellipses leave the corner pixel outside.
  EXPECT_EQ(Paint(light).pixelColor(0, 0), QColor(Qt::magenta));
  light.resize(8, 8);
  // 8/4 = 2 pixels is under the 4 the comment above needs, so the corner pixel is painted.
  EXPECT_NE(Paint(light).pixelColor(0, 0), QColor(Qt::magenta)) << "2-pixel corners are nearly square";
}

}  // namespace
}  // namespace vesk
