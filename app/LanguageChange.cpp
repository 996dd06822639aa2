/*
 * Works out what a language name selects, then drives the hooks through the change. Each step runs
 * for every hook before the next step starts, so no hook sees a later step before all hooks have
 * done the earlier one.
 */
#include "app/LanguageChange.h"

#include "app/MessageList.h"
#include "app/ProgramFiles.h"

namespace vesk {

LanguageChange DescribeLanguageChange(const QString& programFolder, const QString& language) {
  LanguageChange change;
  change.language = language;
  // Only the first letter counts, so any name starting with "E" sets the English dialer and the
  // "E" lookup tables.
  change.letter = language.isEmpty() ? QChar() : language.front();
  switch (change.letter.unicode()) {
    case u'F': change.dialerLanguage = DialerLanguage::French; break;
    case u'E': change.dialerLanguage = DialerLanguage::English; break;
    case u'D': change.dialerLanguage = DialerLanguage::German; break;
    case u'M': change.dialerLanguage = DialerLanguage::Hungarian; break;
    // Any other letter, and the null QChar of an empty name, leaves dialerLanguage empty.
    default: break;
  }
  // An exact, case-sensitive match against the UTF-8 name.
  change.faqVisible = language == QString::fromUtf8(kFaqLanguage);
  change.helpFile = programFolder + language + QStringLiteral(".html");
  change.messageFile = programFolder + language + QLatin1String(kMessageFileSuffix);
  return change;
}

LanguageChange RunLanguageChange(const QString& programFolder, const QString& language, MessageList& messages,
                                 const std::vector<LanguageHooks*>& hooks) {
  const LanguageChange change = DescribeLanguageChange(programFolder, language);
  if (change.dialerLanguage) {
    for (LanguageHooks* h : hooks) h->SetDialerLanguage(*change.dialerLanguage);
  }
  for (LanguageHooks* h : hooks) h->PointLookupTables(change.letter);
  for (LanguageHooks* h : hooks) h->RebuildFilterTexts();
  for (LanguageHooks* h : hooks) h->RebuildLanguageTexts();
  for (LanguageHooks* h : hooks) h->SetFaqVisible(change.faqVisible);
  for (LanguageHooks* h : hooks) h->SetHelpFile(change.helpFile);
  // The load comes after every rebuild step, so those steps run while the previous language's
  // messages are still loaded.
  messages.Load(change.messageFile);
  for (LanguageHooks* h : hooks) h->MessagesReloaded();
  return change;
}

}  // namespace vesk
