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

constexpr const char* kMarkedCondition = "Marked = true";
constexpr const char* kUnmarkedCondition = "Marked = false";

// A caption shown as it is: Qt would take a single '&' for an access key.
QString Literal(QString caption) { return caption.replace(u'&', QStringLiteral("&&")); }

// The caption as the user reads it: access-key marks removed, "&&" as '&'.
QString WithoutAccessKey(const QString& caption) {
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

TFilterMenu::TFilterMenu(TMainWindowServices& services, QMenu& menu, TFilterIndicators& indicators, QWidget& editButton,
                         QObject* parent)
    : QObject(parent), services_(services), menu_(menu), indicators_(indicators), editButton_(editButton) {
  BuildMenu();
}

void TFilterMenu::BuildMenu() {
  menu_.setObjectName(QStringLiteral("MFiltres"));
  menu_.setTitle(QStringLiteral("Fi&ltres"));

  QAction* none = AddItem(menu_, "MFilterNone", QStringLiteral("&Aucun"));
  none->setShortcut(QKeySequence(Qt::Key_F9));
  connect(none, &QAction::triggered, this, &TFilterMenu::NoFilter);

  categoryMenu_ = menu_.addMenu(QStringLiteral("Filtrer selon &catégorie"));
  categoryMenu_->setObjectName(QStringLiteral("MOptionsFiltreCat"));

  QMenu* typeMenu = menu_.addMenu(QStringLiteral("Filtrer selon &type"));
  typeMenu->setObjectName(QStringLiteral("MFilterType"));
  QAction* companies = AddItem(*typeMenu, "MFilterComp", QStringLiteral("&Sociétés"));
  companies->setShortcut(QKeySequence(Qt::Key_F2));
  connect(companies, &QAction::triggered, this, [this, companies] { ChooseType(*companies, "IS NOT NULL"); });
  QAction* persons = AddItem(*typeMenu, "MFilterLName", QStringLiteral("&Personnes privées"));
  persons->setShortcut(QKeySequence(Qt::Key_F3));
  connect(persons, &QAction::triggered, this, [this, persons] { ChooseType(*persons, "IS NULL"); });

  requestMenu_ = menu_.addMenu(QStringLiteral("Filtrer selon re&quête"));
  requestMenu_->setObjectName(QStringLiteral("MOptionsFiltreAut"));

  alarmItem_ = AddItem(menu_, "MFilterAlarm", QStringLiteral("Filtrer les a&larmes actives"));
  alarmItem_->setShortcut(QKeySequence(Qt::Key_F4));
  alarmItem_->setEnabled(false);
  connect(alarmItem_, &QAction::triggered, this, &TFilterMenu::ApplyAlarmFilter);

  mailingListMenu_ = menu_.addMenu(QStringLiteral("&Liste de diffusion"));
  mailingListMenu_->setObjectName(QStringLiteral("MMailingList"));
  QAction* create = AddItem(*mailingListMenu_, "MMailCreate", QStringLiteral("&Créer..."));
  QAction* edit = AddItem(*mailingListMenu_, "MMailEdit", QStringLiteral("&Modifier..."));
  for (QAction* item : {create, edit}) {
    SetTag(item, item == create ? 0 : 1);
    connect(item, &QAction::triggered, this, [this, item] {
      if (OpenMailingListWindow) OpenMailingListWindow(Tag(item));
    });
  }

  menu_.addSeparator();
  markedItem_ = AddItem(menu_, "MAffMarquees", QStringLiteral("Afficher fiches &marquées"));
  markedItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  markedItem_->setCheckable(true);
  connect(markedItem_, &QAction::triggered, this, [this](bool on) { SetMarksDisplay(on, true); });
  unmarkedItem_ = AddItem(menu_, "MAffNoMark", QStringLiteral("Afficher fiches &non marquées"));
  unmarkedItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  unmarkedItem_->setCheckable(true);
  connect(unmarkedItem_, &QAction::triggered, this, [this](bool on) { SetMarksDisplay(on, false); });
  QAction* clearMarks = AddItem(menu_, "MEffacer", QStringLiteral("&Effacer toutes les marques"));
  clearMarks->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(clearMarks, &QAction::triggered, this, &TFilterMenu::ClearAllMarks);
}

void TFilterMenu::ShowFilter(TFilterCase filterCase, const QString& value) {
  const auto filterOn = [this](int label, const QString& status) {
    indicators_.ShowFilter(true, services_.Message(label));
    services_.SetStatusText(StatusPanel::Filter, status);
  };
  const auto marks = [this](bool markedChecked, bool unmarkedChecked, int label) {
    markedItem_->setChecked(markedChecked);
    markedItem_->setEnabled(!unmarkedChecked);
    unmarkedItem_->setChecked(unmarkedChecked);
    unmarkedItem_->setEnabled(!markedChecked);
    const bool on = markedChecked || unmarkedChecked;
    indicators_.ShowMarks(on, on ? services_.Message(label) : QString());
  };
  switch (filterCase) {
    case TFilterCase::CategoryOn: filterOn(kMsgLabelCategory, services_.Message(kMsgStatusCategory) + value); break;
    case TFilterCase::TypeOn: filterOn(kMsgLabelType, services_.Message(kMsgStatusType) + value); break;
    case TFilterCase::RequestOn: filterOn(kMsgRequest, services_.Message(kMsgRequest) + value); break;
    case TFilterCase::AlarmsOn: filterOn(kMsgLabelAlarms, services_.Message(kMsgStatusAlarms)); break;
    case TFilterCase::MailingListOn: filterOn(kMsgMailingList, value); break;
    case TFilterCase::FilterOff:
      indicators_.ShowFilter(false, QString());
      services_.SetStatusText(StatusPanel::Filter, QString());
      break;
    case TFilterCase::MarkedOnlyOn: marks(true, false, kMsgMarkedOnly); break;
    case TFilterCase::UnmarkedOnlyOn: marks(false, true, kMsgUnmarkedOnly); break;
    case TFilterCase::MarkedOnlyOff:
    case TFilterCase::UnmarkedOnlyOff: marks(false, false, 0); break;
  }
}

void TFilterMenu::ShowKindIndicators(int kind, const QString& name) {
  switch (static_cast<TFilterKind>(kind)) {
    case TFilterKind::Category: ShowFilter(TFilterCase::CategoryOn, name); break;
    case TFilterKind::Type: ShowFilter(TFilterCase::TypeOn, name); break;
    case TFilterKind::Request: ShowFilter(TFilterCase::RequestOn, name); break;
    case TFilterKind::Alarms: ShowFilter(TFilterCase::AlarmsOn, name); break;
    case TFilterKind::MailingList: ShowFilter(TFilterCase::MailingListOn, name); break;
    default: ShowFilter(TFilterCase::FilterOff); break;
  }
}

void TFilterMenu::SetFilterCondition(const std::string& condition) {
  services_.View().filterCondition = condition;
  services_.Settings().filterCondition = QString::fromStdString(condition);
}

void TFilterMenu::SetMarkCondition(const std::string& condition) {
  services_.View().markCondition = condition;
  services_.Settings().markCondition = QString::fromStdString(condition);
}

void TFilterMenu::ApplyFilter(TFilterKind kind, const QString& name, const std::string& condition) {
  SetFilterCondition(condition);
  services_.Settings().filterKind = static_cast<int>(kind);
  services_.Settings().filterName = name;
  ShowKindIndicators(static_cast<int>(kind), name);
  services_.RebuildAndReturn();
}

void TFilterMenu::NoFilter() {
  services_.Settings().filterKind = static_cast<int>(TFilterKind::None);
  services_.Settings().filterName.clear();
  ShowFilter(TFilterCase::FilterOff);
  ShowFilter(TFilterCase::MarkedOnlyOff);
  SetFilterCondition({});
  SetMarkCondition({});
  services_.RebuildAndReturn();
}

void TFilterMenu::ResetFilterAndMarks() {
  editButton_.setEnabled(true);
  NoFilter();
}

void TFilterMenu::ChooseCategory(const QString& category) {
  ApplyFilter(TFilterKind::Category, category, CategoryFilterCondition(category.toStdString()));
}

void TFilterMenu::ChooseType(const QAction& item, const char* condition) {
  ApplyFilter(TFilterKind::Type, WithoutAccessKey(item.text()), std::string("Company ") + condition);
}

void TFilterMenu::ChooseMailingList(const QString& caption, const QString& fileName) {
  const QString path = QDir(services_.DataFolder()).filePath(fileName);
  const std::optional<QString> text = ReadTextFile(path);
  if (!text) {
    services_.ShowError(QStringLiteral("Cannot open file \"%1\"").arg(QDir::toNativeSeparators(path)));
    return;
  }
  ApplyFilter(TFilterKind::MailingList, caption, RecordListCondition(MailingListRecords(*text)));
}

void TFilterMenu::SetMarksDisplay(bool on, bool marked) {
  if (marked) {
    ShowFilter(on ? TFilterCase::MarkedOnlyOn : TFilterCase::MarkedOnlyOff);
  } else {
    ShowFilter(on ? TFilterCase::UnmarkedOnlyOn : TFilterCase::UnmarkedOnlyOff);
  }
  SetMarkCondition(on ? (marked ? kMarkedCondition : kUnmarkedCondition) : "");
  services_.RebuildAndReturn();
}

void TFilterMenu::ClearAllMarks() {
  if (services_.ShowMessage(services_.Message(kMsgClearAllMarks), TUserDlg::Buttons::YesNo, TUserDlg::icConfirmation) !=
      0)
    return;
  services_.ShowingErrors([this] { services_.DataModule().ClearAllMarks(services_.View()); });
}

bool TFilterMenu::CurrentRecordOnly() {
  TVdbQuery& query = services_.DataModule().Query;
  if (currentRecordOnly_ || !query.Active() || query.IsEmpty()) return false;
  currentRecord_ = query.FieldByName("ZIndex").AsInteger();
  savedFilterCondition_ = services_.View().filterCondition;
  currentRecordOnly_ = true;
  services_.View().filterCondition = "ZIndex = " + std::to_string(currentRecord_);
  services_.RebuildQuery();
  return true;
}

void TFilterMenu::RestoreAfterCurrentRecord() {
  if (!currentRecordOnly_) return;
  currentRecordOnly_ = false;
  services_.View().filterCondition = std::move(savedFilterCondition_);
  savedFilterCondition_.clear();
  services_.RebuildQuery();
  TVdbQuery& query = services_.DataModule().Query;
  if (!query.Active()) return;
  services_.ShowingErrors([&] { query.Locate("ZIndex", {FieldValue(int64_t{currentRecord_})}); });
}

void TFilterMenu::RebuildCategoryMenu() {
  categoryMenu_->clear();
  services_.Settings().importCategory.clear();
  QStringList categories;
  services_.ShowingErrors(
      [&] { categories = TDatMod::ColumnValues(services_.DataModule().CategoryTable, "Category"); });
  for (const QString& category : categories) {
    QAction* item = categoryMenu_->addAction(Literal(category));
    connect(item, &QAction::triggered, this, [this, category] { ChooseCategory(category); });
  }
}

void TFilterMenu::RebuildRequestMenu() {
  requestMenu_->clear();
  const auto addItem = [this](const QString& caption, int tag) {
    QAction* item = requestMenu_->addAction(caption);
    SetTag(item, tag);
    connect(item, &QAction::triggered, this, [this, item] {
      if (OpenRequestEditor) OpenRequestEditor(WithoutAccessKey(item->text()), Tag(item));
    });
  };
  addItem(services_.Message(kMsgDefineRequest), 0);
  QStringList requests;
  services_.ShowingErrors([&] { requests = TDatMod::ColumnValues(services_.DataModule().RequestTable, "ReqName"); });
  if (!requests.isEmpty()) requestMenu_->addSeparator();
  for (qsizetype i = 0; i < requests.size(); ++i) addItem(Literal(requests[i]), static_cast<int>(i) + 1);
}

void TFilterMenu::RebuildMailingListMenu() {
  for (QAction* item : mailingListItems_) delete item;
  mailingListItems_.clear();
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

void TFilterMenu::EnableAlarmFilter(std::vector<int64_t> dueRecords) {
  dueRecords_ = std::move(dueRecords);
  alarmItem_->setEnabled(!dueRecords_.empty());
}

void TFilterMenu::ApplyAlarmFilter() {
  if (dueRecords_.empty()) return;
  ApplyFilter(TFilterKind::Alarms, QString(), RecordListCondition(dueRecords_));
  BringPageToFront(services_.Window(), "TSh_divers");
}

void TFilterMenu::RestoreKeptFilter() { ShowCurrentState(); }

void TFilterMenu::ShowCurrentState() {
  const std::string& mark = services_.View().markCondition;
  if (mark == kMarkedCondition) {
    ShowFilter(TFilterCase::MarkedOnlyOn);
  } else if (mark == kUnmarkedCondition) {
    ShowFilter(TFilterCase::UnmarkedOnlyOn);
  } else {
    ShowFilter(TFilterCase::MarkedOnlyOff);
  }
  ShowKindIndicators(services_.Settings().filterKind, services_.Settings().filterName);
}

void TFilterMenu::RetranslateTexts() {
  ShowCurrentState();
  RebuildRequestMenu();
  RebuildMailingListMenu();
}

}  // namespace vesk
