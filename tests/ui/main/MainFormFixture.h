#pragma once
// The real program over a fresh temporary installation: program folder with
// its tables and the four languages, data folder "Data" registered as the
// alias "Vesk", and whatever contacts a test adds before starting it. Message
// boxes are answered ahead of time with AnswerNextMessage, error boxes closed
// with CloseNextError.

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/IniFile.h"
#include "data/Installation.h"
#include "engine/components/VdbTable.h"
#include "tests/OffscreenApp.h"
#include "ui/main/StartUp.h"
#include "ui/widgets/TUserDlg.h"

namespace vesk::testing {

using Contact = std::map<std::string, std::string>;

class MainFormTest : public WidgetTest {
 protected:
  MainFormTest() { InstallWhenNeeded(programFolder); }
  ~MainFormTest() override { program.reset(); }

  IniFile Settings() const { return IniFile(programFolder + QStringLiteral("Vesk.ini")); }

  // Appends contacts to the address table of `folder` (the data folder by
  // default), each field given as text.
  void AddContacts(const std::vector<Contact>& contacts, const QString& folder = {}) {
    TVdbTable table;
    table.SetDatabaseName((folder.isEmpty() ? dataFolder : folder).toStdString());
    table.SetTableName("GAddress");
    table.Open();
    for (const Contact& contact : contacts) {
      table.Append();
      for (const auto& [field, value] : contact) table.FieldByName(field).SetAsString(value);
      table.Post();
    }
  }

  // Creates the program and shows its main window, which opens the data.
  TMainForm& Start(const QString& aliasName = {}) {
    program = std::make_unique<Program>(programFolder, aliasName);
    program->MainForm().show();
    QApplication::processEvents();
    return program->MainForm();
  }
  TMainForm& Form() { return program->MainForm(); }
  TDatMod& Data() { return program->DatMod(); }

  // The next message box to open is answered with button `button`; its text
  // is kept in `lastMessage`.
  void AnswerNextMessage(int button) {
    QTimer::singleShot(0, [this, button] {
      auto* box = qobject_cast<TUserDlg*>(QApplication::activeModalWidget());
      if (!box) return;
      lastMessage = box->Lines().join(u'\n');
      box->done(button);
    });
  }

  // The next error box to open is closed; its text is kept in `lastError`.
  void CloseNextError() {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      lastError = box->text();
      box->done(0);
    });
  }

  const QTemporaryDir folder;
  const QString programFolder = folder.path() + u'/';
  const QString dataFolder = programFolder + QStringLiteral("Data");
  std::unique_ptr<Program> program;
  QString lastMessage;
  QString lastError;
};

}  // namespace vesk::testing
