#include "tests/vcard/daemon/daemon_test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           bool capture_output) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  if (capture_output && ::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (capture_output) ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (capture_output) {
    ::close(pipe_ends[1]);
    output_.Reset(pipe_ends[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (status_) return;
  ::kill(pid_, SIGTERM);
  if (!Wait(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<std::string> ChildProcess::ReadLineContaining(const std::string& text,
                                                            std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (std::size_t end; (end = buffered_.find('\n')) != std::string::npos;) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (line.find(text) != std::string::npos) return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{output_.get(), POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::read(output_.get(), chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string ChildProcess::Output() {
  char chunk[4096];
  for (ssize_t got; (got = ::read(output_.get(), chunk, sizeof chunk)) > 0;) {
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
  return buffered_;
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
