/*
 * Builds the sort menu and the display menu from two constant tables, one radio item per row, and
 * wires each item to a handler. Every sort key sits in one exclusive group and the two orders in
 * another, so one key and one order stay checked. Choosing a key goes through SortKeyChosen, which
 * calls SetSortIndex and then Resort. Choosing an order goes through OrderChosen, which writes the
 * view and the settings before calling Resort. Display items only hand their column to the list
 * and store nothing. The constructor rewrites the saved order into one of its two spellings.
 */
#include "ui/main/SortMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

#include "data/MainQuery.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/TDBListGrid.h"
#include "ui/widgets/Tag.h"

namespace vesk {

namespace {

// The id handed to PlaySound after a resort, and only when the sound-sort setting is on.
constexpr int kSoundSorted = 1004;

// Where a sort item sits: the top level of the menu or one of its submenus.
enum class Place { Top, Phone, Zip };

// One row of the sort table; a default shortcut has the key Qt::Key_unknown, which AddSortItems
// takes to mean no shortcut.
struct SortItemDef {
  const char* name;
  const char* caption;
  Place place;
  QKeyCombination shortcut;
};
// In sort index order.
const std::array<SortItemDef, SortMenu::kSortKeys> kSortItems = {{
    {"MTriNom", "par &nom", Place::Top, QKeyCombination(Qt::Key_F5)},
    {"MTriPrenom", "par &prénom", Place::Top, {}},
    {"MTriSociete", "par &société", Place::Top, QKeyCombination(Qt::Key_F6)},
    {"MTriCountry", "par pa&ys", Place::Top, {}},
    {"MTriCreation", "par &date de création", Place::Top, QKeyCombination(Qt::Key_F7)},
    {"MTriHPhone", "privé", Place::Phone, {}},
    {"MTriWPhone", "professionnel", Place::Phone, {}},
    {"MTriMPhone", "portable", Place::Phone, {}},
    {"MTriZip1", "domicile", Place::Zip, {}},
    {"MTriZip2", "professionnel", Place::Zip, {}},
}};

// One row of the display table; `column` is the text passed to the list's SetDataField.
struct DisplayItemDef {
  const char* name;
  const char* caption;
  const char* column;
};
// In tag order.
constexpr std::array<DisplayItemDef, 6> kDisplayItems = {{
    {"MDisplayCompName", "Noms par &défaut", "CompName"},
    {"MDisplayFullName", "&Noms et prénoms", "FullName"},
    {"MDisplayLast", "Noms &patronymiques", "LName"},
    {"MDisplayFirst", "&Prénoms", "FName"},
    {"MDisplayComp", "&Sociétés", "Company"},
    {"MDisplayAlarm", "Alarmes", "Appointment"},
}};

// The two spellings kept in both the settings and the view; OrderChosen only ever receives one of
// them.
constexpr const char* kAscending = "ASC";
constexpr const char* kDescending = "DESC";

// The group is exclusive by default, so checking this item unchecks the others in its group, even
// in another submenu.
QAction* AddRadioItem(QMenu& menu, QActionGroup& group, const char* name, const char* caption) {
  QAction* item = menu.addAction(QString::fromUtf8(caption));
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(true);
  group.addAction(item);
  return item;
}

// The parent menu owns the submenu, so a reference is returned and nothing frees it here.
QMenu& AddSubmenu(QMenu& menu, const char* name, const char* title) {
  QMenu* submenu = menu.addMenu(QString::fromUtf8(title));
  submenu->setObjectName(QString::fromLatin1(name));
  return *submenu;
}

}  // namespace

// The items must exist before the constructor's body checks the saved order.
SortMenu::SortMenu(MainWindowServices& services, QMenu& sortMenu, QMenu& displayMenu, TDBListGrid* list,
                     QObject* parent)
    : QObject(parent), services_(services), list_(list) {
  AddSortItems(sortMenu);
  AddDisplayItems(displayMenu);

  // The saved order: "ASC" checks the ascending item, anything else the
  // descending one, and the view sorts as the checked item says.
  const bool ascending = services_.Settings().sortOrder == QLatin1String(kAscending);
  (ascending ? ascending_ : descending_)->setChecked(true);
  // The saved text is normalised before it is written back, e.g. an empty saved order checks the
  // descending item and is stored back as "DESC".
  const char* order = ascending ? kAscending : kDescending;
  services_.Settings().sortOrder = QString::fromLatin1(order);
  services_.View().sortOrder = order;
}

void SortMenu::AddSortItems(QMenu& sortMenu) {
  sortMenu.setObjectName(QStringLiteral("MTri"));
  sortMenu.setTitle(QStringLiteral("&Tri"));
  // The group is parented to this object, so it lives as long as the menu handler does.
  auto* keys = new QActionGroup(this);
  QMenu* phoneMenu = nullptr;
  QMenu* zipMenu = nullptr;
  // A row's position in the table is its sort index; it is stored in sortItems_, set as the tag
  // and captured for SortKeyChosen, so reordering the table changes which column each item sorts
  // by.
  for (size_t index = 0; index < kSortItems.size(); ++index) {
    const SortItemDef& def = kSortItems[index];
    QMenu* menu = &sortMenu;
    if (def.place == Place::Phone) {
      // Submenus are made when their first row is reached, so they sit where that row would be,
      // e.g. the phone submenu comes right after "par date de création" at index 5.
      if (phoneMenu == nullptr) phoneMenu = &AddSubmenu(sortMenu, "MTriPhone", "par &téléphone");
      menu = phoneMenu;
    } else if (def.place == Place::Zip) {
      if (zipMenu == nullptr) zipMenu = &AddSubmenu(sortMenu, "MTriZip", "par code postal");
      menu = zipMenu;
    }
    QAction* item = AddRadioItem(*menu, *keys, def.name, def.caption);
    // Only the name, company and creation date rows carry a key (F5, F6, F7).
    if (def.shortcut.key() != Qt::Key_unknown) item->setShortcut(QKeySequence(def.shortcut));
    SetTag(item, static_cast<int>(index));
    connect(item, &QAction::triggered, this, [this, index] { SortKeyChosen(static_cast<int>(index)); });
    sortItems_[index] = item;
  }

  // The orders get their own group, so checking an order leaves the checked key alone.
  sortMenu.addSeparator();
  auto* orders = new QActionGroup(this);
  ascending_ = AddRadioItem(sortMenu, *orders, "MTriASC", "Ordre croissant (A-Z)");
  ascending_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  descending_ = AddRadioItem(sortMenu, *orders, "MTriDESC", "Ordre décroissant (Z-A)");
  descending_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  connect(ascending_, &QAction::triggered, this, [this] { OrderChosen(QString::fromLatin1(kAscending)); });
  connect(descending_, &QAction::triggered, this, [this] { OrderChosen(QString::fromLatin1(kDescending)); });
}

void SortMenu::AddDisplayItems(QMenu& displayMenu) {
  displayMenu.setObjectName(QStringLiteral("MAfficher"));
  displayMenu.setTitle(QStringLiteral("&Afficher"));
  auto* columns = new QActionGroup(this);
  // The position in the table is also the tag.
  for (size_t tag = 0; tag < kDisplayItems.size(); ++tag) {
    const DisplayItemDef& def = kDisplayItems[tag];
    QAction* item = AddRadioItem(displayMenu, *columns, def.name, def.caption);
    SetTag(item, static_cast<int>(tag));
    const QString column = QString::fromLatin1(def.column);
    // The column text is copied into the handler; with a null list, the item only changes which
    // entry is checked.
    connect(item, &QAction::triggered, this, [this, column] {
      if (list_ != nullptr) list_->SetDataField(column);
    });
    // The first row is checked on every start, since no earlier choice is read back.
    if (tag == 0) {
      item->setChecked(true);
      displayMenu.setDefaultAction(item);
    }
  }
}

void SortMenu::SetSortIndex(int index) {
  // An index out of range falls back to 0, e.g. a saved 12 checks the first item and stores 0 back
  // into the settings.
  if (index < 0 || index >= kSortKeys) index = 0;
  sortItems_[static_cast<size_t>(index)]->setChecked(true);
  // The query is not rebuilt here; SortKeyChosen follows this call with Resort.
  services_.View().sortColumn = SortColumnOf(index);
  services_.Settings().sortIndex = index;
}

void SortMenu::SortKeyChosen(int index) {
  SetSortIndex(index);
  Resort();
}

// Both the view and the settings get the order, and the matching item is checked before the
// rebuild.
void SortMenu::OrderChosen(const QString& order) {
  (order == QLatin1String(kAscending) ? ascending_ : descending_)->setChecked(true);
  services_.View().sortOrder = order.toStdString();
  services_.Settings().sortOrder = order;
  Resort();
}

void SortMenu::Resort() {
  // The query is rebuilt before the sound plays, so the sound comes only after the list is sorted.
  services_.RebuildAndReturn();
  if (services_.Settings().soundSort) services_.PlaySound(kSoundSorted);
}

}  // namespace vesk
