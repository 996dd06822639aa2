/*
 * Builds the filter menu once, then turns each choice into a condition string on the main query's
 * view, copied into the settings, before it updates the indicators and rebuilds the list. Filters
 * go through ApplyFilter and marks displays through SetMarksDisplay, so the two conditions change
 * independently; NoFilter clears both. The category, request and mailing-list submenus are
 * refilled from tables and files by their Rebuild methods. CurrentRecordOnly and
 * RestoreAfterCurrentRecord bracket a temporary single-record filter, saving the previous
 * condition and putting it back.
 */
#include "ui/main/FilterMenu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <optional>

#include "app/TextFile.h"
#include "data/MailingListFile.h"
#include "data/MainQuery.h"
#include "engine/components/VdbTable.h"
#include "ui/main/FilterIndicators.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/Tag.h"

namespace vesk {

namespace {

// Program messages.
constexpr int kMsgDefineRequest = 14;
// Message numbers passed to services_.Message for confirmations, indicator labels and status-bar
// texts.
constexpr int kMsgClearAllMarks = 39;
constexpr int kMsgStatusCategory = 7;
constexpr int kMsgStatusType = 8;
constexpr int kMsgRequest = 9;
constexpr int kMsgStatusAlarms = 10;
constexpr int kMsgLabelCategory = 46;
constexpr int kMsgLabelType = 47;
constexpr int kMsgLabelAlarms = 48;
constexpr int kMsgMarkedOnly = 49;
constexpr int kMsgUnmarkedOnly = 50;
constexpr int kMsgMailingList = 142;

// Stored verbatim in View() and compared as exact strings by ShowCurrentState, so any other mark
// text there shows as no marks display.
constexpr const char* kMarkedCondition = "Marked = true";
constexpr const char* kUnmarkedCondition = "Marked = false";

// A caption shown as it is: Qt would take a single '&' for an access key.
QString Literal(QString caption) { return caption.replace(u'&', QStringLiteral("&&")); }

// The caption as the user reads it: access-key marks removed, "&&" as '&'.
QString WithoutAccessKey(const QString& caption) {
  // Example: "&Sociétés" gives "Sociétés", "A&&B" gives "A&B", and a lone '&' at the very end is
  // dropped.
  QString plain;
  plain.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // The mark is dropped and the character after it kept, so "&&" gives '&'.
    if (caption[i] == u'&' && ++i == caption.size()) break;
    plain += caption[i];
  }
  return plain;
}

QAction* AddItem(QMenu& menu, const char* objectName, const QString& caption) {
  QAction* item = menu.addAction(caption);
  item->setObjectName(QString::fromLatin1(objectName));
  return item;
}

// The page's direct parent inside a QTabWidget is the tab widget's internal stack, hence the walk
// up the parents to the nearest QTabWidget; a missing page or a page outside any tab widget
// changes nothing.
void BringPageToFront(QWidget& window, const char* pageName) {
  auto* page = window.findChild<QWidget*>(QString::fromLatin1(pageName));
  if (!page) return;
  for (QObject* owner = page->parent(); owner; owner = owner->parent()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(owner)) {
      tabs->setCurrentWidget(page);
      return;
    }
  }
}

}  // namespace

FilterMenu::FilterMenu(MainWindowServices& services, QMenu& menu, FilterIndicators& indicators, QWidget& editButton,
                         QObject* parent)
    : QObject(parent), services_(services), menu_(menu), indicators_(indicators), editButton_(editButton) {
  BuildMenu();
}

void FilterMenu::BuildMenu() {
  menu_.setObjectName(QStringLiteral("MFiltres"));
  menu_.setTitle(QStringLiteral("Fi&ltres"));

  QAction* none = AddItem(menu_, "MFilterNone", QStringLiteral("&Aucun"));
  none->setShortcut(QKeySequence(Qt::Key_F9));
  connect(none, &QAction::triggered, this, &FilterMenu::NoFilter);

  categoryMenu_ = menu_.addMenu(QStringLiteral("Filtrer selon &catégorie"));
  categoryMenu_->setObjectName(QStringLiteral("MOptionsFiltreCat"));

  QMenu* typeMenu = menu_.addMenu(QStringLiteral("Filtrer selon &type"));
  typeMenu->setObjectName(QStringLiteral("MFilterType"));
  QAction* companies = AddItem(*typeMenu, "MFilterComp", QStringLiteral("&Sociétés"));
  companies->setShortcut(QKeySequence(Qt::Key_F2));
  // Type items pass only the tail of the condition; ChooseType prefixes "Company ", giving
  // "Company IS NOT NULL" for companies.
  connect(companies, &QAction::triggered, this, [this, companies] { ChooseType(*companies, "IS NOT NULL"); });
  QAction* persons = AddItem(*typeMenu, "MFilterLName", QStringLiteral("&Personnes privées"));
  persons->setShortcut(QKeySequence(Qt::Key_F3));
  connect(persons, &QAction::triggered, this, [this, persons] { ChooseType(*persons, "IS NULL"); });

  requestMenu_ = menu_.addMenu(QStringLiteral("Filtrer selon re&quête"));
  requestMenu_->setObjectName(QStringLiteral("MOptionsFiltreAut"));

  alarmItem_ = AddItem(menu_, "MFilterAlarm", QStringLiteral("Filtrer les a&larmes actives"));
  alarmItem_->setShortcut(QKeySequence(Qt::Key_F4));
  // Stays disabled until EnableAlarmFilter receives at least one due record.
  alarmItem_->setEnabled(false);
  connect(alarmItem_, &QAction::triggered, this, &FilterMenu::ApplyAlarmFilter);

  mailingListMenu_ = menu_.addMenu(QStringLiteral("&Liste de diffusion"));
  mailingListMenu_->setObjectName(QStringLiteral("MMailingList"));
  QAction* create = AddItem(*mailingListMenu_, "MMailCreate", QStringLiteral("&Créer..."));
  QAction* edit = AddItem(*mailingListMenu_, "MMailEdit", QStringLiteral("&Modifier..."));
  for (QAction* item : {create, edit}) {
    // Create gets tag 0 and edit tag 1, read back at click time so both items share one handler.
    SetTag(item, item == create ? 0 : 1);
    connect(item, &QAction::triggered, this, [this, item] {
      if (OpenMailingListWindow) OpenMailingListWindow(Tag(item));
    });
  }

  menu_.addSeparator();
  markedItem_ = AddItem(menu_, "MAffMarquees", QStringLiteral("Afficher fiches &marquées"));
  markedItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  markedItem_->setCheckable(true);
  // The triggered signal carries the new checked state, so unchecking the item turns the display
  // off.
  connect(markedItem_, &QAction::triggered, this, [this](bool on) { SetMarksDisplay(on, true); });
  unmarkedItem_ = AddItem(menu_, "MAffNoMark", QStringLiteral("Afficher fiches &non marquées"));
  unmarkedItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  unmarkedItem_->setCheckable(true);
  connect(unmarkedItem_, &QAction::triggered, this, [this](bool on) { SetMarksDisplay(on, false); });
  QAction* clearMarks = AddItem(menu_, "MEffacer", QStringLiteral("&Effacer toutes les marques"));
  clearMarks->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(clearMarks, &QAction::triggered, this, &FilterMenu::ClearAllMarks);
}

void FilterMenu::ShowFilter(FilterCase filterCase, const QString& value) {
  const auto filterOn = [this](int label, const QString& status) {
    indicators_.ShowFilter(true, services_.Message(label));
    services_.SetStatusText(StatusPanel::Filter, status);
  };
  // The two mark items exclude each other: checking one disables the other, and with both
  // unchecked both are enabled. The label is only looked up while a display is on, so 0 is never
  // read for the Off cases.
  const auto marks = [this](bool markedChecked, bool unmarkedChecked, int label) {
    markedItem_->setChecked(markedChecked);
    markedItem_->setEnabled(!unmarkedChecked);
    unmarkedItem_->setChecked(unmarkedChecked);
    unmarkedItem_->setEnabled(!markedChecked);
    const bool on = markedChecked || unmarkedChecked;
    indicators_.ShowMarks(on, on ? services_.Message(label) : QString());
  };
  switch (filterCase) {
    // The status text is the message followed directly by the value, e.g. message 7 then the
    // category name.
    case FilterCase::CategoryOn: filterOn(kMsgLabelCategory, services_.Message(kMsgStatusCategory) + value); break;
    case FilterCase::TypeOn: filterOn(kMsgLabelType, services_.Message(kMsgStatusType) + value); break;
    case FilterCase::RequestOn: filterOn(kMsgRequest, services_.Message(kMsgRequest) + value); break;
    // The alarm case ignores `value`; its status is message 10 alone.
    case FilterCase::AlarmsOn: filterOn(kMsgLabelAlarms, services_.Message(kMsgStatusAlarms)); break;
    // For a mailing list the status bar shows only the list name.
    case FilterCase::MailingListOn: filterOn(kMsgMailingList, value); break;
    case FilterCase::FilterOff:
      indicators_.ShowFilter(false, QString());
      services_.SetStatusText(StatusPanel::Filter, QString());
      break;
    case FilterCase::MarkedOnlyOn: marks(true, false, kMsgMarkedOnly); break;
    case FilterCase::UnmarkedOnlyOn: marks(false, true, kMsgUnmarkedOnly); break;
    case FilterCase::MarkedOnlyOff:
    case FilterCase::UnmarkedOnlyOff: marks(false, false, 0); break;
  }
}

void FilterMenu::ShowKindIndicators(int kind, const QString& name) {
  // The kind arrives as the int kept in Settings(), so None (0) and any value not in the enum fall
  // to FilterOff.
  switch (static_cast<FilterKind>(kind)) {
    case FilterKind::Category: ShowFilter(FilterCase::CategoryOn, name); break;
    case FilterKind::Type: ShowFilter(FilterCase::TypeOn, name); break;
    case FilterKind::Request: ShowFilter(FilterCase::RequestOn, name); break;
    case FilterKind::Alarms: ShowFilter(FilterCase::AlarmsOn, name); break;
    case FilterKind::MailingList: ShowFilter(FilterCase::MailingListOn, name); break;
    default: ShowFilter(FilterCase::FilterOff); break;
  }
}

// The view gets the std::string and the settings a QString copy; both are set together so they
// never disagree.
void FilterMenu::SetFilterCondition(const std::string& condition) {
  services_.View().filterCondition = condition;
  services_.Settings().filterCondition = QString::fromStdString(condition);
}

void FilterMenu::SetMarkCondition(const std::string& condition) {
  services_.View().markCondition = condition;
  services_.Settings().markCondition = QString::fromStdString(condition);
}

void FilterMenu::ApplyFilter(FilterKind kind, const QString& name, const std::string& condition) {
  SetFilterCondition(condition);
  services_.Settings().filterKind = static_cast<int>(kind);
  services_.Settings().filterName = name;
  // The same int path that ShowCurrentState uses with the stored settings, so both show a kind the
  // same way.
  ShowKindIndicators(static_cast<int>(kind), name);
  services_.RebuildAndReturn();
}

void FilterMenu::NoFilter() {
  services_.Settings().filterKind = static_cast<int>(FilterKind::None);
  services_.Settings().filterName.clear();
  ShowFilter(FilterCase::FilterOff);
  // MarkedOnlyOff unchecks and enables both mark items and puts the marks lamp out.
  ShowFilter(FilterCase::MarkedOnlyOff);
  SetFilterCondition({});
  SetMarkCondition({});
  // A single rebuild once both conditions are empty.
  services_.RebuildAndReturn();
}

void FilterMenu::ResetFilterAndMarks() {
  editButton_.setEnabled(true);
  NoFilter();
}

void FilterMenu::ChooseCategory(const QString& category) {
  ApplyFilter(FilterKind::Category, category, CategoryFilterCondition(category.toStdString()));
}

void FilterMenu::ChooseType(const QAction& item, const char* condition) {
  // The filter name is the caption without its access key, so "&Personnes privées" is stored and
  // shown as "Personnes privées".
  ApplyFilter(FilterKind::Type, WithoutAccessKey(item.text()), std::string("Company ") + condition);
}

void FilterMenu::ChooseMailingList(const QString& caption, const QString& fileName) {
  const QString path = QDir(services_.DataFolder()).filePath(fileName);
  const std::optional<QString> text = ReadTextFile(path);
  // An unreadable file shows an error naming the path and leaves the current filter in place.
  if (!text) {
    services_.ShowError(QStringLiteral("Cannot open file \"%1\"").arg(QDir::toNativeSeparators(path)));
    return;
  }
  // The list file's record numbers become one condition listing those records.
  ApplyFilter(FilterKind::MailingList, caption, RecordListCondition(MailingListRecords(*text)));
}

void FilterMenu::SetMarksDisplay(bool on, bool marked) {
  if (marked) {
    ShowFilter(on ? FilterCase::MarkedOnlyOn : FilterCase::MarkedOnlyOff);
  } else {
    ShowFilter(on ? FilterCase::UnmarkedOnlyOn : FilterCase::UnmarkedOnlyOff);
  }
  // Turning either display off empties the mark condition, whichever item was unchecked.
  SetMarkCondition(on ? (marked ? kMarkedCondition : kUnmarkedCondition) : "");
  services_.RebuildAndReturn();
}

void FilterMenu::ClearAllMarks() {
  // Only a result of 0 from the confirmation goes on to clear the marks; any other answer leaves
  // them as they are.
  if (services_.ShowMessage(services_.Message(kMsgClearAllMarks), TUserDlg::Buttons::YesNo, TUserDlg::icConfirmation) !=
      0)
    return;
  services_.ShowingErrors([this] { services_.DataModule().ClearAllMarks(services_.View()); });
}

bool FilterMenu::CurrentRecordOnly() {
  TVdbQuery& query = services_.DataModule().Query;
  // Refuses while already narrowed, so a second call cannot overwrite the saved condition; also
  // refuses on a closed or empty query.
  if (currentRecordOnly_ || !query.Active() || query.IsEmpty()) return false;
  currentRecord_ = query.FieldByName("ZIndex").AsInteger();
  savedFilterCondition_ = services_.View().filterCondition;
  currentRecordOnly_ = true;
  // For record 42 the filter becomes "ZIndex = 42", replacing the saved filter rather than adding
  // to it; the mark condition is left as it is.
  services_.View().filterCondition = "ZIndex = " + std::to_string(currentRecord_);
  services_.RebuildQuery();
  return true;
}

void FilterMenu::RestoreAfterCurrentRecord() {
  if (!currentRecordOnly_) return;
  currentRecordOnly_ = false;
  // Moved back, then cleared so the moved-from string is left empty.
  services_.View().filterCondition = std::move(savedFilterCondition_);
  savedFilterCondition_.clear();
  services_.RebuildQuery();
  TVdbQuery& query = services_.DataModule().Query;
  // The record is located only on an open query; a failure is shown to the user instead of being
  // passed on.
  if (!query.Active()) return;
  services_.ShowingErrors([&] { query.Locate("ZIndex", {FieldValue(int64_t{currentRecord_})}); });
}

void FilterMenu::RebuildCategoryMenu() {
  categoryMenu_->clear();
  // The import target category is emptied on every rebuild, even when the list of categories comes
  // out the same.
  services_.Settings().importCategory.clear();
  QStringList categories;
  // A read failure is reported and leaves `categories` empty, so the submenu stays empty.
  services_.ShowingErrors(
      [&] { categories = TDatMod::ColumnValues(services_.DataModule().CategoryTable, "Category"); });
  for (const QString& category : categories) {
    // Literal doubles '&' so a category like "R&D" shows as written; the handler captures the raw
    // name for the condition.
    QAction* item = categoryMenu_->addAction(Literal(category));
    connect(item, &QAction::triggered, this, [this, category] { ChooseCategory(category); });
  }
}

void FilterMenu::RebuildRequestMenu() {
  requestMenu_->clear();
  const auto addItem = [this](const QString& caption, int tag) {
    QAction* item = requestMenu_->addAction(caption);
    SetTag(item, tag);
    connect(item, &QAction::triggered, this, [this, item] {
      if (OpenRequestEditor) OpenRequestEditor(WithoutAccessKey(item->text()), Tag(item));
    });
  };
  // The first item always defines a new request with tag 0; stored requests follow with tags 1, 2,
  // … in table order, so tag n is row n-1.
  addItem(services_.Message(kMsgDefineRequest), 0);
  QStringList requests;
  services_.ShowingErrors([&] { requests = TDatMod::ColumnValues(services_.DataModule().RequestTable, "ReqName"); });
  // A separator only when at least one stored request exists.
  if (!requests.isEmpty()) requestMenu_->addSeparator();
  for (qsizetype i = 0; i < requests.size(); ++i) addItem(Literal(requests[i]), static_cast<int>(i) + 1);
}

void FilterMenu::RebuildMailingListMenu() {
  // Only the separator and file items are deleted, so "&Créer..." and "&Modifier..." stay;
  // deleting a QAction also removes it from the menu.
  for (QAction* item : mailingListItems_) delete item;
  mailingListItems_.clear();
  // Files are sorted by name; each caption drops only the last extension, so "Clients.2024.vml"
  // shows as "Clients.2024".
  const QStringList files = QDir(services_.DataFolder()).entryList({QStringLiteral("*.vml")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) return;
  mailingListItems_.push_back(mailingListMenu_->addSeparator());
  for (const QString& fileName : files) {
    const QString caption = QFileInfo(fileName).completeBaseName();
    QAction* item = mailingListMenu_->addAction(Literal(caption));
    connect(item, &QAction::triggered, this, [this, caption, fileName] { ChooseMailingList(caption, fileName); });
    mailingListItems_.push_back(item);
  }
}

void FilterMenu::EnableAlarmFilter(std::vector<int64_t> dueRecords) {
  dueRecords_ = std::move(dueRecords);
  // Enabled only while the list holds records; an empty list disables the item again.
  alarmItem_->setEnabled(!dueRecords_.empty());
}

void FilterMenu::ApplyAlarmFilter() {
  // Covers a trigger after the list became empty; no filter is applied then.
  if (dueRecords_.empty()) return;
  // No name is given, so the alarm indicators use message 10 alone.
  ApplyFilter(FilterKind::Alarms, QString(), RecordListCondition(dueRecords_));
  BringPageToFront(services_.Window(), "TSh_divers");
}

// The conditions are already in View() at the first showing, so only the display needs setting.
void FilterMenu::RestoreKeptFilter() { ShowCurrentState(); }

void FilterMenu::ShowCurrentState() {
  const std::string& mark = services_.View().markCondition;
  // Anything other than the two exact mark conditions, the empty string included, shows the marks
  // display as off.
  if (mark == kMarkedCondition) {
    ShowFilter(FilterCase::MarkedOnlyOn);
  } else if (mark == kUnmarkedCondition) {
    ShowFilter(FilterCase::UnmarkedOnlyOn);
  } else {
    ShowFilter(FilterCase::MarkedOnlyOff);
  }
  ShowKindIndicators(services_.Settings().filterKind, services_.Settings().filterName);
}

void FilterMenu::RetranslateTexts() {
  // The category submenu is not rebuilt here; it follows the category table through
  // RebuildCategoryMenu.
  ShowCurrentState();
  RebuildRequestMenu();
  RebuildMailingListMenu();
}

}  // namespace vesk
