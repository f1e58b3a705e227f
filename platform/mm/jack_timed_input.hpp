#pragma once
// Inside the JACK backend: an input port of our own that knows when each
// event happened. RtMidi's JACK input stamps an event when its callback
// gets round to it; here the process callback reads every event with its
// frame and turns that frame into its time on CLOCK_MONOTONIC, so a note
// keeps its place within the cycle it arrived in.
//
// The process thread only copies events into a lock-free ring; a thread of
// ours hands them to the sink in the order they arrived, each with its time,
// so the user's callback never runs on (and never holds up) the JACK graph.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm/backend.hpp"
#include "platform/mm/mm_result.hpp"
#include "platform/mm/timed_ring.hpp"

namespace vantel::mm::detail {

class JackTimedInput {
 public:
  // A client called `client_name` with one MIDI input "in", active; what
  // arrives goes to `sink` through DeliverAt. kNoDriver without a server,
  // kError when the port cannot be made.
  static std::unique_ptr<JackTimedInput> Open(const std::string& client_name, InputSink& sink,
                                              MmResult& result);
  explicit JackTimedInput(InputSink& sink);  // not yet a client: use Open
  // Leaves the server, then hands on what is still queued and stops the
  // delivery thread: no DeliverAt after this returns.
  ~JackTimedInput();
  JackTimedInput(const JackTimedInput&) = delete;
  JackTimedInput& operator=(const JackTimedInput&) = delete;

  // "client:in".
  std::string PortName() const;
  bool ServerGone() const { return server_gone_.load(std::memory_order_acquire); }
  // Events lost because the delivery thread fell a whole ring behind.
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void Shutdown(void* self);
  void Read(jack_nframes_t frames);
  void Run();
  void Drain();

  struct ClientCloser {
    void operator()(jack_client_t* client) const noexcept;
  };

  InputSink& sink_;
  TimedRing ring_;
  std::vector<uint8_t> message_;  // the delivery thread's copy of one event
  std::unique_ptr<jack_client_t, ClientCloser> client_;
  jack_port_t* port_ = nullptr;
  int64_t jack_minus_monotonic_ns_ = 0;  // the process thread's
  // Counts the cycles that queued events; the delivery thread waits on it.
  std::atomic<uint32_t> published_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> server_gone_{false};
  std::atomic<uint64_t> dropped_{0};
  std::thread delivery_;
};

}  // namespace vantel::mm::detail
