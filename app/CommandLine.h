#pragma once
// What the command line asks for, and the program folder it leads to.

#include <QString>
#include <QStringList>

namespace vesk {

struct CommandLine {
  QString programDir;   // --program-dir DIR, empty when not given
  QString alias;        // the first other parameter (not NOLOGO): the alias to open
  bool noLogo = false;  // "NOLOGO" (exact case) anywhere, program path included
};

// `arguments` as the program received them, the program path first.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments);

// The folder of Vesk.ini, the log, the language files and the program's own
// tables, with a trailing '/': `--program-dir` when given; else the
// executable's folder when it holds Vesk.ini (a build tree or a portable
// copy); else $XDG_DATA_HOME/vesk (`xdgDataHome` empty means ~/.local/share).
[[nodiscard]] QString ProgramFolder(const CommandLine& commandLine, const QString& executableDir,
                                    const QString& xdgDataHome, const QString& homeDir);

}  // namespace vesk
