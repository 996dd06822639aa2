#pragma once
// FilterMenu: the "Fi&ltres" menu of the main window and the state it
// drives. One filter (by category, type, stored request, due alarms or
// mailing list) and one marks display (marked only or unmarked only) can be
// active at a time; both are conditions of the main query (View()), and the
// indicators, the menu checks and status-bar panel 2 follow them.
//
// The filter kind and name live in Settings() (filterKind, filterName) next
// to the conditions, which are kept there too, so the window's close writes
// the current filter when [Start] keepfilter is set.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace vesk {

class FilterIndicators;
class MainWindowServices;

// What the active filter restricts the list to; the values are the ones the
// settings file keeps in [Start] reqtype.
enum class FilterKind { None = 0, Category = 1, Type = 2, Request = 4, Alarms = 8, MailingList = 16 };

// The indicator states ShowFilter sets: the first six for the filter, the
// last four for the marks display.
enum class FilterCase {
  CategoryOn,
  TypeOn,
  RequestOn,
  AlarmsOn,
  MailingListOn,
  FilterOff,
  MarkedOnlyOn,
  MarkedOnlyOff,
  UnmarkedOnlyOn,
  UnmarkedOnlyOff,
};

class FilterMenu : public QObject {
  Q_OBJECT
 public:
  // Fills `menu` (MFiltres) with its items and submenus. `indicators` are the
  // lights of the list panel, `editButton` the main window's B_Edit, which a
  // reset enables. All must outlive this object. The category, request and
  // mailing-list submenus stay empty until their Rebuild*.
  FilterMenu(MainWindowServices& services, QMenu& menu, FilterIndicators& indicators, QWidget& editButton,
              QObject* parent = nullptr);

  // Sets the lights, labels, menu checks and status-bar panel 2 for one case;
  // `value` is the category, type caption, request or list name.
  void ShowFilter(FilterCase filterCase, const QString& value = {});
  // Makes `condition` the filter of kind `kind` named `name`, shows it and
  // rebuilds the list, returning to the remembered record. The marks display
  // stays. The request editor calls it with kind Request when it closes with OK.
  void ApplyFilter(FilterKind kind, const QString& name, const std::string& condition);
  // No filter and no marks display ("&Aucun"); the marks indicators and
  // checks are reset too, since the mark condition is emptied.
  void NoFilter();
  // For a change of data folder or after a merge: everything off, and the
  // edit button (B_Edit) enabled.
  void ResetFilterAndMarks();

  // Restricts the list to the current record for a window that works on it
  // alone (printing, export, business card); false, and nothing changed,
  // when there is no current record.
  [[nodiscard]] bool CurrentRecordOnly();
  // Puts back the filter saved by CurrentRecordOnly, rebuilds the list and
  // returns to that record. Does nothing unless CurrentRecordOnly is on.
  void RestoreAfterCurrentRecord();
  [[nodiscard]] bool IsCurrentRecordOnly() const { return currentRecordOnly_; }

  // Rebuilds the category submenu from the data module's category table of
  // the current language, first row to last, and empties the target
  // category of imports. Needs the data folder connected; a table that is
  // closed is opened for the reading and closed again.
  void RebuildCategoryMenu();
  // Rebuilds the request submenu: message 14, then one item per stored request.
  void RebuildRequestMenu();
  // Rebuilds the mailing-list items: one per "*.vml" file of the data folder.
  void RebuildMailingListMenu();
  // The records an alarm check found due; MFilterAlarm is enabled while
  // there are some.
  void EnableAlarmFilter(std::vector<int64_t> dueRecords);
  // Filters the due records and brings the page TSh_divers to the front.
  void ApplyAlarmFilter();

  // At the first showing: the indicators of the filter and marks kept at the
  // last exit (their conditions are already in View()).
  void RestoreKeptFilter();
  // After a change of language: indicator texts and the request and
  // mailing-list submenus in the new language. The category submenu follows
  // the category table through RebuildCategoryMenu.
  void RetranslateTexts();

  // Opens the request editor on the clicked item: its caption and tag (0 for
  // the first item, which defines a new request). Nothing opens while unset.
  std::function<void(const QString& caption, int tag)> OpenRequestEditor;
  // Opens the mailing-list window, tag 0 for "&Créer...", 1 for
  // "&Modifier...". Nothing opens while unset.
  std::function<void(int tag)> OpenMailingListWindow;

 private:
  void BuildMenu();
  void ChooseCategory(const QString& category);
  void ChooseType(const QAction& item, const char* condition);
  void ChooseMailingList(const QString& caption, const QString& fileName);
  void SetMarksDisplay(bool on, bool marked);
  void ClearAllMarks();
  void ShowKindIndicators(int kind, const QString& name);
  // The indicators of the filter kind and name in Settings() and of the mark
  // condition in View().
  void ShowCurrentState();
  void SetFilterCondition(const std::string& condition);
  void SetMarkCondition(const std::string& condition);

  MainWindowServices& services_;
  QMenu& menu_;
  FilterIndicators& indicators_;
  QWidget& editButton_;
  QMenu* categoryMenu_ = nullptr;
  QMenu* requestMenu_ = nullptr;
  QMenu* mailingListMenu_ = nullptr;
  QAction* alarmItem_ = nullptr;
  QAction* markedItem_ = nullptr;
  QAction* unmarkedItem_ = nullptr;
  // The separator and file items after "&Modifier...".
  std::vector<QAction*> mailingListItems_;
  std::vector<int64_t> dueRecords_;
  bool currentRecordOnly_ = false;
  std::string savedFilterCondition_;
  qint64 currentRecord_ = 0;
};

}  // namespace vesk
