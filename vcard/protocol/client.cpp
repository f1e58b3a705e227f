/*
 * Connects to the card over a Unix stream socket, greets it, and then trades one request for one
 * answer at a time. Open checks the folder and the peer's user before it sends Hello, and keeps
 * the greeting in card_. Failures there and in Call and Receive become CardError, whose Reason
 * tells a caller whether starting the card or trying again makes sense. SendShortMidi and
 * SendKeepAlive bypass this path: they write a fixed-size frame straight to the socket, expect no
 * answer and report failure as false.
 */
#include "vcard/protocol/client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vcard/protocol/socket_path.hpp"

namespace vantel::vcard::protocol {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

UniqueFd ConnectTo(const std::filesystem::path& socket) {
  try {
    if (!CheckSocketFolder(socket)) {
      throw CardError(CardError::Reason::NotRunning, "No card answers at " + Quoted(socket) + " (no such folder)");
    }
  } catch (const SocketPathError& unsafe) {
    throw CardError(CardError::Reason::Unsafe, unsafe.what());
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw CardError(CardError::Reason::Lost, std::string("Cannot make a socket: ") + std::strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short of the array, so the path in it
  // ends with a zero.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  int result;
  do {
    result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    // A missing socket file or one nobody listens on means no card is running, which lets
    // ConnectOrStartCard launch one. Any other error becomes Lost, which it passes on instead.
    const bool absent = error == ENOENT || error == ECONNREFUSED;
    throw CardError(absent ? CardError::Reason::NotRunning : CardError::Reason::Lost,
                    "No card answers at " + Quoted(socket) + ": " + std::strerror(error));
  }
  // Whoever listens there must be this user's own card: a card of another
  // user would see (and could answer) everything we send.
  const std::optional<uid_t> peer = PeerUid(fd.get());
  // A peer whose user cannot be found out is turned away like a foreign one.
  if (!peer || *peer != geteuid()) {
    throw CardError(CardError::Reason::Unsafe, "The card at " + Quoted(socket) + " runs as another user");
  }
  return fd;
}

// Keeps the card's error code in the exception, because ClosedForSilence needs it to recognise an
// idle close.
[[noreturn]] void ThrowRefused(const ErrorAnswer& error) {
  throw CardError(CardError::Reason::Refused, "The card refused: " + error.message, error.code);
}

}  // namespace

CardConnection CardConnection::Open(const std::filesystem::path& socket, Role role, std::string_view client,
                                    std::chrono::milliseconds hello_timeout) {
  CardConnection connection(ConnectTo(socket));
  // A card that refuses the connection (too many, another user's) says why
  // and closes at once, perhaps before our Hello arrives: its answer is read
  // even when sending failed.
  SendAll(connection.fd(), EncodeRequest(Hello{ProtocolVersion, role, std::string(client)}));
  FrameView frame{};
  ProtocolError error{};
  // Timeout and Closed count as NotRunning, so WaitForCard tries again while a card is still
  // starting up. Garbage counts as Lost and ends its attempts.
  switch (connection.stream_->Next(frame, error, hello_timeout)) {
    case FrameStream::Status::Frame: break;
    case FrameStream::Status::Timeout:
      throw CardError(CardError::Reason::NotRunning, "The card at " + Quoted(socket) + " does not answer");
    case FrameStream::Status::Closed:
      throw CardError(CardError::Reason::NotRunning, "The card at " + Quoted(socket) + " closed the connection");
    case FrameStream::Status::Invalid:
      throw CardError(CardError::Reason::Lost, "The card at " + Quoted(socket) + " sent garbage: " + error.message);
  }
  Decoded<Answer> answer = DecodeAnswer(frame);
  if (auto* failure = std::get_if<ProtocolError>(&answer)) {
    throw CardError(CardError::Reason::Lost, "The card's greeting is unreadable: " + failure->message);
  }
  Answer& greeting = std::get<Answer>(answer);
  if (auto* refused = std::get_if<ErrorAnswer>(&greeting)) ThrowRefused(*refused);
  auto* hello = std::get_if<HelloAnswer>(&greeting);
  if (hello == nullptr) throw CardError(CardError::Reason::Lost, "The card did not greet");
  connection.card_ = std::move(*hello);
  return connection;
}

// A failed send may hide the card's parting Error frame, so that is looked for before the loss is
// reported. This is one way an idle close reaches VirtualCardPortIo::Send as a Refused error it
// can recover from.
void CardConnection::Send(const std::vector<std::uint8_t>& frame) {
  if (SendAll(fd_.get(), frame)) return;
  // A card that closed the connection on purpose said why first.
  pollfd said{fd_.get(), POLLIN, 0};
  // A zero timeout asks only for what has already arrived; a broken connection must not make the
  // caller wait.
  if (::poll(&said, 1, 0) == 1) {
    FrameView reply{};
    ProtocolError error{};
    if (stream_->Next(reply, error, std::chrono::milliseconds(0)) == FrameStream::Status::Frame) {
      Decoded<Answer> answer = DecodeAnswer(reply);
      if (auto* decoded = std::get_if<Answer>(&answer)) {
        if (auto* refused = std::get_if<ErrorAnswer>(decoded)) ThrowRefused(*refused);
      }
    }
  }
  throw CardError(CardError::Reason::Lost, "The card no longer answers (connection closed)");
}

Answer CardConnection::Receive() {
  FrameView frame{};
  ProtocolError error{};
  switch (stream_->Next(frame, error)) {
    case FrameStream::Status::Frame: break;
    case FrameStream::Status::Invalid:
      throw CardError(CardError::Reason::Lost, "The card sent garbage: " + error.message);
    case FrameStream::Status::Closed:
    case FrameStream::Status::Timeout:
      throw CardError(CardError::Reason::Lost, "The card no longer answers (connection closed)");
  }
  Decoded<Answer> answer = DecodeAnswer(frame);
  if (auto* failure = std::get_if<ProtocolError>(&answer)) {
    throw CardError(CardError::Reason::Lost, "The card's answer is unreadable: " + failure->message);
  }
  Answer& decoded = std::get<Answer>(answer);
  if (auto* refused = std::get_if<ErrorAnswer>(&decoded)) ThrowRefused(*refused);
  // decoded is a reference into the local answer, so without the move the return would copy the
  // whole answer.
  return std::move(decoded);
}

// Receive takes whatever frame comes next, so answers match requests by order alone. Two
// overlapping calls on one connection could each get the other's answer.
Answer CardConnection::Call(const Request& request) {
  Send(EncodeRequest(request));
  return Receive();
}

bool CardConnection::SendShortMidi(std::uint32_t message, std::chrono::milliseconds room_wait) noexcept {
  std::uint8_t frame[ShortMidiFrameBytes];
  EncodeShortMidi(message, frame);
  // MSG_DONTWAIT: while the socket has room (always, unless the card is far
  // behind) the caller never waits for the card.
  const auto try_send = [&] {
    ssize_t sent;
    do {
      // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end
      // the whole process.
      sent = ::send(fd_.get(), frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  };
  ssize_t sent = try_send();
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && room_wait.count() > 0) {
    pollfd room{fd_.get(), POLLOUT, 0};
    // poll also returns 1 when the connection has broken; the second attempt then fails and the
    // result is false. There is just one retry, so the wait stays within room_wait.
    if (::poll(&room, 1, static_cast<int>(room_wait.count())) == 1) sent = try_send();
  }
  if (sent <= 0) return false;
  // A frame this small goes whole or not at all on a Unix stream socket;
  // were a part ever taken, the rest must follow, or the stream would break.
  const auto rest = std::span<const std::uint8_t>(frame).subspan(static_cast<std::size_t>(sent));
  return SendAll(fd_.get(), rest);
}

// False can mean a full socket as well as a lost connection, so it does not by itself prove that
// the card has gone.
bool CardConnection::SendKeepAlive() noexcept {
  std::uint8_t frame[KeepAliveFrameBytes];
  EncodeKeepAlive(frame);
  ssize_t sent;
  do {
    sent = ::send(fd_.get(), frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent <= 0) return false;
  // As with a short message: a part taken must be followed by the rest.
  const auto rest = std::span<const std::uint8_t>(frame).subspan(static_cast<std::size_t>(sent));
  return SendAll(fd_.get(), rest);
}

std::chrono::milliseconds KeepAliveInterval(const HelloAnswer& card) {
  // An idle limit of 60000 ms gives 20000 ms. A limit of 2 ms would divide to 0, and the floor of
  // 1 ms keeps a caller's timer from firing without pause.
  return std::max(std::chrono::milliseconds(card.idle_limit_ms / 3), std::chrono::milliseconds(1));
}

// The result of the call is ignored: if the system declines, the socket keeps its earlier buffer
// size and still works.
void CardConnection::SetSendBuffer(int bytes) noexcept {
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// The descriptor is shut down but not closed here, so its number cannot be reused while another
// thread is still blocked on it.
void CardConnection::Shutdown() noexcept {
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

}  // namespace vantel::vcard::protocol
