#pragma once
// Unix stream sockets for the card protocol: an owning descriptor, whole-frame
// reading and writing, and the peer's user id.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vcard/protocol/frame.hpp"

namespace vantel::vcard::protocol {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, waiting as needed; false when the peer is gone.
// Never raises SIGPIPE.
bool SendAll(int fd, std::span<const std::uint8_t> bytes);

// The user id of the process at the other end; nullopt when unknown.
std::optional<uid_t> PeerUid(int fd);

// Reads whole frames from a stream socket. The view a Next call returns
// stays valid until the next call.
class FrameStream {
 public:
  explicit FrameStream(int fd) : fd_(fd) {}

  enum class Status {
    Frame,    // `frame` holds the next frame
    Closed,   // the peer closed (or the socket failed) between frames
    Invalid,  // the bytes are no valid frame: `error` says why
    Timeout,  // no whole frame within the time given
  };

  // timeout: how long to wait for the whole frame; nullopt waits for ever.
  Status Next(FrameView& frame, ProtocolError& error,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Bytes already read beyond the frame handed out last: the next frame
  // may be here without the socket becoming readable again, so a caller
  // that polls the socket must ask this first.
  bool HasBufferedBytes() const noexcept { return buffer_.size() > consumed_; }

 private:
  // Reads more bytes; false on end of stream, failure or timeout (timed_out set).
  bool Fill(std::optional<std::chrono::steady_clock::time_point> deadline, bool& timed_out);

  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t consumed_ = 0;  // bytes of the frame handed out last
};

}  // namespace vantel::vcard::protocol
