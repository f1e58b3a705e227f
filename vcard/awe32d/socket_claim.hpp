#pragma once
// The card's claim on its socket: a lock file beside the socket that only
// one card can hold (so two cards starting at once cannot both take the
// socket), and the listening socket itself. A socket file left behind by a
// card that has gone is replaced; one that still answers is not.

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>

#include "vcard/protocol/socket.hpp"

namespace vantel::vcard::daemon {

class AlreadyRunning : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SocketClaim {
 public:
  // Throws AlreadyRunning when another card holds or answers at the socket,
  // protocol::SocketPathError for a folder that is not the user's alone, and
  // std::runtime_error when the socket cannot be made.
  explicit SocketClaim(const std::filesystem::path& socket);
  // Removes the socket file, unless another card has replaced it meanwhile.
  ~SocketClaim();
  SocketClaim(const SocketClaim&) = delete;
  SocketClaim& operator=(const SocketClaim&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The listening socket, handed over once.
  protocol::UniqueFd TakeListener() { return std::move(listener_); }

 private:
  void RemoveStaleSocket();

  std::filesystem::path path_;
  protocol::UniqueFd lock_;
  protocol::UniqueFd listener_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace vantel::vcard::daemon
