#pragma once
// The settings the main window holds for the whole run: read from Vesk.ini in
// one pass while the window is created, written back (sort, search and kept
// filter) when it closes. The window and the dialogs use the fields; a change
// made by the options window updates both a field and the file.

#include <QString>
#include <QStringList>

namespace vesk {

class IniFile;
class ActivityLog;
class MessageList;

// Field numbers of the message file that give language-dependent defaults.
inline constexpr unsigned char kMsgDefaultCountry = 12;
inline constexpr unsigned char kMsgDefaultCallingCode = 13;

struct MainWindowSettings {
  // [Options] language, [Database] nbalias and the aliases ("name;path").
  QString language;
  QStringList aliases;
  // [Settings]
  QString version = QStringLiteral("?");
  // [Phone]
  QString phoneCountry, phoneCode, phoneIntl = QStringLiteral("0"), dialCommand = QStringLiteral("ATDT");
  int dialMode = 1, comPort = 1;
  bool confirmDial = true, confirmUrl = true;
  // [Options]
  QString faxProgram, spreadsheetProgram, wordProcessor, emailProgram;
  QString mailAccount, mailAddress, autoSaveDir;
  bool showPersonal = true, showBusiness = true, showOther = true, showHint = true;
  int colorScheme = 0;
  double windowSize = 1.0;
  // [Database]
  QString importCategory, defaultCountry;
  bool autoSave = true, autoDelete = true, autoAlarm = false;
  int searchMode = 0;
  // [Sound]
  bool soundTick = true, soundSort = true, soundFound = true, soundNogo = true, soundMode = false;
  // [Log]
  int logMax = 100;
  bool logData = true, logPhone = true, logEmail = true, logUrl = true;
  // [Postal]
  bool postalCivil = true, postalState = false, postalCountry = false;
  QString postalAddress = QStringLiteral("0"), postalFirstLast = QStringLiteral("1"),
          postalCityZip = QStringLiteral("0"), postalCompName = QStringLiteral("0"),
          postalOnePhone = QStringLiteral("0");
  // [Start]
  bool showQuickHelp = true, keepFilter = false, keepSort = false;
  QString filterCondition, markCondition, filterName;
  int filterKind = 0;
  // [Database] sort keys, restored only when keepSort is set.
  int sortIndex = 0;
  QString sortOrder = QStringLiteral("ASC");

  // Reads every key above in the order the window reads them at creation.
  // `messages` already holds the language's message file: messages 12 and 13
  // are the defaults of the country and calling-code keys. The kept filter and
  // sort are read only when their keep switch is set.
  [[nodiscard]] static MainWindowSettings ReadAtCreation(const IniFile& ini, const MessageList& messages);

  // Writes the kept filter (when keepFilter is set) and the sort and search
  // state. A filter or mark condition too long to come back whole from the
  // file is stored empty, so the next start never applies half a condition.
  void WriteAtExit(const IniFile& ini) const;

  // The close sequence: trims the log to logMax and saves it to `logPath`,
  // then writes the state above. A log that cannot be saved raises
  // std::runtime_error and the settings are then not written.
  void SaveAtClose(ActivityLog& log, const QString& logPath, const IniFile& ini) const;
};

// [Options] language, read before anything else: it names the message file
// that the other defaults come from. The translator writes it each time it
// applies a language.
[[nodiscard]] QString ReadLanguageSetting(const IniFile& ini);
void WriteLanguageSetting(const IniFile& ini, const QString& language);

// The window-free part of creating the main window, in its order: the log
// from Vesk.log (empty when there is none), the language, its message file,
// then the settings from Vesk.ini. `programFolder` ends with '/'. A missing
// message file raises std::runtime_error: the program cannot start without it.
[[nodiscard]] MainWindowSettings LoadAtCreation(const QString& programFolder, ActivityLog& log,
                                                MessageList& messages);

// Font of the main window ([Font]) or of the printouts ([Print]).
struct FontSettings {
  QString name = QStringLiteral("Arial");
  int size = 8, color = 0;
  bool bold = false, italic = false, underline = false, strikeout = false;
};
[[nodiscard]] FontSettings ReadFontSettings(const IniFile& ini, const QString& section);

}  // namespace vesk
