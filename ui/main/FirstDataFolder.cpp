/*
 * Decides which data folder the program starts on: the alias is taken from the command line, from
 * the settings file, or from the chooser, then selected as the window selects one. While no alias
 * exists, the user is made to pick a folder with an address table, which is registered as the
 * first alias.
 */
#include "ui/main/FirstDataFolder.h"

#include <QDir>

#include "app/IniFile.h"
#include "ui/main/DataLocationMenu.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/TF_Open.h"
#include "ui/main/TF_Path.h"

namespace vesk {

FolderBrowser SystemFolderBrowser() {
  return [](QWidget& parent) { return SystemFolderChoice(parent, QDir::homePath()); };
}

StartDataFolder ChooseStartDataFolder(MainWindowServices& services, TF_Open& chooser, const QString& commandLineAlias,
                                       const FolderBrowser& browse) {
  QStringList& aliases = services.Settings().aliases;
  const IniFile ini = services.SettingsFile();
  QString name = commandLineAlias;
  if (name.isEmpty()) {
    // With zero or one alias the chooser is skipped and [Alias1] name is read from the settings
    // file; even an empty name still goes through SelectAliasForWindow.
    name = aliases.size() < 2 ? ini.ReadString(QStringLiteral("Alias1"), QStringLiteral("name"), QString())
                              : chooser.Choose(AliasNames(aliases));
  }
  StartDataFolder start;
  if (const std::optional<AliasSelection> selection = SelectAliasForWindow(services, name)) {
    start = {selection->folder, selection->index, selection->customFields};
  }

  while (aliases.isEmpty()) {
    services.ShowMessage(services.Message(kMsgNoDataFolder), TUserDlg::Buttons::Ok, TUserDlg::icWarning);
    const QString folder = QDir::cleanPath(browse(services.Window()));
    // A folder without an address table repeats the message and the browse; the loop ends only
    // once an alias has been registered.
    if (!HoldsAddressTable(folder)) continue;
    RegisterFirstAlias(aliases, folder, ini);
    // Overwrites any earlier result: the new folder opens as alias 1 with its custom-field
    // switches read from the settings file.
    start = {folder, 1, ReadCustomFieldSwitches(ini, 1)};
  }
  return start;
}

}  // namespace vesk
