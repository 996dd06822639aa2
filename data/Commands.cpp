/*
 * Dispatches a headless command. RunCommand finds the entry for the command word, takes the common
 * folder options out of the arguments and hands the rest to the entry's run function through a
 * CommandRun. The context is built on the first call of its function, so an argument error is
 * reported before any folder is read. A UsageError gives exit 2 with the usage line; any other
 * exception gives exit 1 with its message.
 */
#include "data/Commands.h"

#include <array>
#include <memory>

#include "data/TextCommands.h"
#include "data/VCardCommands.h"

namespace vesk {
namespace {

struct CommandEntry {
  const char* word;
  const char* usage;  // what follows the word
  int (*run)(CommandRun&);
};

// The card commands read their own words; they run on the data folder
// with the settings' import category and card-name order.
template <int (*run)(const QStringList&, TDatMod&, const CardCommandSettings&, QTextStream&, QTextStream&)>
int RunCardCommand(CommandRun& command) {
  const QStringList words = command.arguments.TakeAll();
  const CommandContext& context = command.context();
  const std::unique_ptr<TDatMod> datMod = OpenDataModule(context);
  // Card names come last-name first only when the saved language is "Magyar".
  const CardCommandSettings settings{.lastNameFirst = context.Settings().language == u"Magyar",
                                     .importCategory = context.Settings().importCategory};
  return run(words, *datMod, settings, command.out, command.err);
}

constexpr std::array<CommandEntry, 4> kCommands{{
    {"export-text",
     "FILE [--fields COL,...|all|visible | --quex] [--delimiter tab|comma|semicolon] [--header] [--where COND]",
     RunExportText},
    {"import-text",
     "FILE [--map N=COL,... | --quex] [--delimiter tab|comma|semicolon] [--encoding utf-8|utf-16|windows-1252] "
     "[--replace] [--category C] [--preview N]",
     RunImportText},
    {"vcard-export", "(--dir D | --file F) [--where COND]", RunCardCommand<RunVCardExport>},
    {"vcard-import", "FILE... [--category C] [--existing import|skip|stop] [--preview N]",
     RunCardCommand<RunVCardImport>},
}};

const CommandEntry* FindCommand(const QString& word) {
  for (const CommandEntry& entry : kCommands)
    if (word == QLatin1String(entry.word)) return &entry;
  return nullptr;
}

constexpr const char* kCommonUsage = "[--program-dir D] [--alias A | --data-dir D]";

}  // namespace

std::optional<QString> CommandArguments::TakeValue(const QString& option) {
  // Only the first occurrence is taken: "--alias a --alias b" takes "a" and leaves "--alias b"
  // behind.
  const qsizetype at = words_.indexOf(option);
  if (at < 0) return std::nullopt;
  if (at + 1 >= words_.size()) throw UsageError((option + QStringLiteral(" needs a value")).toStdString());
  QString value = words_[at + 1];
  words_.remove(at, 2);
  return value;
}

// Every occurrence is removed.
bool CommandArguments::TakeFlag(const QString& option) { return words_.removeAll(option) > 0; }

QStringList CommandArguments::TakePositional() {
  // Any word left that starts with "--" is an option no step took.
  for (const QString& word : words_)
    if (word.startsWith(QLatin1String("--"))) throw UsageError(("unknown option " + word).toStdString());
  return std::exchange(words_, {});
}

bool IsCommandWord(const QString& word) { return FindCommand(word) != nullptr; }

int RunCommand(const QStringList& arguments, const QString& executableDir, QTextStream& out, QTextStream& err) {
  const CommandEntry* entry = arguments.size() > 1 ? FindCommand(arguments[1]) : nullptr;
  // No command word, or an unknown one, returns 2 without a message.
  if (entry == nullptr) return 2;
  CommandArguments words(arguments.mid(2));
  try {
    CommonOptions common;
    common.programDir = words.TakeValue(QStringLiteral("--program-dir")).value_or(QString());
    common.alias = words.TakeValue(QStringLiteral("--alias")).value_or(QString());
    common.dataDir = words.TakeValue(QStringLiteral("--data-dir")).value_or(QString());
    if (!common.alias.isEmpty() && !common.dataDir.isEmpty())
      throw UsageError("--alias and --data-dir exclude each other");
    std::unique_ptr<CommandContext> context;
    CommandRun run{words, [&]() -> const CommandContext& {
                     // Created on the first call and reused after that; it lives only until
                     // RunCommand returns.
                     if (!context) context = std::make_unique<CommandContext>(common, executableDir);
                     return *context;
                   },
                   out, err};
    return entry->run(run);
  } catch (const UsageError& error) {
    err << "vesk " << entry->word << ": " << error.what() << "\nusage: vesk " << entry->word << ' ' << entry->usage
        << ' ' << kCommonUsage << Qt::endl;
    return 2;
  } catch (const std::exception& error) {
    err << "vesk " << entry->word << ": " << QString::fromStdString(error.what()) << Qt::endl;
    return 1;
  }
}

}  // namespace vesk
