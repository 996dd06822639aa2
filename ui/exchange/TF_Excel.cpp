/*
 * A text-export dialog: the user picks fields from ListBox1 into the ordered ListBox2, a
 * delimiter, line-break replacement and a header option. ChosenOptions turns these widgets into
 * TextExportOptions. Export runs ExportText over the main query behind a ProgressWindow, with the
 * query's controls disabled and its record restored afterwards. Save writes to a path from
 * AskFileName, the spreadsheet button writes the fixed program-folder file and starts the
 * configured program, and the Vesk button writes QuexExportOptions. AskFileName and
 * StartSpreadsheet are function members assigned in the constructor.
 */
#include "ui/exchange/TF_Excel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/ColumnOfLabel.h"
#include "data/ExchangeMessages.h"
#include "ui/exchange/ProgressWindow.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/TRadioGroup.h"

namespace vesk {
namespace {

// The fixed file the spreadsheet program opens, in the program folder.
constexpr const char* kSpreadsheetFile = "VeskExport.txt";
constexpr int kMsgCancelButton = 3;

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Indexed by the radio item: 0 comma, 1 semicolon, 2 tab, so DelimiterClick needs an index from 0
// to 2.
const QChar kDelimiters[] = {u',', u';', u'\t'};
constexpr int kTabIndex = 2;

}  // namespace

TF_Excel::TF_Excel(MainWindowServices& services, CustomNames customNames, QWidget* parent)
    : QDialog(parent), services_(services), customNames_(std::move(customNames)) {
  setObjectName(QStringLiteral("F_Excel"));
  setWindowTitle(QStringLiteral("Exportation au format texte"));
  setModal(true);
  // Returns an empty string when the user cancels, and callers then skip the export; a name typed
  // without a suffix gets ".txt".
  AskFileName = [](QWidget& owner) {
    QFileDialog dialog(&owner);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  // The program runs detached from the dialog, and whether it started is not checked.
  StartSpreadsheet = [](const QString& program, const QString& file) { QProcess::startDetached(program, {file}); };
  BuildControls();
}

void TF_Excel::BuildControls() {
  listBox1_ = Named(new QListWidget(this), "ListBox1");
  listBox2_ = Named(new QListWidget(this), "ListBox2");
  // Extended selection lets several fields be added or removed in one click.
  for (QListWidget* list : {listBox1_, listBox2_}) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Creates, names and connects a push button to a member handler.
  const auto button = [this](const char* name, const QString& caption, void (TF_Excel::*handler)()) {
    auto* b = Named(new QPushButton(caption, this), name);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  auto* picking = new QVBoxLayout;
  picking->addWidget(button("B_Add", QStringLiteral("A&jouter"), &TF_Excel::B_AddClick));
  picking->addWidget(button("B_Remove", QStringLiteral("&Enlever"), &TF_Excel::B_RemoveClick));
  picking->addWidget(button("B_None", QStringLiteral("&Aucun"), &TF_Excel::B_NoneClick));
  picking->addWidget(button("B_All", QStringLiteral("&Tous"), &TF_Excel::B_AllClick));
  picking->addWidget(button("B_Visible", QStringLiteral("A&ffichables"), &TF_Excel::B_VisibleClick));
  picking->addStretch();
  auto* up = Named(new QToolButton(this), "SB_Up");
  up->setArrowType(Qt::UpArrow);
  up->setToolTip(QStringLiteral("Monter le champ"));
  connect(up, &QToolButton::clicked, this, &TF_Excel::SB_UpClick);
  auto* down = Named(new QToolButton(this), "SB_Down");
  down->setArrowType(Qt::DownArrow);
  down->setToolTip(QStringLiteral("Descendre le champ"));
  connect(down, &QToolButton::clicked, this, &TF_Excel::SB_DownClick);
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(up);
  arrows->addWidget(down);
  arrows->addStretch();

  auto* lists = new QGridLayout;
  lists->addWidget(Named(new QLabel(QStringLiteral("Champs disponibles :"), this), "Label1"), 0, 0);
  lists->addWidget(Named(new QLabel(QStringLiteral("champs à exporter :"), this), "Label2"), 0, 2);
  lists->addWidget(listBox1_, 1, 0);
  lists->addLayout(picking, 1, 1);
  lists->addWidget(listBox2_, 1, 2);
  lists->addLayout(arrows, 1, 3);

  delimiterGroup_ = Named(new TRadioGroup(this), "RG_Delimiter");
  delimiterGroup_->setTitle(QStringLiteral("Séparateur de champs"));
  delimiterGroup_->SetColumns(3);
  delimiterGroup_->SetItems({QStringLiteral("virgule"), QStringLiteral("point-virgule"), QStringLiteral("tabulation")});
  connect(delimiterGroup_, &TRadioGroup::itemClicked, this, &TF_Excel::DelimiterClick);
  replaceCR_ = Named(new QCheckBox(QStringLiteral("Remplacer les sauts de lignes par :"), this), "CB_ReplaceCR");
  replaceText_ = Named(new QLineEdit(QStringLiteral("%"), this), "E_ReplaceCar");
  replaceText_->setMaximumWidth(60);
  fieldNames_ = Named(new QCheckBox(QStringLiteral("Inclure noms de champs"), this), "CB_FieldNames");
  auto* replaceRow = new QHBoxLayout;
  replaceRow->addWidget(replaceCR_);
  replaceRow->addWidget(replaceText_);
  replaceRow->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button("B_Save", QStringLiteral("&Sauvegarde sur disque"), &TF_Excel::B_SaveClick));
  exportButton_ = button("B_Export", QStringLiteral("&Export vers tableur"), &TF_Excel::B_ExportClick);
  buttons->addWidget(exportButton_);
  buttons->addWidget(button("B_ExportQuex", QStringLiteral("Export standard &Vesk"), &TF_Excel::B_ExportQuexClick));
  buttons->addStretch();
  auto* close = Named(new QPushButton(QStringLiteral("&Fermer"), this), "B_Cancel");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addWidget(delimiterGroup_);
  layout->addLayout(replaceRow);
  layout->addWidget(fieldNames_);
  layout->addLayout(buttons);
  resize(620, 480);
}

// Each showing refills the available list from the current labels and custom names, empties the
// export list and resets the delimiter to tab.
void TF_Excel::showEvent(QShowEvent* event) {
  setFont(services_.Window().font());
  listBox1_->clear();
  listBox2_->clear();
  listBox1_->addItems(ExportFieldLabels([this](int n) { return services_.Message(n); }, customNames_()));
  DelimiterClick(kTabIndex);
  QDialog::showEvent(event);
}

void TF_Excel::DelimiterClick(int index) {
  delimiterGroup_->SetItemIndex(index);
  delimiter_ = kDelimiters[index];
  // Only tab enables the spreadsheet export; choosing semicolon (index 1) disables it.
  exportButton_->setEnabled(index == kTabIndex);
}

void TF_Excel::B_AddClick() {
  // Appends each selected available field to the end of the export list; a field already there is
  // added again.
  for (int i = 0; i < listBox1_->count(); ++i)
    if (listBox1_->item(i)->isSelected()) listBox2_->addItem(listBox1_->item(i)->text());
}

// Deleting a QListWidgetItem also removes it from its list.
void TF_Excel::B_RemoveClick() { qDeleteAll(listBox2_->selectedItems()); }

void TF_Excel::B_NoneClick() { listBox2_->clear(); }

void TF_Excel::B_AllClick() {
  listBox2_->clear();
  for (int i = 0; i < listBox1_->count(); ++i) listBox2_->addItem(listBox1_->item(i)->text());
}

void TF_Excel::B_VisibleClick() {
  listBox2_->clear();
  // Takes the first kVisibleFieldCount available fields, or fewer when the list is shorter.
  for (int i = 0; i < listBox1_->count() && i < kVisibleFieldCount; ++i) listBox2_->addItem(listBox1_->item(i)->text());
}

// With no current row, or when the step would go past either end, nothing moves. For example, row
// 2 with step +1 in a 4-item list moves that item to row 3 and keeps it current.
void TF_Excel::MoveFocused(int step) {
  const int row = listBox2_->currentRow();
  const int target = row + step;
  if (row < 0 || target < 0 || target >= listBox2_->count()) return;
  QListWidgetItem* item = listBox2_->takeItem(row);
  listBox2_->insertItem(target, item);
  listBox2_->setCurrentRow(target);
}

void TF_Excel::SB_UpClick() { MoveFocused(-1); }
void TF_Excel::SB_DownClick() { MoveFocused(1); }

TextExportOptions TF_Excel::ChosenOptions() const {
  TextExportOptions options;
  options.delimiter = delimiter_;
  options.withHeader = fieldNames_->isChecked();
  options.replaceLineBreaks = replaceCR_->isChecked();
  options.lineBreakText = replaceText_->text();
  // `labels` gets every export-list entry in order, but `columns` gets a ColumnOfLabel entry only
  // for labels that also match an available field exactly.
  const auto names = customNames_();
  for (int i = 0; i < listBox2_->count(); ++i) {
    const QString label = listBox2_->item(i)->text();
    options.labels.append(label);
    if (!listBox1_->findItems(label, Qt::MatchExactly).isEmpty())
      options.columns.append(ColumnOfLabel(label, [this](int n) { return services_.Message(n); }, names));
  }
  return options;
}

// Returns true only when ExportText finished. A cancel shows the cancelled message and returns
// false. Any other exception restores the query and then propagates into ShowingErrors.
bool TF_Excel::Export(const TextExportOptions& options, const QString& path) {
  TVdbQuery& query = services_.DataModule().Query;
  bool done = false;
  services_.ShowingErrors([&] {
    // The list must not follow the walk through the records.
    query.DisableControls();
    // The bookmark and EnableControls are restored on every path: after success, after a cancel
    // (which falls through) and in the catch-all before rethrowing.
    const TBookmark place = query.GetBookmark();
    try {
      // Declared inside the try, so the progress box is destroyed before the cancelled message
      // appears.
      ProgressWindow progress(this, services_.Message(kMsgExporting), services_.Message(kMsgCancelButton));
      ExportText(query, options, path, progress.Callback());
      done = true;
    } catch (const JobCancelled&) {
      services_.ShowMessage(services_.Message(kMsgCancelled), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
    } catch (...) {
      if (query.BookmarkValid(place)) query.GotoBookmark(place);
      query.EnableControls();
      throw;
    }
    if (query.BookmarkValid(place)) query.GotoBookmark(place);
    query.EnableControls();
  });
  return done;
}

void TF_Excel::B_SaveClick() {
  const TextExportOptions options = ChosenOptions();
  const QString path = AskFileName(*this);
  if (!path.isEmpty()) Export(options, path);
}

void TF_Excel::B_ExportClick() {
  const QString path = services_.ProgramFolder() + QString::fromLatin1(kSpreadsheetFile);
  // A failed or cancelled export keeps the dialog open and starts nothing; with no program
  // configured, the file is still written and the dialog closes.
  if (!Export(ChosenOptions(), path)) return;
  const QString program = services_.Settings().spreadsheetProgram;
  if (!program.isEmpty()) StartSpreadsheet(program, path);
  accept();
}

void TF_Excel::B_ExportQuexClick() {
  // The widgets are set to match the standard layout, but the file is written with
  // QuexExportOptions() rather than ChosenOptions(), so the field lists play no part.
  DelimiterClick(kTabIndex);
  replaceCR_->setChecked(true);
  fieldNames_->setChecked(false);
  replaceText_->setText(QStringLiteral("%"));
  const QString path = AskFileName(*this);
  if (!path.isEmpty()) Export(QuexExportOptions(), path);
}

}  // namespace vesk
