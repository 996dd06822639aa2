#pragma once
// What a command run without the window works on: the program folder with
// its settings and the messages of the saved language, and the data folder
// named by --alias or --data-dir (else alias 1 while there is at most one).
// Raises UsageError or std::runtime_error when there is none.

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <stdexcept>

#include "app/MainWindowSettings.h"
#include "app/MessageList.h"
#include "data/DatMod.h"

namespace vesk {

// A command line the command cannot make sense of (exit 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommonOptions {
  QString programDir;  // --program-dir
  QString alias;       // --alias
  QString dataDir;     // --data-dir
};

class CommandContext {
 public:
  CommandContext(const CommonOptions& options, const QString& executableDir);

  const QString& ProgramFolder() const { return programFolder_; }  // ends with '/'
  const QString& DataFolder() const { return dataFolder_; }
  const MainWindowSettings& Settings() const { return settings_; }
  // Message `number` of the saved language; empty without a message file.
  QString Message(int number) const;
  // The display names of custom fields 1 to 4 of the alias (empty when none).
  const std::array<QString, 4>& CustomNames() const { return customNames_; }
  NewRecordValues NewRecordDefaults() const;

 private:
  QString programFolder_;
  QString dataFolder_;
  MessageList messages_;
  bool messagesLoaded_ = false;
  MainWindowSettings settings_;
  std::array<QString, 4> customNames_;
};

// A data module on the context's folders, its main query open in name order.
[[nodiscard]] std::unique_ptr<TDatMod> OpenDataModule(const CommandContext& context);

}  // namespace vesk
