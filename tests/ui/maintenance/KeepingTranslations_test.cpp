/*
 * Checks the language files and menus of the maintenance parts of the main window. KeysFrom reads
 * the key names of one block of a language file, and the first test requires every language to
 * list the same keys, in the same order, as the French file, each naming the window or one of its
 * children. The second test pins the order of the maintenance menu items and its place just before
 * the help menu.
 */
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include "tests/ui/main/MainFormFixture.h"

namespace vesk {
namespace {

// The keys of a language file from the line `first` up to the next comment
// or section line.
QStringList KeysFrom(const QString& path, const QString& first) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  // indexOf gives -1 when the marker line is missing, and start >= 0 in the loop then yields an
  // empty list, as does a file that fails to open.
  const qsizetype start = lines.indexOf(first);
  QStringList keys;
  // Stops at the first comment, section or blank line; the key is the text before the first '='.
  for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].startsWith(u';') &&
                                !lines[i].startsWith(u'[') && !lines[i].isEmpty();
       ++i) {
    keys << lines[i].section(u'=', 0, 0);
  }
  return keys;
}

class KeepingTranslationsTest : public testing::MainFormTest {};

TEST_F(KeepingTranslationsTest, EveryLanguageNamesTheSameControlsOfTheKeepingWindowsAndMenus) {
  TMainForm& form = Start();
  const struct {
    const char* marker;
    const char* window;
  } parts[] = {{"; -- due dates and maintenance", "MainForm"}, {"[F_Date]", "F_Date"}, {"[F_Repair]", "F_Repair"}};
  for (const auto& part : parts) {
    const QStringList french = KeysFrom(programFolder + "Français.ini", part.marker);
    ASSERT_FALSE(french.isEmpty()) << part.marker;
    // The MainForm block's keys belong to the form itself; the others name dialogs found as its
    // children.
    QObject* window = QString(part.window) == "MainForm" ? &form : form.findChild<QObject*>(part.window);
    ASSERT_NE(window, nullptr) << part.window;
    for (const QString& key : french) {
      const QString object = key.section(u'.', 0, 0);
      // The part before the first dot must be the window itself or name one of its children.
      EXPECT_TRUE(object == part.window || window->findChild<QObject*>(object) != nullptr) << object.toStdString();
    }
    for (const char* language : {"English", "Deutsch", "Magyar"}) {
      // Compared as lists, so a key in another order also fails.
      EXPECT_EQ(KeysFrom(programFolder + language + ".ini", part.marker), french) << language << " " << part.marker;
    }
  }
}

TEST_F(KeepingTranslationsTest, TheMaintenanceMenuComesBeforeHelpInThePartsOrder) {
  TMainForm& form = Start();
  auto* menu = form.findChild<QMenu*>(QStringLiteral("MEntretien"));
  ASSERT_NE(menu, nullptr);
  QStringList names;
  // Submenu items are listed in place of their submenu and separators are skipped, flattening the
  // menu into one order.
  for (const QAction* item : menu->actions()) {
    if (item->menu() != nullptr) {
      for (const QAction* inner : item->menu()->actions()) names << inner->objectName();
    } else if (!item->isSeparator()) {
      names << item->objectName();
    }
  }
  EXPECT_EQ(names, QStringList({"MOptimize", "MCheckAdr", "MCheckOther", "RepAdr", "RepCat", "RepPays", "RepTitres",
                                "RepReq", "RepLabs", "RepEnv", "RepPrint", "MBuildIndex"}));
  const QList<QAction*> bar = form.menuBar()->actions();
  // The maintenance menu must sit directly before the help menu in the menu bar.
  EXPECT_EQ(bar.indexOf(menu->menuAction()) + 1, bar.indexOf(form.findChild<QMenu*>("MAide")->menuAction()));
}

}  // namespace
}  // namespace vesk
