// The main window's appearance and its fit to the screen: colour scheme,
// tab pages, the screen-size rules, and what closing keeps.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTabWidget>

#include "tests/ui/main/MainFormFixture.h"
#include "ui/main/ScreenFit.h"
#include "ui/widgets/TGradBtn.h"

namespace vesk {
namespace {

// Adds a helper that reads a panel's background colour by object name, so each colour check is one
// comparison.
class MainFormWindowTest : public testing::MainFormTest {
 protected:
  // Looks at the window itself when the name is its own object name, and otherwise at a descendant
  // with that name; an invalid QColor comes back when none matches, so a missing panel fails the
  // comparison instead of being dereferenced.
  QColor Background(const char* name) {
    const QString objectName = QString::fromLatin1(name);
    const QWidget* panel = Form().objectName() == objectName ? &Form() : Form().findChild<QWidget*>(objectName);
    return panel != nullptr ? panel->palette().color(QPalette::Window) : QColor();
  }
};

TEST_F(MainFormWindowTest, SchemeFivePaintsThePanelsAndTheButtons) {
  // Scheme 5 is written to the settings file before Start, so the window finds it in place when it
  // is created.
  Settings().WriteInteger(QStringLiteral("Options"), QStringLiteral("color"), 5);
  TMainForm& form = Start();
  const QColor main(249, 209, 91);
  const QColor secondary(230, 114, 36);
  // "MainForm" is matched through the window's own object name; streaming the panel name shows
  // which panel failed.
  for (const char* panel : {"MainForm", "PnList", "Pn_Top", "Pn_Bottom", "PEdit"}) {
    EXPECT_EQ(Background(panel), main) << panel;
  }
  EXPECT_EQ(Background("Pn_Fast"), secondary);
  EXPECT_EQ(form.MessageBox().Color(), main);
  // The B_Edit button's gradient runs from the main colour to the secondary one, the same pair the
  // panels use.
  auto* edit = form.findChild<TGradBtn*>(QStringLiteral("B_Edit"));
  EXPECT_EQ(edit->BeginColor(), main);
  EXPECT_EQ(edit->EndColor(), secondary);
}

TEST_F(MainFormWindowTest, TabPagesAndMenusFollowTheSettings) {
  // With "buis" off before start, only the second tab page (index 1) is hidden; pages 0 and 2 stay
  // visible.
  Settings().WriteBool(QStringLiteral("Options"), QStringLiteral("buis"), false);
  TMainForm& form = Start();
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PC"));
  EXPECT_TRUE(pages->isTabVisible(0));
  EXPECT_FALSE(pages->isTabVisible(1));
  EXPECT_TRUE(pages->isTabVisible(2));
  // The places other parts of the window fill.
  for (const char* name : {"MLocation", "MTri", "MFiltres", "MLangue", "MAfficher"}) {
    EXPECT_NE(form.findChild<QMenu*>(QString::fromLatin1(name)), nullptr) << name;
  }
  for (const char* name : {"PnSearch", "PnFilterIndicators"}) {
    const QWidget* place = form.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(place, nullptr) << name;
    EXPECT_NE(place->layout(), nullptr) << name;
  }
}

TEST_F(MainFormWindowTest, ClosingKeepsTheFilterInForce) {
  // "keepfilter" on means quitting through MQuitter must store both conditions under [Start]; each
  // Settings() call opens the file again, so the reads see what was written on close.
  Settings().WriteBool(QStringLiteral("Start"), QStringLiteral("keepfilter"), true);
  TMainForm& form = Start();
  form.View().filterCondition = "Category = 'Amis'";
  form.View().markCondition = "Marked = true";
  form.findChild<QAction*>(QStringLiteral("MQuitter"))->trigger();
  EXPECT_EQ(Settings().ReadString(QStringLiteral("Start"), QStringLiteral("reqfilter"), {}),
            QStringLiteral("Category = 'Amis'"));
  EXPECT_EQ(Settings().ReadString(QStringLiteral("Start"), QStringLiteral("reqmark"), {}),
            QStringLiteral("Marked = true"));
}

// The window's own keys of a language file: those after its marker line,
// up to the next part's marker.
QStringList WindowKeys(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty list.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  // indexOf gives -1 when the marker is missing; the `start >= 0` test in the loop then yields no
  // keys.
  const qsizetype start = lines.indexOf(QStringLiteral("; -- layout and edit cycle"));
  QStringList keys;
  // Collects lines until the next line starting with ';' or the end of the file; each key is the
  // text before the first '=', so "B_Edit.Caption=..." gives "B_Edit.Caption".
  for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].startsWith(u';'); ++i) {
    keys << lines[i].section(u'=', 0, 0);
  }
  return keys;
}

TEST_F(MainFormWindowTest, EveryLanguageNamesTheSameControlsOfTheWindow) {
  // The window is started so every control named in a language file exists to be found.
  TMainForm& form = Start();
  const QStringList french = WindowKeys(programFolder + QStringLiteral("Français.ini"));
  // An empty French list would let every later check pass without testing anything.
  ASSERT_FALSE(french.isEmpty());
  for (const QString& key : french) {
    // The object name is the part of the key before the first '.'.
    const QString object = key.section(u'.', 0, 0);
    EXPECT_NE(form.findChild<QObject*>(object), nullptr) << object.toStdString();
  }
  for (const char* language : {"English", "Deutsch", "Magyar"}) {
    // Every other language must list exactly the same keys in the same order as the French file.
    EXPECT_EQ(WindowKeys(programFolder + QString::fromLatin1(language) + QStringLiteral(".ini")), french) << language;
  }
}

TEST(ScreenFitTest, OnlyA1024ScreenScalesTheWindow) {
  struct Row {
    int screenWidth;
    double windowSize;
    std::optional<int> percent;
  };
  // Only width 1024 with a size above 1.0 gives a percent: 1.1 gives 110 and 1.256 gives 126,
  // while 1.0, 0.9 and the 1280 and 800 widths give none.
  const Row rows[] = {
      {1024, 1.1, 110},          {1024, 1.0, std::nullopt}, {1024, 0.9, std::nullopt},
      {1280, 1.1, std::nullopt}, {800, 1.5, std::nullopt},  {1024, 1.256, 126},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WindowScalePercent(row.screenWidth, row.windowSize), row.percent)
        << row.screenWidth << " " << row.windowSize;
  }
  // 700 × 1.1 = 770 and 501 × 1.1 = 551.1, so the expected height is 551.
  EXPECT_EQ(ScaledSize(QSize(700, 501), 110), QSize(770, 551));
}

TEST(ScreenFitTest, An800ScreenGivesTheWindowTheWholeWorkAreaHeightCentred) {
  const QRect workArea(0, 30, 800, 540);
  // The window is centred horizontally, (800 − 700) / 2 = 50, and takes the work area's top 30 and
  // height 540; a 1024 screen gets no special geometry.
  EXPECT_EQ(SmallScreenGeometry(800, workArea, 700), QRect(50, 30, 700, 540));
  EXPECT_EQ(SmallScreenGeometry(1024, workArea, 700), std::nullopt);
}

}  // namespace
}  // namespace vesk
