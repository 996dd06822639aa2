#pragma once
// The languages the program can show: one per translation file of the program
// folder whose [Ident] names this program and a language. Built once at start.

#include <QString>
#include <vector>

namespace vesk {

struct TLang {
  QString name;  // [Ident] Language, also the name of its .lng and help files
  QString path;  // full path of the translation file
};

class LanguageRegistry {
 public:
  // Scans `folder` for *.ini (any case of the extension); files that are not
  // translation files of this program, Vesk.ini among them, are skipped.
  [[nodiscard]] static LanguageRegistry Scan(const QString& folder);

  // Sorted by name without regard to case.
  const std::vector<TLang>& Languages() const { return languages_; }
  // The language menu is only worth showing with a choice to make.
  [[nodiscard]] bool MenuVisible() const { return languages_.size() > 1; }
  // The language called exactly `name` (case counts), or null.
  [[nodiscard]] const TLang* Find(const QString& name) const;
  // The saved language when registered, else the first one; null when none.
  [[nodiscard]] const TLang* Initial(const QString& savedName) const;

 private:
  std::vector<TLang> languages_;
};

}  // namespace vesk
