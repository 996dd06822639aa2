#pragma once
// What the main window offers the parts of it that live in files of their
// own (search, sorting, filters and marks, data folders, postal layout): the
// data module, the user's view, the settings, messages and the one message
// box, sounds, the status bar and the rebuild of the main query.

#include <QColor>
#include <QString>
#include <exception>
#include <functional>

#include "app/IniFile.h"
#include "app/MainWindowSettings.h"
#include "app/ProgramFiles.h"
#include "data/DatMod.h"
#include "data/MainQuery.h"
#include "ui/widgets/TUserDlg.h"

class QWidget;

namespace vesk {

// Status-bar panels, left to right.
enum class StatusPanel { Record = 0, Folder = 1, Filter = 2 };

class MainWindowServices {
 public:
  virtual ~MainWindowServices() = default;

  // The main window, parent of dialogs and menus.
  virtual QWidget& Window() = 0;
  virtual TDatMod& DataModule() = 0;
  // Filter, mark, sort and edit-mode state the main query is built from.
  virtual MainViewState& View() = 0;
  virtual MainWindowSettings& Settings() = 0;
  // Ends with '/'.
  virtual const QString& ProgramFolder() const = 0;
  // The open alias's folder, without a trailing '/'.
  virtual const QString& DataFolder() const = 0;
  // The settings file (Vesk.ini) of the program folder.
  IniFile SettingsFile() const { return IniFile(ProgramFolder() + QString::fromLatin1(kSettingsFileName)); }

  // Program message `number` of the current language.
  virtual QString Message(int number) const = 0;
  // `text` in the one message box with the row `buttons`; the index of the
  // pressed button, 0 meaning go ahead.
  virtual int ShowMessage(const QString& text, TUserDlg::Buttons buttons, TUserDlg::Icon icon) = 0;
  // An error the window can go on after (an engine error, a file error).
  virtual void ShowError(const QString& text) = 0;
  // Runs `action`; an error it throws is shown with ShowError and the window
  // goes on. Returns whether `action` finished.
  bool ShowingErrors(const std::function<void()>& action) {
    try {
      action();
      return true;
    } catch (const std::exception& error) {
      ShowError(QString::fromStdString(error.what()));
      return false;
    }
  }
  // Plays sound `number`; the caller checks the [Sound] switch that gates it.
  virtual void PlaySound(int number) = 0;
  virtual void SetStatusText(StatusPanel panel, const QString& text) = 0;

  // Rebuilds the main query from View(); an error is shown and the list
  // stays closed until the next rebuild.
  virtual void RebuildQuery() = 0;
  // RebuildQuery, then back to the record remembered at the last switch of
  // edit mode while it is in the view.
  virtual void RebuildAndReturn() = 0;

  virtual bool EditMode() const = 0;
  virtual void SwitchEditMode() = 0;
  // The colour scheme's pair.
  virtual QColor MainColor() const = 0;
  virtual QColor SecondaryColor() const = 0;
};

}  // namespace vesk
