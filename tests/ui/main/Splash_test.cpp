/*
 * Checks that the splash wording is chosen from the saved language name and that the splash reads
 * the version and language from Vesk.ini in the program folder.
 */
#include "ui/main/Splash.h"

#include <QLabel>
#include <QTemporaryDir>

#include "app/IniFile.h"
#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

TEST(SplashWordingOf, TheLanguageLetterPicksTheWordingAndAnyOtherIsFrench) {
  const struct {
    const char* language;
    const char* description;
    const char* versionPrefix;
  } cases[] = {
      {"Français", "Gestion d'adresses", "Version "}, {"English", "Manages your addresses", "Version "},
      {"Deutsch", "Verwaltet Ihre Adressen", "Version "}, {"Magyar", "az Ön cím-menedzsere", "Verzió "},
      {"Italiano", "Gestion d'adresses", "Version "},     {"", "Gestion d'adresses", "Version "},
      {"english", "Gestion d'adresses", "Version "},
  };
  for (const auto& c : cases) {
    const SplashWording wording = SplashWordingOf(QString::fromUtf8(c.language));
    EXPECT_EQ(wording.description, QString::fromUtf8(c.description)) << c.language;
    EXPECT_EQ(wording.versionPrefix, QString::fromUtf8(c.versionPrefix)) << c.language;
  }
}

class SplashTest : public testing::WidgetTest {};

TEST_F(SplashTest, ShowsTheInstalledVersionInTheSavedLanguage) {
  QTemporaryDir folder;
  const IniFile ini(folder.filePath(QStringLiteral("Vesk.ini")));
  ini.WriteString(QStringLiteral("Settings"), QStringLiteral("version"), QStringLiteral("2.3"));
  ini.WriteString(QStringLiteral("Options"), QStringLiteral("language"), QStringLiteral("Magyar"));
  // Takes the program folder with a trailing slash; its labels must read the program name, the
  // Magyar description, then prefix and version.
  const Splash splash(folder.path() + u'/');
  QStringList texts;
  for (const QLabel* label : splash.findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("VESK"), QStringLiteral("az Ön cím-menedzsere"),
                                QStringLiteral("Verzió 2.3")}));
}

}  // namespace
}  // namespace vesk
