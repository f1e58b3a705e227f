/*
 * Sends and receives bytes on stream sockets and cuts the incoming stream into frames. FrameStream
 * works on one buffer: Next parses what is already there and calls Fill for more until ParseFrame
 * reports a complete or an invalid frame. A frame handed out stays in the buffer, its size noted
 * in consumed_, until the following Next erases it.
 */
#include "vcard/protocol/socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vantel::vcard::protocol {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The exchange leaves `other` at -1, so its destructor closes nothing and the descriptor keeps a
  // single owner.
  if (this != &other) Reset(std::exchange(other.fd_, -1));
  return *this;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool SendAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may accept only part: when 60 of 100 bytes go out, the next round sends the last 40.
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<uid_t> PeerUid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool FrameStream::Fill(std::optional<std::chrono::steady_clock::time_point> deadline, bool& timed_out) {
  timed_out = false;
  // Room for what a frame may still need, read in pieces of at most 64 KiB.
  constexpr std::size_t chunk = 64 * 1024;
  for (;;) {
    if (deadline) {
      // The time left is worked out again each round, so interruptions and small pieces don't
      // extend the wait. It is held at 0 or more because poll takes a negative timeout as endless.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                                std::chrono::steady_clock::now());
      pollfd wait{fd_, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        timed_out = true;
        return false;
      }
      if (ready < 0) return false;
    }
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk);
    const ssize_t got = ::recv(fd_, buffer_.data() + old_size, chunk, 0);
    // Cut back to what arrived; a failed read adds nothing, so Next can trust an empty buffer to
    // mean no partial frame.
    buffer_.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got > 0) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

FrameStream::Status FrameStream::Next(FrameView& frame, ProtocolError& error,
                                      std::optional<std::chrono::milliseconds> timeout) {
  // Bytes beyond the last frame move to the front: 30 buffered with 20 consumed leaves 10 to parse
  // first.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
  consumed_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  for (;;) {
    const ParsedFrame parsed = ParseFrame(buffer_);
    if (parsed.status == ParseStatus::Complete) {
      frame = parsed.frame;
      consumed_ = parsed.size;
      return Status::Frame;
    }
    if (parsed.status == ParseStatus::Invalid) {
      error = parsed.error;
      return Status::Invalid;
    }
    bool timed_out = false;
    if (!Fill(deadline, timed_out)) {
      // A partial frame stays buffered here, so a later Next carries on with it.
      if (timed_out) return Status::Timeout;
      if (!buffer_.empty()) {
        error = {ErrorCode::Malformed, "the connection ended inside a frame"};
        return Status::Invalid;
      }
      return Status::Closed;
    }
  }
}

}  // namespace vantel::vcard::protocol
