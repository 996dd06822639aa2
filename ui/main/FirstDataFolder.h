#pragma once
// The data folder the program opens with: the alias asked for on the command
// line, the only alias, or the one chosen in the alias chooser; and, while no
// alias exists at all, the user is asked for the folder of an address book
// until one is given, which becomes alias 1 "Vesk".

#include <QString>
#include <functional>

#include "app/AliasList.h"

class QWidget;

namespace vesk {

class TF_Open;
class MainWindowServices;

// "No data folder is registered. Choose the folder that holds your addresses."
inline constexpr int kMsgNoDataFolder = 156;

struct StartDataFolder {
  QString folder;      // empty when the alias asked for does not exist
  int aliasIndex = 0;  // 1-based position of the open alias; 0 when none was found
  CustomFieldSwitches customFields{};
};

// Lets the user pick a folder; empty when cancelled.
using FolderBrowser = std::function<QString(QWidget& parent)>;
// The system's folder selection, starting in the user's home folder.
[[nodiscard]] FolderBrowser SystemFolderBrowser();

// The choice in its order: a non-empty `commandLineAlias` names the alias;
// else, with fewer than two aliases, [Alias1] name does; else `chooser` is
// shown. The alias is selected as the window selects one (its title changes
// even when no alias has the name). Then, as long as the alias list is empty,
// message 156 is shown and `browse` asked again until it gives a folder
// holding an address table; that folder is registered as alias 1 and opened.
[[nodiscard]] StartDataFolder ChooseStartDataFolder(MainWindowServices& services, TF_Open& chooser,
                                                     const QString& commandLineAlias, const FolderBrowser& browse);

}  // namespace vesk
