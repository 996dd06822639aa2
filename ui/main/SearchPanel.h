#pragma once
// SearchPanel: the "Rechercher" panel of the main window and its alphabet
// tabs. Typing in SearchEdit, clicking a tab or pressing Alt with a letter
// moves the main query's cursor to the first record, in list order, whose
// search column begins with the text, ignoring case; the view itself never
// changes. The search list SearchCombo chooses the search mode, which also
// decides whether the list shows names or companies first, which name edits
// are highlighted and which record page is shown.
//
// Search modes and their columns:
//   0 LName   1 FName   2 Company   3 CreationDate   4 Country
//   5 HPhone  6 WPhone  7 MPhone
// Modes 3 and 4 have no entry in the search list; they come only from the
// settings file, and the list then shows no entry while the search works on
// their column. A mode outside 0 to 7 changes nothing.
//
// The panel holds SearchCombo and SearchEdit, with the tab bar TabControl1
// below them; the window may move the tab bar (TabBar()) into a layout of its
// own. Controls of the window it colours (LNameEdit, FNameEdit, CompanyEdit)
// and the page control PC are found by object name when a mode is applied;
// missing ones are skipped.

#include <QChar>
#include <QGroupBox>
#include <QString>

class QComboBox;
class QLineEdit;
class QTabBar;

namespace vesk {

class MainWindowServices;

class SearchPanel : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr int kModeCount = 8;

  // Builds the controls only; the data module may be attached later.
  explicit SearchPanel(MainWindowServices& services, QWidget* parent = nullptr);

  // Applies `mode` (table above) and makes its column the search column; the
  // settings' search mode follows, so it is written at exit.
  // REQUIRES: the window's data module is attached (from the first showing on).
  void SetSearchMode(int mode);
  // Start-up: applies the saved search mode and shows its entry in the list.
  void ApplySavedMode();
  // Alt + letter: selects the tab of `letter` (A to Z, either case) and runs
  // its search. Other characters are ignored.
  void SelectLetter(QChar letter);
  // Moves to the first record whose search column begins with `text`,
  // ignoring case, then plays the found or not-found sound when [Sound]
  // found is on. True when a record was found; otherwise the cursor stays.
  bool Search(const QString& text);

  [[nodiscard]] const QString& SearchColumn() const { return searchColumn_; }
  [[nodiscard]] QComboBox& Combo() const { return *combo_; }
  [[nodiscard]] QLineEdit& Edit() const { return *edit_; }
  [[nodiscard]] QTabBar& TabBar() const { return *tabs_; }

 private:
  void EntryChosen(int position);
  void TabChosen(int index);
  void ApplyNamesFirst(bool namesFirst);
  void HighlightEdits(bool names, bool company);
  void ShowPage(const char* pageName);

  MainWindowServices& services_;
  QComboBox* combo_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QString searchColumn_ = QStringLiteral("LName");
};

}  // namespace vesk
