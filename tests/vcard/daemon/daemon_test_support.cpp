/*
 * Runs a card server inside the test process on a private socket and gives tests two ways to talk
 * to it: the regular client connection, and a bare socket that sends arbitrary bytes and decodes
 * what comes back. A child process wrapper turns a failed start into an exception, so a
 * constructed object stands for a program that did start. Two further helpers check and load a
 * recorded wave file and wait for a card to answer at a socket path. The waiting calls take a
 * limit in milliseconds and report an unmet wait as an empty optional or false.
 */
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
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "vcard/protocol/daemon_launcher.hpp"

namespace vantel::vcard::test {

// The server works on `card` by reference, so the card has to outlive this object; declare it
// first in a test. dir_ precedes socket_ among the members, which is why the path can be built
// from it here.
ServedCard::ServedCard(daemon::CardService& card, daemon::ServerOptions options) : socket_(dir_ / "card.sock") {
  claim_ = std::make_unique<daemon::SocketClaim>(socket_);
  // The claim has to exist first, because the server is built around the listener taken from it.
  server_ = std::make_unique<daemon::Server>(claim_->TakeListener(), card, std::move(options));
  server_->Start();
}

ServedCard::~ServedCard() {
  // Teardown mirrors construction: the server stops and goes before the claim its listener came
  // from. The temporary directory goes last, as members are destroyed in reverse order of
  // declaration.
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
  // The address is zeroed and at most its size less one byte is copied, so sun_path ends in a null
  // byte whatever the length of the path.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
  }
  // The stream reads from a descriptor that fd_ holds. fd_ is declared first, so the stream is
  // destroyed before it.
  stream_ = std::make_unique<protocol::FrameStream>(fd_.get());
}

void RawConnection::Send(const std::vector<std::uint8_t>& bytes) { protocol::SendAll(fd_.get(), bytes); }

std::optional<protocol::Answer> RawConnection::Next(std::chrono::milliseconds limit) {
  protocol::FrameView frame{};
  protocol::ProtocolError error{};
  // A timeout, a closed connection and a frame that does not decode all come out as nullopt; use
  // ClosedByCard to tell a closed connection from a silent one.
  if (stream_->Next(frame, error, limit) != protocol::FrameStream::Status::Frame) return std::nullopt;
  auto decoded = protocol::DecodeAnswer(frame);
  if (!std::holds_alternative<protocol::Answer>(decoded)) return std::nullopt;
  return std::get<protocol::Answer>(std::move(decoded));
}

bool RawConnection::ClosedByCard(std::chrono::milliseconds limit) {
  pollfd wait{fd_.get(), POLLIN, 0};
  // End of file also makes a socket readable, so poll wakes for it. recv then returns 0 only at
  // end of file; a waiting byte gives 1, is consumed, and makes the result false.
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

::vantel::test::ChildOptions Options(bool capture_output, ::vantel::test::EnvironmentChanges environment,
                                     const std::filesystem::path& errors_file) {
  ::vantel::test::ChildOptions options;
  options.environment = std::move(environment);
  options.input = ::vantel::test::ChildStream::Inherit;
  options.output = capture_output ? ::vantel::test::ChildStream::Pipe : ::vantel::test::ChildStream::Inherit;
  // Without a file name, options.errors keeps its default.
  if (!errors_file.empty()) {
    options.errors = ::vantel::test::ChildStream::File;
    options.errors_file = errors_file;
  }
  return options;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           bool capture_output, ::vantel::test::EnvironmentChanges environment,
                           const std::filesystem::path& errors_file)
    : ::vantel::test::ChildProcess(Command(program, arguments),
                                   Options(capture_output, std::move(environment), errors_file)) {
  // The base class is complete by now, so its destructor still runs when this throws.
  if (!Started()) throw std::runtime_error("cannot start " + program.string());
}

std::optional<std::string> ChildProcess::ReadLineContaining(const std::string& text,
                                                            std::chrono::milliseconds limit) {
  // The deadline is fixed once, so lines that do not match cannot extend the wait: with a limit of
  // 5 s and such a line after 3 s, the next read gets 2 s.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::optional<std::string> line = ReadLine(std::max(left, std::chrono::milliseconds(0)));
    // Lines passed over are lost to later calls, so look for texts in the order the program prints
    // them.
    if (!line || line->find(text) != std::string::npos) return line;
  }
}

std::vector<std::int16_t> ReadCardWave(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto u32 = [&](std::size_t at) {
    // Wave headers are little-endian: the bytes 44 AC 00 00 give 0xAC44, which is 44100.
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  // The size test comes first because the comparisons here and the header reads below index up to
  // byte 43 without checks of their own.
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    throw std::runtime_error(path.string() + " is not a wave file");
  }
  // The first size field leaves out the 8 bytes up to its own end, and the second counts only the
  // data. Two stereo frames are 8 bytes of data in a 52-byte file, so the fields must hold 44 and
  // 8. An additional chunk would fail this check.
  const bool described = u32(4) == bytes.size() - 8 && u16(20) == 1 /* PCM */ && u16(22) == 2 && u32(24) == 44100 &&
                         u16(34) == 16 && u32(40) == bytes.size() - 44;
  if (!described) throw std::runtime_error("the header of " + path.string() + " does not describe its data");
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  // The bytes are copied as they stand, which relies on a little-endian host.
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

std::optional<protocol::HelloAnswer> WaitUntilAnswering(const std::filesystem::path& socket,
                                                        std::chrono::milliseconds limit) {
  try {
    // The connection is a temporary that ends with this statement; only the card's greeting is
    // kept. Exceptions other than CardError pass through to the caller.
    return protocol::WaitForCard(socket, protocol::Role::Control, "test", limit).Card();
  } catch (const protocol::CardError&) {
    return std::nullopt;
  }
}

}  // namespace vantel::vcard::test
