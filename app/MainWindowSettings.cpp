/*
 * Loads and stores the main window's settings. LoadAtCreation loads the log and the saved
 * language's messages first, because ReadAtCreation takes some defaults from message texts. Most
 * fields read with their own initial value as the default, so a missing key keeps the built-in
 * setting. At close, SaveAtClose writes the trimmed log and then, in one batch, only the start
 * filter, sort and search keys. The other fields are not written here.
 */
#include "app/MainWindowSettings.h"

#include "app/ActivityLog.h"
#include "app/AliasList.h"
#include "app/IniFile.h"
#include "app/MessageList.h"
#include "app/ProgramFiles.h"

namespace vesk {
namespace {

// What one read of the file can give back; a longer stored condition would
// come back cut.
constexpr qsizetype kMaxStoredCondition = 2047;

// A longer condition would come back cut by ReadString's limit on the next read, so it is stored
// empty instead.
bool Storable(const QString& condition) { return condition.size() <= kMaxStoredCondition; }

}  // namespace

// An unset language reads as empty, and the message path is then the program folder plus the
// suffix alone.
QString ReadLanguageSetting(const IniFile& ini) { return ini.ReadString("Options", "language", QString()); }

void WriteLanguageSetting(const IniFile& ini, const QString& language) {
  ini.WriteString("Options", "language", language);
}

MainWindowSettings LoadAtCreation(const QString& programFolder, ActivityLog& log, MessageList& messages) {
  log.Load(programFolder + QLatin1String(kLogFileName));
  const IniFile ini(programFolder + QLatin1String(kSettingsFileName));
  // Messages must be loaded before ReadAtCreation, which takes default texts from them. As in
  // RunLanguageChange, a missing message file throws here, before any setting is read.
  messages.Load(programFolder + ReadLanguageSetting(ini) + QLatin1String(kMessageFileSuffix));
  return MainWindowSettings::ReadAtCreation(ini, messages);
}

MainWindowSettings MainWindowSettings::ReadAtCreation(const IniFile& ini, const MessageList& messages) {
  MainWindowSettings s;
  s.language = ReadLanguageSetting(ini);
  s.aliases = ReadAliases(ini);

  s.version = ini.ReadString("Settings", "version", s.version);

  // The default comes from this run's messages, so an unset country follows the chosen language.
  // [Database] defcountry below uses the same text.
  s.phoneCountry = ini.ReadString("Phone", "country", messages.GetMessageText(kMsgDefaultCountry));
  s.phoneCode = ini.ReadString("Phone", "code", messages.GetMessageText(kMsgDefaultCallingCode));
  s.phoneIntl = ini.ReadString("Phone", "intl", s.phoneIntl);
  s.dialCommand = ini.ReadString("Phone", "dialcommand", s.dialCommand);
  s.dialMode = ini.ReadInteger("Phone", "dialmode", s.dialMode);
  s.comPort = ini.ReadInteger("Phone", "comport", s.comPort);
  s.confirmDial = ini.ReadBool("Phone", "confirmdial", s.confirmDial);
  s.confirmUrl = ini.ReadBool("Phone", "confirmurl", s.confirmUrl);

  s.faxProgram = ini.ReadString("Options", "fax", QString());
  s.spreadsheetProgram = ini.ReadString("Options", "xl", QString());
  s.wordProcessor = ini.ReadString("Options", "wp", QString());
  s.emailProgram = ini.ReadString("Options", "em", QString());
  s.mailAccount = ini.ReadString("Options", "account", QString());
  s.mailAddress = ini.ReadString("Options", "email", QString());
  s.autoSaveDir = ini.ReadString("Options", "autosavedir", QString());
  s.showPersonal = ini.ReadBool("Options", "pers", s.showPersonal);
  s.showBusiness = ini.ReadBool("Options", "buis", s.showBusiness);
  s.showOther = ini.ReadBool("Options", "othr", s.showOther);
  s.showHint = ini.ReadBool("Options", "showhint", s.showHint);
  s.colorScheme = ini.ReadInteger("Options", "color", s.colorScheme);
  s.windowSize = ini.ReadFloat("Options", "windowsize", s.windowSize);

  s.importCategory = ini.ReadString("Database", "importcat", QString());
  s.defaultCountry = ini.ReadString("Database", "defcountry", messages.GetMessageText(kMsgDefaultCountry));
  s.autoSave = ini.ReadBool("Database", "autosave", s.autoSave);
  s.autoDelete = ini.ReadBool("Database", "autodelete", s.autoDelete);
  s.autoAlarm = ini.ReadBool("Database", "autoalarm", s.autoAlarm);
  s.searchMode = ini.ReadInteger("Database", "locfield", s.searchMode);

  s.soundTick = ini.ReadBool("Sound", "tick", s.soundTick);
  s.soundSort = ini.ReadBool("Sound", "sort", s.soundSort);
  s.soundFound = ini.ReadBool("Sound", "found", s.soundFound);
  s.soundNogo = ini.ReadBool("Sound", "nogo", s.soundNogo);
  s.soundMode = ini.ReadBool("Sound", "mode", s.soundMode);

  s.logMax = ini.ReadInteger("Log", "max", s.logMax);
  s.logData = ini.ReadBool("Log", "data", s.logData);
  s.logPhone = ini.ReadBool("Log", "phone", s.logPhone);
  s.logEmail = ini.ReadBool("Log", "email", s.logEmail);
  s.logUrl = ini.ReadBool("Log", "url", s.logUrl);

  s.postalCivil = ini.ReadBool("Postal", "civil", s.postalCivil);
  s.postalState = ini.ReadBool("Postal", "state", s.postalState);
  s.postalCountry = ini.ReadBool("Postal", "country", s.postalCountry);
  s.postalAddress = ini.ReadString("Postal", "address", s.postalAddress);
  s.postalFirstLast = ini.ReadString("Postal", "firstlast", s.postalFirstLast);
  s.postalCityZip = ini.ReadString("Postal", "cityzip", s.postalCityZip);
  s.postalCompName = ini.ReadString("Postal", "compname", s.postalCompName);
  s.postalOnePhone = ini.ReadString("Postal", "onephone", s.postalOnePhone);

  s.showQuickHelp = ini.ReadBool("Start", "showquickhelp", s.showQuickHelp);
  s.keepFilter = ini.ReadBool("Start", "keepfilter", s.keepFilter);
  // With keepfilter off, the four filter fields keep their initial values whatever the file holds.
  if (s.keepFilter) {
    s.filterCondition = ini.ReadString("Start", "reqfilter", QString());
    s.markCondition = ini.ReadString("Start", "reqmark", QString());
    s.filterName = ini.ReadString("Start", "reqname", QString());
    s.filterKind = ini.ReadInteger("Start", "reqtype", s.filterKind);
  }
  s.keepSort = ini.ReadBool("Start", "keepsort", s.keepSort);
  // sortfield and sortorder live in [Database] but are read only when [Start] keepsort is set,
  // while locfield above is read regardless.
  if (s.keepSort) {
    s.sortIndex = ini.ReadInteger("Database", "sortfield", s.sortIndex);
    s.sortOrder = ini.ReadString("Database", "sortorder", s.sortOrder);
  }
  return s;
}

void MainWindowSettings::WriteAtExit(const IniFile& ini) const {
  IniWriteBatch batch(ini);
  // With keepfilter off, the stored filter keys are left as they are, not cleared.
  if (keepFilter) {
    // The filter's name and kind follow its condition, while the mark is judged on its own. For a
    // 3000-character filter and a short mark, reqfilter and reqname are written empty, reqtype 0,
    // and reqmark is kept.
    const bool keepsFilter = Storable(filterCondition);
    batch.WriteString("Start", "reqfilter", keepsFilter ? filterCondition : QString());
    batch.WriteString("Start", "reqmark", Storable(markCondition) ? markCondition : QString());
    batch.WriteString("Start", "reqname", keepsFilter ? filterName : QString());
    batch.WriteInteger("Start", "reqtype", keepsFilter ? filterKind : 0);
  }
  // These are written whatever keepsort says; only the read at start depends on it.
  batch.WriteInteger("Database", "sortfield", sortIndex);
  batch.WriteInteger("Database", "locfield", searchMode);
  batch.WriteString("Database", "sortorder", sortOrder);
  batch.Commit();
}

void MainWindowSettings::SaveAtClose(ActivityLog& log, const QString& logPath, const IniFile& ini) const {
  // The log is written first. Its std::runtime_error on a failed write propagates, so WriteAtExit
  // does not run.
  log.TrimAndSave(logPath, logMax);
  WriteAtExit(ini);
}

FontSettings ReadFontSettings(const IniFile& ini, const QString& section) {
  FontSettings f;
  // Each key falls back to the FontSettings field's initial value when it is missing or does not
  // read.
  f.name = ini.ReadString(section, "name", f.name);
  f.size = ini.ReadInteger(section, "size", f.size);
  f.color = ini.ReadInteger(section, "color", f.color);
  f.bold = ini.ReadBool(section, "bold", f.bold);
  f.italic = ini.ReadBool(section, "italic", f.italic);
  f.underline = ini.ReadBool(section, "underline", f.underline);
  f.strikeout = ini.ReadBool(section, "strikeout", f.strikeout);
  return f;
}

}  // namespace vesk
