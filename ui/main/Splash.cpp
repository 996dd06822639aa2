/*
 * Builds the start-up window from the settings file. The constructor reads the version and the
 * language, picks its wording by the language's first letter and stacks three centred labels.
 * ShowCentred sizes the window, centres it on its screen, shows it, and then warns when no
 * language was saved.
 */
#include "ui/main/Splash.h"

#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include "app/IniFile.h"
#include "app/ProgramFiles.h"

namespace vesk {

SplashWording SplashWordingOf(const QString& language) {
  // Only the first character counts and the match is case-sensitive, e.g. "English" gives English
  // while "english" gives French; an empty language gives a null character, which matches no
  // letter.
  const QChar letter = language.isEmpty() ? QChar() : language.at(0);
  if (letter == u'E') return {QStringLiteral("Manages your addresses"), QStringLiteral("Version ")};
  if (letter == u'D') return {QStringLiteral("Verwaltet Ihre Adressen"), QStringLiteral("Version ")};
  if (letter == u'M') return {QStringLiteral("az Ön cím-menedzsere"), QStringLiteral("Verzió ")};
  return {QStringLiteral("Gestion d'adresses"), QStringLiteral("Version ")};
}

Splash::Splash(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Splash"));
  const IniFile ini(programFolder + QString::fromLatin1(kSettingsFileName));
  // A missing version shows as "Version ?".
  const QString version = ini.ReadString(QStringLiteral("Settings"), QStringLiteral("version"), QStringLiteral("?"));
  const QString language = ini.ReadString(QStringLiteral("Options"), QStringLiteral("language"), QString());
  // A language key that is present but blank also counts as missing.
  languageMissing_ = language.isEmpty();
  const SplashWording wording = SplashWordingOf(language);

  auto* name = new QLabel(QStringLiteral("VESK"), this);
  QFont large = name->font();
  large.setPointSize(large.pointSize() * 4);
  large.setBold(true);
  name->setFont(large);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 24, 40, 24);
  for (QLabel* label : {name, new QLabel(wording.description, this),
                        new QLabel(wording.versionPrefix + version, this)}) {
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  setAutoFillBackground(true);
}

void Splash::ShowCentred() {
  adjustSize();
  // Centring subtracts the window's centre from the centre of the screen's free area; with no
  // screen, the window stays where it is.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  show();
  if (languageMissing_) {
    QMessageBox::warning(nullptr, QStringLiteral("VESK"), QStringLiteral("Language or file not found (Vesk.ini)"));
  }
}

}  // namespace vesk
