/*
 * Checks the language menu, which builds one checkable item per language found in the program
 * folder, marks the current language, and on a choice runs the language-change steps over every
 * open window and a message list. The fixture gives each test the menu, a help action with its own
 * `FaqItemLanguage` step, and a French message list loaded from `Français.lng`. `MakeMenu`
 * connects `OnChangeLang` to `RunLanguageChange` over these objects, so the tests see the whole
 * change: window titles and texts, message text, the saved language and the help item's
 * visibility. A language whose message file is missing must leave the previous language in place
 * everywhere.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "app/LanguageChange.h"
#include "app/MessageList.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/main/LanguageMenu.h"
#include "ui/main/OtherWindows.h"
#include "ui/main/TF_Postal.h"
#include "ui/widgets/TDBRadioGroup.h"

namespace vesk {
namespace {

class LanguageMenuTest : public testing::MainFormTest {
 protected:
  void SetUp() override {
    Start();
    menu = new QMenu(QStringLiteral("&Langue"), &Form());
    menu->setObjectName(QStringLiteral("MLangue"));
    faq = new QAction(QStringLiteral("Questions fréquentes (site web)"), &Form());
    faq->setObjectName(QStringLiteral("M_Faq"));
    // The step for the help action is passed to every language change, which is how `faq`'s
    // visibility comes to depend on the language.
    faqStep = std::make_unique<FaqItemLanguage>(*faq);
    // The list starts in French so that the tests can compare message text before and after a
    // change.
    ASSERT_TRUE(messages.LoadFile(programFolder + QStringLiteral("Français.lng")));
  }

  // The menu as the main window wires it: its change of language runs the
  // language-change steps over the test's own message list.
  std::unique_ptr<LanguageMenu> MakeMenu() {
    auto languages = std::make_unique<LanguageMenu>(Form(), *menu);
    languages->OnChangeLang = [this](const QString& language) {
      RunLanguageChange(programFolder, language, messages, {faqStep.get()});
    };
    return languages;
  }

  QAction* Item(const QString& language) {
    for (QAction* item : menu->actions()) {
      if (item->text() == language) return item;
    }
    return nullptr;
  }
  // Reads the language persisted in the `Options` section, with an empty default when none is
  // written.
  QString SavedLanguage() { return Settings().ReadString("Options", "language", {}); }

  QMenu* menu = nullptr;
  QAction* faq = nullptr;
  std::unique_ptr<FaqItemLanguage> faqStep;
  MessageList messages;
};

TEST_F(LanguageMenuTest, OffersTheLanguagesInNameOrderOnlyWhenThereIsAChoice) {
  {
    const auto languages = MakeMenu();
    QStringList items;
    for (const QAction* item : menu->actions()) items << item->text();
    // The items come from the `.ini` language files and are sorted by name, not in the order the
    // files are found on disk.
    EXPECT_EQ(items, QStringList({"Deutsch", "English", "Français", "Magyar"}));
    EXPECT_TRUE(menu->menuAction()->isVisible());

    // A saved language that is not registered gives way to the first one.
    Settings().WriteString("Options", "language", "Klingon");
    // An unknown saved name falls back to the first item, Deutsch, but the settings file keeps the
    // unknown name.
    languages->ApplySaved();
    EXPECT_EQ(languages->Current(), "Deutsch");
    EXPECT_TRUE(Item("Deutsch")->isChecked());
    EXPECT_EQ(SavedLanguage(), "Klingon") << "only the user changes the saved language";
  }

  // Clearing first stops the items of the first menu from adding to those of the second.
  menu->clear();
  for (const char* file : {"Deutsch.ini", "English.ini", "Magyar.ini"}) {
    ASSERT_TRUE(QFile::remove(programFolder + QString::fromLatin1(file)));
  }
  const auto languages = MakeMenu();
  EXPECT_EQ(menu->actions().size(), 1);
  // With a single language left there is nothing to choose, so the item stays but the whole menu
  // is hidden.
  EXPECT_FALSE(menu->menuAction()->isVisible());
}

TEST_F(LanguageMenuTest, ALanguageRetranslatesEveryOpenWindowAtOnce) {
  auto* postal = new TF_Postal(
      Form(), [](bool) {}, &Form());
  // The postal window is supplied by the test itself, so the returned list refers to that same
  // object.
  const auto windows = CreateWindowsInOrder(&Form(), {{"F_Postal", [postal] { return postal; }}});
  // Five windows of the start-up order are not built by this call, so the list is exactly five
  // shorter.
  ASSERT_EQ(windows.size(), StartUpWindowOrder().size() - 5)
      << "DatMod, F_Path, F_Open, F_Excel and F_ImportText are built elsewhere";
  // The postal window is ninth in the start-up order, at index 8.
  EXPECT_EQ(windows[8], std::make_pair(QStringLiteral("F_Postal"), static_cast<QWidget*>(postal)));
  EXPECT_FALSE(windows[0].second->isVisible());
  // Showing the postal window puts at least one open window in play, alongside hidden ones such as
  // the first, so the change must reach both kinds.
  postal->ShowFor();
  QWidget* options = Form().findChild<QWidget*>(QStringLiteral("F_Options"));
  ASSERT_NE(options, nullptr);
  const auto styleItem = [postal] {
    return postal->findChild<TDBRadioGroup*>(QStringLiteral("RG_Code"))->Button(1)->text();
  };
  const auto languages = MakeMenu();

  Item("English")->trigger();
  EXPECT_EQ(postal->windowTitle(), "Vesk  postal address layout");
  EXPECT_EQ(styleItem(), "Anglo-American");
  EXPECT_EQ(options->windowTitle(), "Options and settings");
  EXPECT_EQ(Form().findChild<QTabWidget*>(QStringLiteral("PC"))->tabText(0), "&Personal");
  EXPECT_EQ(SavedLanguage(), "English");
  EXPECT_EQ(Form().Settings().language, "English");
  EXPECT_EQ(messages.GetMessageText(139), "The postal layout has been applied to all records.");
  // The help item is hidden for English and shown again for French below.
  EXPECT_FALSE(faq->isVisible());
  EXPECT_TRUE(Item("English")->isChecked());

  Item("Français")->trigger();
  EXPECT_EQ(postal->windowTitle(), "Vesk  configuration de l'adresse postale");
  EXPECT_EQ(styleItem(), "Anglo-américain");
  EXPECT_EQ(options->windowTitle(), "Options et Paramètres");
  EXPECT_EQ(SavedLanguage(), "Français");
  EXPECT_TRUE(faq->isVisible());
  EXPECT_FALSE(Item("English")->isChecked());
}

TEST_F(LanguageMenuTest, ALanguageWithoutItsMessageFileIsShownAsAnErrorAndUndone) {
  // Only the message file is removed; `Deutsch.ini` remains, so Deutsch is still offered in the
  // menu.
  ASSERT_TRUE(QFile::remove(programFolder + QStringLiteral("Deutsch.lng")));
  const QString french = messages.GetMessageText(139);
  const auto languages = MakeMenu();
  languages->ApplySaved();
  ASSERT_EQ(languages->Current(), "Français");

  CloseNextError();
  Item("Deutsch")->trigger();
  EXPECT_TRUE(lastError.contains(QStringLiteral("Deutsch.lng"))) << lastError.toStdString();
  // The message list still holds the French text because the German file could not be read.
  EXPECT_EQ(messages.GetMessageText(139), french);
  // The next start still finds its messages, and the windows match them.
  EXPECT_EQ(SavedLanguage(), "Français");
  EXPECT_EQ(Form().Settings().language, "Français");
  EXPECT_EQ(Form().findChild<QTabWidget*>(QStringLiteral("PC"))->tabText(0), "&Personnel");
  EXPECT_TRUE(Item("Français")->isChecked());
  EXPECT_FALSE(Item("Deutsch")->isChecked());
  // The menu checks, the window texts and the help item are all back to French, not left halfway
  // through the change.
  EXPECT_TRUE(faq->isVisible());
}

}  // namespace
}  // namespace vesk
