// The main window with every part wired in, driven through its own menus,
// keys and buttons as a user drives it.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "components/TWarningLight.h"
#include "tests/ui/main/MainFormFixture.h"

namespace vesk {
namespace {

class MainWindowTest : public testing::MainFormTest {
 protected:
  // A missing action records a non-fatal failure naming it and returns null.
  QAction* Action(const char* name) {
    auto* action = Form().findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  // The item of submenu `menu` captioned `caption`.
  QAction* Item(const char* menu, const QString& caption) {
    // Captions must match exactly, accelerator ampersands included; no match records a failure and
    // returns null.
    for (QAction* action : Form().findChild<QMenu*>(QString::fromLatin1(menu))->actions()) {
      if (action->text() == caption) return action;
    }
    ADD_FAILURE() << menu << " has no item " << caption.toStdString();
    return nullptr;
  }
  std::string Field(const char* name) { return Data().Query.FieldByName(name).AsString(); }
  // -1 when the query is closed, so a closed list can't pass for an empty one.
  int Listed() { return Data().Query.Active() ? Data().Query.RecordCount() : -1; }
  bool Lit(const char* light) { return Form().findChild<TWarningLight*>(QString::fromLatin1(light))->On(); }
  QString StatusFilter() { return Form().findChild<QLabel*>(QStringLiteral("StatusFilter"))->text(); }
};

TEST_F(MainWindowTest, TheWindowsMenusSortFilterAndMarkTheList) {
  // Five contacts: four are in Amis, two are marked, and abel is the only one that is both.
  AddContacts({{{"FName", "sans nom"}, {"Category", "Amis"}},
               {{"LName", "(Club)"}, {"Category", "Amis"}},
               {{"LName", "abel"}, {"Category", "Amis"}, {"Marked", "True"}},
               {{"LName", "Zola"}, {"Category", "Amis"}},
               {{"LName", "brun"}, {"Category", "Travail"}, {"Marked", "True"}}});
  Start();
  // In the starting order abel must come first; descending order must put Zola first.
  EXPECT_EQ(Field("LName"), "abel");
  Action("MTriDESC")->trigger();
  EXPECT_EQ(Field("LName"), "Zola");
  Action("MTriASC")->trigger();

  // The Amis filter leaves 4 rows; showing marked rows then narrows them to abel alone.
  Item("MOptionsFiltreCat", QStringLiteral("Amis"))->trigger();
  EXPECT_EQ(Listed(), 4);
  Action("MAffMarquees")->trigger();
  EXPECT_EQ(Listed(), 1);
  EXPECT_EQ(Field("LName"), "abel");
  EXPECT_TRUE(Lit("FilterLight"));
  EXPECT_TRUE(Lit("MarkedLight"));
  // The filter label is message 7 followed by the category name.
  EXPECT_EQ(StatusFilter(), Form().Message(7) + QStringLiteral("Amis"));

  // Clearing the filter brings back all five rows and turns the filter light off.
  Action("MFilterNone")->trigger();
  EXPECT_EQ(Listed(), 5);
  EXPECT_FALSE(Lit("FilterLight"));
}

TEST_F(MainWindowTest, AKeptFilterComesBackAtTheNextStart) {
  AddContacts({{{"LName", "abel"}, {"Category", "Amis"}}, {{"LName", "brun"}, {"Category", "Travail"}}});
  Settings().WriteBool(QStringLiteral("Start"), QStringLiteral("keepfilter"), true);
  Start();
  Item("MOptionsFiltreCat", QStringLiteral("Travail"))->trigger();
  ASSERT_EQ(Listed(), 1);
  // The window is closed before the program is destroyed, so its closing step runs and can keep
  // the filter for the next start.
  Form().close();
  program.reset();

  // The second start uses the same temporary folder, so it reads the settings the first run left
  // behind.
  Start();
  EXPECT_EQ(Listed(), 1);
  EXPECT_EQ(Field("LName"), "brun");
  EXPECT_TRUE(Lit("FilterLight"));
  EXPECT_EQ(StatusFilter(), Form().Message(7) + QStringLiteral("Travail"));
}

TEST_F(MainWindowTest, ThePostalWindowFollowsTheCurrentRecord) {
  AddContacts({{{"LName", "abel"}, {"City", "LYON"}}, {{"LName", "brun"}, {"City", "NANTES"}}});
  Start();
  // The postal window first shows the current record, abel in LYON; after the descending sort the
  // current record is brun, so the preview must show NANTES.
  QTest::mouseClick(Form().findChild<QToolButton*>(QStringLiteral("SB_Postal")), Qt::LeftButton);
  auto* preview = Form().findChild<QPlainTextEdit*>(QStringLiteral("M_Preview"));
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("LYON")));
  Action("MTriDESC")->trigger();
  EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("NANTES"))) << preview->toPlainText().toStdString();
}

TEST_F(MainWindowTest, ChoosingALanguageRetranslatesEveryWindowAtOnce) {
  AddContacts({{{"LName", "abel"}}});
  Start();
  auto* pages = Form().findChild<QTabWidget*>(QStringLiteral("PC"));
  QWidget* postal = Form().findChild<QWidget*>(QStringLiteral("F_Postal"));
  ASSERT_NE(postal, nullptr);
  // The French title is kept so the test can show that switching back restores it exactly.
  const QString frenchTitle = postal->windowTitle();

  Item("MLangue", QStringLiteral("English"))->trigger();
  EXPECT_EQ(pages->tabText(0), QStringLiteral("&Personal"));
  EXPECT_NE(postal->windowTitle(), frenchTitle);
  EXPECT_TRUE(Form().findChild<QLabel*>(QStringLiteral("StatusRecord"))->text().startsWith(QStringLiteral("Record")));
  // M_Faq is hidden while English is chosen and shown again once French is chosen.
  EXPECT_FALSE(Action("M_Faq")->isVisible());

  Item("MLangue", QStringLiteral("Français"))->trigger();
  EXPECT_EQ(pages->tabText(0), QStringLiteral("&Personnel"));
  EXPECT_EQ(postal->windowTitle(), frenchTitle);
  EXPECT_TRUE(Action("M_Faq")->isVisible());
}

}  // namespace
}  // namespace vesk
