#pragma once
// Keeps the program to one running copy per user. The first copy holds a
// lock file in the runtime folder and listens on a local socket of the same
// name; a later copy finds the lock taken, asks the first copy over the
// socket to bring its window forward, and ends.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace vesk {

// The name of the lock file and of the local socket of the program.
inline constexpr const char* kInstanceName = "VeskMutex";

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `lockFolder` (the runtime folder) holds the lock file `name`.lock and
  // the socket `name`.
  SingleInstance(const QString& name, const QString& lockFolder, QObject* parent = nullptr);

  // True for the first copy, which then listens for later ones. A later copy
  // sends the first one its request to come forward and gets false.
  [[nodiscard]] bool Claim();

 signals:
  // A later copy was started: the first copy should show its window.
  void RaiseRequested();

 private:
  void AskFirstToRaise() const;
  void Listen();

  QString socketPath_;
  QLockFile lock_;
  QLocalServer server_;
};

// The folder of the lock file: the user's runtime folder, or the temporary
// folder when there is none.
[[nodiscard]] QString InstanceLockFolder();

}  // namespace vesk
