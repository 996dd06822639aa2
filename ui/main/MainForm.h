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
#include "ui/main/MainWindowServices.h"

class QLabel;
class QTabWidget;

namespace vesk {

class SoundPlayer;
class TDBEdit;
class TDBListGrid;
class TUserDlg;

class TMainForm : public QMainWindow, public TMainWindowServices {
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

  [[nodiscard]] TActivityLog& Log() { return log_; }
  [[nodiscard]] const TMessageList& Messages() const { return messages_; }
  // The one message box every message goes through.
  [[nodiscard]] TUserDlg& MessageBox() { return *messageBox_; }

  // TMainWindowServices
  QWidget& Window() override { return *this; }
  TDatMod& DataModule() override { return *datMod_; }
  TMainViewState& View() override { return view_; }
  MainWindowSettings& Settings() override { return settings_; }
  const QString& ProgramFolder() const override { return programFolder_; }
  const QString& DataFolder() const override { return dataFolder_; }
  QString Message(int number) const override;
  int ShowMessage(const QString& text, int kind, TUserDlg::Icon icon) override;
  void ShowError(const QString& text) override;
  void PlaySound(int number) override;
  void SetStatusText(StatusPanel panel, const QString& text) override;
  void RebuildQuery() override;
  void RebuildAndReturn() override;
  bool EditMode() const override { return view_.editMode; }
  void SwitchEditMode() override;
  QColor MainColor() const override { return mainColor_; }
  QColor SecondaryColor() const override { return secondaryColor_; }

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

  QString programFolder_;
  QString aliasName_;
  QString dataFolder_;
  TActivityLog log_;
  TMessageList messages_;
  MainWindowSettings settings_;
  TMainViewState view_;
  TDatMod* datMod_ = nullptr;
  bool opened_ = false;
  // ZIndex of the record current at the last switch of edit mode.
  qint64 rememberedRecord_ = 0;
  QColor mainColor_ = Qt::black;
  QColor secondaryColor_ = Qt::black;
  TUserDlg* messageBox_ = nullptr;
  SoundPlayer* sounds_ = nullptr;

  TDBListGrid* listGrid_ = nullptr;
  QTabWidget* pages_ = nullptr;
  std::vector<TDBEdit*> fieldEdits_;
  QLabel* recordPanel_ = nullptr;
  QLabel* folderPanel_ = nullptr;
  QLabel* filterPanel_ = nullptr;
};

}  // namespace vesk
