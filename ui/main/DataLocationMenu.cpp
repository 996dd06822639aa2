/*
 * Keeps the data location menu in step with the alias list and switches the program to the folder
 * of a chosen alias. Rebuild runs when the path window saves aliases and after each switch or
 * removal. The first item opens the path window. Choosing an alias whose folder holds the address
 * table runs SwitchTo; otherwise the user is offered to drop the alias.
 */
#include "ui/main/DataLocationMenu.h"

#include <QAction>
#include <QMenu>
#include <exception>

#include "app/IniFile.h"
#include "engine/components/VdbTable.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/TF_Path.h"

namespace vesk {

bool HoldsAddressTable(const QString& folder) {
  // An empty path never counts as a data folder, and no table is looked for.
  if (folder.isEmpty()) return false;
  TVdbTable table;
  table.SetDatabaseName(folder.toStdString());
  table.SetTableName("GAddress");
  return table.Exists();
}

std::optional<AliasSelection> SelectAliasForWindow(MainWindowServices& services, const QString& name) {
  // The window title shows the version and the alias name before the alias becomes the selected
  // one.
  services.Window().setWindowTitle(QStringLiteral("VESK %1 (%2)").arg(services.Settings().version, name));
  return SelectAlias(services.Settings().aliases, name, services.SettingsFile());
}

DataLocationMenu::DataLocationMenu(MainWindowServices& services, QMenu& menu, TF_Path& pathWindow,
                                     DataFolderHooks hooks, QObject* parent)
    : QObject(parent), services_(services), menu_(menu), pathWindow_(pathWindow), hooks_(std::move(hooks)) {
  menu_.setObjectName(QStringLiteral("MLocation"));
  menu_.setTitle(QStringLiteral("&Emplacement des données"));
  connect(&pathWindow_, &TF_Path::aliasesSaved, this, &DataLocationMenu::Rebuild);
}

void DataLocationMenu::Rebuild() {
  // An item may be the one being chosen right now: it goes once its signal is done.
  for (QAction* item : menu_.actions()) {
    menu_.removeAction(item);
    item->deleteLater();
  }
  const auto addItem = [this](const QString& name) {
    // Captions are shown literally: an '&' of a name is no access key.
    QAction* item = menu_.addAction(QString(name).replace(u'&', QStringLiteral("&&")));
    // The raw name is captured, not the escaped caption, so Choose compares and looks up the real
    // alias name.
    connect(item, &QAction::triggered, this, [this, name] { Choose(name); });
  };
  addItem(services_.Message(kMsgDefineLocation));
  const QStringList& aliases = services_.Settings().aliases;
  // The separator appears only when there are aliases to list under the first item.
  if (!aliases.isEmpty()) menu_.addSeparator();
  for (const QString& name : AliasNames(aliases)) addItem(name);
}

void DataLocationMenu::Choose(QString name) {
  // The first item is matched by its caption, so an alias with the same text as that message opens
  // the path window.
  if (name == services_.Message(kMsgDefineLocation)) {
    pathWindow_.Execute();
    return;
  }
  const QString folder = AliasPath(services_.Settings().aliases, name);
  if (HoldsAddressTable(folder)) {
    SwitchTo(name, folder);
  } else {
    OfferRemoval(name);
  }
}

void DataLocationMenu::SwitchTo(const QString& name, const QString& folder) {
  // Runs the hooks that are set and skips the empty ones. The old folder is saved, filtered and
  // stripped of its custom fields before anything changes. Custom field controls are created only
  // after the new folder is connected. Without a selection, the folder gets index 0 and default
  // switches.
  const auto run = [](const std::function<void()>& hook) {
    if (hook) hook();
  };
  if (services_.Settings().autoSave) run(hooks_.AutoSaveLeavingFolder);
  run(hooks_.ResetFilterAndMarks);
  run(hooks_.DropCustomFields);

  const std::optional<AliasSelection> selection = SelectAliasForWindow(services_, name);
  if (hooks_.SetDataFolder) hooks_.SetDataFolder(folder, selection ? selection->index : 0);
  if (hooks_.ReloadCustomFields) hooks_.ReloadCustomFields(selection ? selection->customFields : CustomFieldSwitches{});
  // A failed connection is reported, and the switch goes on with the remaining steps.
  services_.ShowingErrors([&] { services_.DataModule().ConnectDataFolder(folder, services_.ProgramFolder()); });
  run(hooks_.CreateCustomFieldControls);
  services_.RebuildQuery();

  services_.SetStatusText(StatusPanel::Folder, folder);
  run(hooks_.RebuildDataMenus);
  Rebuild();
}

void DataLocationMenu::OfferRemoval(const QString& name) {
  // Only a Yes (0) removes the alias and saves the list.
  if (services_.ShowMessage(services_.Message(kMsgMissingDataFolder), TUserDlg::Buttons::YesNo,
                            TUserDlg::icConfirmation) != 0)
    return;
  QStringList& aliases = services_.Settings().aliases;
  RemoveAlias(aliases, name);
  SaveAliases(aliases, services_.SettingsFile());
  Rebuild();
}

}  // namespace vesk
