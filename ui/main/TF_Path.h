#pragma once
// TF_Path, the data-location window: creates a new data folder (empty
// tables, or a copy of the open ones) and adds or removes aliases. The alias
// list it edits is the main window's; closing the window, however it is
// closed, writes the list to the settings file.

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

namespace vesk {

class MainWindowServices;
class TRadioGroup;

// "The folder holds tables: choose another one."
inline constexpr int kMsgFolderHoldsTables = 134;
// "The new data folder has been created."
inline constexpr int kMsgDataFolderCreated = 135;

// The system's folder selection, starting at `start`, with a button for a
// new folder; empty when cancelled.
[[nodiscard]] QString SystemFolderChoice(QWidget& parent, const QString& start);

class TF_Path : public QDialog {
  Q_OBJECT

 public:
  // Lets the user pick a folder, starting at `start`; empty when cancelled.
  using FolderChooser = std::function<QString(QWidget& parent, const QString& start)>;

  // The services must outlive the window.
  explicit TF_Path(MainWindowServices& services, QWidget* parent = nullptr);

  // Replaces the system's folder selection behind "&Chercher ...".
  void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

  // Shows the window modally.
  void Execute();

  // The folder the tree shows, without a trailing '/'.
  const QString& CurrentFolder() const { return folder_; }
  // Moves the folder tree (and the file list under it) to `folder`.
  void GoToFolder(const QString& folder);

  void done(int result) override;

 signals:
  // The alias list has been written to the settings file as the window closed.
  void aliasesSaved();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildNewBaseArea();
  QWidget* BuildNewAliasArea();
  void FillDrives();
  // The tree now shows `folder`: path label, drive, file list; the alias name is emptied.
  void FolderChanged(const QString& folder);
  void Search();
  void CreateDatabase();
  void AliasClicked(QListWidgetItem* item);
  void AddAlias();
  void RemoveAliasAt(int row);

  MainWindowServices& services_;
  FolderChooser chooseFolder_;
  QString folder_;

  TRadioGroup* mode_ = nullptr;
  QLineEdit* newBase_ = nullptr;
  QPushButton* createButton_ = nullptr;
  QComboBox* drives_ = nullptr;
  QFileSystemModel* folders_ = nullptr;
  QTreeView* folderTree_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QListWidget* files_ = nullptr;
  QListWidget* aliasList_ = nullptr;
  QLineEdit* aliasName_ = nullptr;
  QPushButton* addButton_ = nullptr;
};

}  // namespace vesk
