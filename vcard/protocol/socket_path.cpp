/*
 * Chooses the socket's path and checks the folder that holds it. Creating and merely checking both
 * pass through FolderOf, which refuses unusable paths before the file system is touched, and then
 * CheckFolder, which judges the folder. A missing folder is reported as false there; other
 * failures throw SocketPathError.
 */
#include "vcard/protocol/socket_path.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantel::vcard::protocol {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::filesystem::path FolderOf(const std::filesystem::path& socket) {
  if (socket.empty() || !socket.has_filename()) {
    throw SocketPathError("The card's socket path " + Quoted(socket) + " names no file");
  }
  // sun_path holds the path with its terminating zero.
  if (socket.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
    throw SocketPathError("The card's socket path " + Quoted(socket) + " is too long for a Unix socket");
  }
  const std::filesystem::path folder = socket.parent_path();
  // A bare "card.sock" has an empty parent, which lstat would report as missing, so it becomes the
  // current directory.
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// False when the folder is missing; throws when it is there but unsafe.
bool CheckFolder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat doesn't follow a final link, so a link to a directory fails the S_ISDIR test below.
  if (lstat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    throw SocketPathError("Cannot examine the card's folder " + Quoted(folder) + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw SocketPathError("The card's folder " + Quoted(folder) + " is not a folder (or is a link)");
  }
  if (info.st_uid != geteuid()) {
    throw SocketPathError("The card's folder " + Quoted(folder) + " belongs to another user");
  }
  // One bit for group or others is enough to refuse: 0750 leaves 0050 under the mask, 0700 leaves
  // 0.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw SocketPathError("The card's folder " + Quoted(folder) +
                          " is open to other users; it must have mode 0700 (chmod 700)");
  }
  return true;
}

}  // namespace

std::filesystem::path DefaultSocketPath() {
  // A variable that is set but empty counts as unset.
  if (const char* explicit_path = std::getenv(SocketSettingName); explicit_path != nullptr && *explicit_path != 0) {
    return explicit_path;
  }
  // A relative runtime directory is passed over, since its meaning would change with the working
  // directory.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    return std::filesystem::path(runtime) / "awe32" / "card.sock";
  }
  // The user id keeps the folders of different users apart in the shared /tmp.
  return std::filesystem::path("/tmp") / ("awe32-" + std::to_string(geteuid())) / "card.sock";
}

void PrepareSocketFolder(const std::filesystem::path& socket) {
  const std::filesystem::path folder = FolderOf(socket);
  // An existing folder is accepted at this point, but mkdir's mode applies only to a new one, so
  // CheckFolder must still follow.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw SocketPathError("Cannot create the card's folder " + Quoted(folder) + ": " + std::strerror(errno));
  }
  if (!CheckFolder(folder)) {
    throw SocketPathError("The card's folder " + Quoted(folder) + " vanished while it was being made");
  }
}

bool CheckSocketFolder(const std::filesystem::path& socket) { return CheckFolder(FolderOf(socket)); }

std::filesystem::path LockPathFor(const std::filesystem::path& socket) {
  std::filesystem::path lock = socket;
  // Appends to the file name without a separator: card.sock gives card.sock.lock in the same
  // folder.
  lock += ".lock";
  return lock;
}

}  // namespace vantel::vcard::protocol
