/*
 * Tests the message box: which buttons each Buttons kind gives, how Escape, Enter and the close
 * box answer, and that Execute returns the pressed button's index. It also checks the layout of
 * the icon, the text and the button row. Captions come from the `Message` callback passed to the
 * constructor, which looks up a caption by its number. Most checks prepare a message and then look
 * at the buttons or open the box.
 */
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
    // `QStringList::value` returns an empty string for a number outside the list, so an unknown
    // number gives an empty caption.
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
    // `open` shows the box without blocking, so the key can be sent and the box's visibility
    // checked right after.
    box.open();
    QTest::keyClick(&box, key);
    return box.isVisible();
  }

  TUserDlg box{&UserDlgTest::Message};
};

TEST_F(UserDlgTest, KindsGiveTheirButtons) {
  using enum TUserDlg::Buttons;
  const struct {
    TUserDlg::Buttons buttons;
    QStringList captions;
  } cases[] = {{Ok, {"OK"}}, {YesNo, {"&Oui", "&Non"}}, {YesCancel, {"&Oui", "Annuler"}}};
  for (const auto& [buttons, captions] : cases) {
    box.PrepareMessage("Supprimer la fiche ?", buttons, TUserDlg::icConfirmation);
    EXPECT_EQ(Captions(), captions) << captions.join(' ').toStdString();
    EXPECT_EQ(box.Lines(), QStringList{"Supprimer la fiche ?"});
    EXPECT_TRUE(box.ButtonAt(0)->isDefault());
    EXPECT_FALSE(box.ButtonAt(0)->icon().isNull()) << "glyph for " << captions[0].toStdString();
    // The test expects a close box only where a second button can give its answer.
    EXPECT_EQ(box.windowFlags().testFlag(Qt::WindowCloseButtonHint), buttons != Ok) << captions.join(' ').toStdString();
  }
  EXPECT_TRUE(box.windowTitle().isEmpty());
}

TEST_F(UserDlgTest, EscapeAndCloseBoxCancelOnlyWhenThereIsASecondButton) {
  box.PrepareMessage("Fini.", TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  // With only OK, Escape leaves the box open and a close event is refused; Enter alone closes it,
  // with result 0.
  EXPECT_TRUE(StaysOpenAfter(Qt::Key_Escape));
  QCloseEvent closing;
  QApplication::sendEvent(&box, &closing);
  EXPECT_FALSE(closing.isAccepted());
  EXPECT_FALSE(StaysOpenAfter(Qt::Key_Return));
  EXPECT_EQ(box.result(), 0);

  for (TUserDlg::Buttons buttons : {TUserDlg::Buttons::YesNo, TUserDlg::Buttons::YesCancel}) {
    box.PrepareMessage("Continuer ?", buttons, TUserDlg::icConfirmation);
    EXPECT_FALSE(StaysOpenAfter(Qt::Key_Escape));
    EXPECT_EQ(box.result(), 1) << "row " << static_cast<int>(buttons);
    EXPECT_FALSE(StaysOpenAfter(Qt::Key_Return));
    EXPECT_EQ(box.result(), 0) << "Enter presses the first button";
    box.open();
    box.close();
    EXPECT_EQ(box.result(), 1) << "the close box answers like the second button";
  }
}

TEST_F(UserDlgTest, ClickReturnsTheButtonsIndexFromExecute) {
  box.PrepareMessage("Continuer ?", TUserDlg::Buttons::YesNo, TUserDlg::icWarning);
  // The click is queued, so it runs inside the event loop that `Execute` starts, while the box is
  // showing.
  QMetaObject::invokeMethod(
      &box, [this] { box.ButtonAt(1)->click(); }, Qt::QueuedConnection);
  EXPECT_EQ(box.Execute(), 1);
  QMetaObject::invokeMethod(
      &box, [this] { box.ButtonAt(0)->click(); }, Qt::QueuedConnection);
  EXPECT_EQ(box.Execute(), 0);
}

TEST_F(UserDlgTest, Layout) {
  box.PrepareMessage("Court", TUserDlg::Buttons::YesNo, TUserDlg::icConfirmation);
  const QRect first = box.ButtonAt(0)->geometry();
  const QRect second = box.ButtonAt(1)->geometry();
  EXPECT_GE(first.width(), TUserDlg::kMinButtonWidth);
  EXPECT_EQ(first.width(), second.width());
  EXPECT_EQ(first.height(), TUserDlg::kButtonHeight);
  // `QRect::right()` is left + width − 1, so this difference is the empty gap between the two
  // buttons.
  EXPECT_EQ(second.left() - first.right() - 1, TUserDlg::kButtonSpacing);
  EXPECT_EQ(first.top(), second.top());
  // The icon is taken as the box's first label child.
  const auto* icon = box.findChildren<QLabel*>().first();
  EXPECT_EQ(icon->pos(), QPoint(10, 10));

  // A long text wraps at 60 % of the screen and the row is centred under it.
  const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
  box.PrepareMessage(QString("Un texte assez long pour passer d'une ligne. ").repeated(40),
                     TUserDlg::Buttons::YesCancel, TUserDlg::icWarning);
  EXPECT_LE(box.width(), screenWidth * 60 / 100);
  EXPECT_GT(box.width(), screenWidth * 50 / 100);
  const int rowLeft = box.ButtonAt(0)->x();
  // Measured the same way as `rowLeft`: the space from the second button's right edge to the box's
  // right edge; the two may differ by one pixel of rounding.
  const int rowRight = box.width() - box.ButtonAt(1)->geometry().right() - 1;
  EXPECT_LE(std::abs(rowLeft - rowRight), 1);
  // Forty copies of the sentence must wrap at this width, pushing the buttons below at least three
  // lines of text.
  EXPECT_GT(box.ButtonAt(0)->y(), 3 * QFontMetrics(box.font()).height()) << "the wrapped text takes several lines";

  box.SetColor(Qt::cyan);
  EXPECT_EQ(box.Color(), QColor(Qt::cyan));
}

TEST_F(UserDlgTest, OnlyKnownCaptionsGetGlyphs) {
  box.ClearButtons();
  // The test expects a glyph for "&Annuler" and for "no", but none for a caption outside the known
  // set.
  for (const char* caption : {"&Annuler", "no", "Peut-être"}) box.AddButton(caption);
  EXPECT_FALSE(box.ButtonAt(0)->icon().isNull());
  EXPECT_FALSE(box.ButtonAt(1)->icon().isNull());
  EXPECT_TRUE(box.ButtonAt(2)->icon().isNull());
}

}  // namespace
}  // namespace vesk
