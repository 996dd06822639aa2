#include "ui/main/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace vesk {

namespace {
// What a later copy sends; the first copy raises its window on any connection
// that sends it, and ignores other talk.
constexpr char kRaiseRequest[] = "raise\n";
constexpr int kConnectTimeoutMs = 2000;
}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& lockFolder, QObject* parent)
    // The socket lives beside the lock in the user's own folder, so the copies
    // of two users on one machine never meet.
    : QObject(parent),
      socketPath_(QDir(lockFolder).filePath(name)),
      lock_(QDir(lockFolder).filePath(name + QStringLiteral(".lock"))) {
  // A lock left by a copy that crashed is stale because its process is gone;
  // a live copy's lock never grows stale with age.
  lock_.setStaleLockTime(0);
}

bool SingleInstance::Claim() {
  if (!lock_.tryLock(0)) {
    AskFirstToRaise();
    return false;
  }
  Listen();
  return true;
}

void SingleInstance::Listen() {
  // Holding the lock proves no other copy listens: a socket file left by a
  // crashed copy would only make listen() fail.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(socketPath_);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      const auto read = [this, socket] {
        if (socket->bytesAvailable() < static_cast<qint64>(sizeof kRaiseRequest - 1)) return;
        if (socket->readAll().startsWith(kRaiseRequest)) emit RaiseRequested();
        socket->disconnectFromServer();
      };
      connect(socket, &QLocalSocket::readyRead, this, read);
      read();
    }
  });
}

void SingleInstance::AskFirstToRaise() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return;
  socket.write(kRaiseRequest);
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
}

QString InstanceLockFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace vesk
