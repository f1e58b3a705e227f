#pragma once

// One running copy of the program per user and home folder. The first copy
// holds a lock file and listens on a local socket beside it; a later copy
// finds the lock taken, asks the first one through the socket to come to
// the front, and ends. Both live in a folder only the user can enter
// ($XDG_RUNTIME_DIR/vantel, else /tmp/vantel-UID), and the first copy also
// checks that whoever connects runs as the same user.
//
// The lock is an flock, so it goes with the process, however that ends: a
// copy that crashed never keeps the next one from starting.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace vantel::shell {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  enum class Role { First, Second, Unavailable };

  // The folder for the lock and the socket, made (mode 0700) when missing.
  // Empty, with `error` set, when it cannot be made or is not safe (not a
  // folder of this user's, or open to others).
  static QString RuntimeFolder(QString* error);
  // The key that tells installations apart: the home folder's path.
  static QString KeyForHome(const QString& home_folder);

  // Takes the lock in `folder` for `key`. As the first copy, listens for
  // later copies. As a second copy, has asked the first one to come to the
  // front (waiting up to `wait_ms` for it to listen and answer).
  SingleInstance(const QString& folder, const QString& key, int wait_ms = 3000, QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role GetRole() const { return role_; }
  // For Unavailable: why; for Second: empty when the first copy answered.
  QString Error() const { return error_; }

 signals:
  // First copy: a later copy was started.
  void ActivationRequested();

 private:
  void AcceptConnections();
  bool AskFirstToActivate(const QString& socket_path, int wait_ms);

  Role role_ = Role::Unavailable;
  QString error_;
  int lock_fd_ = -1;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace vantel::shell
