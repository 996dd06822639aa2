#pragma once
// The menu "&Emplacement des données" of the main window: its first item
// opens the data-location window, the others (one per alias, in list order)
// switch the window to that alias's data folder.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/AliasList.h"

class QAction;
class QMenu;

namespace vesk {

class TF_Path;
class MainWindowServices;

// The message whose text is the menu's first item.
inline constexpr int kMsgDefineLocation = 14;
// "This data folder does not exist. Remove its alias?"
inline constexpr int kMsgMissingDataFolder = 141;

// Whether `folder` holds an address table (its files found without regard to case).
[[nodiscard]] bool HoldsAddressTable(const QString& folder);

// The main window's alias selection: SelectAlias on the window's list, and
// the window title "VESK <version> (<name>)", set even when no alias has the name.
std::optional<AliasSelection> SelectAliasForWindow(MainWindowServices& services, const QString& name);

// What switching the data folder needs from the main window beyond its
// services. Every hook may be left empty: its step is then skipped.
struct DataFolderHooks {
  // Makes `folder` the window's data folder and `aliasIndex` (1-based) its current alias.
  std::function<void(const QString& folder, int aliasIndex)> SetDataFolder;
  // The automatic copy of the data folder being left, run when [Database] autosave is set.
  std::function<void()> AutoSaveLeavingFolder;
  // Clears the filter and the marks of the view.
  std::function<void()> ResetFilterAndMarks;
  // Removes the controls and field objects of the custom fields of the alias being left.
  std::function<void()> DropCustomFields;
  // Recreates the custom field objects for the new alias; runs before the data are reconnected.
  std::function<void(const CustomFieldSwitches& switches)> ReloadCustomFields;
  // Creates the custom-field controls of the new alias; runs after the data are reconnected.
  std::function<void()> CreateCustomFieldControls;
  // Rebuilds the menus of categories, stored requests, mailing lists and e-mail lists.
  std::function<void()> RebuildDataMenus;
};

class DataLocationMenu : public QObject {
  Q_OBJECT

 public:
  // Fills `menu` (named "MLocation", caption "&Emplacement des données") and
  // rebuilds it each time `pathWindow` has saved the aliases. The menu, the
  // window and the services must outlive this object.
  DataLocationMenu(MainWindowServices& services, QMenu& menu, TF_Path& pathWindow, DataFolderHooks hooks,
                    QObject* parent = nullptr);

  // Refills the menu from the alias list: at start-up, after a change of
  // language or of data folder, and when the data-location window closes.
  void Rebuild();

  // What choosing the menu item captioned `name` does: message 14's text
  // shows the data-location window; an alias whose folder holds an address
  // table becomes the open data folder; any other is offered for removal.
  // Taken by value: the menu may be rebuilt while it runs.
  void Choose(QString name);

 private:
  void SwitchTo(const QString& name, const QString& folder);
  void OfferRemoval(const QString& name);

  MainWindowServices& services_;
  QMenu& menu_;
  TF_Path& pathWindow_;
  DataFolderHooks hooks_;
};

}  // namespace vesk
