#include "ui/widgets/FormTranslator.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "tests/OffscreenApp.h"
#include "ui/widgets/TRadioGroup.h"

namespace vesk {
namespace {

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
    auto* top = new QTreeWidgetItem(tree, {"Adresses"});
    new QTreeWidgetItem(top, {"Catégories"});
    action = new QAction("&Quitter", &window);
    action->setObjectName("MQuit");
    edit = new QLineEdit(page);
    edit->setObjectName("E_Unit");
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
  QLineEdit* edit;
};

TEST_F(FormTranslatorTest, SetsEachKindOfTextByObjectName) {
  FormTexts texts;
  texts["f_options"].caption = "Settings";
  texts["b_close"].caption = "&Close";
  texts["b_close"].hint = "Closes the window";
  texts["l_name"].caption = "Name";
  texts["pn_top"].caption = "Top";
  texts["tsh_perso"].caption = "&Personal";
  texts["cb_kind"].items = {{1, "All"}, {7, "beyond the end"}};
  texts["lb_fields"].items = {{0, "Last name"}};
  texts["rg_sort"].items = {{1, "Descending"}};
  texts["minfo"].lines = {{1, ""}, {9, "beyond the end"}};
  texts["tv_tables"].treeItems = {{1, "Categories"}};
  texts["mquit"].caption = "&Quit";
  texts["mquit"].hint = "Leaves the program";
  texts["e_unit"].properties = {{"placeholdertext", "days"}};
  TranslateForm(window, texts);

  EXPECT_EQ(window.windowTitle(), "Settings");
  EXPECT_EQ(button->text(), "&Close");
  EXPECT_EQ(button->toolTip(), "Closes the window");
  EXPECT_EQ(label->text(), "Name");
  EXPECT_EQ(qobject_cast<QGroupBox*>(button->parent())->title(), "Top");
  EXPECT_EQ(tabs->tabText(0), "&Personal");
  EXPECT_EQ(page->windowTitle(), "") << "a tab page's caption is its tab";
  EXPECT_EQ(combo->itemText(0), "Aucun");
  EXPECT_EQ(combo->itemText(1), "All");
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Last name");
  EXPECT_EQ(group->Items(), (QStringList{"Croissant", "Descending"}));
  EXPECT_EQ(memo->toPlainText(), "ligne un\n\nligne trois");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Adresses");
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Categories");
  EXPECT_EQ(action->text(), "&Quit");
  EXPECT_EQ(action->toolTip(), "Leaves the program");
  EXPECT_EQ(edit->placeholderText(), "days");
}

TEST_F(FormTranslatorTest, ObjectsWithoutTextsKeepTheirDesignTexts) {
  FormTexts texts;
  texts["b_close"].hint = "Only a hint";
  texts["someone_else"].caption = "Nobody";
  TranslateForm(window, texts);
  EXPECT_EQ(window.windowTitle(), "Options");
  EXPECT_EQ(button->text(), "&Fermer");
  EXPECT_EQ(button->toolTip(), "Only a hint");
  EXPECT_EQ(tabs->tabText(0), "&Personnel");
}

}  // namespace
}  // namespace vesk
