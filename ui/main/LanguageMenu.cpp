#include "ui/main/LanguageMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <optional>

#include "app/IniFile.h"
#include "app/MainWindowSettings.h"
#include "app/TranslationFile.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/FormTranslator.h"

namespace vesk {

namespace {

int OwnerDepth(const QWidget* window) {
  int depth = 0;
  for (const QWidget* owner = window->parentWidget(); owner != nullptr; owner = owner->parentWidget()) ++depth;
  return depth;
}

// Every window of the program, each by its own section. A window's walk also
// reaches the windows it owns, so owners go first and each owned window ends
// with the texts of its own section.
void TranslateEveryWindow(const TranslationFile& file) {
  QWidgetList windows = QApplication::topLevelWidgets();
  std::stable_sort(windows.begin(), windows.end(),
                   [](const QWidget* a, const QWidget* b) { return OwnerDepth(a) < OwnerDepth(b); });
  for (QWidget* window : windows) {
    if (!window->objectName().isEmpty()) TranslateForm(*window, file);
  }
}

}  // namespace

LanguageMenu::LanguageMenu(MainWindowServices& services, QMenu& menu, QObject* parent)
    : QObject(parent),
      services_(services),
      registry_(LanguageRegistry::Scan(services.ProgramFolder())),
      items_(new QActionGroup(this)) {
  for (const TLang& language : registry_.Languages()) {
    QAction* item = menu.addAction(language.name);
    item->setCheckable(true);
    items_->addAction(item);
    connect(item, &QAction::triggered, this, [this, name = language.name] { Apply(name); });
  }
  menu.menuAction()->setVisible(registry_.MenuVisible());
}

void LanguageMenu::ApplySaved() {
  const QString saved = ReadLanguageSetting(services_.SettingsFile());
  // Only the user changes the saved language: one whose translation file is
  // missing or unreadable today gives way to the first language for this run
  // and is still the choice when the file is back.
  if (const TLang* language = registry_.Initial(saved)) (void)Change(language->name);
}

bool LanguageMenu::Apply(const QString& name) {
  if (!Change(name)) return false;
  WriteLanguageSetting(services_.SettingsFile(), name);
  return true;
}

bool LanguageMenu::Change(const QString& name) {
  if (registry_.Find(name) == nullptr) return false;
  // The language whose messages are loaded, to return to if the change fails.
  const QString previous = services_.Settings().language;
  Take(name);
  if (!OnChangeLang) return true;
  if (services_.ShowingErrors([&] { OnChangeLang(name); })) return true;
  if (previous == name) return false;
  Take(previous);
  services_.ShowingErrors([&] { OnChangeLang(previous); });
  return false;
}

void LanguageMenu::Take(const QString& name) {
  if (const TLang* language = registry_.Find(name)) {
    if (const std::optional<TranslationFile> file = TranslationFile::Load(language->path)) {
      TranslateEveryWindow(*file);
      SetCurrentTranslation(*file);
    }
  }
  services_.Settings().language = name;
  current_ = name;
  CheckItemOf(name);
}

void LanguageMenu::CheckItemOf(const QString& name) {
  for (QAction* item : items_->actions()) item->setChecked(item->text() == name);
}

void FaqItemLanguage::SetFaqVisible(bool visible) { faqItem_.setVisible(visible); }

}  // namespace vesk
