#pragma once
// A client's connection to the card: connect, check that the card runs as
// this user, say Hello, then call requests and wait for their answers (or,
// for a Monitor connection, receive events; for a MIDI connection, send
// short messages without waiting).
//
// A connection is used by one thread at a time, except SendShortMidi, which
// touches nothing but the socket.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vcard/protocol/messages.hpp"
#include "vcard/protocol/socket.hpp"

namespace vantel::vcard::protocol {

class CardError : public std::runtime_error {
 public:
  enum class Reason {
    NotRunning,  // nothing answers at the socket
    Unsafe,      // the socket's folder or the card's user is not ours
    Refused,     // the card answered with Error (code() says which)
    Lost,        // the connection broke or the card sent something unreadable
  };
  CardError(Reason reason, std::string message, ErrorCode code = ErrorCode::ConnectionLost)
      : std::runtime_error(std::move(message)), reason_(reason), code_(code) {}
  Reason reason() const { return reason_; }
  ErrorCode code() const { return code_; }

 private:
  Reason reason_;
  ErrorCode code_;
};

// How long a card that accepted the connection may take to answer Hello
// (it may still be loading its emulation bank).
inline constexpr std::chrono::milliseconds HelloTimeout{10000};

class CardConnection {
 public:
  // Throws CardError.
  static CardConnection Open(const std::filesystem::path& socket, Role role, std::string_view client,
                             std::chrono::milliseconds hello_timeout = HelloTimeout);

  CardConnection(CardConnection&&) noexcept = default;
  CardConnection& operator=(CardConnection&&) noexcept = default;

  const HelloAnswer& Card() const { return card_; }
  int fd() const { return fd_.get(); }

  // Sends a request and waits for its answer; an Error answer and a broken
  // connection throw CardError.
  Answer Call(const Request& request);
  template <typename AnswerType>
  AnswerType CallFor(const Request& request);

  // The next frame the card sends (Monitor connections). Throws CardError
  // when the connection ends.
  Answer Receive();
  // Frames (or part of one) already read from the socket: Receive may have
  // one at once although the socket does not poll readable.
  bool HasBufferedFrames() const noexcept { return stream_->HasBufferedBytes(); }

  // One KeepAlive frame if the socket has room now; no allocation, no wait.
  bool SendKeepAlive() noexcept;

  // One whole ShortMidi frame, no allocation. When the socket is full (the
  // card is behind by hundreds of messages) it waits at most `room_wait`
  // for room; false when there is none by then or the card has gone.
  bool SendShortMidi(std::uint32_t message, std::chrono::milliseconds room_wait = {}) noexcept;

  // Room for this many bytes of frames not yet read by the card (the
  // system caps it).
  void SetSendBuffer(int bytes) noexcept;

  // Ends the connection now (any thread; a blocked Call or Receive returns
  // with CardError).
  void Shutdown() noexcept;

 private:
  explicit CardConnection(UniqueFd fd) : fd_(std::move(fd)), stream_(std::make_unique<FrameStream>(fd_.get())) {}
  void Send(const std::vector<std::uint8_t>& frame);

  UniqueFd fd_;
  std::unique_ptr<FrameStream> stream_;
  HelloAnswer card_;
};

// The card closed the connection because it had been silent for the card's
// idle limit. The card carries out nothing that arrives after it decided
// so: a request that met this was not carried out, and may be sent again on
// a new connection.
inline bool ClosedForSilence(const CardError& error) {
  return error.reason() == CardError::Reason::Refused && error.code() == ErrorCode::Idle;
}

// How often a connection that may be silent for long says KeepAlive: well
// within the card's idle limit (a third of it).
std::chrono::milliseconds KeepAliveInterval(const HelloAnswer& card);

template <typename AnswerType>
AnswerType CardConnection::CallFor(const Request& request) {
  Answer answer = Call(request);
  if (auto* typed = std::get_if<AnswerType>(&answer)) return std::move(*typed);
  throw CardError(CardError::Reason::Lost, "The card answered with the wrong kind of frame");
}

}  // namespace vantel::vcard::protocol
