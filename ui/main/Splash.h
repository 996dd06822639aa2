#pragma once
// The start-up window: the program's name, a one-line description and the
// installed version, worded in the saved language. It stays on top, without
// a frame, until the main window is shown.

#include <QString>
#include <QWidget>

namespace vesk {

struct SplashWording {
  QString description;
  QString versionPrefix;
};

// The wording chosen by the language's first letter: E English, D German,
// M Hungarian, any other letter (or none) French.
[[nodiscard]] SplashWording SplashWordingOf(const QString& language);

class Splash : public QWidget {
  Q_OBJECT
 public:
  // Reads [Settings] version and [Options] language from Vesk.ini in
  // `programFolder` (which ends with '/').
  explicit Splash(const QString& programFolder, QWidget* parent = nullptr);

  // Shows the splash; with no language saved, a warning box follows it.
  void ShowCentred();

 private:
  bool languageMissing_ = false;
};

}  // namespace vesk
