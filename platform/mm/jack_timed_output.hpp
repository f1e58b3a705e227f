#pragma once
// Inside the JACK backend: an output port of our own that writes each message
// at the frame of its due time. RtMidi's JACK output can only write at the
// start of the next cycle, which turns the sender's timing into up to a
// period of jitter; here every message carries a time on the monotonic clock
// and the process callback places it within the cycle.
//
// Latency is one period, constant: a message due at time t is written in the
// cycle that starts at (or contains) t + one period, at the offset of
// t + one period within it. A message already later than that goes at the
// first free frame of the next cycle. Messages leave in the order they were
// sent; one due later than those sent after it holds them back, so the order
// is never changed to favour a time.

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/mm/jack_clock.hpp"
#include "platform/mm/mm_result.hpp"
#include "platform/mm/timed_ring.hpp"

namespace vantel::mm::detail {

class JackTimedPort {
 public:
  // A client called `client_name` with one MIDI output "out", active.
  // kNoDriver without a server, kError when the port cannot be made.
  static std::unique_ptr<JackTimedPort> Open(const std::string& client_name, MmResult& result);
  JackTimedPort();  // not yet a client: use Open
  // Gives what is still queued up to a quarter of a second to be written,
  // then leaves the server.
  ~JackTimedPort();
  JackTimedPort(const JackTimedPort&) = delete;
  JackTimedPort& operator=(const JackTimedPort&) = delete;

  // "client:out".
  std::string PortName() const;

  // Any thread, several at once; no allocation, no lock. kError when the
  // queue has no room for it, or it is larger than a JACK cycle can carry.
  // A time more than a second ahead counts as a second ahead.
  MmResult Send(uint64_t due_ns, std::span<const uint8_t> bytes);

  // The server has shut down or thrown the client out.
  bool ServerGone() const { return server_gone_.load(std::memory_order_acquire); }

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void Shutdown(void* self);
  void Write(jack_nframes_t frames);
  // Where in this cycle a message due at `due_ns` belongs; >= frames for a
  // later cycle.
  int64_t OffsetFor(uint64_t due_ns, jack_nframes_t frames, jack_time_t cycle_us,
                    jack_time_t next_us) const;

  struct ClientCloser {
    void operator()(jack_client_t* client) const noexcept;
  };

  TimedRing ring_;
  std::unique_ptr<jack_client_t, ClientCloser> client_;
  jack_port_t* port_ = nullptr;
  // Updates the clocks' difference (process thread, and once at open).
  void MeasureClocks();

  // JACK's clock minus the monotonic clock. jackd2 reads CLOCK_MONOTONIC_RAW,
  // which runs apart from CLOCK_MONOTONIC by its own offset and, while NTP
  // slews the clock, by up to half a millisecond a second; measured every
  // cycle, so due times convert exactly whichever clock libjack uses.
  int64_t jack_minus_monotonic_ns_ = 0;
  std::atomic<bool> server_gone_{false};
  // The largest event an empty cycle buffer takes; 0 until the first cycle.
  std::atomic<size_t> max_event_bytes_{0};
};

}  // namespace vantel::mm::detail
