#pragma once
// The control tree of the main window: menus, header, list, record fields on
// their three pages, command buttons and status bar, each control named as
// the form translator and the other parts of the window know it. Parts built
// elsewhere find their empty places by object name (PnSearch, PnFilterIndicators,
// PnCustomFields, the empty menus) and fill them.

#include <QString>
#include <vector>

#include "data/DatMod.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vesk {

class TDBEdit;
class TDBListGrid;
class TDBLookupComboBox;
class TDBMemo;
class TDBNavigator;
class TGradBtn;
class HeaderPicture;
class TWarningLight;

// How a button or link beside a field follows the field's text.
enum class FollowRule {
  NotEmpty,  // enabled when the text is not empty
  Writable,  // ... and does not begin with "!" (an address switched off)
  Link,      // enabled when not empty, hidden when empty
};

struct FieldFollower {
  TDBEdit* field;
  QWidget* follower;
  FollowRule rule;
};

// A drop-down list and the lookup table it offers.
struct LookupBinding {
  TDBLookupComboBox* combo;
  TDataSource TDatMod::*listSource;
  const char* keyField;
};

struct MainFormControls {
  QMenu* fileMenu = nullptr;
  QMenu* locationMenu = nullptr;
  // Text export (tag 1: the view; the pop-up's, tag 0: the current record) and import.
  QAction* exportTextAction = nullptr;
  QAction* importTextAction = nullptr;
  QAction* popExportText = nullptr;
  QAction* quitAction = nullptr;
  QMenu* sortMenu = nullptr;
  QMenu* filterMenu = nullptr;
  QMenu* phoneMenu = nullptr;
  QAction* progPhoneAction = nullptr;
  QMenu* emailMenu = nullptr;
  QAction* progEmailAction = nullptr;
  QMenu* optionsMenu = nullptr;
  QMenu* languageMenu = nullptr;
  QAction* faqAction = nullptr;
  QMenu* helpMenu = nullptr;
  QMenu* listPopup = nullptr;
  QMenu* showMenu = nullptr;
  // The popup every data field shares.
  QMenu* editPopup = nullptr;
  QAction* popEdit = nullptr;
  QAction* popCut = nullptr;
  QAction* popCopy = nullptr;
  QAction* popPaste = nullptr;

  HeaderPicture* header = nullptr;
  QWidget* searchPanel = nullptr;
  TDBNavigator* navigator = nullptr;
  QWidget* listPanel = nullptr;
  QWidget* filterIndicators = nullptr;
  TDBListGrid* listGrid = nullptr;
  QWidget* topPanel = nullptr;
  QTabWidget* pages = nullptr;
  QWidget* bottomPanel = nullptr;
  QWidget* commandPanel = nullptr;
  QWidget* fastPanel = nullptr;

  TDBEdit* lastName = nullptr;
  TDBEdit* company = nullptr;
  TDBLookupComboBox* title = nullptr;
  TDBEdit* fullTitle = nullptr;
  TDBLookupComboBox* category = nullptr;
  TDBMemo* address = nullptr;
  TDBMemo* businessAddress = nullptr;
  TWarningLight* markedLight = nullptr;
  QPushButton* markButton = nullptr;
  TGradBtn* editButton = nullptr;
  TGradBtn* insertButton = nullptr;
  TGradBtn* cancelButton = nullptr;
  TGradBtn* deleteButton = nullptr;
  QToolButton* appointButton = nullptr;

  // The call buttons and the e-mail buttons, each in tag order.
  std::vector<QWidget*> callButtons;
  std::vector<QWidget*> emailButtons;
  std::vector<FieldFollower> followers;

  // Every data-bound control; edits and memos carry their field in the
  // dynamic property "dataField".
  std::vector<TDBEdit*> edits;
  std::vector<TDBMemo*> memos;
  std::vector<LookupBinding> lookups;

  QLabel* statusRecord = nullptr;
  QLabel* statusFolder = nullptr;
  QLabel* statusFilter = nullptr;
};

// Builds the menus, the central area and the status bar of `window`, with
// the French design captions.
[[nodiscard]] MainFormControls BuildMainFormLayout(QMainWindow& window);

// Binds the list, the fields and the drop-down lists to the data module.
void BindMainFormControls(const MainFormControls& controls, TDatMod& datMod);

}  // namespace vesk
