/*
 * Exercises the main window's search panel against contacts added per test: typing, choosing a
 * combo entry or picking a letter tab moves the query's current record, plays a sound or changes
 * the searched field. WatchedServices wraps the form's services so the panel's sounds and errors
 * collect in two vectors the tests read, while every other call passes through to the form.
 * StartPanel must run Start before building the services and the panel, since both need the form
 * it creates.
 */
#include "ui/main/SearchPanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <vector>

#include "tests/ui/main/MainFormFixture.h"
#include "ui/widgets/TDBListGrid.h"

namespace vesk {
namespace {

using testing::MainFormTest;

// The window's services, keeping the sounds played and the errors shown
// instead of playing and showing them.
class WatchedServices : public MainWindowServices {
 public:
  // Holds a reference, not a copy, so the wrapped services must outlive this object.
  explicit WatchedServices(MainWindowServices& window) : window_(window) {}

  QWidget& Window() override { return window_.Window(); }
  TDatMod& DataModule() override { return window_.DataModule(); }
  MainViewState& View() override { return window_.View(); }
  MainWindowSettings& Settings() override { return window_.Settings(); }
  const QString& ProgramFolder() const override { return window_.ProgramFolder(); }
  const QString& DataFolder() const override { return window_.DataFolder(); }
  QString Message(int number) const override { return window_.Message(number); }
  int ShowMessage(const QString& text, TUserDlg::Buttons buttons, TUserDlg::Icon icon) override {
    return window_.ShowMessage(text, buttons, icon);
  }
  void ShowError(const QString& text) override { errors.push_back(text); }
  void PlaySound(int number) override { sounds.push_back(number); }
  void SetStatusText(StatusPanel panel, const QString& text) override { window_.SetStatusText(panel, text); }
  void RebuildQuery() override { window_.RebuildQuery(); }
  void RebuildAndReturn() override { window_.RebuildAndReturn(); }
  bool EditMode() const override { return window_.EditMode(); }
  void SwitchEditMode() override { window_.SwitchEditMode(); }
  QColor MainColor() const override { return window_.MainColor(); }
  QColor SecondaryColor() const override { return window_.SecondaryColor(); }

  // Sound numbers in the order played; across these tests a match leaves 1001 last and a miss
  // leaves 1002.
  std::vector<int> sounds;
  // Texts sent to ShowError; tests expect it to stay empty after a miss or a partly typed date.
  std::vector<QString> errors;

 private:
  MainWindowServices& window_;
};

// Base colour the panel gives the edit of the field being searched; comparing palettes against it
// shows which field is marked.
const QColor kSearchedEditColor(252, 247, 180);

class SearchTest : public MainFormTest {
 protected:
  // Starts the program and sets up the panel as the window does when shown.
  SearchPanel& StartPanel() {
    Start();
    services = std::make_unique<WatchedServices>(Form());
    panel = std::make_unique<SearchPanel>(*services);
    // Applies the mode saved under Database/locfield, so a test writing that key beforehand sees
    // the panel open in that mode.
    panel->ApplySavedMode();
    return *panel;
  }
  std::string Current(const char* field) { return Data().Query.FieldByName(field).AsString(); }
  void Type(const QString& text) {
    // Clearing first makes the edit hold exactly text; keyClicks then sends one key per character,
    // so the search runs once per letter.
    panel->Edit().clear();
    QTest::keyClicks(&panel->Edit(), text);
  }
  void ChooseEntry(int position) {
    panel->Combo().setCurrentIndex(position);
    // setCurrentIndex alone does not emit activated, which QComboBox sends only on a user's
    // choice, so the signal is raised by hand.
    emit panel->Combo().activated(position);
  }
  QColor EditColor(const char* name) {
    return Form().findChild<QWidget*>(QString::fromLatin1(name))->palette().color(QPalette::Base);
  }
  QString ListRow(int row) {
    auto* list = Form().findChild<TDBListGrid*>(QStringLiteral("ListGrid"));
    return list->model()->index(row, 0).data().toString();
  }

  std::unique_ptr<WatchedServices> services;
  std::unique_ptr<SearchPanel> panel;
};

TEST_F(SearchTest, TypingFindsTheFirstRecordBeginningWithTheTextInAnyCase) {
  AddContacts({{{"LName", "abel"}}, {{"LName", "Dupont"}}, {{"LName", "dubois"}}, {{"LName", "Zola"}}});
  StartPanel();
  for (const QString& text : {QStringLiteral("du"), QStringLiteral("DU"), QStringLiteral("dU")}) {
    // Starting from the last record proves the search begins at the top: in list order abel,
    // dubois, Dupont, Zola, dubois wins in any case typed.
    Data().Query.Last();
    Type(text);
    EXPECT_EQ(Current("LName"), "dubois") << text.toStdString() << ": the first in list order";
  }
  // Appends to the text already there, making dup, which narrows the match to Dupont.
  QTest::keyClicks(&panel->Edit(), QStringLiteral("p"));
  EXPECT_EQ(Current("LName"), "Dupont");
  EXPECT_EQ(services->sounds.back(), 1001);

  // dupx matches nothing, so the cursor stays and the miss sound plays with no error shown.
  QTest::keyClicks(&panel->Edit(), QStringLiteral("x"));
  EXPECT_EQ(Current("LName"), "Dupont") << "no match leaves the cursor";
  EXPECT_EQ(services->sounds.back(), 1002);
  EXPECT_TRUE(services->errors.empty());
}

TEST_F(SearchTest, CompanyModeSearchesCompaniesAndListsThemFirst) {
  AddContacts({{{"LName", "abel"}, {"Company", "Zeta"}},
               {{"LName", "Martin"}, {"Company", "Acme"}},
               {{"LName", "zorro"}, {"Company", "ACME Outils"}}});
  StartPanel();
  EXPECT_EQ(EditColor("LNameEdit"), kSearchedEditColor);

  // Entry 2 saves searchMode 2, turns namesFirst off, moves the highlight to the company edit and
  // shows the TSh_pro page.
  ChooseEntry(2);
  EXPECT_EQ(Form().Settings().searchMode, 2);
  EXPECT_FALSE(Data().Display.namesFirst);
  EXPECT_EQ(ListRow(0), QStringLiteral("Zeta")) << "the list shows the company first";
  EXPECT_EQ(EditColor("CompanyEdit"), kSearchedEditColor);
  EXPECT_NE(EditColor("LNameEdit"), kSearchedEditColor);
  EXPECT_EQ(Form().findChild<QTabWidget*>(QStringLiteral("PC"))->currentWidget()->objectName(),
            QStringLiteral("TSh_pro"));
  // In list order abel, Martin, zorro, Martin's Acme starts with ac ahead of zorro's ACME Outils.
  Type(QStringLiteral("ac"));
  EXPECT_EQ(Current("LName"), "Martin") << "the first such company in list order";

  ChooseEntry(0);
  EXPECT_TRUE(panel->Edit().text().isEmpty());
  EXPECT_TRUE(ListRow(0).startsWith(QStringLiteral("abel")));
  EXPECT_EQ(EditColor("LNameEdit"), kSearchedEditColor);
  EXPECT_NE(EditColor("CompanyEdit"), kSearchedEditColor);
  EXPECT_EQ(Form().findChild<QTabWidget*>(QStringLiteral("PC"))->currentWidget()->objectName(),
            QStringLiteral("TSh_perso"));
}

TEST_F(SearchTest, LettersSelectTheirTabAndSearchWithOrWithoutSound) {
  AddContacts({{{"LName", "abel"}}, {{"LName", "Bertin"}}, {{"LName", "Zola"}}});
  StartPanel();
  ASSERT_EQ(panel->TabBar().count(), 27);

  // A lower-case letter selects the tab titled with its capital and moves to the first name
  // starting with it.
  panel->SelectLetter(u'b');
  EXPECT_EQ(panel->TabBar().tabText(panel->TabBar().currentIndex()), QStringLiteral("B"));
  EXPECT_EQ(Current("LName"), "Bertin");
  panel->SelectLetter(u'Q');
  EXPECT_EQ(Current("LName"), "Bertin");
  EXPECT_EQ(services->sounds, (std::vector<int>{1001, 1002}));

  // With soundFound off, neither the hit on A nor the miss on Q plays anything, yet the cursor
  // still moves.
  Form().Settings().soundFound = false;
  services->sounds.clear();
  panel->SelectLetter(u'A');
  EXPECT_EQ(Current("LName"), "abel") << "the search runs without sound";
  panel->SelectLetter(u'Q');
  EXPECT_EQ(Current("LName"), "abel");
  EXPECT_TRUE(services->sounds.empty());
}

TEST_F(SearchTest, ASavedPhoneModeShowsItsEntryAndTheChoiceIsSavedAtExit) {
  AddContacts({{{"LName", "abel"}, {"WPhone", "01 40 00"}, {"HPhone", "02 11"}},
               {{"LName", "bob"}, {"WPhone", "02 11"}}});
  // locfield 6 opens the combo on the work phone entry, so 02 finds bob even though abel's HPhone
  // also starts with 02.
  Settings().WriteInteger(QStringLiteral("Database"), QStringLiteral("locfield"), 6);
  StartPanel();
  EXPECT_EQ(panel->Combo().currentText(), QStringLiteral("par tél. professionnel"));
  Type(QStringLiteral("02"));
  EXPECT_EQ(Current("LName"), "bob");

  ChooseEntry(5);
  EXPECT_EQ(panel->SearchColumn(), QStringLiteral("MPhone"));
  Form().close();
  EXPECT_EQ(Settings().ReadInteger(QStringLiteral("Database"), QStringLiteral("locfield"), 0), 7);
}

TEST_F(SearchTest, ASavedDateModeShowsNoEntryAndAPartialDateIsNoError) {
  AddContacts({{{"LName", "abel"}, {"CreationDate", "2021-03-04"}},
               {{"LName", "bob"}, {"CreationDate", "2020-05-01"}}});
  // locfield 3 searches CreationDate, which has no combo entry, so the combo has no current item.
  Settings().WriteInteger(QStringLiteral("Database"), QStringLiteral("locfield"), 3);
  StartPanel();
  EXPECT_EQ(panel->Combo().currentIndex(), -1);
  EXPECT_EQ(panel->SearchColumn(), QStringLiteral("CreationDate"));
  // Every keystroke searches a partial date such as 2020-0; none may raise an error.
  Type(QStringLiteral("2020-05-01"));
  EXPECT_EQ(Current("LName"), "bob") << "the whole date finds its record";
  EXPECT_TRUE(services->errors.empty());
}

}  // namespace
}  // namespace vesk
