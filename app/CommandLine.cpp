/*
 * Turns the program's arguments into a CommandLine and picks the program folder from it. Every
 * folder passes through WithSlash, so each one returned is absolute and ends in '/'.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>

#include "app/ProgramFiles.h"

namespace vesk {
namespace {

QString WithSlash(const QString& folder) {
  // Absolute, so a later change of the process's current folder cannot move it.
  QString path = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(folder)).absoluteFilePath());
  // cleanPath drops a trailing '/' except on the root "/", which already ends in one.
  if (!path.endsWith(u'/')) path += u'/';
  return path;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine result;
  bool aliasSeen = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("NOLOGO")) {
      result.noLogo = true;
      continue;
    }
    // Index 0 is the program path: only the NOLOGO test above applies to it.
    if (i == 0) continue;
    if (argument == QLatin1String("--program-dir")) {
      // A trailing --program-dir with no value is ignored. The ++i consumes the value, so it can
      // never become the alias.
      if (i + 1 < arguments.size()) result.programDir = arguments[++i];
    } else if (!aliasSeen) {
      // NOLOGO is never taken for an alias name, wherever it stands.
      result.alias = argument;
      aliasSeen = true;
    }
  }
  return result;
}

QString ProgramFolder(const CommandLine& commandLine, const QString& executableDir, const QString& xdgDataHome,
                      const QString& homeDir) {
  if (!commandLine.programDir.isEmpty()) return WithSlash(commandLine.programDir);
  if (QFileInfo::exists(WithSlash(executableDir) + QLatin1String(kSettingsFileName))) return WithSlash(executableDir);
  // A home of "/home/a" with no XDG_DATA_HOME gives "/home/a/.local/share/vesk/".
  const QString dataHome = xdgDataHome.isEmpty() ? WithSlash(homeDir) + QStringLiteral(".local/share") : xdgDataHome;
  return WithSlash(dataHome) + QStringLiteral("vesk/");
}

}  // namespace vesk
