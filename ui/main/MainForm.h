#pragma once
// TMainForm: the main window. It holds the user's view (sort, filter, the
// data folder), the message list and the activity log for the whole run,
// shows the current view of the main query as a one-column list with the
// fields of the current record beside it, runs the edit cycle (edit mode,
// new, cancel, delete), and writes back at closing what the next run restores.
//
// Its life: the constructor builds the controls, reads the settings and
// applies the colour scheme; the data module, created after it, is attached;
// the first showing fits the window to the screen, chooses the data folder
// and opens the data; closing saves the log and the view.
//
// Edit mode is the AutoEdit switch of the address source: off at start, the
// bound controls show the record but cannot change it.

#include <QChar>
#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <vector>

#include "app/ActivityLog.h"
#include "app/MainWindowSettings.h"
#include "app/MessageList.h"
#include "data/DatMod.h"
#include "ui/main/ColourScheme.h"
#include "ui/main/MainFormLayout.h"
#include "ui/main/MainWindowServices.h"

namespace vesk {

class SoundPlayer;
class CardMenu;
class DataLocationMenu;
class AlarmCheck;
class DateWatch;
class MaintenanceMenu;
class TF_Date;
class TF_Open;
class TF_Path;
class TF_Postal;
class TF_Repair;
class FilterIndicators;
class FilterMenu;
class LanguageMenu;
class SearchPanel;
class SortMenu;
class TUserDlg;

class TMainForm : public QMainWindow, public MainWindowServices {
  Q_OBJECT
 public:
  // Reads the log, the messages of the saved language and the settings of
  // `programFolder` (ending with '/'). A missing message file raises
  // std::runtime_error. `aliasName` is the alias asked for on the command line.
  TMainForm(const QString& programFolder, const QString& aliasName, QWidget* parent = nullptr);
  ~TMainForm() override;

  // What the data module needs from the window: messages, the log, settings.
  [[nodiscard]] DatModHooks DataModuleHooks();
  // Binds the list and the fields to the data module, created after the window.
  void AttachDataModule(TDatMod& datMod);
  // The windows the main window drives, created after it in the start-up order.
  void AttachWindows(TF_Postal& postal, TF_Path& path, TF_Open& open);
  // The due-date and repair windows, with the alarm items of the options
  // menu and the "&Entretien" menu (MainFormKeeping.cpp).
  void AttachKeepingWindows(TF_Date& date, TF_Repair& repair);

  // The clock due dates are reckoned by; the system's unless replaced.
  void SetClock(std::function<QDateTime()> clock);
  [[nodiscard]] AlarmCheck& Alarms() { return *alarmCheck_; }
  // Reruns the alarm check when the date changes ([Database] autoalarm).
  [[nodiscard]] DateWatch& DateChanges() { return *dateWatch_; }

  // Restores a minimised window and brings it to the front.
  void BringToFront();

  [[nodiscard]] ActivityLog& Log() { return log_; }
  [[nodiscard]] const MessageList& Messages() const { return messages_; }
  // The one message box every message goes through.
  [[nodiscard]] TUserDlg& MessageBox() { return *messageBox_; }
  // The window's controls, for the parts that fill or drive them.
  [[nodiscard]] const MainFormControls& Controls() const { return controls_; }
  // The parts of the window that live in files of their own.
  [[nodiscard]] SearchPanel& Search() { return *searchPanel_; }
  [[nodiscard]] SortMenu& Sorting() { return *sortMenu_; }
  [[nodiscard]] FilterMenu& Filters() { return *filterMenu_; }
  [[nodiscard]] LanguageMenu& Languages() { return *languageMenu_; }
  [[nodiscard]] DataLocationMenu& LocationMenu() { return *locationMenu_; }
  [[nodiscard]] CardMenu& Cards() { return *cardMenu_; }
  // 1-based position of the open alias in the alias list; 0 when none is open.
  [[nodiscard]] int AliasIndex() const { return aliasIndex_; }

  // The command buttons and the menu item "Quitter", told apart by the
  // sender's tag: 0 quit, 1 new record, 3 switch edit mode, 5 cancel the
  // record's changes, 12 delete the record.
  void CommandClick(QObject* sender);

  // The data-change handler of the address source (mark light, record
  // position, record-changed handlers). Bulk updates detach it around their
  // loops; attaching runs it once.
  void AttachDataChangeHandler();
  void DetachDataChangeHandler();
  // Run, in order, after every data change while the handler is attached.
  void AddRecordChangedHandler(std::function<void()> handler);
  // Brings the buttons beside the telephone, fax, e-mail and web fields in
  // line with the fields' texts.
  void RunFieldChangeReactions();

  // Alt with a letter A to Z anywhere in the window, before any menu or
  // button mnemonic of that letter (F10 opens the menus from the keyboard).
  std::function<void(QChar)> OnAltLetter;
  // After the "Edition" command switched edit mode (the large memo window
  // follows the new mode).
  std::function<void()> AfterEditCommand;

  // MainWindowServices
  QWidget& Window() override { return *this; }
  TDatMod& DataModule() override { return *datMod_; }
  MainViewState& View() override { return view_; }
  MainWindowSettings& Settings() override { return settings_; }
  const QString& ProgramFolder() const override { return programFolder_; }
  const QString& DataFolder() const override { return dataFolder_; }
  QString Message(int number) const override;
  int ShowMessage(const QString& text, TUserDlg::Buttons buttons, TUserDlg::Icon icon) override;
  void ShowError(const QString& text) override;
  void PlaySound(int number) override;
  void SetStatusText(StatusPanel panel, const QString& text) override;
  void RebuildQuery() override;
  void RebuildAndReturn() override;
  bool EditMode() const override { return view_.editMode; }
  void SwitchEditMode() override;
  QColor MainColor() const override { return colours_.main; }
  QColor SecondaryColor() const override { return colours_.secondary; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Creation and showing.
  void ConnectControls();
  void ReadColourScheme();
  void ApplyColours();
  void ApplyFont();
  void FitToScreen();
  void WarnOfLargeFonts();
  // Tells, once per file and run, that a damaged message file gave way to
  // the built-in messages.
  void WarnOfReplacedMessages();
  void OpenData();
  // After the data are open: the cleanup of past dates ([Database]
  // autodelete), then the alarm check and the watch on the date (autoalarm).
  void RunStartChecks();

  // The parts (MainFormParts.cpp): search panel, sort, filter and language
  // menus, created with the window; the data-location menu and the postal
  // window once their windows exist.
  void CreateParts();
  void RebuildDataMenus();
  // The main window's share of a change of language, after the windows were
  // translated: lookup tables, menus, messages. Raises when the language's
  // message file is missing.
  void RunLanguageWork(const QString& language);

  // The edit cycle.
  void NewRecord();
  void DeleteRecord();
  void CancelRecord();
  void ShowEditMode(bool on);
  // True when the record shows no category and the user chose to pick one first.
  bool WantsCategoryFirst();
  // The record's name in questions: its last name, else its company.
  QString RecordName() const;
  [[nodiscard]] qint64 CurrentRecordNumber() const;
  void ToggleMark();
  void FillSalutation();
  void CopyAddressToShadow(const TDBMemo* memo, const char* shadowField);
  void ApplyToFocusedText(QAction* action);
  bool HandleWindowKey(QKeyEvent* key);
  // Runs `operation` on the main query; an engine error is shown. False on error.
  bool RunOnQuery(const std::function<void(TVdbQuery&)>& operation);

  void RecordChanged();
  void FollowField(const FieldFollower& follower);
  void ShowRecordPosition();

  QString programFolder_;
  QString aliasName_;
  QString dataFolder_;
  ActivityLog log_;
  MessageList messages_;
  QString replacedMessagesShown_;
  MainWindowSettings settings_;
  MainViewState view_;
  TDatMod* datMod_ = nullptr;
  bool opened_ = false;
  // ZIndex of the record current at the last switch of edit mode.
  qint64 rememberedRecord_ = 0;
  ColourPair colours_;
  QColor fontColour_{Qt::black};
  TUserDlg* messageBox_ = nullptr;
  SoundPlayer* sounds_ = nullptr;
  MainFormControls controls_;
  std::vector<std::function<void()>> recordChangedHandlers_;

  int aliasIndex_ = 0;
  bool dataConnected_ = false;
  SearchPanel* searchPanel_ = nullptr;
  SortMenu* sortMenu_ = nullptr;
  FilterIndicators* filterIndicators_ = nullptr;
  FilterMenu* filterMenu_ = nullptr;
  LanguageMenu* languageMenu_ = nullptr;
  DataLocationMenu* locationMenu_ = nullptr;
  CardMenu* cardMenu_ = nullptr;
  TF_Open* openWindow_ = nullptr;
  AlarmCheck* alarmCheck_ = nullptr;
  DateWatch* dateWatch_ = nullptr;
  MaintenanceMenu* maintenanceMenu_ = nullptr;
};

}  // namespace vesk
