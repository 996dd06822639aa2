#pragma once
// A change of language, in the order its steps must run. The window-free work
// (what the language letter selects, the help file, reloading the messages)
// is done here; the main window and the data module each implement the steps
// that touch what they own, by overriding the hooks they need.

#include <QChar>
#include <QString>
#include <optional>
#include <vector>

namespace vesk {

class MessageList;

// Languages of the modem dialer's own texts, numbered as the dialer numbers them.
enum class DialerLanguage { English = 0, German = 2, French = 3, Hungarian = 4 };

// The language name that shows the frequently-asked-questions menu item.
inline constexpr const char* kFaqLanguage = "Français";

struct LanguageChange {
  QString language;
  QChar letter;                                  // first letter of the name, selects the lookup tables; null for ""
  std::optional<DialerLanguage> dialerLanguage;  // none: the dialer keeps its language
  bool faqVisible = false;
  QString helpFile;     // <program folder><language>.html
  QString messageFile;  // <program folder><language>.lng
};

// `programFolder` ends with '/'.
[[nodiscard]] LanguageChange DescribeLanguageChange(const QString& programFolder, const QString& language);

// The steps of a change of language; each defaults to doing nothing.
class LanguageHooks {
 public:
  virtual ~LanguageHooks() = default;
  virtual void SetDialerLanguage(DialerLanguage) {}
  // Country, category (with the category menus) and civility tables of `letter`.
  virtual void PointLookupTables(QChar /*letter*/) {}
  // Status texts of an active filter or mark display.
  virtual void RebuildFilterTexts() {}
  // Menus of data locations, requests and mailing lists; computed display fields.
  virtual void RebuildLanguageTexts() {}
  virtual void SetFaqVisible(bool) {}
  // The help viewer closes the old file; later help calls use `path`.
  virtual void SetHelpFile(const QString& /*path*/) {}
  // Runs once the new messages are loaded (the record position in the status bar).
  virtual void MessagesReloaded() {}
};

// Runs every step for every hook in order, then reloads `messages` and tells
// the hooks. A missing message file raises std::runtime_error after the help
// step; the previous messages stay loaded and MessagesReloaded is not called.
LanguageChange RunLanguageChange(const QString& programFolder, const QString& language, MessageList& messages,
                                 const std::vector<LanguageHooks*>& hooks);

}  // namespace vesk
