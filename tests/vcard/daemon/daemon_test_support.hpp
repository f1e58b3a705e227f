#pragma once
// Shared pieces of the daemon tests: a card server in this process on a
// private socket, raw socket access for sending arbitrary bytes, and a guard
// for child processes that always stops them. (Cards started by libaweman
// are ended by card_cleanup.hpp.)

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/awe32d/card_service.hpp"
#include "vcard/awe32d/server.hpp"
#include "vcard/awe32d/socket_claim.hpp"
#include "vcard/protocol/client.hpp"
#include "vcard/protocol/socket.hpp"

namespace vantel::vcard::test {

// A server on <temp>/card.sock serving `card`, running until destroyed.
class ServedCard {
 public:
  explicit ServedCard(daemon::CardService& card, daemon::ServerOptions options = {});
  ~ServedCard();
  const std::filesystem::path& Socket() const { return socket_; }
  daemon::Server& Server() { return *server_; }
  protocol::CardConnection Connect(protocol::Role role = protocol::Role::Control) const;

 private:
  vantel::test::TempDir dir_;
  std::filesystem::path socket_;
  std::unique_ptr<daemon::SocketClaim> claim_;
  std::unique_ptr<daemon::Server> server_;
};

// A plain connected socket, for bytes no client of ours would send.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& socket);
  void Send(const std::vector<std::uint8_t>& bytes);
  // The next frame, decoded; nullopt when the card closed the connection
  // (or sent nothing within the limit).
  std::optional<protocol::Answer> Next(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True when the card has closed its end (reads give end of file).
  bool ClosedByCard(std::chrono::milliseconds limit = std::chrono::seconds(5));
  int fd() const { return fd_.get(); }

 private:
  protocol::UniqueFd fd_;
  std::unique_ptr<protocol::FrameStream> stream_;
};

std::vector<std::uint8_t> HelloFrame(protocol::Role role = protocol::Role::Control);

// A child process, stopped (SIGTERM, then SIGKILL) and reaped when the guard
// goes. Optionally its standard output comes through a pipe, and its
// environment differs from this process's by `environment`, and its error
// output goes to `errors_file` (when one is given).
class ChildProcess : public ::vantel::test::ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               bool capture_output = false, ::vantel::test::EnvironmentChanges environment = {},
               const std::filesystem::path& errors_file = {});

  // Reads output until a line contains `text`; the line, or nullopt.
  std::optional<std::string> ReadLineContaining(const std::string& text, std::chrono::milliseconds limit);
  // Everything written to its standard output (after it has ended).
  std::string Output() { return ReadRest(); }
};

// The interleaved samples of a wave file the card wrote (--audio file:),
// after checking that its header describes exactly 16-bit stereo PCM at
// 44 100 Hz and the data that follows; throws std::runtime_error otherwise.
std::vector<std::int16_t> ReadCardWave(const std::filesystem::path& path);

// Waits until a card answers at `socket`; its Hello answer.
std::optional<protocol::HelloAnswer> WaitUntilAnswering(const std::filesystem::path& socket,
                                                        std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vantel::vcard::test
