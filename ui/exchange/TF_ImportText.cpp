/*
 * Runs the text import window: a chosen file is decoded with the checked encoding and split into
 * records at the current delimiter. One record at a time is shown in LineEdit, and that text is
 * split again into LB_Fields. Column buttons write into assignment_, one entry per file field
 * position, and each indicator shows the shown line's field at the position holding its column. A
 * recognised header proposes both delimiter and assignment and makes the import skip the first
 * record. RunImport builds a TextImportPlan from these choices, prepares it, shows a preview and
 * asks before writing with a progress window.
 */
#include "ui/exchange/TF_ImportText.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/ExchangeMessages.h"
#include "data/KnownHeaders.h"
#include "data/TextExport.h"
#include "data/TextImport.h"
#include "ui/exchange/F_ImportPreview.h"
#include "ui/exchange/ProgressWindow.h"
#include "ui/main/MainWindowServices.h"

namespace vesk {
namespace {

constexpr int kMsgCancelButton = 3;
// Written to the program folder when the records do not all have the same number of fields.
constexpr const char* kFieldCountFile = "FieldCnt.txt";
// Marks a file field position that feeds no column; assignment_ is padded with it.
const QString kUnassigned = QStringLiteral("-");

// Sets the object name and hands the widget back, so creation, naming and use fit in one
// expression.
template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

struct ColumnButton {
  const char* column;
  // The column name also builds the object names B_<column> and Ind_<column> and is the value
  // stored in assignment_.
  const char* caption;  // nullptr: a custom field, named by the settings
};

// Left side, then right side, top to bottom.
constexpr ColumnButton kLeftButtons[] = {
    {"LName", "Nom"},          {"FName", "Prénom"},        {"Appointment", "Date de naissance"},
    {"Title", "Civilité"},     {"Address", "Adresse domicile"}, {"Zip", "Code postal"},
    {"City", "Ville"},         {"State", "Etat/Province"}, {"Country", "Pays"},
    {"HPhone", "Tél. domicile"}, {"MPhone", "Tél. mobile"}, {"Fax", "Fax domicile"},
    {"Email1", "Email1"},      {"Email2", "Email2"},       {"URL", "Site web"},
    {"Category", "Catégorie"}, {"Cust1", nullptr},         {"Cust3", nullptr}};
constexpr ColumnButton kRightButtons[] = {
    {"Company", "Société"},    {"Function", "Fonction"},   {"Role", "Rôle"},
    {"FullTitle", "En-tête"},  {"BAddress", "Adresse profess."}, {"BZip", "Code postal"},
    {"BCity", "Ville"},        {"BState", "Etat/province"}, {"BCountry", "Pays"},
    {"WPhone", "Tél. profess."}, {"WFax", "Fax profess."}, {"WEmail", "Email profess."},
    {"BURL", "Site web"},      {"Comment", "Notes"},       {"Cust2", nullptr},
    {"Cust4", nullptr}};

}  // namespace

TF_ImportText::TF_ImportText(MainWindowServices& services, CustomNames customNames, QWidget* parent)
    : QDialog(parent), services_(services), customNames_(std::move(customNames)) {
  setObjectName(QStringLiteral("F_ImportText"));
  setWindowTitle(QStringLiteral("Importation de données au format texte"));
  setModal(true);
  // The default asks with a file dialog that opens in the program folder; tests replace it to skip
  // the dialog.
  AskFileName = [this](QWidget& owner) {
    return QFileDialog::getOpenFileName(&owner, windowTitle(), services_.ProgramFolder());
  };
  BuildControls();
}

void TF_ImportText::BuildControls() {
  auto* menuBar = Named(new QMenuBar(this), QStringLiteral("MainMenu"));
  QMenu* action = Named(menuBar->addMenu(QStringLiteral("&Action")), QStringLiteral("MAction"));
  connect(Named(action->addAction(QStringLiteral("&Importer")), QStringLiteral("MImport")), &QAction::triggered, this,
          &TF_ImportText::MImportClick);
  connect(Named(action->addAction(QStringLiteral("Importer fichier &Vesk")), QStringLiteral("MImportQuex")),
          &QAction::triggered, this, &TF_ImportText::ImportQuex);
  action->addSeparator();
  connect(Named(action->addAction(QStringLiteral("&Quitter")), QStringLiteral("MQuit")), &QAction::triggered, this,
          &QDialog::reject);

  QMenu* options = Named(menuBar->addMenu(QStringLiteral("&Options")), QStringLiteral("MOptions"));
  QMenu* mode = Named(options->addMenu(QStringLiteral("&Mode d'importation")), QStringLiteral("MMode"));
  auto* modes = new QActionGroup(this);
  addMode_ = Named(mode->addAction(QStringLiteral("&Ajouter aux données existantes")), QStringLiteral("MAdd"));
  replaceMode_ = Named(mode->addAction(QStringLiteral("&Remplacer les données existantes")), QStringLiteral("MReplace"));
  for (QAction* item : {addMode_, replaceMode_}) {
    item->setCheckable(true);
    modes->addAction(item);
  }
  addMode_->setChecked(true);
  connect(Named(options->addAction(QStringLiteral("&Catégorie par défaut ...")), QStringLiteral("MCategory")),
          &QAction::triggered, this, [this] {
            // Offers the category table's values and preselects the current import category. If
            // that category is not in the list, indexOf gives -1 and max(0, -1) picks the first
            // entry. Cancelling leaves both the settings and the file unchanged.
            TDatMod& data = services_.DataModule();
            const QStringList categories = TDatMod::ColumnValues(data.CategoryTable, "Category");
            bool ok = false;
            const QString chosen =
                QInputDialog::getItem(this, windowTitle(), QString(), categories,
                                      std::max<qsizetype>(0, categories.indexOf(services_.Settings().importCategory)),
                                      false, &ok);
            if (!ok) return;
            services_.Settings().importCategory = chosen;
            // The choice is kept in memory for this session and written to the Database section
            // under importcat.
            services_.SettingsFile().WriteString(QStringLiteral("Database"), QStringLiteral("importcat"), chosen);
          });
  QMenu* separator = Named(options->addMenu(QStringLiteral("&Séparateur")), QStringLiteral("MSeparator"));
  auto* separators = new QActionGroup(this);
  // Each action is keyed by its delimiter, so ChooseFile and ChooseDelimiter can check the
  // matching item from a character.
  for (const auto& [name, caption, delimiter] :
       {std::tuple{"MComma", "&Virgule", QChar(u',')}, std::tuple{"MSemicolon", "&Point-virgule", QChar(u';')},
        std::tuple{"MTab", "&Tabulation", QChar(u'\t')}}) {
    QAction* item = Named(separator->addAction(QString::fromUtf8(caption)), QString::fromLatin1(name));
    item->setCheckable(true);
    separators->addAction(item);
    delimiterItems_[delimiter] = item;
    connect(item, &QAction::triggered, this, [this, d = delimiter] { ChooseDelimiter(d); });
  }
  // Tab is checked because delimiter_ starts as a tab.
  delimiterItems_[u'\t']->setChecked(true);
  QMenu* encoding = Named(options->addMenu(QStringLiteral("&Codage des caractères")), QStringLiteral("MEncoding"));
  auto* encodings = new QActionGroup(this);
  // The empty key is the automatic item; ChooseFile passes no encoding for it and leaves the
  // choice to ReadTextFile.
  for (const auto& [name, caption, key] :
       {std::tuple{"MEncAuto", "&Automatique", ""}, std::tuple{"MEncUtf8", "UTF-&8", "utf-8"},
        std::tuple{"MEncUtf16", "UTF-&16", "utf-16"}, std::tuple{"MEnc1252", "&Windows-1252", "windows-1252"}}) {
    QAction* item = Named(encoding->addAction(QString::fromUtf8(caption)), QString::fromLatin1(name));
    item->setCheckable(true);
    encodings->addAction(item);
    encodingItems_[QString::fromLatin1(key)] = item;
    // A change of encoding reads the open file again, which also resets the assignment and the
    // header detection.
    connect(item, &QAction::triggered, this, [this] {
      if (!fileEdit_->text().isEmpty()) ChooseFile(fileEdit_->text());
    });
  }
  encodingItems_[QString()]->setChecked(true);

  fileEdit_ = Named(new QLineEdit(this), QStringLiteral("FileEdit"));
  fileEdit_->setReadOnly(true);
  auto* browse = Named(new QPushButton(QStringLiteral("Rechercher..."), this), QStringLiteral("B_Chercher"));
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString path = AskFileName(*this);
    if (!path.isEmpty()) ChooseFile(path);
  });
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileEdit_, 1);
  fileRow->addWidget(browse);

  lineEdit_ = Named(new QLineEdit(this), QStringLiteral("LineEdit"));
  // Each change of the shown line, whether typed or set by ShowLine, refills LB_Fields and the
  // indicators.
  connect(lineEdit_, &QLineEdit::textChanged, this, &TF_ImportText::SplitShownLine);
  upDown_ = Named(new QSpinBox(this), QStringLiteral("UpDown"));
  upDown_->setEnabled(false);
  upDown_->setToolTip(QStringLiteral("Ligne précédente ou suivante du fichier"));
  connect(upDown_, &QSpinBox::valueChanged, this, &TF_ImportText::ShowLine);
  lineNumber_ = Named(new QLabel(this), QStringLiteral("L_LineNb"));
  auto* lineRow = new QHBoxLayout;
  lineRow->addWidget(lineEdit_, 1);
  lineRow->addWidget(upDown_);
  lineRow->addWidget(lineNumber_);

  fileLabel_ = Named(new QLabel(this), QStringLiteral("L_File"));
  fields_ = Named(new QListWidget(this), QStringLiteral("LB_Fields"));
  fieldCount_ = Named(new QLabel(QStringLiteral("0"), this), QStringLiteral("Label5"));
  auto* fieldsColumn = new QVBoxLayout;
  fieldsColumn->addWidget(Named(new QLabel(QStringLiteral("Champs du fichier "), this), QStringLiteral("Label3")));
  fieldsColumn->addWidget(fileLabel_);
  fieldsColumn->addWidget(fields_, 1);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(Named(new QLabel(QStringLiteral("Nombre de champs"), this), QStringLiteral("Label4")));
  countRow->addWidget(fieldCount_);
  countRow->addStretch();
  fieldsColumn->addLayout(countRow);

  auto* middle = new QHBoxLayout;
  middle->addLayout(fieldsColumn, 1);
  middle->addWidget(BuildColumnButtons(), 2);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addLayout(fileRow);
  layout->addLayout(lineRow);
  layout->addLayout(middle, 1);
  resize(820, 620);
}

QWidget* TF_ImportText::BuildColumnButtons() {
  auto* panel = Named(new QWidget(this), QStringLiteral("Pn_Columns"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(Named(new QLabel(QStringLiteral("Champs de Vesk"), panel), QStringLiteral("Label6")), 0, 0, 1, 4);
  // Left click assigns the selected file field to this column, and the context menu request
  // (usually a right click) clears the column. Both maps are keyed by the column name that
  // AssignColumn, ClearColumn and showEvent use.
  const auto place = [&](const ColumnButton& entry, int row, int column) {
    const QString name = QString::fromLatin1(entry.column);
    auto* button = Named(new QPushButton(entry.caption ? QString::fromUtf8(entry.caption) : QString(), panel),
                         QStringLiteral("B_") + name);
    if (name == u"Address" || name == u"BAddress") {
      QFont underlined = button->font();
      underlined.setUnderline(true);
      button->setFont(underlined);
    }
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QPushButton::clicked, this, [this, name] { AssignColumn(name); });
    connect(button, &QPushButton::customContextMenuRequested, this, [this, name] { ClearColumn(name); });
    auto* indicator = Named(new QLabel(panel), QStringLiteral("Ind_") + name);
    indicator->setFrameShape(QFrame::Box);
    indicator->setAutoFillBackground(true);
    indicator->setMinimumWidth(110);
    columnButtons_[name] = button;
    indicators_[name] = indicator;
    grid->addWidget(button, row, column);
    grid->addWidget(indicator, row, column + 1);
  };
  int row = 1;
  for (const ColumnButton& entry : kLeftButtons) place(entry, row++, 0);
  row = 1;
  for (const ColumnButton& entry : kRightButtons) place(entry, row++, 2);
  // There are 18 left entries in rows 1 to 18 and 16 right entries in rows 1 to 16, so the loop
  // leaves row at 17. The stretch goes on row 19, below both columns.
  grid->setRowStretch(row + 2, 1);
  return panel;
}

void TF_ImportText::showEvent(QShowEvent* event) {
  setFont(services_.Window().font());
  // The import holds the address table alone; the list stays closed meanwhile.
  services_.DataModule().Query.Close();
  services_.DataModule().AddressTable.Close();
  fileLabel_->clear();
  fields_->clear();
  fileEdit_->clear();
  // The blocked signals stop textChanged from running SplitShownLine on the cleared text.
  lineEdit_->blockSignals(true);
  lineEdit_->clear();
  lineEdit_->blockSignals(false);
  upDown_->setEnabled(false);
  lineNumber_->clear();
  text_.clear();
  records_.clear();
  assignment_.clear();
  headerRecognised_ = false;
  // The mode chosen at an earlier showing is kept; add is checked only when replace is not.
  addMode_->setChecked(!replaceMode_->isChecked());
  // Custom columns get a button only where the folder has them.
  const auto names = customNames_();
  // Cust1 to Cust4 take their captions from the open folder, and an empty name hides both the
  // button and its indicator.
  for (int i = 0; i < 4; ++i) {
    const QString column = QStringLiteral("Cust%1").arg(i + 1);
    columnButtons_[column]->setText(names[i]);
    columnButtons_[column]->setVisible(!names[i].isEmpty());
    indicators_[column]->setVisible(!names[i].isEmpty());
  }
  RefreshIndicators();
  QDialog::showEvent(event);
}

void TF_ImportText::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  services_.RebuildQuery();
}

void TF_ImportText::ChooseFile(const QString& path) {
  // If the read fails, ShowingErrors reports it and returns false, and nothing below runs.
  const bool done = services_.ShowingErrors([&] {
    std::optional<TextEncoding> encoding;
    for (auto it = encodingItems_.begin(); it != encodingItems_.end(); ++it)
      if (it.value()->isChecked() && !it.key().isEmpty()) encoding = EncodingNamed(it.key());
    text_ = ReadTextFile(path, encoding).text;
  });
  if (!done) return;
  fileEdit_->setText(path);
  fileLabel_->setText(QFileInfo(path).fileName());
  assignment_.clear();
  headerRecognised_ = false;
  // Another address book's header proposes the delimiter and the columns.
  if (const auto header = RecogniseHeader(text_)) {
    headerRecognised_ = true;
    delimiter_ = header->delimiter;
    delimiterItems_[delimiter_]->setChecked(true);
    assignment_ = header->assignment;
  }
  records_ = SplitRecords(text_, delimiter_);
  const FieldCountReport counts = CountFields(records_);
  // The counts are written to FieldCnt.txt so the uneven lines can be found. The answer to the
  // warning is not used, and the file is read anyway.
  if (counts.Uneven()) {
    services_.ShowMessage(services_.Message(kMsgUnevenFields), TUserDlg::Buttons::YesNo, TUserDlg::icWarning);
    services_.ShowingErrors(
        [&] { WriteFieldCounts(counts, services_.ProgramFolder() + QString::fromLatin1(kFieldCountFile)); });
  }
  while (assignment_.size() < counts.largest) assignment_.append(kUnassigned);
  // Blocking the signals keeps setRange and setValue from calling ShowLine; the explicit
  // ShowLine(0) below shows the first record once. With no records the range is 0 to 0 and the
  // spinner stays disabled.
  upDown_->blockSignals(true);
  upDown_->setRange(0, std::max<int>(0, static_cast<int>(records_.size()) - 1));
  upDown_->setValue(0);
  upDown_->blockSignals(false);
  upDown_->setEnabled(!records_.isEmpty());
  ShowLine(0);
}

void TF_ImportText::ShowLine(int position) {
  // The label is 1-based, so position 0 of 12 records reads "1:12".
  lineNumber_->setText(QStringLiteral("%1:%2").arg(position + 1).arg(records_.size()));
  QStringList values;
  if (position >= 0 && position < records_.size())
    for (const TextField& field : records_[position].fields) values.append(field.text);
  // The fields are joined again with the current delimiter and no line-break text. Setting the
  // text triggers SplitShownLine, which fills LB_Fields from it. A position out of range shows an
  // empty line.
  TextExportOptions shown;
  shown.delimiter = delimiter_;
  shown.lineBreakText.clear();
  lineEdit_->setText(ExportLine(values, shown));
}

void TF_ImportText::SplitShownLine() {
  QApplication::beep();
  fields_->clear();
  // The user may edit LineEdit, so the fields come from its text and not from records_. Only its
  // first record is listed.
  const QList<TextRecord> line = SplitRecords(lineEdit_->text(), delimiter_);
  if (!line.isEmpty())
    for (const TextField& field : line.first().fields) fields_->addItem(field.text);
  fieldCount_->setText(QString::number(fields_->count()));
  RefreshIndicators();
}

void TF_ImportText::ChooseDelimiter(QChar delimiter) {
  delimiter_ = delimiter;
  delimiterItems_[delimiter]->setChecked(true);
  // The records are split again at the new delimiter and the same position is shown; the
  // assignment is left as it is.
  records_ = SplitRecords(text_, delimiter_);
  ShowLine(upDown_->value());
}

void TF_ImportText::SetIndicator(const QString& column, const QString& text) {
  QLabel* indicator = indicators_.value(column);
  if (indicator == nullptr) return;
  indicator->setText(text);
  QPalette palette = indicator->palette();
  // A null text means the column is unassigned and gets white. Any other text, even an empty one,
  // gets green.
  palette.setColor(QPalette::Window, text.isNull() ? Qt::white : QColor(Qt::green));
  indicator->setPalette(palette);
}

void TF_ImportText::RefreshIndicators() {
  for (auto it = indicators_.begin(); it != indicators_.end(); ++it) {
    // The first position holding the column selects the field shown. For example, with ["LName",
    // "-", "City"] and the line Dupont;x;Lyon, Ind_City shows Lyon. A position past the listed
    // fields shows an empty green box.
    const qsizetype position = assignment_.indexOf(it.key());
    if (position < 0) {
      SetIndicator(it.key(), QString());
    } else {
      const QListWidgetItem* field = fields_->item(static_cast<int>(position));
      SetIndicator(it.key(), field ? field->text() : QStringLiteral(""));
    }
  }
}

void TF_ImportText::AssignColumn(const QString& column) {
  const int position = fields_->currentRow();
  // Needs a current row that is also selected; otherwise nothing changes.
  if (position < 0 || !fields_->currentItem()->isSelected()) return;
  while (assignment_.size() <= position) assignment_.append(kUnassigned);
  assignment_[position] = column;
  RefreshIndicators();
}

void TF_ImportText::ClearColumn(const QString& column) {
  // Every position holding the column goes back to "-"; the list keeps its length.
  for (QString& entry : assignment_)
    if (entry == column) entry = kUnassigned;
  RefreshIndicators();
}

// The header record, when recognised, names fields and is not imported.
void TF_ImportText::MImportClick() { RunImport(assignment_, headerRecognised_); }

void TF_ImportText::ImportQuex() {
  QStringList assignment;
  // The assignment comes from the program's own layout over the address table's fields, so no
  // header is skipped and assignment_ is not used.
  if (!services_.ShowingErrors([&] { assignment = QuexAssignment(AddressFields(services_.DataFolder())); })) return;
  RunImport(assignment, false);
}

// Nothing is written until the preview is accepted, no problem is found and the user confirms.
void TF_ImportText::RunImport(const QStringList& assignment, bool skipFirst) {
  if (fileEdit_->text().isEmpty()) return;
  TextImportPlan plan;
  plan.assignment = assignment;
  plan.delimiter = delimiter_;
  plan.replace = replaceMode_->isChecked();
  plan.skipFirstRecord = skipFirst;
  plan.defaultCategory = services_.Settings().importCategory;
  plan.yesText = services_.Message(kMsgYes);
  plan.noText = services_.Message(kMsgNo);
  // Uses the data module's defaults for new records when that hook is set, and empty values
  // otherwise.
  plan.defaults = services_.DataModule().Hooks.NewRecordDefaults ? services_.DataModule().Hooks.NewRecordDefaults()
                                                                  : NewRecordValues{};
  PreparedImport prepared;
  TFieldDefs tableFields;
  if (!services_.ShowingErrors([&] {
        tableFields = AddressFields(services_.DataFolder());
        // The whole decoded file is split again at the plan's delimiter, so edits typed into
        // LineEdit are not imported.
        prepared = PrepareImport(SplitRecords(text_, plan.delimiter), plan, tableFields);
      }))
    return;
  if (!ShowImportPreview(this, PreviewOf(prepared, tableFields))) return;
  if (!prepared.problems.isEmpty()) {
    // Only the first problem is reported, in place of %s in the fault message, and the import
    // stops.
    services_.ShowMessage(services_.Message(kMsgImportFault).replace(QStringLiteral("%s"), prepared.problems.first().Text()),
                          TUserDlg::Buttons::Ok, TUserDlg::icError);
    return;
  }
  const int question = plan.replace ? kMsgReplaceQuestion : kMsgAddQuestion;
  // Any answer other than the first button (0) stops the import.
  if (services_.ShowMessage(services_.Message(question), TUserDlg::Buttons::YesCancel, TUserDlg::icConfirmation) != 0)
    return;
  bool cancelled = false;
  const bool done = services_.ShowingErrors([&] {
    // The cancel is caught inside the lambda, so ShowingErrors does not report it as an error, and
    // the flag is checked before done. The progress window lives only for the write.
    try {
      ProgressWindow progress(this, services_.Message(kMsgImporting), services_.Message(kMsgCancelButton));
      WriteImport(services_.DataFolder(), prepared, plan, progress.Callback());
    } catch (const JobCancelled&) {
      cancelled = true;
    }
  });
  if (cancelled) {
    services_.ShowMessage(services_.Message(kMsgCancelled), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
    return;
  }
  if (!done) return;
  // The address table has no events of its own to raise the flag.
  services_.DataModule().ChangeFlags.addresses = true;
  // The count of lines read takes the place of %s.
  services_.ShowMessage(
      services_.Message(kMsgImportDone).replace(QStringLiteral("%s"), QString::number(prepared.linesRead)),
      TUserDlg::Buttons::Ok, TUserDlg::icInformation);
}

}  // namespace vesk
