/*
 * Checks that translating a form sets the texts of its controls from a translation file, finding
 * each control by object name even inside panels and tab pages. The fixture builds a window with
 * one control of each kind. `Translate` writes a temporary ini file with an `[Ident]` header and a
 * `[F_Options]` section, loads it and applies it to the window. The first test checks each kind of
 * key: captions, hints, indexed items and lines, tree item text and a control's own property. The
 * second checks that keys for unknown objects change nothing and that a control without a key
 * keeps its design text.
 */
#include "ui/widgets/FormTranslator.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/TextFile.h"
#include "tests/OffscreenApp.h"
#include "ui/widgets/TRadioGroup.h"

namespace vesk {
namespace {

// A control with a text property of the kind only some controls carry.
class Gauge : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Titulo MEMBER titulo)

 public:
  using QWidget::QWidget;
  // This design text is reached only through the `Titulo` property, which no standard control
  // carries; the translation must replace it with "Days".
  QString titulo = "Jours";
};

// A window laid out the way the program's windows are: controls inside
// panels and pages, not only directly on the window.
class FormTranslatorTest : public testing::WidgetTest {
 protected:
  FormTranslatorTest() {
    window.setObjectName("F_Options");
    window.setWindowTitle("Options");
    auto* panel = new QGroupBox(&window);
    panel->setObjectName("Pn_Top");
    button = new QPushButton("&Fermer", panel);
    button->setObjectName("B_Close");
    label = new QLabel("Nom", panel);
    label->setObjectName("L_Name");
    tabs = new QTabWidget(&window);
    // The page is created without a parent because `addTab` makes the tab widget its parent.
    page = new QWidget;
    page->setObjectName("TSh_perso");
    tabs->addTab(page, "&Personnel");
    combo = new QComboBox(page);
    combo->setObjectName("CB_Kind");
    combo->addItems({"Aucun", "Tous"});
    list = new QListWidget(page);
    list->setObjectName("LB_Fields");
    list->addItems({"Nom", "Prénom"});
    group = new TRadioGroup(page);
    group->setObjectName("RG_Sort");
    group->SetItems({"Croissant", "Décroissant"});
    memo = new QPlainTextEdit("ligne un\nligne deux\nligne trois", page);
    memo->setObjectName("MInfo");
    tree = new QTreeWidget(page);
    tree->setObjectName("TV_Tables");
    // The test's key `TV_Tables.Items[1]` names the child "Catégories", so the test expects items
    // numbered in tree order, with the top item as 0.
    auto* top = new QTreeWidgetItem(tree, {"Adresses"});
    new QTreeWidgetItem(top, {"Catégories"});
    action = new QAction("&Quitter", &window);
    action->setObjectName("MQuit");
    gauge = new Gauge(page);
    gauge->setObjectName("G_Delay");
  }

  QWidget window;
  QPushButton* button;
  QLabel* label;
  QTabWidget* tabs;
  QWidget* page;
  QComboBox* combo;
  QListWidget* list;
  TRadioGroup* group;
  QPlainTextEdit* memo;
  QTreeWidget* tree;
  QAction* action;
  Gauge* gauge;

  // The window's texts as a translation file holding them.
  void Translate(const QString& section) {
    // The folder and the file in it are deleted when `Translate` returns, so the file is loaded
    // and applied before then.
    QTemporaryDir folder;
    const QString path = folder.filePath("English.ini");
    // An ASSERT in a void helper only returns from the helper; a failure here still lets the test
    // run on to its own checks.
    ASSERT_TRUE(WriteTextFile(path, "[Ident]\nLanguage=English\nIdName=VESK\n[F_Options]\n" + section));
    const auto file = TranslationFile::Load(path);
    ASSERT_TRUE(file);
    TranslateForm(window, *file);
  }
};

TEST_F(FormTranslatorTest, SetsEachKindOfTextByObjectName) {
  // The keys mix the case of object and property names (`b_close.caption`, `items`, `Items`), and
  // two keys use indexes past the last item.
  Translate(
      "F_Options.Caption=Settings\n"
      "b_close.caption=&Close\n"
      "B_Close.Hint=Closes the window\n"
      "L_Name.Caption=Name\n"
      "Pn_Top.Caption=Top\n"
      "TSh_perso.Caption=&Personal\n"
      "CB_Kind.items[1]=All\n"
      "CB_Kind.items[7]=beyond the end\n"
      "LB_Fields.Items[0]=Last name\n"
      "RG_Sort.items[1]=Descending\n"
      "MInfo.lines[1]=\n"
      "MInfo.lines[9]=beyond the end\n"
      "TV_Tables.Items[1].Text=Categories\n"
      "MQuit.Caption=&Quit\n"
      "MQuit.Hint=Leaves the program\n"
      "G_Delay.Titulo=Days\n");

  EXPECT_EQ(window.windowTitle(), "Settings");
  EXPECT_EQ(button->text(), "&Close");
  EXPECT_EQ(button->toolTip(), "Closes the window");
  EXPECT_EQ(label->text(), "Name");
  EXPECT_EQ(qobject_cast<QGroupBox*>(button->parent())->title(), "Top");
  EXPECT_EQ(tabs->tabText(0), "&Personal");
  // A tab page's caption goes to its tab's text, not to the page's own window title.
  EXPECT_EQ(page->windowTitle(), "") << "a tab page's caption is its tab";
  EXPECT_EQ(combo->itemText(0), "Aucun");
  EXPECT_EQ(combo->itemText(1), "All");
  // The key `items[7]` lies beyond the two items, so it neither adds an item nor changes one.
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Last name");
  EXPECT_EQ(group->Items(), (QStringList{"Croissant", "Descending"}));
  EXPECT_EQ(memo->toPlainText(), "ligne un\n\nligne trois");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Adresses");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Categories");
  EXPECT_EQ(action->text(), "&Quit");
  EXPECT_EQ(action->toolTip(), "Leaves the program");
  EXPECT_EQ(gauge->titulo, "Days");
}

TEST_F(FormTranslatorTest, ObjectsWithoutTextsKeepTheirDesignTexts) {
  // `Someone_Else` matches no object, and a hint alone leaves the caption as designed.
  Translate("B_Close.Hint=Only a hint\nSomeone_Else.Caption=Nobody\n");
  EXPECT_EQ(window.windowTitle(), "Options");
  EXPECT_EQ(button->text(), "&Fermer");
  EXPECT_EQ(button->toolTip(), "Only a hint");
  EXPECT_EQ(tabs->tabText(0), "&Personnel");
}

}  // namespace
}  // namespace vesk

#include "FormTranslator_test.moc"
