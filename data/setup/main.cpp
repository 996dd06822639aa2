// vesk-setup: lays down an installation. Creates the program's own tables
// and language files in the program folder, a first data folder with an
// empty address table, the stored requests and the lookup tables of every
// shipped language, and registers that folder as the alias "Vesk" in
// Vesk.ini. Existing tables and files are kept, so running it again is safe.
//
//   vesk-setup [--program-dir DIR] [--data-dir DIR] [--demo N]

#include <cstdio>
#include <exception>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/IniFile.h"
#include "data/Installation.h"

namespace {

using namespace vesk;

// The schemas and language files are built into the program.
TSchemaSource BuiltInSchemas() { return SchemaFolder(QStringLiteral(":/schemas")); }

QString DefaultProgramFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("vesk"));
}

// Copies the language files missing from the program folder; returns the
// first letters of the languages shipped.
QString CopyLanguageFiles(const QString& programFolder, QStringList& copied) {
  QString letters = kShippedLanguageLetters;
  const QDir languages(QStringLiteral(":/lang"));
  for (const QString& name : languages.entryList(QDir::Files, QDir::Name)) {
    const QString target = QDir(programFolder).filePath(name);
    if (!QFile::exists(target)) {
      if (!QFile::copy(languages.filePath(name), target))
        throw std::runtime_error("cannot write " + target.toStdString());
      QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      copied << name;
    }
    const QChar letter = name.at(0).toUpper();
    if (name.endsWith(QStringLiteral(".lng")) && !letters.contains(letter)) letters += letter;
  }
  return letters;
}

// Registers `dataFolder` as the next alias "Vesk" unless an alias already
// names it, records the version installed and sets a first language when
// none is chosen.
void RegisterAlias(const QString& programFolder, const QString& dataFolder) {
  const IniFile ini(QDir(programFolder).filePath(QStringLiteral("Vesk.ini")));
  ini.WriteString(QStringLiteral("Settings"), QStringLiteral("version"), QStringLiteral(VESK_VERSION));
  if (ini.ReadString(QStringLiteral("Options"), QStringLiteral("language"), QString()).isEmpty() &&
      QFile::exists(QDir(programFolder).filePath(QStringLiteral("Français.lng")))) {
    ini.WriteString(QStringLiteral("Options"), QStringLiteral("language"), QStringLiteral("Français"));
  }
  const int count = ini.ReadInteger(QStringLiteral("Database"), QStringLiteral("nbalias"), 0);
  for (int n = 1; n <= count; ++n) {
    if (ini.ReadString(QStringLiteral("Alias%1").arg(n), QStringLiteral("path"), QString()) == dataFolder) return;
  }
  const QString section = QStringLiteral("Alias%1").arg(count + 1);
  ini.WriteString(section, QStringLiteral("name"), QStringLiteral("Vesk"));
  ini.WriteString(section, QStringLiteral("path"), dataFolder);
  ini.WriteInteger(QStringLiteral("Database"), QStringLiteral("nbalias"), count + 1);
}

void Report(const char* what, const QStringList& names) {
  std::printf("%s: %s\n", what,
              names.isEmpty() ? "(all present)" : names.join(QStringLiteral(", ")).toUtf8().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vesk-setup"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Installs Vesk's program tables, language files and a first data folder."));
  parser.addHelpOption();
  const QCommandLineOption programOption(QStringLiteral("program-dir"), QStringLiteral("Program folder."),
                                         QStringLiteral("DIR"), DefaultProgramFolder());
  const QCommandLineOption dataOption(QStringLiteral("data-dir"),
                                      QStringLiteral("First data folder (default: Data in the program folder)."),
                                      QStringLiteral("DIR"));
  const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Add N fictional contacts."),
                                      QStringLiteral("N"), QStringLiteral("0"));
  parser.addOptions({programOption, dataOption, demoOption});
  parser.process(application);

  bool numeric = false;
  const int demoCount = parser.value(demoOption).toInt(&numeric);
  if (!numeric || demoCount < 0) {
    std::fprintf(stderr, "vesk-setup: --demo needs a number of contacts\n");
    return 2;
  }
  const QString programFolder = QDir(parser.value(programOption)).absolutePath();
  const QString dataFolder =
      QDir(parser.isSet(dataOption) ? parser.value(dataOption) : QDir(programFolder).filePath(QStringLiteral("Data")))
          .absolutePath();
  try {
    Report("Program tables created", CreateProgramTables(programFolder, BuiltInSchemas()));
    QStringList copied;
    const QString letters = CopyLanguageFiles(programFolder, copied);
    Report("Language files copied", copied);
    Report("Data tables created", CreateDataFolder(dataFolder, BuiltInSchemas(), letters));
    if (demoCount > 0) {
      AddDemoContacts(dataFolder, demoCount);
      std::printf("Demo contacts added: %d\n", demoCount);
    }
    RegisterAlias(programFolder, dataFolder);
    std::printf("Program folder: %s\nData folder (alias Vesk): %s\n", programFolder.toUtf8().constData(),
                dataFolder.toUtf8().constData());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vesk-setup: %s\n", error.what());
    return 1;
  }
  return 0;
}
