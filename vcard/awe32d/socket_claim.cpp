/*
 * Takes the card's place at a Unix socket path and gives it up again. The constructor first wins
 * an exclusive lock on the lock file and only then clears a dead socket file, binds and listens,
 * so cards that use the same lock file never delete or create the socket at the same time. The
 * device and inode noted at the end let the destructor recognise its own file.
 */
#include "vcard/awe32d/socket_claim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "vcard/protocol/socket_path.hpp"

namespace vantel::vcard::daemon {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

sockaddr_un AddressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is never written, so the path always ends in a
  // null.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Whether something listens at the socket now.
bool Answers(const std::filesystem::path& socket) {
  const protocol::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe) Fail("Cannot make a socket");
  const sockaddr_un address = AddressOf(socket);
  // A socket file outlives the process that bound it; connecting to one without a listener fails,
  // which marks it as stale.
  return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

SocketClaim::SocketClaim(const std::filesystem::path& socket) : path_(socket) {
  protocol::PrepareSocketFolder(socket);

  const std::filesystem::path lock_path = protocol::LockPathFor(socket);
  lock_.Reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock_) Fail("Cannot open the card's lock file " + Quoted(lock_path));
  // LOCK_NB fails at once instead of waiting for the other card. The kernel drops the lock when
  // its descriptor closes, even after a crash, so a leftover lock file blocks nobody.
  if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw AlreadyRunning("A card already runs at " + Quoted(socket));
    Fail("Cannot lock " + Quoted(lock_path));
  }

  // bind fails with EADDRINUSE while any file has this name, so the old one must go first.
  RemoveStaleSocket();
  listener_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_) Fail("Cannot make a socket");
  const sockaddr_un address = AddressOf(socket);
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Fail("Cannot bind the card's socket " + Quoted(socket));
  }
  // The folder already keeps others out; the socket itself says the same.
  ::chmod(socket.c_str(), 0600);
  if (::listen(listener_.get(), 64) != 0) Fail("Cannot listen at " + Quoted(socket));
  struct stat info {};
  // If this fails, inode_ stays 0 and the destructor leaves the file alone.
  if (::lstat(socket.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
}

void SocketClaim::RemoveStaleSocket() {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    Fail("Cannot examine " + Quoted(path_));
  }
  if (!S_ISSOCK(info.st_mode)) {
    // Not ours to delete: something else has that name.
    throw std::runtime_error(Quoted(path_) + " exists and is not a socket");
  }
  // A card without our lock still answering there (one started with another
  // lock file name, say) keeps its socket.
  if (Answers(path_)) throw AlreadyRunning("A card already answers at " + Quoted(path_));
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) Fail("Cannot remove the stale socket " + Quoted(path_));
}

SocketClaim::~SocketClaim() {
  struct stat info {};
  // The lock is still held here, because members are destroyed after this body.
  if (inode_ != 0 && ::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

}  // namespace vantel::vcard::daemon
