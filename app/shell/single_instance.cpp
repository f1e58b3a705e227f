/*
 * Keeps one running copy per lock file and lets a later copy call the first one forward. The
 * constructor tries the lock without blocking: the winner clears the old socket and listens, the
 * loser sends one request line over that socket and waits for the answer. On the winner's side a
 * connection is first checked for its user, and a proper request then comes out as the
 * ActivationRequested signal. Both copies must pass the same folder and key, since the lock and
 * socket paths are built from them.
 */
#include "app/shell/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>

namespace vantel::shell {

namespace {

// The newline is part of the protocol: the receiver waits for a full line and both sides compare
// it newline included, reading at most 64 bytes.
constexpr char kActivateRequest[] = "activate\n";
constexpr char kActivateAnswer[] = "ok\n";

// The peer of a local connection must be this very user: the folder's mode
// keeps others out already, this keeps them out should it ever be opened.
bool PeerIsThisUser(qintptr descriptor) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

}  // namespace

QString SingleInstance::RuntimeFolder(QString* error) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QString folder = !runtime.isEmpty() ? QString::fromLocal8Bit(runtime) + QStringLiteral("/vantel")
                                            : QStringLiteral("/tmp/vantel-%1").arg(::getuid());
  const QByteArray native = folder.toLocal8Bit();
  // An existing folder is accepted here because the checks below apply to it just as to a new one.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = QStringLiteral("cannot make %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
  }
  struct stat status {};
  // lstat does not follow links, so a link in the folder's place fails the directory test. Mode
  // 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
  if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
      (status.st_mode & 077) != 0) {
    if (error) *error = QStringLiteral("%1 is not a private folder of this user").arg(folder);
    return {};
  }
  return folder;
}

QString SingleInstance::KeyForHome(const QString& home_folder) {
  const QByteArray hash = QCryptographicHash::hash(home_folder.toUtf8(), QCryptographicHash::Sha256);
  // Sixteen hex digits, the first 8 bytes of the hash, keep the name at 25 characters however long
  // the home path is; socket paths have a small length limit.
  return QStringLiteral("instance-") + QString::fromLatin1(hash.toHex().left(16));
}

SingleInstance::SingleInstance(const QString& folder, const QString& key, int wait_ms, QObject* parent)
    : QObject(parent) {
  const QString lock_path = folder + QChar('/') + key + QStringLiteral(".lock");
  const QString socket_path = folder + QChar('/') + key + QStringLiteral(".sock");
  // Close-on-exec matters: a child program that inherited the descriptor would keep the lock held
  // after this copy ends.
  lock_fd_ = ::open(lock_path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    error_ = QStringLiteral("cannot open %1: %2").arg(lock_path, QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    role_ = Role::Second;
    if (!AskFirstToActivate(socket_path, wait_ms)) error_ = QStringLiteral("the running copy did not answer");
    return;
  }
  role_ = Role::First;
  // Holding the lock, any socket left behind is a dead copy's.
  QLocalServer::removeServer(socket_path);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
  if (!server_->listen(socket_path)) {
    // Still the only copy; later copies just cannot bring it forward.
    error_ = server_->errorString();
  }
}

SingleInstance::~SingleInstance() {
  // The server goes first, removing its socket while the lock is still held. In the other order a
  // new copy could take the lock and lose its fresh socket.
  server_.reset();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::AcceptConnections() {
  while (QLocalSocket* connection = server_->nextPendingConnection()) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    if (!PeerIsThisUser(connection->socketDescriptor())) {
      connection->abort();
      continue;
    }
    const auto answer = [this, connection] {
      if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > 64) connection->abort();  // not one of ours
        return;
      }
      if (connection->readLine(64) == kActivateRequest) {
        connection->write(kActivateAnswer);
        connection->flush();
        emit ActivationRequested();
      }
      connection->disconnectFromServer();
    };
    connect(connection, &QLocalSocket::readyRead, this, answer);
    // Bytes that came before the connect above raise no further readyRead, so they are handled
    // now.
    if (connection->bytesAvailable() > 0) answer();
  }
}

bool SingleInstance::AskFirstToActivate(const QString& socket_path, int wait_ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  // The first copy may be starting up and not listen yet.
  while (elapsed.elapsed() < wait_ms) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (socket.waitForConnected(500)) {
      socket.write(kActivateRequest);
      // The answer gets what is left of wait_ms: 2600 of 3000 after 400 ms. The minimum of 1 keeps
      // out negative values, as -1 means no time limit to Qt.
      if (socket.waitForBytesWritten(1000) && socket.waitForReadyRead(std::max(1, wait_ms - int(elapsed.elapsed())))) {
        return socket.readLine(64) == kActivateAnswer;
      }
      return false;
    }
    QThread::msleep(100);
  }
  return false;
}

}  // namespace vantel::shell
