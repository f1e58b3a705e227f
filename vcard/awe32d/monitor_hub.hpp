#pragma once
// Every MIDI message the card receives, passed on to the monitors
// (awe32ctl monitor). Publishing happens on the MIDI paths, so it allocates
// nothing and never waits for a monitor: the messages go into a fixed ring
// that each monitor reads at its own pace; a monitor that falls a whole ring
// behind loses the oldest messages and is told how many.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vcard/protocol/messages.hpp"

namespace vantel::vcard::daemon {

class MonitorHub {
 public:
  static constexpr std::size_t Capacity = 4096;

  MonitorHub();

  void Publish(protocol::MidiSource source, std::uint32_t message) noexcept;

  // Messages received since the hub was made.
  std::uint64_t Count() const;

  // One monitor's place in the stream; starts at the newest message.
  class Reader {
   public:
    explicit Reader(MonitorHub& hub);
    // Waits at most `timeout` for messages after the last ones read and
    // appends them to `events` (at most `limit`); false once the hub is
    // stopped.
    bool Wait(std::vector<protocol::MonitorEvent>& events, std::size_t limit, std::chrono::milliseconds timeout);

   private:
    MonitorHub& hub_;
    std::uint64_t next_;
  };

  // Wakes every reader for good.
  void Stop();

 private:
  std::uint32_t NowMs() const;

  const std::chrono::steady_clock::time_point started_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::array<protocol::MonitorEvent, Capacity> ring_{};
  std::uint64_t published_ = 0;  // sequence number of the next message
  bool stopped_ = false;
};

}  // namespace vantel::vcard::daemon
