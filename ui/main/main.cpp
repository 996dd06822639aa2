// vesk: the address book. One copy runs per user: a second start brings the
// first copy's window forward and ends.
//
//   vesk [ALIAS] [NOLOGO] [--program-dir DIR]

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "app/CommandLine.h"
#include "ui/main/SingleInstance.h"
#include "ui/main/Splash.h"
#include "ui/main/StartUp.h"

int main(int argc, char* argv[]) {
  using namespace vesk;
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
