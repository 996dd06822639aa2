/*
 * Builds the language list once by loading each readable *.ini file of a folder and keeping the
 * ones TranslationFile accepts. It then answers lookups by exact name.
 */
#include "app/LanguageRegistry.h"

#include <QDir>
#include <algorithm>

#include "app/TranslationFile.h"

namespace vesk {

LanguageRegistry LanguageRegistry::Scan(const QString& folder) {
  LanguageRegistry registry;
  QDir dir(folder);
  dir.setNameFilters({QStringLiteral("*.ini")});
  dir.setFilter(QDir::Files | QDir::Readable);
  for (const QFileInfo& info : dir.entryInfoList()) {
    const auto file = TranslationFile::Load(info.absoluteFilePath());
    if (file && file->IsLanguageFile()) registry.languages_.push_back({file->Language(), info.absoluteFilePath()});
  }
  // stable_sort keeps directory order for names that compare equal after case folding, such as two
  // files naming the same language. Find then returns the first of them.
  std::stable_sort(registry.languages_.begin(), registry.languages_.end(), [](const TLang& a, const TLang& b) {
    return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
  });
  return registry;
}

const TLang* LanguageRegistry::Find(const QString& name) const {
  const auto it =
      std::find_if(languages_.begin(), languages_.end(), [&name](const TLang& l) { return l.name == name; });
  return it == languages_.end() ? nullptr : &*it;
}

const TLang* LanguageRegistry::Initial(const QString& savedName) const {
  if (const TLang* saved = Find(savedName)) return saved;
  // This is the first entry in sorted order, not in folder order.
  return languages_.empty() ? nullptr : &languages_.front();
}

}  // namespace vesk
