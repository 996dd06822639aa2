#include "ui/main/MainForm.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/IniFile.h"
#include "app/LanguageChange.h"
#include "app/LanguageRegistry.h"
#include "app/ProgramFiles.h"
#include "app/TranslationFile.h"
#include "ui/widgets/FormTranslator.h"
#include "ui/widgets/SoundPlayer.h"
#include "ui/widgets/TDBEdit.h"
#include "ui/widgets/TDBListGrid.h"
#include "ui/widgets/TUserDlg.h"

namespace vesk {

namespace {

// The message before the record number in the status bar.
constexpr unsigned char kMsgRecordPosition = 40;

// The language-change steps that belong to the data module.
class DataModuleLanguage : public LanguageHooks {
 public:
  explicit DataModuleLanguage(TDatMod& datMod) : datMod_(datMod) {}
  void PointLookupTables(QChar letter) override { datMod_.PointLookupTables(letter); }

 private:
  TDatMod& datMod_;
};

}  // namespace

TMainForm::TMainForm(const QString& programFolder, const QString& aliasName, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), aliasName_(aliasName) {
  setObjectName(QStringLiteral("MainForm"));
  messageBox_ = new TUserDlg([this](int number) { return Message(number); }, this);
  sounds_ = new SoundPlayer(this);
  BuildWindow();
  settings_ = LoadAtCreation(programFolder_, log_, messages_);
  view_.sortColumn = SortColumnOf(settings_.sortIndex);
  view_.sortOrder = settings_.sortOrder.toStdString();
  view_.filterCondition = settings_.filterCondition.toStdString();
  view_.markCondition = settings_.markCondition.toStdString();
  pages_->setTabVisible(0, settings_.showPersonal);
  pages_->setTabVisible(1, settings_.showBusiness);
  pages_->setTabVisible(2, settings_.showOther);
  setWindowTitle(QStringLiteral("VESK ") + settings_.version);
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildWindow() {
  auto* fileMenu = menuBar()->addMenu(QStringLiteral("&Fichier"));
  fileMenu->setObjectName(QStringLiteral("MFichier"));
  QAction* quit = fileMenu->addAction(QStringLiteral("&Quitter"), this, &QWidget::close);
  quit->setObjectName(QStringLiteral("MQuitter"));

  auto* listPanel = new QWidget(this);
  listPanel->setObjectName(QStringLiteral("PnList"));
  listGrid_ = new TDBListGrid(listPanel);
  listGrid_->setObjectName(QStringLiteral("ListGrid"));
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(listGrid_);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(listPanel);
  splitter->addWidget(BuildRecordArea());
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 480});
  setCentralWidget(splitter);

  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  recordPanel_ = new QLabel(this);
  recordPanel_->setObjectName(QStringLiteral("StatusRecord"));
  recordPanel_->setMinimumWidth(150);
  folderPanel_ = new QLabel(this);
  folderPanel_->setObjectName(QStringLiteral("StatusFolder"));
  folderPanel_->setMinimumWidth(300);
  filterPanel_ = new QLabel(this);
  filterPanel_->setObjectName(QStringLiteral("StatusFilter"));
  filterPanel_->setMinimumWidth(50);
  statusBar()->addWidget(recordPanel_);
  statusBar()->addWidget(folderPanel_);
  statusBar()->addWidget(filterPanel_, 1);
  resize(760, 520);
}

QWidget* TMainForm::BuildRecordArea() {
  auto* area = new QWidget(this);
  auto* top = new QWidget(area);
  top->setObjectName(QStringLiteral("Pn_Top"));
  auto* topLayout = new QFormLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  AddFieldEdit(top, "LNameEdit", "LName", QStringLiteral("Nom"));
  AddFieldEdit(top, "FNameEdit", "FName", QStringLiteral("Prénom"));

  pages_ = new QTabWidget(area);
  pages_->setObjectName(QStringLiteral("PC"));
  const auto addPage = [this](const char* objectName, const QString& caption) {
    auto* page = new QWidget(pages_);
    page->setObjectName(QString::fromLatin1(objectName));
    new QFormLayout(page);
    pages_->addTab(page, caption);
    return page;
  };
  QWidget* personal = addPage("TSh_perso", QStringLiteral("&Personnel"));
  QWidget* business = addPage("TSh_pro", QStringLiteral("Pr&ofessionnel"));
  addPage("TSh_divers", QStringLiteral("&Autres"));
  AddFieldEdit(personal, "ZipEdit", "Zip", QStringLiteral("Code postal"));
  AddFieldEdit(personal, "CityEdit", "City", QStringLiteral("Ville"))->SetCharCase(TDBEdit::CharCase::Upper);
  AddFieldEdit(personal, "HPhoneEdit", "HPhone", QStringLiteral("Tél. dom."));
  AddFieldEdit(personal, "Email1Edit", "Email1", QStringLiteral("Email 1"));
  AddFieldEdit(business, "CompanyEdit", "Company", QStringLiteral("Société"));

  auto* layout = new QVBoxLayout(area);
  layout->addWidget(top);
  layout->addWidget(pages_, 1);
  return area;
}

TDBEdit* TMainForm::AddFieldEdit(QWidget* page, const char* objectName, const char* field, const QString& label) {
  auto* edit = new TDBEdit(page);
  edit->setObjectName(QString::fromLatin1(objectName));
  edit->setProperty("dataField", QString::fromLatin1(field));
  static_cast<QFormLayout*>(page->layout())->addRow(label, edit);
  fieldEdits_.push_back(edit);
  return edit;
}

TDatModHooks TMainForm::DataModuleHooks() {
  TDatModHooks hooks;
  hooks.GetMessageText = [this](int number) {
    return messages_.GetMessageText(static_cast<unsigned char>(number));
  };
  hooks.LogDataChanges = [this] { return settings_.logData; };
  hooks.AddLogLine = [this](const QString& text, const QString& subject) { log_.AddLogLine(text, subject); };
  hooks.NewRecordDefaults = [this] {
    TNewRecordDefaults defaults;
    defaults.defaultCountry = (settings_.defaultCountry.isEmpty() ? messages_.GetMessageText(kMsgDefaultCountry)
                                                                  : settings_.defaultCountry)
                                  .toStdString();
    defaults.civil = settings_.postalCivil;
    defaults.state = settings_.postalState;
    defaults.country = settings_.postalCountry;
    defaults.addressIsHome = settings_.postalAddress.toStdString();
    defaults.firstLast = settings_.postalFirstLast.toStdString();
    defaults.cityZip = settings_.postalCityZip.toStdString();
    defaults.compName = settings_.postalCompName.toStdString();
    defaults.onePhone = settings_.postalOnePhone.toStdString();
    return defaults;
  };
  return hooks;
}

void TMainForm::AttachDataModule(TDatMod& datMod) {
  datMod_ = &datMod;
  TDataSource& source = datMod.AddressSource;
  source.SetAutoEdit(false);
  listGrid_->SetDataSource(&source);
  listGrid_->SetDataField(QStringLiteral("CompName"));
  for (TDBEdit* edit : fieldEdits_) {
    edit->SetDataSource(&source);
    edit->SetDataField(edit->property("dataField").toString());
  }
  source.OnDataChange = [this](TDataSource&, TField*) { ShowRecordPosition(); };
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (opened_) return;
  opened_ = true;
  OpenData();
}

void TMainForm::OpenData() {
  dataFolder_ = ChooseDataFolder(settings_.aliases, aliasName_);
  folderPanel_->setText(dataFolder_);
  if (!datMod_) return;
  try {
    DataModuleLanguage dataLanguage(*datMod_);
    RunLanguageChange(programFolder_, settings_.language, messages_, {&dataLanguage});
    TranslateWindow();
    datMod_->ConnectDataFolder(dataFolder_, programFolder_);
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
  RebuildQuery();
}

void TMainForm::RebuildQuery() {
  if (!datMod_) return;
  try {
    datMod_->RebuildQuery(view_);
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
  ShowRecordPosition();
}

void TMainForm::RebuildAndReturn() {
  RebuildQuery();
  if (rememberedRecord_ < 1 || !datMod_->Query.Active()) return;
  try {
    datMod_->Query.Locate("ZIndex", {FieldValue(int64_t{rememberedRecord_})});
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
}

void TMainForm::SwitchEditMode() {
  TVdbQuery& query = datMod_->Query;
  rememberedRecord_ = query.Active() && !query.IsEmpty() ? query.FieldByName("ZIndex").AsInteger() : 0;
  if (view_.editMode) {
    if (query.State() != dsBrowse) query.Post();
    view_.editMode = false;
    datMod_->AddressSource.SetAutoEdit(false);
    RebuildAndReturn();
  } else {
    view_.editMode = true;
    datMod_->AddressSource.SetAutoEdit(true);
  }
  if (settings_.soundMode) PlaySound(1005);
}

QString TMainForm::Message(int number) const {
  return messages_.GetMessageText(static_cast<unsigned char>(number));
}

int TMainForm::ShowMessage(const QString& text, int kind, TUserDlg::Icon icon) {
  messageBox_->PrepareMessage(text, kind, icon);
  return messageBox_->Execute();
}

void TMainForm::PlaySound(int number) { sounds_->Play(number); }

void TMainForm::SetStatusText(StatusPanel panel, const QString& text) {
  switch (panel) {
    case StatusPanel::Record: recordPanel_->setText(text); break;
    case StatusPanel::Folder: folderPanel_->setText(text); break;
    case StatusPanel::Filter: filterPanel_->setText(text); break;
  }
}

void TMainForm::TranslateWindow() {
  const TLanguageRegistry languages = TLanguageRegistry::Scan(programFolder_);
  const TLang* language = languages.Find(settings_.language);
  if (!language) return;
  if (const std::optional<TTranslationFile> file = TTranslationFile::Load(language->path)) TranslateForm(*this, *file);
}

void TMainForm::ShowRecordPosition() {
  if (!datMod_ || !datMod_->Query.Active()) {
    recordPanel_->clear();
    return;
  }
  TVdbQuery& query = datMod_->Query;
  const QString number =
      query.IsEmpty() ? QStringLiteral("0") : QString::fromStdString(query.FieldByName("ZIndex").AsString());
  recordPanel_->setText(messages_.GetMessageText(kMsgRecordPosition) + number + QStringLiteral(" / ") +
                        QString::number(query.RecordCount()));
}

void TMainForm::BringToFront() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  try {
    settings_.SaveAtClose(log_, programFolder_ + QString::fromLatin1(kLogFileName),
                          IniFile(programFolder_ + QString::fromLatin1(kSettingsFileName)));
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  }
  QMainWindow::closeEvent(event);
}

void TMainForm::ShowError(const QString& text) { QMessageBox::critical(this, windowTitle(), text); }

}  // namespace vesk
