#include "tests/vcard/daemon/daemon_test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "vcard/protocol/daemon_launcher.hpp"

namespace vantel::vcard::test {

ServedCard::ServedCard(daemon::CardService& card, daemon::ServerOptions options) : socket_(dir_ / "card.sock") {
  claim_ = std::make_unique<daemon::SocketClaim>(socket_);
  server_ = std::make_unique<daemon::Server>(claim_->TakeListener(), card, std::move(options));
  server_->Start();
}

ServedCard::~ServedCard() {
  server_->Stop();
  server_.reset();
  claim_.reset();
}

protocol::CardConnection ServedCard::Connect(protocol::Role role) const {
  return protocol::CardConnection::Open(socket_, role, "test");
}

RawConnection::RawConnection(const std::filesystem::path& socket)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
  }
  stream_ = std::make_unique<protocol::FrameStream>(fd_.get());
}

void RawConnection::Send(const std::vector<std::uint8_t>& bytes) { protocol::SendAll(fd_.get(), bytes); }

std::optional<protocol::Answer> RawConnection::Next(std::chrono::milliseconds limit) {
  protocol::FrameView frame{};
  protocol::ProtocolError error{};
  if (stream_->Next(frame, error, limit) != protocol::FrameStream::Status::Frame) return std::nullopt;
  auto decoded = protocol::DecodeAnswer(frame);
  if (!std::holds_alternative<protocol::Answer>(decoded)) return std::nullopt;
  return std::get<protocol::Answer>(std::move(decoded));
}

bool RawConnection::ClosedByCard(std::chrono::milliseconds limit) {
  pollfd wait{fd_.get(), POLLIN, 0};
  if (::poll(&wait, 1, static_cast<int>(limit.count())) != 1) return false;
  char byte;
  return ::recv(fd_.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

std::vector<std::uint8_t> HelloFrame(protocol::Role role) {
  return protocol::EncodeRequest(protocol::Hello{protocol::ProtocolVersion, role, "raw"});
}

namespace {

std::vector<std::string> Command(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

::vantel::test::ChildOptions Options(bool capture_output, ::vantel::test::EnvironmentChanges environment) {
  ::vantel::test::ChildOptions options;
  options.environment = std::move(environment);
  options.input = ::vantel::test::ChildStream::Inherit;
  options.output = capture_output ? ::vantel::test::ChildStream::Pipe : ::vantel::test::ChildStream::Inherit;
  return options;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           bool capture_output, ::vantel::test::EnvironmentChanges environment)
    : ::vantel::test::ChildProcess(Command(program, arguments), Options(capture_output, std::move(environment))) {
  if (!Started()) throw std::runtime_error("cannot start " + program.string());
}

std::optional<std::string> ChildProcess::ReadLineContaining(const std::string& text,
                                                            std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::optional<std::string> line = ReadLine(std::max(left, std::chrono::milliseconds(0)));
    if (!line || line->find(text) != std::string::npos) return line;
  }
}

std::optional<protocol::HelloAnswer> WaitUntilAnswering(const std::filesystem::path& socket,
                                                        std::chrono::milliseconds limit) {
  try {
    return protocol::WaitForCard(socket, protocol::Role::Control, "test", limit).Card();
  } catch (const protocol::CardError&) {
    return std::nullopt;
  }
}

}  // namespace vantel::vcard::test
