#include "platform/mm/jack_timed_input.hpp"

#include <jack/midiport.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/mm/jack_clock.hpp"

namespace vantel::mm::detail {
namespace {

// A JACK cycle's MIDI buffer holds a few thousand short events at most; the
// ring takes several cycles of a flood (or a 180 KB SysEx) before it drops.
constexpr size_t kRingCells = 4096;

// Above ordinary threads (the program's), below JACK's process threads and
// the periodic timer: forwarding a note must not wait for the user interface.
void TryRealTimePriority() {
  const int lowest = sched_get_priority_min(SCHED_FIFO);
  const int highest = sched_get_priority_max(SCHED_FIFO);
  if (lowest < 0 || highest < 0) return;
  sched_param param{};
  param.sched_priority = std::min(lowest + 25, highest);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused: runs as it is
}

}  // namespace

void JackTimedInput::ClientCloser::operator()(jack_client_t* client) const noexcept {
  jack_deactivate(client);
  jack_client_close(client);
}

JackTimedInput::JackTimedInput(InputSink& sink)
    : sink_(sink), ring_(kRingCells), message_(ring_.MaxMessageBytes()) {}

std::unique_ptr<JackTimedInput> JackTimedInput::Open(const std::string& client_name,
                                                     InputSink& sink, MmResult& result) {
  auto self = std::make_unique<JackTimedInput>(sink);
  jack_status_t status{};
  self->client_.reset(jack_client_open(client_name.c_str(), JackNoStartServer, &status));
  if (!self->client_) {
    result = MmResult::kNoDriver;
    return nullptr;
  }
  jack_client_t* client = self->client_.get();
  self->port_ = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  MeasureJackMinusMonotonic(self->jack_minus_monotonic_ns_);
  if (self->port_ == nullptr ||
      jack_set_process_callback(client, &JackTimedInput::Process, self.get()) != 0) {
    result = MmResult::kError;
    return nullptr;
  }
  jack_on_shutdown(client, &JackTimedInput::Shutdown, self.get());
  self->delivery_ = std::thread([raw = self.get()] { raw->Run(); });
  if (jack_activate(client) != 0) {
    result = MmResult::kError;
    return nullptr;
  }
  result = MmResult::kNoError;
  return self;
}

JackTimedInput::~JackTimedInput() {
  client_.reset();  // no process callback after this
  stopping_.store(true, std::memory_order_release);
  published_.fetch_add(1, std::memory_order_release);
  published_.notify_one();
  if (delivery_.joinable()) delivery_.join();
}

std::string JackTimedInput::PortName() const { return jack_port_name(port_); }

int JackTimedInput::Process(jack_nframes_t frames, void* self) {
  static_cast<JackTimedInput*>(self)->Read(frames);
  return 0;
}

void JackTimedInput::Shutdown(void* self) {
  static_cast<JackTimedInput*>(self)->server_gone_.store(true, std::memory_order_release);
}

void JackTimedInput::Read(jack_nframes_t frames) {
  MeasureJackMinusMonotonic(jack_minus_monotonic_ns_);
  void* buffer = jack_port_get_buffer(port_, frames);
  const jack_nframes_t count = jack_midi_get_event_count(buffer);
  if (count == 0) return;
  jack_nframes_t cycle_frame = 0;
  jack_time_t cycle_us = 0;
  jack_time_t next_us = 0;
  float period_us = 0;
  // Without the cycle's times (an old server) an event's time is when it
  // was read, as an untimed port would have it.
  const bool timed = jack_get_cycle_times(client_.get(), &cycle_frame, &cycle_us, &next_us,
                                          &period_us) == 0 &&
                     next_us > cycle_us && frames > 0;
  const uint64_t read_ns = MonotonicNanoseconds();
  bool queued = false;
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
    uint64_t time_ns = read_ns;
    if (timed) {
      // JACK's own frame-to-time conversion (as jack_frames_to_time does it),
      // then moved onto the monotonic clock.
      const double frame_us = static_cast<double>(cycle_us) +
                              static_cast<double>(event.time) * static_cast<double>(next_us - cycle_us) /
                                  static_cast<double>(frames);
      const int64_t jack_ns = static_cast<int64_t>(std::llround(frame_us * 1000.0));
      time_ns = static_cast<uint64_t>(std::max<int64_t>(jack_ns - jack_minus_monotonic_ns_, 0));
    }
    if (ring_.Push(time_ns, std::span<const uint8_t>(event.buffer, event.size))) {
      queued = true;
    } else {
      dropped_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (queued) {
    published_.fetch_add(1, std::memory_order_release);
    published_.notify_one();
  }
}

void JackTimedInput::Run() {
  TryRealTimePriority();
  uint32_t seen = 0;
  for (;;) {
    published_.wait(seen, std::memory_order_acquire);
    seen = published_.load(std::memory_order_acquire);
    Drain();
    if (stopping_.load(std::memory_order_acquire)) return;
  }
}

void JackTimedInput::Drain() {
  TimedRing::Message message;
  while (ring_.Peek(message)) {
    ring_.CopyPeeked(message_.data());
    ring_.Pop();
    sink_.DeliverAt(std::span<const uint8_t>(message_.data(), message.size), message.due_ns);
  }
}

}  // namespace vantel::mm::detail
