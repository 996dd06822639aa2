/*
 * The data-location dialog has two areas. In the first, Search picks a folder through
 * chooseFolder_, and Create makes a database there only when that folder holds no .dat tables. In
 * the second, a drive list, a folder tree and a list of the folder's tables sit beside the alias
 * list from the settings. FolderChanged is the one place that sets folder_ and refreshes the
 * labels and lists; GoToFolder moves the tree without firing its signal and then calls
 * FolderChanged. Added or removed aliases change only the settings held in memory until done saves
 * them and emits aliasesSaved.
 */
#include "ui/main/TF_Path.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStorageInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "app/AliasList.h"
#include "app/IniFile.h"
#include "ui/main/DataLocationMenu.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/NewDataFolder.h"
#include "ui/widgets/TRadioGroup.h"

namespace vesk {
// The default for chooseFolder_; it returns an empty string when the user cancels.
QString SystemFolderChoice(QWidget& parent, const QString& start) {
  return QFileDialog::getExistingDirectory(&parent, parent.windowTitle(), start,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

namespace {

// A help button; the help topics are not shipped yet.
QToolButton* HelpButton(const char* objectName, QWidget* parent) {
  // The button stays disabled and has no handler connected.
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setText(QStringLiteral("?"));
  button->setEnabled(false);
  return button;
}

QLabel* Label(const char* objectName, const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  return label;
}

QPushButton* Button(const char* objectName, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  // With auto-default off, Enter pressed in an edit field does not press this button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TF_Path::TF_Path(MainWindowServices& services, QWidget* parent)
    : QDialog(parent), services_(services), chooseFolder_(SystemFolderChoice) {
  setObjectName(QStringLiteral("F_Path"));
  setWindowTitle(QStringLiteral("Emplacement des données"));
  setModal(true);

  // Close goes through accept and then done, which saves the aliases.
  auto* closeButton = Button("Button1", QStringLiteral("&Fermer"), this);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildNewBaseArea());
  layout->addWidget(BuildNewAliasArea(), 1);
  layout->addWidget(closeButton, 0, Qt::AlignRight);
  resize(620, 560);
}

QWidget* TF_Path::BuildNewBaseArea() {
  auto* area = new QGroupBox(QStringLiteral("Créer une nouvelle base de données"), this);
  area->setObjectName(QStringLiteral("GB_NewBase"));
  mode_ = new TRadioGroup(area);
  mode_->setObjectName(QStringLiteral("RG_Mode"));
  mode_->SetItems(
      {QStringLiteral("Création de tables vides"), QStringLiteral("Copie des tables en cours d'utilisation")});
  // The index of this group is cast to NewDataFolderMode when a database is created, so the items
  // must stay in that enum's order.
  mode_->SetItemIndex(static_cast<int>(NewDataFolderMode::EmptyTables));
  newBase_ = new QLineEdit(area);
  newBase_->setObjectName(QStringLiteral("E_Newbase"));
  // The field is read-only; only Search fills it.
  newBase_->setReadOnly(true);
  auto* searchButton = Button("B_Search", QStringLiteral("&Chercher ..."), area);
  createButton_ = Button("B_Create", QStringLiteral("Créer la base de données"), area);
  // The button stays disabled until Search lands on a folder without tables.
  createButton_->setEnabled(false);
  connect(searchButton, &QPushButton::clicked, this, &TF_Path::Search);
  connect(createButton_, &QPushButton::clicked, this, &TF_Path::CreateDatabase);

  auto* grid = new QGridLayout(area);
  grid->addWidget(mode_, 0, 0, 1, 3);
  grid->addWidget(Label("L_Newbase", QStringLiteral("Dans le dossier :"), area), 1, 0, 1, 3);
  grid->addWidget(newBase_, 2, 0, 1, 2);
  grid->addWidget(searchButton, 2, 2);
  grid->addWidget(createButton_, 3, 1);
  grid->addWidget(HelpButton("SpeedButton2", area), 3, 2, Qt::AlignRight);
  grid->setColumnStretch(0, 1);
  return area;
}

QWidget* TF_Path::BuildNewAliasArea() {
  auto* area = new QGroupBox(QStringLiteral("Créer un nouvel alias"), this);
  area->setObjectName(QStringLiteral("GB_NewAlias"));

  drives_ = new QComboBox(area);
  drives_->setObjectName(QStringLiteral("DriveComboBox1"));
  FillDrives();
  // The activated signal fires only on the user's choice, so setting the current index in
  // FolderChanged starts no move.
  connect(drives_, &QComboBox::activated, this, [this](int index) { GoToFolder(drives_->itemText(index)); });

  folders_ = new QFileSystemModel(this);
  // The model lists folders only, and leaves out "." and "..".
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folders_->setRootPath(QDir::rootPath());
  folderTree_ = new QTreeView(area);
  folderTree_->setObjectName(QStringLiteral("DLB"));
  folderTree_->setModel(folders_);
  folderTree_->setHeaderHidden(true);
  // Only the name column shows; the model's other columns (size, type, date) are hidden.
  for (int column = 1; column < folders_->columnCount(); ++column) folderTree_->hideColumn(column);
  // This signal follows the user's moves in the tree; GoToFolder blocks it while it moves the
  // tree.
  connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) FolderChanged(folders_->filePath(current));
          });
  pathLabel_ = Label("L_Path", QString(), area);
  pathLabel_->setWordWrap(true);

  files_ = new QListWidget(area);
  files_->setObjectName(QStringLiteral("FLB_Files"));
  aliasList_ = new QListWidget(area);
  aliasList_->setObjectName(QStringLiteral("LB_Alias"));
  connect(aliasList_, &QListWidget::itemClicked, this, &TF_Path::AliasClicked);

  aliasName_ = new QLineEdit(area);
  aliasName_->setObjectName(QStringLiteral("E_Alias"));
  // A ';' would end the name inside the stored entry and move the rest into its folder.
  aliasName_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), aliasName_));
  addButton_ = Button("B_Add", QStringLiteral("&Ajouter"), area);
  addButton_->setEnabled(false);
  // Add is enabled only while a name is typed.
  connect(aliasName_, &QLineEdit::textChanged, this,
          [this](const QString& text) { addButton_->setEnabled(!text.isEmpty()); });
  connect(addButton_, &QPushButton::clicked, this, &TF_Path::AddAlias);
  auto* deleteButton = Button("B_Delete", QStringLiteral("S&upprimer"), area);
  connect(deleteButton, &QPushButton::clicked, this, [this] {
    // With no current row, Delete does nothing.
    if (aliasList_->currentRow() >= 0) RemoveAliasAt(aliasList_->currentRow());
  });

  auto* grid = new QGridLayout(area);
  grid->addWidget(Label("L_Tables", QStringLiteral("Emplacement des tables"), area), 0, 0);
  grid->addWidget(drives_, 1, 0);
  grid->addWidget(folderTree_, 2, 0, 5, 1);
  grid->addWidget(pathLabel_, 7, 0);
  grid->addWidget(Label("L_Files", QStringLiteral("Tables présentes dans ce dossier"), area), 0, 1, 1, 2);
  grid->addWidget(files_, 1, 1, 2, 2);
  grid->addWidget(Label("L_Aliases", QStringLiteral("Alias existants :"), area), 3, 1, 1, 2);
  grid->addWidget(aliasList_, 4, 1, 1, 2);
  grid->addWidget(Label("L_AliasName", QStringLiteral("Alias de ce chemin :"), area), 5, 1, 1, 2);
  grid->addWidget(aliasName_, 6, 1, 1, 2);
  grid->addWidget(addButton_, 7, 1);
  grid->addWidget(deleteButton, 7, 2);
  grid->addWidget(HelpButton("SpeedButton1", area), 8, 2, Qt::AlignRight);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return area;
}

// The drives of this system are its mounted volumes, the root first.
void TF_Path::FillDrives() {
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) roots.append(volume.rootPath());
  }
  // The root is added even if no volume reports it; sorting before dropping duplicates removes a
  // root that a volume also listed.
  roots.append(QDir::rootPath());
  roots.sort();
  roots.removeDuplicates();
  drives_->addItems(roots);
}

// The dialog runs modally; showEvent fills it.
void TF_Path::Execute() { exec(); }

void TF_Path::showEvent(QShowEvent* event) {
  // On each show the font and alias list are reloaded from the settings, and only the first show
  // goes to the data folder, since folder_ is empty until then.
  setFont(services_.Window().font());
  aliasList_->clear();
  aliasList_->addItems(AliasNames(services_.Settings().aliases));
  addButton_->setEnabled(!aliasName_->text().isEmpty());
  if (folder_.isEmpty()) GoToFolder(services_.DataFolder());
  QDialog::showEvent(event);
}

void TF_Path::GoToFolder(const QString& wanted) {
  const QString folder = QDir::cleanPath(wanted);
  // A path outside the model gives an invalid index; the tree then stays put, but FolderChanged
  // still runs and the table list comes out empty.
  const QModelIndex index = folders_->index(folder);
  if (index.isValid()) {
    // The tree's own signal is for the user's moves; this one is told below.
    const QSignalBlocker quiet(folderTree_->selectionModel());
    folderTree_->setCurrentIndex(index);
    folderTree_->scrollTo(index);
  }
  FolderChanged(folder);
}

void TF_Path::FolderChanged(const QString& folder) {
  folder_ = QDir::cleanPath(folder);
  pathLabel_->setText(QDir::toNativeSeparators(folder_));
  // The drive holding the folder: the longest mount point it lies under.
  int drive = -1;
  for (int i = 0; i < drives_->count(); ++i) {
    const QString root = drives_->itemText(i);
    // A trailing slash is added before the prefix test, e.g. with root "/home" the folder
    // "/home/a" matches but "/homework" does not; of "/" and "/home", the longer wins, and no
    // match at all clears the drive box.
    const bool under = folder_ == root || folder_.startsWith(root.endsWith(u'/') ? root : root + u'/');
    if (under && (drive < 0 || root.size() > drives_->itemText(drive).size())) drive = i;
  }
  drives_->setCurrentIndex(drive);
  files_->clear();
  // The .dat files are sorted by name without regard to case; Search uses their count to decide
  // whether Create is allowed.
  files_->addItems(QDir(folder_).entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
  // Clearing the name on each folder change keeps a name typed for one folder from being added
  // under another, and disables Add.
  aliasName_->clear();
}

void TF_Path::Search() {
  const QString start = QDir::cleanPath(services_.ProgramFolder());
  const QString chosen = chooseFolder_(*this, start);
  if (!chosen.isEmpty()) newBase_->setText(QDir::cleanPath(chosen));
  // After a cancel, the tree goes to the program folder and newBase_ keeps its earlier text.
  GoToFolder(chosen.isEmpty() ? start : chosen);
  // For example, a chosen folder with two .dat files leaves Create disabled and shows the warning.
  const bool holdsTables = files_->count() > 0;
  createButton_->setEnabled(!holdsTables && !newBase_->text().isEmpty());
  if (holdsTables)
    services_.ShowMessage(services_.Message(kMsgFolderHoldsTables), TUserDlg::Buttons::Ok, TUserDlg::icWarning);
}

void TF_Path::CreateDatabase() {
  // ShowingErrors' result decides the rest; when it is false, neither the refresh nor the message
  // happens.
  const bool made = services_.ShowingErrors([this] {
    MakeDataFolder(services_.DataModule(), newBase_->text(), static_cast<NewDataFolderMode>(mode_->ItemIndex()));
  });
  if (!made) return;
  // Going to the current folder again refreshes the list of its tables.
  GoToFolder(folder_);
  services_.ShowMessage(services_.Message(kMsgDataFolderCreated), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
}

void TF_Path::AliasClicked(QListWidgetItem* item) {
  // The list rows line up with the settings entries, because the list is filled from them in order
  // and adding or removing always touches both at the same row.
  const int row = aliasList_->row(item);
  const QStringList& aliases = services_.Settings().aliases;
  if (row < 0 || row >= aliases.size()) return;
  const QString folder = AliasFolder(aliases[row]);
  // An empty or missing folder leads to a yes/no question, and a result of 0 removes the alias.
  if (!folder.isEmpty() && QDir(folder).exists()) {
    GoToFolder(folder);
  } else if (services_.ShowMessage(services_.Message(kMsgMissingDataFolder), TUserDlg::Buttons::YesNo,
                                   TUserDlg::icConfirmation) == 0) {
    RemoveAliasAt(row);
  }
}

void TF_Path::AddAlias() {
  // The entry is appended to the settings and to the list together, keeping their rows aligned; a
  // name added twice makes two entries.
  services_.Settings().aliases.append(MakeAliasEntry(aliasName_->text(), folder_));
  aliasList_->addItem(aliasName_->text());
}

void TF_Path::RemoveAliasAt(int row) {
  // Only the in-memory settings change here; done writes them.
  services_.Settings().aliases.removeAt(row);
  delete aliasList_->takeItem(row);
}

void TF_Path::done(int result) {
  // Accept, reject and Escape all end in done, so the aliases are saved however the dialog closes,
  // and the signal comes after it has closed.
  SaveAliases(services_.Settings().aliases, services_.SettingsFile());
  QDialog::done(result);
  emit aliasesSaved();
}

}  // namespace vesk
