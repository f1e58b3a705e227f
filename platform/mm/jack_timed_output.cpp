#include "platform/mm/jack_timed_output.hpp"

#include <jack/midiport.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace vantel::mm::detail {
namespace {

// Room for a burst far beyond what a 5 ms tick sends, and for a SysEx dump of
// up to about 180 KB queued at once.
constexpr size_t kRingCells = 4096;

// How far ahead a message may be due; later times count as this far ahead.
constexpr uint64_t kLongestHoldNs = 1'000'000'000;

// How long a closing port lets queued messages go out.
constexpr auto kDrainLimit = std::chrono::milliseconds(250);

}  // namespace

void JackTimedPort::ClientCloser::operator()(jack_client_t* client) const noexcept {
  jack_deactivate(client);
  jack_client_close(client);
}

JackTimedPort::JackTimedPort() : ring_(kRingCells) {}

std::unique_ptr<JackTimedPort> JackTimedPort::Open(const std::string& client_name,
                                                   MmResult& result) {
  auto self = std::make_unique<JackTimedPort>();
  jack_status_t status{};
  self->client_.reset(jack_client_open(client_name.c_str(), JackNoStartServer, &status));
  if (!self->client_) {
    result = MmResult::kNoDriver;
    return nullptr;
  }
  jack_client_t* client = self->client_.get();
  self->port_ = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  self->MeasureClocks();
  if (self->port_ == nullptr ||
      jack_set_process_callback(client, &JackTimedPort::Process, self.get()) != 0) {
    result = MmResult::kError;
    return nullptr;
  }
  jack_on_shutdown(client, &JackTimedPort::Shutdown, self.get());
  if (jack_activate(client) != 0) {
    result = MmResult::kError;
    return nullptr;
  }
  result = MmResult::kNoError;
  return self;
}

JackTimedPort::~JackTimedPort() {
  const auto end = std::chrono::steady_clock::now() + kDrainLimit;
  while (!ServerGone() && !ring_.Empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string JackTimedPort::PortName() const { return jack_port_name(port_); }

MmResult JackTimedPort::Send(uint64_t due_ns, std::span<const uint8_t> bytes) {
  const size_t cycle_limit = max_event_bytes_.load(std::memory_order_relaxed);
  if (cycle_limit > 0 && bytes.size() > cycle_limit) return MmResult::kError;
  // A time absurdly far ahead would hold everything sent after it.
  due_ns = std::min(due_ns, MonotonicNanoseconds() + kLongestHoldNs);
  return ring_.Push(due_ns, bytes) ? MmResult::kNoError : MmResult::kError;
}

void JackTimedPort::MeasureClocks() {
  MeasureJackMinusMonotonic(jack_minus_monotonic_ns_);
}

int JackTimedPort::Process(jack_nframes_t frames, void* self) {
  static_cast<JackTimedPort*>(self)->Write(frames);
  return 0;
}

void JackTimedPort::Shutdown(void* self) {
  static_cast<JackTimedPort*>(self)->server_gone_.store(true, std::memory_order_release);
}

int64_t JackTimedPort::OffsetFor(uint64_t due_ns, jack_nframes_t frames, jack_time_t cycle_us,
                                 jack_time_t next_us) const {
  // JACK's own conversion of a time to a frame (as jack_time_to_frames
  // does it), then one period later, relative to this cycle's first frame.
  const double due_us =
      static_cast<double>(static_cast<int64_t>(due_ns) + jack_minus_monotonic_ns_) / 1000.0;
  const double since_cycle = due_us - static_cast<double>(cycle_us);
  const double cycle_length = static_cast<double>(next_us - cycle_us);
  const auto frame_of_due =
      static_cast<int64_t>(std::rint(since_cycle / cycle_length * static_cast<double>(frames)));
  return frame_of_due + static_cast<int64_t>(frames);
}

void JackTimedPort::Write(jack_nframes_t frames) {
  MeasureClocks();
  void* buffer = jack_port_get_buffer(port_, frames);
  jack_midi_clear_buffer(buffer);
  max_event_bytes_.store(jack_midi_max_event_size(buffer), std::memory_order_relaxed);
  jack_nframes_t cycle_frame = 0;
  jack_time_t cycle_us = 0;
  jack_time_t next_us = 0;
  float period_us = 0;
  // Without the cycle's times (an old server) everything goes at once, as
  // an untimed port would send it.
  const bool timed = jack_get_cycle_times(client_.get(), &cycle_frame, &cycle_us, &next_us,
                                          &period_us) == 0 &&
                     next_us > cycle_us;
  jack_nframes_t earliest = 0;  // JACK wants the events of a cycle in time order
  TimedRing::Message message;
  while (ring_.Peek(message)) {
    jack_nframes_t offset = earliest;
    if (timed) {
      const int64_t wanted = OffsetFor(message.due_ns, frames, cycle_us, next_us);
      if (wanted >= static_cast<int64_t>(frames)) break;  // a later cycle's, and all behind it
      if (wanted > static_cast<int64_t>(offset)) offset = static_cast<jack_nframes_t>(wanted);
    }
    jack_midi_data_t* space = jack_midi_event_reserve(buffer, offset, message.size);
    if (space == nullptr) {
      // A full buffer takes the rest next cycle. A message too large even for
      // an empty one (Send refuses those; only a server that shrank its
      // buffers since lets one through) would block the port for good.
      if (jack_midi_get_event_count(buffer) > 0) break;
      ring_.Pop();
      continue;
    }
    ring_.CopyPeeked(space);
    ring_.Pop();
    earliest = offset;
  }
}

}  // namespace vantel::mm::detail
