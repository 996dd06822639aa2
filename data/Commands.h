#pragma once
// The program's commands without a window: `vesk COMMAND ...` with a known
// command word first runs the command headless and exits 0 (done), 1 (failed:
// the message on standard error, nothing changed) or 2 (usage). Each command
// is one entry of the table in Commands.cpp.
//
//   vesk COMMAND [--program-dir D] [--alias A | --data-dir D] ARGUMENTS...

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <utility>

#include "data/CommandContext.h"

namespace vesk {

// The words after the command word, with the common options taken out.
class CommandArguments {
 public:
  explicit CommandArguments(QStringList words) : words_(std::move(words)) {}

  // The value after `option`, taken out with it; nothing when absent;
  // UsageError when it is last.
  std::optional<QString> TakeValue(const QString& option);
  // Whether `option` was given (taken out).
  bool TakeFlag(const QString& option);
  // The words left, which must not look like options.
  QStringList TakePositional();
  // The words left, options too, for a command that reads them itself.
  QStringList TakeAll() { return std::exchange(words_, {}); }

 private:
  QStringList words_;
};

struct CommandRun {
  CommandArguments& arguments;
  // Opens the program and data folders; call after taking the arguments, so
  // that a usage error is told before any folder is looked at.
  std::function<const CommandContext&()> context;
  QTextStream& out;
  QTextStream& err;
};

// Whether `word` is a command word (it counts only as the first argument).
[[nodiscard]] bool IsCommandWord(const QString& word);

// Runs `arguments` (the program path first, the command word second);
// returns the exit code.
int RunCommand(const QStringList& arguments, const QString& executableDir, QTextStream& out, QTextStream& err);

}  // namespace vesk
