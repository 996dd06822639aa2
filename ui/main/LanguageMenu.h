#pragma once
// LanguageMenu: the languages of the program folder as checkable items of
// the language menu, and the applying of one: every window of the program is
// translated, OnChangeLang does the main window's share of the change
// (messages, lookup tables, help file), and the user's choice is saved as
// [Options] language.
//
// A change that OnChangeLang refuses (its message file is missing) is shown
// and undone: the windows and the checked item return to the language still
// loaded, and the saved setting is left as it was, so the next start does not
// look for the missing file.

#include <QObject>
#include <QString>
#include <functional>

#include "app/LanguageChange.h"
#include "app/LanguageRegistry.h"

class QAction;
class QActionGroup;
class QMenu;

namespace vesk {

class MainWindowServices;

class LanguageMenu : public QObject {
  Q_OBJECT

 public:
  // Scans the program folder and fills `menu` with one item per language, in
  // name order; the menu is visible only when there is a choice to make.
  LanguageMenu(MainWindowServices& services, QMenu& menu, QObject* parent = nullptr);

  // The main window's work for a new language; raises std::exception when
  // the language cannot be taken (a missing message file).
  std::function<void(const QString& language)> OnChangeLang;

  // At start-up: the saved language when registered, else the first one;
  // the setting is not written.
  void ApplySaved();
  // The user's choice: applies the registered language `name` (exact case)
  // and saves it; false when there is no such language or the change was
  // undone.
  bool Apply(const QString& name);

  const LanguageRegistry& Registry() const { return registry_; }
  // The language applied last ("" before any).
  const QString& Current() const { return current_; }

 private:
  // Applies `name` without saving it; false as for Apply.
  [[nodiscard]] bool Change(const QString& name);
  // Translates the windows, without OnChangeLang.
  void Take(const QString& name);
  void CheckItemOf(const QString& name);

  MainWindowServices& services_;
  LanguageRegistry registry_;
  QActionGroup* items_;
  QString current_;
};

// The language-change step that shows the frequently-asked-questions item
// only for the language its web page is written in.
class FaqItemLanguage : public LanguageHooks {
 public:
  explicit FaqItemLanguage(QAction& faqItem) : faqItem_(faqItem) {}
  void SetFaqVisible(bool visible) override;

 private:
  QAction& faqItem_;
};

}  // namespace vesk
