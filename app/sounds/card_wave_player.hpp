#pragma once

// The simple sound player of the program: wave files played through the
// virtual card's voice channel (its wave output, mixed like a DAC voice).
// Play returns at once; a worker thread hands the file to the card. What
// the card makes of it is not reported, as the simple player reports
// nothing; a card that cannot be reached costs the worker a short wait and
// the window none.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/sounds/sounds_ports.hpp"
#include "vcard/protocol/client.hpp"

namespace vantel::sounds {

class CardWavePlayer final : public WavePlayer {
 public:
  CardWavePlayer() = default;
  // Ends the worker: a request in flight is cut off (its connection is shut
  // down), so this waits at most for a connection attempt.
  ~CardWavePlayer() override;
  CardWavePlayer(const CardWavePlayer&) = delete;
  CardWavePlayer& operator=(const CardWavePlayer&) = delete;

  // The DOS path is resolved here, in the caller's process and thread
  // (the card has drives of its own); a path that names no file plays
  // nothing. A request not yet sent is replaced by a newer one, as a new
  // sound replaces the one playing.
  void Play(std::string_view dos_path) override;

  // Requests the worker has finished with (sent or given up), for tests.
  std::size_t Finished() const;
  bool WaitUntilFinished(std::size_t count, std::chrono::milliseconds limit) const;

  // How long the card may take to answer a new connection.
  static constexpr std::chrono::milliseconds kConnectLimit{2000};

 private:
  void Run(std::stop_token stop);
  void Send(const std::string& native_path);
  bool SendOnce(const std::string& native_path);

  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::optional<std::string> pending_;            // guarded by mutex_
  std::optional<vcard::protocol::CardConnection> connection_;  // replaced under mutex_, used by the worker
  std::size_t finished_ = 0;                      // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  std::jthread worker_;                           // started by the first Play; last, so it goes first
};

}  // namespace vantel::sounds
