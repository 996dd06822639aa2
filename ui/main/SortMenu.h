#pragma once
// SortMenu: the sort menu "&Tri" with its ten sort keys (the phone and
// postal-code keys in submenus) and its two orders, and the "&Afficher"
// submenu of the list popup, which chooses the column the list shows.
//
// Choosing a key or an order updates the view and the settings (written at
// exit), rebuilds the main query, goes back to the remembered record and
// plays the sort sound when [Sound] sort is on. The list column choice is
// not saved; "Noms par défaut" (CompName) is checked at start.
//
// Sort indexes: 0 LName, 1 FName, 2 Company, 3 Country, 4 CreationDate,
// 5 HPhone, 6 WPhone, 7 MPhone, 8 Zip, 9 BZip. A saved index outside 0 to 9
// (the menu has no item for it) sorts by name, as index 0.

#include <QObject>
#include <QString>
#include <array>

class QAction;
class QActionGroup;
class QMenu;

namespace vesk {

class TDBListGrid;
class MainWindowServices;

class SortMenu : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSortKeys = 10;

  // Fills `sortMenu` (named MTri) and `displayMenu` (named MAfficher), and
  // checks the order item of the saved order: "DESC" checks MTriDESC, any
  // other saved text is taken as "ASC". `list` is the list whose column the
  // display items choose; it may be null.
  SortMenu(MainWindowServices& services, QMenu& sortMenu, QMenu& displayMenu, TDBListGrid* list,
            QObject* parent = nullptr);

  // Checks the item of `index` and makes its column the sort column, without
  // rebuilding the query (at start-up the first opening builds it).
  void SetSortIndex(int index);

  [[nodiscard]] QAction& SortItem(int index) const { return *sortItems_[static_cast<size_t>(index)]; }

 private:
  void AddSortItems(QMenu& sortMenu);
  void AddDisplayItems(QMenu& displayMenu);
  void SortKeyChosen(int index);
  void OrderChosen(const QString& order);
  void Resort();

  MainWindowServices& services_;
  TDBListGrid* list_;
  std::array<QAction*, kSortKeys> sortItems_{};
  QAction* ascending_ = nullptr;
  QAction* descending_ = nullptr;
};

}  // namespace vesk
