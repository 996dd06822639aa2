#include "ui/widgets/TUserDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

class UserDlgTest : public testing::WidgetTest {
 protected:
  static QString Message(int number) {
    static const QStringList texts = {"&Oui", "&Non", "OK", "Annuler"};
    return texts.value(number);
  }
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < box.ButtonCount(); ++i) captions << box.ButtonAt(i)->text();
    return captions;
  }
  // Opens the box, presses `key` and tells whether the box is still open.
  bool StaysOpenAfter(Qt::Key key) {
    box.open();
    QTest::keyClick(&box, key);
    return box.isVisible();
  }

  TUserDlg box{&UserDlgTest::Message};
};

TEST_F(UserDlgTest, KindsGiveTheirButtons) {
  const struct {
    int kind;
    QStringList captions;
  } cases[] = {{0, {"OK"}}, {1, {"&Oui", "&Non"}}, {2, {"&Oui", "Annuler"}}};
  for (const auto& [kind, captions] : cases) {
    box.PrepareMessage("Supprimer la fiche ?", kind, TUserDlg::icConfirmation);
    EXPECT_EQ(Captions(), captions) << "kind " << kind;
    EXPECT_EQ(box.Lines(), QStringList{"Supprimer la fiche ?"});
    EXPECT_TRUE(box.ButtonAt(0)->isDefault());
    EXPECT_FALSE(box.ButtonAt(0)->icon().isNull()) << "glyph for " << captions[0].toStdString();
    EXPECT_EQ(box.windowFlags().testFlag(Qt::WindowCloseButtonHint), kind != 0) << "kind " << kind;
  }
  EXPECT_TRUE(box.windowTitle().isEmpty());
}

TEST_F(UserDlgTest, EscapeAndCloseBoxCancelOnlyWhenThereIsASecondButton) {
  box.PrepareMessage("Fini.", 0, TUserDlg::icInformation);
  EXPECT_TRUE(StaysOpenAfter(Qt::Key_Escape));
  QCloseEvent closing;
  QApplication::sendEvent(&box, &closing);
  EXPECT_FALSE(closing.isAccepted());
  EXPECT_FALSE(StaysOpenAfter(Qt::Key_Return));
  EXPECT_EQ(box.result(), 0);

  for (int kind : {1, 2}) {
    box.PrepareMessage("Continuer ?", kind, TUserDlg::icConfirmation);
    EXPECT_FALSE(StaysOpenAfter(Qt::Key_Escape));
    EXPECT_EQ(box.result(), 1) << "kind " << kind;
    EXPECT_FALSE(StaysOpenAfter(Qt::Key_Return));
    EXPECT_EQ(box.result(), 0) << "Enter presses the first button";
    box.open();
    box.close();
    EXPECT_EQ(box.result(), 1) << "the close box answers like the second button";
  }
}

TEST_F(UserDlgTest, ClickReturnsTheButtonsIndexFromExecute) {
  box.PrepareMessage("Continuer ?", 1, TUserDlg::icWarning);
  QMetaObject::invokeMethod(
      &box, [this] { box.ButtonAt(1)->click(); }, Qt::QueuedConnection);
  EXPECT_EQ(box.Execute(), 1);
  QMetaObject::invokeMethod(
      &box, [this] { box.ButtonAt(0)->click(); }, Qt::QueuedConnection);
  EXPECT_EQ(box.Execute(), 0);
}

TEST_F(UserDlgTest, Layout) {
  box.PrepareMessage("Court", 1, TUserDlg::icConfirmation);
  const QRect first = box.ButtonAt(0)->geometry();
  const QRect second = box.ButtonAt(1)->geometry();
  EXPECT_GE(first.width(), TUserDlg::kMinButtonWidth);
  EXPECT_EQ(first.width(), second.width());
  EXPECT_EQ(first.height(), TUserDlg::kButtonHeight);
  EXPECT_EQ(second.left() - first.right() - 1, TUserDlg::kButtonSpacing);
  EXPECT_EQ(first.top(), second.top());
  const auto* icon = box.findChildren<QLabel*>().first();
  EXPECT_EQ(icon->pos(), QPoint(10, 10));

  // A long text wraps at 60 % of the screen and the row is centred under it.
  const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
  box.PrepareMessage(QString("Un texte assez long pour passer d'une ligne. ").repeated(40), 2, TUserDlg::icWarning);
  EXPECT_LE(box.width(), screenWidth * 60 / 100);
  EXPECT_GT(box.width(), screenWidth * 50 / 100);
  const int rowLeft = box.ButtonAt(0)->x();
  const int rowRight = box.width() - box.ButtonAt(1)->geometry().right() - 1;
  EXPECT_LE(std::abs(rowLeft - rowRight), 1);
  EXPECT_GT(box.ButtonAt(0)->y(), 3 * QFontMetrics(box.font()).height()) << "the wrapped text takes several lines";

  box.SetColor(Qt::cyan);
  EXPECT_EQ(box.Color(), QColor(Qt::cyan));
}

TEST_F(UserDlgTest, OnlyKnownCaptionsGetGlyphs) {
  box.ClearButtons();
  for (const char* caption : {"&Annuler", "no", "Peut-être"}) box.AddButton(caption);
  EXPECT_FALSE(box.ButtonAt(0)->icon().isNull());
  EXPECT_FALSE(box.ButtonAt(1)->icon().isNull());
  EXPECT_TRUE(box.ButtonAt(2)->icon().isNull());
}

}  // namespace
}  // namespace vesk
