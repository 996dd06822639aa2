/*
 * InstallWhenNeeded installs only when the settings list no alias. Program builds the main form
 * first, then hands CreateWindowsInOrder one named factory per window and the data module. Each
 * factory stores what it makes in a local pointer. After that call, those pointers are passed to
 * the main form and to the exchange menu.
 */
#include "ui/main/StartUp.h"

#include "app/AliasList.h"
#include "app/IniFile.h"
#include "app/ProgramFiles.h"
#include "data/Installation.h"
#include "ui/exchange/TF_Excel.h"
#include "ui/exchange/TF_ImportText.h"
#include "ui/main/ExchangeMenu.h"
#include "ui/main/OtherWindows.h"
#include "ui/main/TF_Open.h"
#include "ui/main/TF_Path.h"
#include "ui/main/TF_Postal.h"
#include "ui/maintenance/TF_Repair.h"
#include "ui/reminders/TF_Date.h"

namespace vesk {

bool InstallWhenNeeded(const QString& programFolder) {
  const IniFile ini(programFolder + QString::fromLatin1(kSettingsFileName));
  // With any alias present, nothing is touched and false is returned.
  if (ReadAliasCount(ini) > 0) return false;
  // The schemas and language files are built into the program.
  InstallProgram(programFolder, programFolder + QStringLiteral("Data"), SchemaFolder(QStringLiteral(":/schemas")),
                 QStringLiteral(":/lang"), QStringLiteral(VESK_VERSION));
  return true;
}

Program::Program(const QString& programFolder, const QString& aliasName)
    : mainForm_(std::make_unique<TMainForm>(programFolder, aliasName)) {
  TMainForm& form = *mainForm_;
  TF_Postal* postal = nullptr;
  TF_Path* path = nullptr;
  TF_Open* open = nullptr;
  TF_Date* date = nullptr;
  TF_Repair* repair = nullptr;
  TF_Excel* excel = nullptr;
  TF_ImportText* importText = nullptr;
  // The names are read from the settings file and alias index when the exchange windows call this,
  // not when it is built.
  const auto customNames = [&form] { return ReadCustomFieldNames(form.SettingsFile(), form.AliasIndex()); };
  // The pointers are set only inside these factories and are dereferenced right after this call,
  // so each factory must have run by then.
  CreateWindowsInOrder(&form, {
                                  {QStringLiteral("F_Date"), [&] { return date = new TF_Date(form, &form); }},
                                  {QStringLiteral("F_Repair"), [&] { return repair = new TF_Repair(form, &form); }},
                                  {QStringLiteral("F_Excel"),
                                   [&] { return excel = new TF_Excel(form, customNames, &form); }},
                                  {QStringLiteral("F_ImportText"),
                                   [&] { return importText = new TF_ImportText(form, customNames, &form); }},
                                  {QStringLiteral("F_Postal"),
                                   [&] {
                                     // The callback lets the postal window attach or detach the
                                     // main form's data-change handler.
                                     postal = new TF_Postal(
                                         form,
                                         [&form](bool attached) {
                                           attached ? form.AttachDataChangeHandler() : form.DetachDataChangeHandler();
                                         },
                                         &form);
                                     return postal;
                                   }},
                                  {QStringLiteral("DatMod"),
                                   [&]() -> QWidget* {
                                     // The data module is not a window, so this entry returns
                                     // null; the module is owned by datMod_, not by the form.
                                     datMod_ = std::make_unique<TDatMod>(form.DataModuleHooks());
                                     form.AttachDataModule(*datMod_);
                                     return nullptr;
                                   }},
                                  {QStringLiteral("F_Path"), [&] { return path = new TF_Path(form, &form); }},
                                  {QStringLiteral("F_Open"), [&] { return open = new TF_Open(&form); }},
                              });
  form.AttachWindows(*postal, *path, *open);
  form.AttachKeepingWindows(*date, *repair);
  ConnectExchangeMenu(form, *excel, *importText);
}

// The form, together with the windows it owns, is freed in the body while datMod_ still exists.
Program::~Program() { mainForm_.reset(); }

}  // namespace vesk
