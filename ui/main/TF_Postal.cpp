/*
 * Builds the postal-layout window from two design tables, kChecks and kChoices. Each entry ties a
 * widget to its record column, its MainWindowSettings member and its settings key. The controls
 * are bound to the address source on the first show. After that, each click, show or followed
 * record change reads the controls into a PostalOptions, lights the lamp when that set equals the
 * saved defaults, and renders the preview with PostalPreviewLines from the main query's current
 * row. The same tables drive saving the defaults and writing the options into every record of the
 * view.
 */
#include "ui/main/TF_Postal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/IniFile.h"
#include "components/TWarningLight.h"
#include "data/EveryRecordEdit.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/TDBCheckBox.h"
#include "ui/widgets/TDBRadioGroup.h"

namespace vesk {

namespace {

// Shown once the options were written into every record of the view.
constexpr int kMsgAppliedToAll = 139;
// Section of the settings file that SaveAsDefaults writes every check key into, and each choice
// key whose position is valid.
constexpr const char* kPostalSection = "Postal";

// One check box: widget name, caption, the record column it is bound to, the settings member
// holding its default, and its settings key.
struct CheckDesign {
  const char* objectName;
  const char* caption;
  const char* column;
  bool MainWindowSettings::*setting;
  const char* iniKey;
};

// Indexed by PostalCheck, so the order here must match that enum: kChecks[kPostalState] is the
// state box that StyleClicked switches.
const std::array<CheckDesign, kPostalCheckCount> kChecks{{
    {"CB_Civil", "civilité", "OpCivil", &MainWindowSettings::postalCivil, "civil"},
    {"CB_Etat", "état/province", "OpState", &MainWindowSettings::postalState, "state"},
    {"CB_Pays", "pays", "OpCountry", &MainWindowSettings::postalCountry, "country"},
}};

// One radio group. Its item positions 0, 1 and 2 are both the values kept in the record column and
// the numbers stored as defaults.
struct ChoiceDesign {
  const char* objectName;
  const char* caption;
  const char* column;
  std::array<const char*, 3> items;  // nullptr past the last item
  // Held as text, so EqualsSavedDefaults compares it with the position's decimal string, for
  // example position 1 with "1".
  QString MainWindowSettings::*setting;
  const char* iniKey;
};

// Indexed by PostalChoice. RG_NomSoc and RG_OnePhone have three items; the others have two.
const std::array<ChoiceDesign, kPostalChoiceCount> kChoices{{
    {"RG_Nom",
     "ordre : ",
     "OpFirstLast",
     {"nom - prénom", "prénom - nom", nullptr},
     &MainWindowSettings::postalFirstLast,
     "firstlast"},
    {"RG_Code",
     "style de l'adresse : ",
     "OpCityZip",
     {"Européen", "Anglo-américain", nullptr},
     &MainWindowSettings::postalCityZip,
     "cityzip"},
    {"RG_NomSoc",
     "afficher :",
     "OpCompName",
     {"nom", "société", "nom + société"},
     &MainWindowSettings::postalCompName,
     "compname"},
    {"RG_Address",
     "adresse par défaut : ",
     "AddressIsHome",
     {"adresse personnelle", "adresse de travail", nullptr},
     &MainWindowSettings::postalAddress,
     "address"},
    {"RG_OnePhone",
     "numéro de téléphone par défaut",
     "OpOnePhone",
     {"domicile", "travail", "portable"},
     &MainWindowSettings::postalOnePhone,
     "onephone"},
}};

}  // namespace

// Lines come in this order: name and/or company, address lines, city line(s), then country. With
// every position at 0 and no check: "LName FName", the private address lines, then "Zip City".
QStringList PostalPreviewLines(const PostalOptions& options, const std::function<QString(const char* column)>& column) {
  QStringList lines;
  // A position of -1 matches none of the tests below, so it shows neither the name nor the
  // company.
  const int shown = options.positions[kPostalCompName];
  if (shown == 0 || shown == 2) {
    // The title and its blank come even when the title is empty.
    const QString title = options.checks[kPostalCivil] ? column("Title") + u' ' : QString();
    const bool firstNameFirst = options.positions[kPostalFirstLast] == 1;
    lines << title +
                 (firstNameFirst ? column("FName") + u' ' + column("LName") : column("LName") + u' ' + column("FName"));
  }
  // With 2 the company line follows the name line.
  if (shown == 1 || shown == 2) lines << column("Company");

  const bool work = options.positions[kPostalAddress] == 1;
  const QString address = column(work ? "BAddress" : "Address");
  const QString city = column(work ? "BCity" : "City");
  const QString state = column(work ? "BState" : "State");
  const QString zip = column(work ? "BZip" : "Zip");
  // An empty address adds no line. Otherwise CRLF becomes LF, one trailing newline is dropped, and
  // each part becomes a line, so "A\r\nB\r\n" gives "A" and "B".
  if (!address.isEmpty()) {
    QString text = address;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n')) text.chop(1);
    lines << text.split(u'\n');
  }
  const bool withState = options.checks[kPostalState];
  // Anglo-American style gives one line, "City State  Zip", with the state and its two blanks only
  // when checked. European style gives "Zip City", with the state on a line of its own below it.
  if (options.positions[kPostalCityZip] == 1) {
    lines << city + u' ' + (withState ? state + QStringLiteral("  ") : QString()) + zip;
  } else {
    lines << zip + u' ' + city;
    if (withState) lines << state;
  }
  if (options.checks[kPostalCountry]) lines << column(work ? "BCountry" : "Country");
  return lines;
}

// Non-modal and on top, so the user can keep moving through records in the main window while this
// stays visible. The controls are built here but bound only on the first show.
TF_Postal::TF_Postal(MainWindowServices& services, std::function<void(bool)> setDataChangeAttached, QWidget* parent)
    : QDialog(parent), services_(services), setDataChangeAttached_(std::move(setDataChangeAttached)) {
  setObjectName(QStringLiteral("F_Postal"));
  setWindowTitle(QString::fromUtf8("Vesk  configuration de l'adresse postale"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  BuildWindow();
}

void TF_Postal::BuildWindow() {
  auto* options = new QGridLayout;
  auto* checkColumn = new QVBoxLayout;
  for (int i = 0; i < kPostalCheckCount; ++i) {
    auto* box = new TDBCheckBox(this);
    box->setObjectName(QString::fromLatin1(kChecks[i].objectName));
    box->setText(QString::fromUtf8(kChecks[i].caption));
    connect(box, &QCheckBox::clicked, this, &TF_Postal::Refresh);
    checkColumn->addWidget(box);
    checks_[i] = box;
  }
  checkColumn->addStretch();
  options->addLayout(checkColumn, 0, 0);
  for (int i = 0; i < kPostalChoiceCount; ++i) {
    auto* group = new TDBRadioGroup(this);
    group->setObjectName(QString::fromLatin1(kChoices[i].objectName));
    group->setTitle(QString::fromUtf8(kChoices[i].caption));
    QStringList items, values;
    for (const char* item : kChoices[i].items) {
      if (item == nullptr) break;
      // Each item's value is its position as text ("0", "1", "2"), so the record column, ItemIndex
      // and the option positions all use the same numbers.
      values << QString::number(items.size());
      items << QString::fromUtf8(item);
    }
    group->SetItems(items);
    group->SetValues(values);
    // Choice i goes to row (i+1)/2, column (i+1)%2. RG_Nom sits at row 0, column 1 beside the
    // check boxes; RG_Code and RG_NomSoc fill row 1; RG_Address and RG_OnePhone fill row 2.
    options->addWidget(group, (i + 1) / 2, (i + 1) % 2);
    choices_[i] = group;
  }
  // The widgets' own slots run first, so the record already holds the choice.
  connect(choices_[kPostalCityZip], &TRadioGroup::itemClicked, this, &TF_Postal::StyleClicked);
  // Connected after StyleClicked, so for the style group the state box is already switched when
  // Refresh reads the options.
  for (TDBRadioGroup* group : choices_) connect(group, &TRadioGroup::itemClicked, this, &TF_Postal::Refresh);

  preview_ = new QPlainTextEdit(this);
  preview_->setObjectName(QStringLiteral("M_Preview"));
  preview_->setReadOnly(true);
  light_ = new TWarningLight(this);
  light_->setObjectName(QStringLiteral("WL"));
  light_->SetFaceColorOn(Qt::green);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(preview_, 1);
  previewRow->addWidget(light_, 0, Qt::AlignTop);

  // Auto-default is off so that Enter in the window presses none of these buttons.
  const auto addButton = [this](QBoxLayout& row, const char* objectName, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    row.addWidget(button);
    return button;
  };
  auto* buttons = new QHBoxLayout;
  connect(addButton(*buttons, "B_Edit", "&Edition"), &QPushButton::clicked, this, &TF_Postal::EditClicked);
  connect(addButton(*buttons, "B_Defaut", "&Défaut"), &QPushButton::clicked, this, &TF_Postal::SaveAsDefaults);
  connect(addButton(*buttons, "B_ApplyToAll", "Appliquer à toutes les fiches"), &QPushButton::clicked, this,
          &TF_Postal::ApplyToAll);
  // Help comes with the help files.
  addButton(*buttons, "B_Help", "&Aide")->setEnabled(false);
  connect(addButton(*buttons, "B_Close", "&Fermer"), &QPushButton::clicked, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(options);
  layout->addLayout(previewRow, 1);
  layout->addLayout(buttons);
}

// Runs once, guarded by bound_, which also tells Refresh whether the data module's query may be
// read yet.
void TF_Postal::BindControls() {
  if (bound_) return;
  bound_ = true;
  TDataSource* source = &services_.DataModule().AddressSource;
  for (int i = 0; i < kPostalCheckCount; ++i) {
    checks_[i]->SetDataSource(source);
    checks_[i]->SetDataField(QString::fromLatin1(kChecks[i].column));
  }
  for (int i = 0; i < kPostalChoiceCount; ++i) {
    choices_[i]->SetDataSource(source);
    choices_[i]->SetDataField(QString::fromLatin1(kChoices[i].column));
  }
}

// show() alone does nothing to a window that is already open; raise and activateWindow bring it
// ahead of the main window.
void TF_Postal::ShowFor() {
  show();
  raise();
  activateWindow();
}

// Binding must come before Refresh, which reads the query only once bound_ is set.
void TF_Postal::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  BindControls();
  Refresh();
}

// A hidden window skips the work, since showEvent refreshes it when it is shown again.
void TF_Postal::RecordChanged() {
  if (isVisible()) Refresh();
}

PostalOptions TF_Postal::CurrentOptions() const {
  PostalOptions options;
  for (int i = 0; i < kPostalCheckCount; ++i) options.checks[i] = checks_[i]->isChecked();
  for (int i = 0; i < kPostalChoiceCount; ++i) options.positions[i] = choices_[i]->ItemIndex();
  return options;
}

bool TF_Postal::EqualsSavedDefaults(const PostalOptions& options) const {
  const MainWindowSettings& settings = services_.Settings();
  for (int i = 0; i < kPostalCheckCount; ++i) {
    if (options.checks[i] != settings.*kChecks[i].setting) return false;
  }
  for (int i = 0; i < kPostalChoiceCount; ++i) {
    if (QString::number(options.positions[i]) != settings.*kChoices[i].setting) return false;
  }
  return true;
}

// The lamp is updated even without a record. The preview is cleared while the query is unbound,
// closed or empty.
void TF_Postal::Refresh() {
  const PostalOptions options = CurrentOptions();
  light_->SetOn(EqualsSavedDefaults(options));
  const TVdbQuery* query = bound_ ? &services_.DataModule().Query : nullptr;
  if (query == nullptr || !query->Active() || query->IsEmpty()) {
    preview_->clear();
    return;
  }
  const QStringList lines = PostalPreviewLines(
      options, [query](const char* column) { return QString::fromStdString(query->FieldByName(column).AsString()); });
  preview_->setPlainText(lines.join(u'\n'));
}

// Position 1 turns the state box on and 0 turns it off; when it already matches, nothing happens.
// click() is used so the box's clicked signal fires and Refresh runs as after a user click.
void TF_Postal::StyleClicked(int position) {
  // Anglo-American addresses carry the state on the city line; European ones rarely show it.
  TDBCheckBox* state = checks_[kPostalState];
  if (state->isChecked() != (position == 1)) state->click();
}

// Only enters edit mode; pressing it while already editing leaves the mode as it is.
void TF_Postal::EditClicked() {
  if (!services_.EditMode()) services_.SwitchEditMode();
}

// Updates the in-memory settings and the file together, in one batch committed at the end. The
// closing Refresh turns the lamp on unless a choice was skipped.
void TF_Postal::SaveAsDefaults() {
  const PostalOptions options = CurrentOptions();
  MainWindowSettings& settings = services_.Settings();
  IniWriteBatch ini(services_.SettingsFile());
  const QString section = QString::fromLatin1(kPostalSection);
  for (int i = 0; i < kPostalCheckCount; ++i) {
    settings.*kChecks[i].setting = options.checks[i];
    ini.WriteBool(section, QString::fromLatin1(kChecks[i].iniKey), options.checks[i]);
  }
  for (int i = 0; i < kPostalChoiceCount; ++i) {
    // A record value that matches no choice is no default: keep the saved one.
    if (options.positions[i] < 0) continue;
    settings.*kChoices[i].setting = QString::number(options.positions[i]);
    ini.WriteString(section, QString::fromLatin1(kChoices[i].iniKey), QString::number(options.positions[i]));
  }
  ini.Commit();
  Refresh();
}

// EditEveryRecord receives the query rebuild and the hook that detaches and re-attaches the
// data-change handler; the writing itself is WriteIntoEveryRecord. The success message is shown
// only when nothing failed and result.hadView is set.
void TF_Postal::ApplyToAll() {
  const PostalOptions options = CurrentOptions();
  const EveryRecordEditResult result =
      EditEveryRecord(services_.DataModule(), services_.View(),
                      {[this] { services_.RebuildQuery(); }, setDataChangeAttached_},
                      [this, &options](TVdbQuery&) { WriteIntoEveryRecord(options); });
  Refresh();
  if (!result.failure.isEmpty()) {
    services_.ShowError(result.failure);
  } else if (result.hadView) {
    services_.ShowMessage(services_.Message(kMsgAppliedToAll), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  }
}

// Field pointers are looked up once, before the loop. Checks are written as booleans into each
// record. A choice is written as its position's text and skipped when it is -1, so each record
// keeps its own value for it.
void TF_Postal::WriteIntoEveryRecord(const PostalOptions& options) {
  TVdbQuery& query = services_.DataModule().Query;
  std::array<TField*, kPostalCheckCount> checkFields{};
  std::array<TField*, kPostalChoiceCount> choiceFields{};
  for (int i = 0; i < kPostalCheckCount; ++i) checkFields[i] = &query.FieldByName(kChecks[i].column);
  for (int i = 0; i < kPostalChoiceCount; ++i) choiceFields[i] = &query.FieldByName(kChoices[i].column);

  // Tracks whether a record is between Edit and Post, so the handler cancels only an edit that is
  // still open.
  bool editing = false;
  try {
    for (query.First(); !query.Eof(); query.Next()) {
      query.Edit();
      editing = true;
      for (int i = 0; i < kPostalCheckCount; ++i) checkFields[i]->SetAsBoolean(options.checks[i]);
      for (int i = 0; i < kPostalChoiceCount; ++i) {
        if (options.positions[i] >= 0) choiceFields[i]->SetAsString(std::to_string(options.positions[i]));
      }
      query.Post();
      editing = false;
    }
  } catch (...) {
    // The failing record keeps its stored values; those before it keep the new ones.
    if (editing) query.Cancel();
    throw;
  }
}

}  // namespace vesk
