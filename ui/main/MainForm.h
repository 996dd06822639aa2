#pragma once
// TMainForm: the main window. It holds the user's view (sort, filter, the
// data folder), the message list and the activity log for the whole run,
// shows the current view of the main query as a one-column list with the
// main fields of the current record beside it, and writes back at closing
// what the next run restores.
//
// Its life: the constructor reads the settings; the data module, created
// after it, is attached; the first showing chooses the data folder and opens
// the data; closing saves the log and the view.

#include <QMainWindow>
#include <QString>
#include <memory>

#include "app/ActivityLog.h"
#include "app/MainWindowSettings.h"
#include "app/MessageList.h"
#include "data/DatMod.h"

class QLabel;
class QTabWidget;

namespace vesk {

class TDBEdit;
class TDBListGrid;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // Reads the log, the messages of the saved language and the settings of
  // `programFolder` (ending with '/'). A missing message file raises
  // std::runtime_error. `aliasName` is the alias asked for on the command line.
  TMainForm(const QString& programFolder, const QString& aliasName, QWidget* parent = nullptr);
  ~TMainForm() override;

  // What the data module needs from the window: messages, the log, settings.
  [[nodiscard]] TDatModHooks DataModuleHooks();
  // Binds the list and the fields to the data module, created after the window.
  void AttachDataModule(TDatMod& datMod);

  // Restores a minimised window and brings it to the front.
  void BringToFront();

  [[nodiscard]] const QString& DataFolder() const { return dataFolder_; }
  [[nodiscard]] const TMainViewState& View() const { return view_; }
  [[nodiscard]] MainWindowSettings& Settings() { return settings_; }
  [[nodiscard]] TActivityLog& Log() { return log_; }
  [[nodiscard]] const TMessageList& Messages() const { return messages_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildRecordArea();
  TDBEdit* AddFieldEdit(QWidget* page, const char* objectName, const char* field, const QString& label);
  // The showing steps: data folder, language change, data opened.
  void OpenData();
  void TranslateWindow();
  void ShowRecordPosition();
  void ShowError(const QString& text);

  QString programFolder_;
  QString aliasName_;
  QString dataFolder_;
  TActivityLog log_;
  TMessageList messages_;
  MainWindowSettings settings_;
  TMainViewState view_;
  TDatMod* datMod_ = nullptr;
  bool opened_ = false;

  TDBListGrid* listGrid_ = nullptr;
  QTabWidget* pages_ = nullptr;
  std::vector<TDBEdit*> fieldEdits_;
  QLabel* recordPanel_ = nullptr;
  QLabel* folderPanel_ = nullptr;
};

}  // namespace vesk
