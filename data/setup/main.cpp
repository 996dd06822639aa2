// vesk-setup: lays down an installation. Creates the program's own tables
// and language files in the program folder, a first data folder with an
// empty address table, the stored requests and the lookup tables of every
// shipped language, and registers that folder as the alias "Vesk" in
// Vesk.ini. Existing tables and files are kept, so running it again is safe.
// Demo contacts go only into an empty address table unless --force is given,
// so that a real address book never gets fictional people by mistake.
//
//   vesk-setup [--program-dir DIR] [--data-dir DIR] [--demo N [--force]]
//
// Exits with 2, doing nothing, on an argument it does not know.

#include <cstdio>
#include <exception>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "data/Installation.h"

namespace {

using namespace vesk;

QString DefaultProgramFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("vesk"));
}

void Report(const char* what, const QStringList& names) {
  std::printf("%s: %s\n", what,
              names.isEmpty() ? "(all present)" : names.join(QStringLiteral(", ")).toUtf8().constData());
}

// Reports a wrong command line; nothing has been done.
int UsageError(const QString& message) {
  std::fprintf(stderr, "vesk-setup: %s\nTry 'vesk-setup --help'.\n", message.toUtf8().constData());
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vesk-setup"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Installs Vesk's program tables, language files and a first data folder."));
  const QCommandLineOption helpOption = parser.addHelpOption();
  const QCommandLineOption programOption(QStringLiteral("program-dir"), QStringLiteral("Program folder."),
                                         QStringLiteral("DIR"), DefaultProgramFolder());
  const QCommandLineOption dataOption(QStringLiteral("data-dir"),
                                      QStringLiteral("First data folder (default: Data in the program folder)."),
                                      QStringLiteral("DIR"));
  const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Add N fictional contacts."),
                                      QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption forceOption(QStringLiteral("force"),
                                       QStringLiteral("Add the demo contacts even to an address table with records."));
  parser.addOptions({programOption, dataOption, demoOption, forceOption});
  if (!parser.parse(QCoreApplication::arguments())) return UsageError(parser.errorText());
  if (parser.isSet(helpOption)) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

  bool numeric = false;
  const int demoCount = parser.value(demoOption).toInt(&numeric);
  if (!numeric || demoCount < 0) return UsageError(QStringLiteral("--demo needs a number of contacts"));
  const QString programFolder = QDir(parser.value(programOption)).absolutePath();
  const QString dataFolder =
      QDir(parser.isSet(dataOption) ? parser.value(dataOption) : QDir(programFolder).filePath(QStringLiteral("Data")))
          .absolutePath();
  try {
    if (demoCount > 0 && !parser.isSet(forceOption)) {
      if (const int contacts = ContactCount(dataFolder); contacts > 0) {
        std::fprintf(stderr,
                     "vesk-setup: the address table in %s holds %d contacts already; demo contacts are added only to "
                     "an empty one (--force adds them anyway)\n",
                     dataFolder.toUtf8().constData(), contacts);
        return 1;
      }
    }
    const InstallReport report = InstallProgram(programFolder, dataFolder, BuiltInSchemas(), QStringLiteral(":/lang"),
                                                 QStringLiteral(VESK_VERSION), demoCount);
    Report("Program tables created", report.programTables);
    Report("Language files copied", report.languageFiles);
    Report("Data tables created", report.dataTables);
    if (demoCount > 0) std::printf("Demo contacts added: %d\n", demoCount);
    std::printf("Program folder: %s\nData folder (alias Vesk): %s\n", programFolder.toUtf8().constData(),
                dataFolder.toUtf8().constData());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vesk-setup: %s\n", error.what());
    return 1;
  }
  return 0;
}
