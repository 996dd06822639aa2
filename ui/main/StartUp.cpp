#include "ui/main/StartUp.h"

#include "app/IniFile.h"
#include "app/ProgramFiles.h"
#include "data/Installation.h"

namespace vesk {

bool InstallWhenNeeded(const QString& programFolder) {
  const IniFile ini(programFolder + QString::fromLatin1(kSettingsFileName));
  if (ini.ReadInteger(QStringLiteral("Database"), QStringLiteral("nbalias"), 0) > 0) return false;
  // The schemas and language files are built into the program.
  InstallProgram(programFolder, programFolder + QStringLiteral("Data"), SchemaFolder(QStringLiteral(":/schemas")),
                 QStringLiteral(":/lang"), QStringLiteral(VESK_VERSION));
  return true;
}

TProgram::TProgram(const QString& programFolder, const QString& aliasName)
    : mainForm_(std::make_unique<TMainForm>(programFolder, aliasName)) {
  datMod_ = std::make_unique<TDatMod>(mainForm_->DataModuleHooks());
  mainForm_->AttachDataModule(*datMod_);
}

TProgram::~TProgram() { mainForm_.reset(); }

}  // namespace vesk
