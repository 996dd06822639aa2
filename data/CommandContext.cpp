/*
 * Gathers the folders and settings a headless command needs, and opens a data module on them. The
 * constructor finds the program folder, loads messages and settings from it, then picks the data
 * folder and checks that it exists. OpenDataModule wires the context into the module's hooks.
 */
#include "data/CommandContext.h"

#include <QDir>
#include <QFileInfo>

#include "app/AliasList.h"
#include "app/CommandLine.h"
#include "app/IniFile.h"
#include "app/ProgramFiles.h"
#include "data/NewRecordDefaults.h"

namespace vesk {

CommandContext::CommandContext(const CommonOptions& options, const QString& executableDir) {
  CommandLine line;
  line.programDir = options.programDir;
  // ProgramFolder picks the folder from --program-dir, the executable's folder, XDG_DATA_HOME and
  // the home folder; both the settings file and the message file are read from it.
  programFolder_ = vesk::ProgramFolder(line, executableDir, qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
  const IniFile ini(programFolder_ + QString::fromLatin1(kSettingsFileName));
  try {
    messages_.Load(programFolder_ + ReadLanguageSetting(ini) + QString::fromLatin1(kMessageFileSuffix));
    messagesLoaded_ = true;
  } catch (const std::exception&) {
    // Without a message file the commands use their own texts.
  }
  // Settings are read only with messages loaded, since ReadAtCreation takes the message list;
  // otherwise they keep their defaults.
  if (messagesLoaded_) settings_ = MainWindowSettings::ReadAtCreation(ini, messages_);
  const QStringList aliases = ReadAliases(ini);
  int aliasIndex = 0;
  if (!options.dataDir.isEmpty()) {
    dataFolder_ = QDir::cleanPath(QFileInfo(options.dataDir).absoluteFilePath());
  } else {
    // With one registered alias and no --alias, that alias is used; with several, the empty name
    // ends in a usage error.
    const QString name = options.alias.isEmpty() && aliases.size() == 1 ? AliasName(aliases.first()) : options.alias;
    if (name.isEmpty()) throw UsageError("several data folders are registered: choose one with --alias or --data-dir");
    const auto selection = SelectAlias(aliases, name, ini);
    if (!selection) throw std::runtime_error(("no data folder is registered as \"" + name + "\"").toStdString());
    dataFolder_ = QDir::cleanPath(selection->folder);
    aliasIndex = selection->index;
  }
  if (!QFileInfo(dataFolder_).isDir())
    throw std::runtime_error((dataFolder_ + QStringLiteral(": no such folder")).toStdString());
  // Custom field names come only from an alias with a positive index, so --data-dir leaves them
  // empty.
  if (aliasIndex > 0) customNames_ = ReadCustomFieldNames(ini, aliasIndex);
}

QString CommandContext::Message(int number) const {
  return messagesLoaded_ && number < messages_.Count() ? messages_.GetMessageText(static_cast<unsigned char>(number))
                                                       : QString();
}

NewRecordValues CommandContext::NewRecordDefaults() const {
  return NewRecordValuesOf(settings_, Message(kMsgDefaultCountry));
}

std::unique_ptr<TDatMod> OpenDataModule(const CommandContext& context) {
  DatModHooks hooks;
  // The hooks hold a reference to context, which must outlive the returned module.
  hooks.GetMessageText = [&context](int number) { return context.Message(number); };
  hooks.NewRecordDefaults = [&context] { return context.NewRecordDefaults(); };
  auto datMod = std::make_unique<TDatMod>(std::move(hooks));
  datMod->ConnectDataFolder(context.DataFolder(), context.ProgramFolder());
  datMod->RebuildQuery(MainViewState{});
  return datMod;
}

}  // namespace vesk
