// vesk: the address book. One copy runs per user: a second start brings the
// first copy's window forward and ends. A command word first runs that
// command without a window (data/Commands.h), beside a running copy.
//
//   vesk [ALIAS] [NOLOGO] [--program-dir DIR]
//   vesk COMMAND [--program-dir DIR] [--alias A | --data-dir D] ...

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <QDir>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "app/CommandLine.h"
#include "data/Commands.h"
#include "ui/main/SingleInstance.h"
#include "ui/main/Splash.h"
#include "ui/main/StartUp.h"

namespace {

int RunHeadless(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("VESK"));
  QTextStream out(stdout);
  QTextStream err(stderr);
  return vesk::RunCommand(QCoreApplication::arguments(), QCoreApplication::applicationDirPath(), out, err);
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace vesk;
  if (argc > 1 && IsCommandWord(QString::fromLocal8Bit(argv[1]))) return RunHeadless(argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VESK"));
  SingleInstance instance(QString::fromLatin1(kInstanceName), InstanceLockFolder());
  if (!instance.Claim()) return 0;
  try {
    const CommandLine commandLine = ParseCommandLine(QApplication::arguments());
    const QString programFolder = ProgramFolder(commandLine, QApplication::applicationDirPath(),
                                                qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
    InstallWhenNeeded(programFolder);
    std::unique_ptr<Splash> splash;
    if (!commandLine.noLogo) {
      splash = std::make_unique<Splash>(programFolder);
      splash->ShowCentred();
      QApplication::processEvents();
    }
    Program program(programFolder, commandLine.alias);
    QObject::connect(&instance, &SingleInstance::RaiseRequested, &program.MainForm(), &TMainForm::BringToFront);
    program.MainForm().show();
    splash.reset();
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QStringLiteral("VESK"), QString::fromLocal8Bit(error.what()));
    return 1;
  }
}
