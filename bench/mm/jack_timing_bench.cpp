// Where timed notes land on a JACK server, against a JACK client that writes
// the same notes at their exact frames. Needs a running JACK server
// (scripts/services.sh starts the dummy one the tests use); without one it
// reports an error and measures nothing.
//
// A schedule of note-ons at due times that fall anywhere in the cycle (one
// every 1.3 ms) is played in the same run down four paths into one receiver
// client with an input port for each:
//   reference  a plain libjack client that knows the schedule and writes each
//              note at the frame of its due time plus one period: the least a
//              frame-stamping JACK program does for a note due at a time;
//   timed      an output device fed by a 5 ms periodic timer, the way the
//              engine's effect tick sends, with MidiOutShortMsgAt(due time);
//   timed_ahead  a third device, fed by the same ticks with MidiOutShortMsgAt
//              but one tick ahead: each tick sends what falls due before
//              the next one, and the output holds it for its frame;
//   untimed    another device fed by the same ticks with MidiOutShortMsg,
//              what the engine sends without the time;
//   rtmidi     a virtual output (RtMidi's JACK output, which writes at frame
//              0 of the next cycle) fed by the same ticks: the path every
//              engine output took before the timed output.
// A note's lateness on a path is its arrival frame there minus its arrival
// frame on the reference path. Counters per path, in milliseconds: median,
// 99th percentile and worst lateness, and the jitter (99th minus 1st
// percentile: how far from constant the latency is).

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/jack_bench_support.hpp"
#include "platform/mm/midi_devices.hpp"
#include "platform/mm/timer.hpp"
#include "platform/mm/virtual_port.hpp"

namespace vantel::bench {
namespace {

using jack_support::ClientHandle;
using jack_support::JackMinusMonotonicNs;
using jack_support::MonotonicNs;
using jack_support::OpenClient;
using jack_support::Percentile;

using namespace std::chrono_literals;

constexpr int kNotes = 2000;
constexpr uint64_t kSpacingNs = 1'300'000;  // not a divisor of a period: sweeps its phases
constexpr uint64_t kLeadNs = 300'000'000;   // the schedule starts this far ahead
constexpr uint32_t kTickMs = 5;

// Note i as a note-on: note and velocity together name it.
std::array<uint8_t, 3> NoteBytes(int i) {
  return {0x90, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(1 + (i / 128) % 127)};
}
int NoteIndex(const uint8_t* bytes) { return (bytes[2] - 1) * 128 + bytes[1]; }
uint32_t Packed(int i) {
  const auto bytes = NoteBytes(i);
  return bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16);
}

// ---- Plain libjack clients -------------------------------------------------------

enum Path : size_t { kReference, kTimed, kTimedAhead, kUntimed, kRtMidi, kPaths };
constexpr const char* kPathNames[kPaths] = {"reference", "timed", "timed_ahead", "untimed", "rtmidi"};

// The arrival frame of every note on every path.
class Receiver {
 public:
  bool Open() {
    client_ = OpenClient("receiver");
    if (!client_) return false;
    for (size_t path = 0; path < kPaths; ++path) {
      ports_[path] = jack_port_register(client_.get(), kPathNames[path], JACK_DEFAULT_MIDI_TYPE,
                                        JackPortIsInput, 0);
      if (ports_[path] == nullptr) return false;
    }
    for (auto& path : arrival_) {
      for (auto& frame : path) frame.store(-1, std::memory_order_relaxed);
    }
    jack_set_process_callback(client_.get(), &Receiver::Process, this);
    return jack_activate(client_.get()) == 0;
  }
  jack_client_t* Client() const { return client_.get(); }
  std::string PortName(Path path) const { return jack_port_name(ports_[path]); }
  int64_t Arrival(Path path, int note) const {
    return arrival_[path][static_cast<size_t>(note)].load(std::memory_order_acquire);
  }

 private:
  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<Receiver*>(self_pointer);
    const jack_nframes_t start = jack_last_frame_time(self.client_.get());
    for (size_t path = 0; path < kPaths; ++path) {
      void* buffer = jack_port_get_buffer(self.ports_[path], frames);
      const jack_nframes_t count = jack_midi_get_event_count(buffer);
      for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3) continue;
        if (event.buffer[0] != 0x90 || event.buffer[2] == 0) continue;
        const int note = NoteIndex(event.buffer);
        if (note >= kNotes) continue;
        self.arrival_[path][static_cast<size_t>(note)].store(start + event.time,
                                                             std::memory_order_release);
      }
    }
    return 0;
  }

  ClientHandle client_;
  std::array<jack_port_t*, kPaths> ports_{};
  std::array<std::array<std::atomic<int64_t>, kNotes>, kPaths> arrival_;
};

// Knows the schedule; writes each note at the frame of its due time plus one
// period, converting as JACK itself does (jack_time_to_frames).
class Reference {
 public:
  explicit Reference(const std::vector<uint64_t>& due_ns) : due_ns_(due_ns) {}
  bool Open() {
    client_ = OpenClient("reference");
    if (!client_) return false;
    out_ = jack_port_register(client_.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_.get(), &Reference::Process, this);
    return out_ != nullptr && jack_activate(client_.get()) == 0;
  }
  jack_client_t* Client() const { return client_.get(); }
  std::string PortName() const { return jack_port_name(out_); }

 private:
  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<Reference*>(self_pointer);
    void* buffer = jack_port_get_buffer(self.out_, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t start = jack_last_frame_time(self.client_.get());
    const int64_t clocks = JackMinusMonotonicNs();
    while (self.next_ < self.due_ns_.size()) {
      const auto due_jack_us = static_cast<jack_time_t>(
          (static_cast<int64_t>(self.due_ns_[self.next_]) + clocks) / 1000);
      const jack_nframes_t frame = jack_time_to_frames(self.client_.get(), due_jack_us) + frames;
      const auto offset = static_cast<int32_t>(frame - start);
      if (offset >= static_cast<int32_t>(frames)) break;
      const auto bytes = NoteBytes(static_cast<int>(self.next_));
      jack_midi_event_write(buffer, static_cast<jack_nframes_t>(std::max(offset, 0)), bytes.data(), 3);
      ++self.next_;
    }
    return 0;
  }

  const std::vector<uint64_t>& due_ns_;
  size_t next_ = 0;
  ClientHandle client_;
  jack_port_t* out_ = nullptr;
};

// ---- Vantel's side: the ticks that send -------------------------------------------

struct Sender {
  const std::vector<uint64_t>* due_ns = nullptr;
  mm::MidiOutHandle timed = 0;
  mm::MidiOutHandle timed_ahead = 0;
  mm::MidiOutHandle untimed = 0;
  mm::VirtualOutputPort* rtmidi = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<size_t> next_ahead{0};
  std::atomic<int> failures{0};

  // On the timer's thread: everything due by now, as the effect tick does.
  static void Tick(uint16_t, uint16_t, uintptr_t user, uintptr_t, uintptr_t) {
    auto& self = *reinterpret_cast<Sender*>(user);
    const uint64_t now = MonotonicNs();
    size_t i = self.next.load(std::memory_order_relaxed);
    for (; i < self.due_ns->size() && (*self.due_ns)[i] <= now; ++i) {
      const uint32_t message = Packed(static_cast<int>(i));
      int failed = 0;
      failed += mm::MidiOutShortMsgAt(self.timed, message, (*self.due_ns)[i]) != mm::MmResult::kNoError;
      failed += mm::MidiOutShortMsg(self.untimed, message) != mm::MmResult::kNoError;
      failed += self.rtmidi->SendShort(message) != mm::MmResult::kNoError;
      self.failures.fetch_add(failed, std::memory_order_relaxed);
    }
    self.next.store(i, std::memory_order_release);
    const uint64_t horizon = now + uint64_t{kTickMs} * 1'000'000;
    size_t j = self.next_ahead.load(std::memory_order_relaxed);
    for (; j < self.due_ns->size() && (*self.due_ns)[j] < horizon; ++j) {
      const bool sent = mm::MidiOutShortMsgAt(self.timed_ahead, Packed(static_cast<int>(j)),
                                              (*self.due_ns)[j]) == mm::MmResult::kNoError;
      if (!sent) self.failures.fetch_add(1, std::memory_order_relaxed);
    }
    self.next_ahead.store(j, std::memory_order_release);
  }
};

std::optional<int32_t> DeviceOn(const std::string& port) {
  const uint32_t count = mm::MidiOutGetNumDevs();
  for (uint32_t device = 0; device < count; ++device) {
    if (mm::MidiOutGetPortId(static_cast<int32_t>(device)) == port) return static_cast<int32_t>(device);
  }
  return std::nullopt;
}

struct Devices {
  mm::MidiOutHandle timed = 0;
  mm::MidiOutHandle timed_ahead = 0;
  mm::MidiOutHandle untimed = 0;
  std::unique_ptr<mm::VirtualOutputPort> rtmidi;
  ~Devices() {
    if (timed != 0) mm::MidiOutClose(timed);
    if (timed_ahead != 0) mm::MidiOutClose(timed_ahead);
    if (untimed != 0) mm::MidiOutClose(untimed);
  }

  std::string Open(Receiver& receiver) {
    if (mm::SelectMidiBackend(mm::MidiBackendKind::kJack) != mm::MmResult::kNoError) {
      return "the MIDI layer cannot use the JACK server";
    }
    const std::optional<int32_t> timed_device = DeviceOn(receiver.PortName(kTimed));
    const std::optional<int32_t> ahead_device = DeviceOn(receiver.PortName(kTimedAhead));
    const std::optional<int32_t> untimed_device = DeviceOn(receiver.PortName(kUntimed));
    if (!timed_device || !ahead_device || !untimed_device) {
      return "the receiver's ports are not MIDI outputs";
    }
    if (mm::MidiOutOpen(&timed, *timed_device) != mm::MmResult::kNoError ||
        mm::MidiOutOpen(&timed_ahead, *ahead_device) != mm::MmResult::kNoError ||
        mm::MidiOutOpen(&untimed, *untimed_device) != mm::MmResult::kNoError) {
      return "the receiver's ports do not open";
    }
    if (!mm::MidiOutIsTimed(timed)) return "the JACK output is not timed";
    const std::string name = "vantel-bench-rtmidi-" + std::to_string(getpid());
    rtmidi = mm::VirtualOutputPort::Open(name);
    if (!rtmidi) return "no RtMidi virtual output";
    if (jack_connect(receiver.Client(), (name + ":" + name).c_str(),
                     receiver.PortName(kRtMidi).c_str()) != 0) {
      return "the RtMidi output cannot be connected";
    }
    return {};
  }
};

void BM_JackTimedOutput(benchmark::State& state) {
  Receiver receiver;
  if (!receiver.Open()) {
    state.SkipWithError("no JACK server running");
    return;
  }
  Devices devices;
  if (const std::string error = devices.Open(receiver); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint64_t> due_ns(kNotes);
  Reference reference(due_ns);
  const jack_nframes_t period = jack_get_buffer_size(receiver.Client());
  const jack_nframes_t rate = jack_get_sample_rate(receiver.Client());
  int lost = 0;
  int failures = 0;
  std::array<std::vector<int64_t>, kPaths> lateness;

  for (auto _ : state) {
    const uint64_t start = MonotonicNs() + kLeadNs;
    for (int i = 0; i < kNotes; ++i) due_ns[static_cast<size_t>(i)] = start + i * kSpacingNs;
    if (!reference.Open() || jack_connect(reference.Client(), reference.PortName().c_str(),
                                          receiver.PortName(kReference).c_str()) != 0) {
      state.SkipWithError("the reference client cannot be connected");
      return;
    }
    Sender sender;
    sender.due_ns = &due_ns;
    sender.timed = devices.timed;
    sender.timed_ahead = devices.timed_ahead;
    sender.untimed = devices.untimed;
    sender.rtmidi = devices.rtmidi.get();
    mm::PeriodicTimer timer;
    if (!timer.Start(kTickMs, 0, &Sender::Tick, reinterpret_cast<uintptr_t>(&sender))) {
      state.SkipWithError("no periodic timer");
      return;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(kLeadNs + kNotes * kSpacingNs) + 500ms);
    timer.Stop();
    failures += sender.failures.load();
    for (int note = 0; note < kNotes; ++note) {
      const int64_t ideal = receiver.Arrival(kReference, note);
      for (size_t path = 0; path < kPaths; ++path) {
        const int64_t arrived = receiver.Arrival(static_cast<Path>(path), note);
        if (ideal < 0 || arrived < 0) {
          ++lost;
          continue;
        }
        // Frame times wrap at 2^32: the difference is taken in that ring.
        lateness[path].push_back(static_cast<int32_t>(static_cast<uint32_t>(arrived - ideal)));
      }
    }
  }

  const double ms_per_frame = 1e3 / rate;
  for (size_t path = kTimed; path < kPaths; ++path) {
    const std::string name = kPathNames[path];
    const std::vector<int64_t>& values = lateness[path];
    if (values.empty()) continue;
    state.counters[name + "_median_ms"] = Percentile(values, 0.5) * ms_per_frame;
    state.counters[name + "_p99_ms"] = Percentile(values, 0.99) * ms_per_frame;
    state.counters[name + "_max_ms"] =
        static_cast<double>(*std::max_element(values.begin(), values.end())) * ms_per_frame;
    state.counters[name + "_jitter_ms"] =
        (Percentile(values, 0.99) - Percentile(values, 0.01)) * ms_per_frame;
  }
  state.counters["period_ms"] = period * ms_per_frame;
  state.counters["lost"] = lost;
  state.counters["send_failures"] = failures;
}
BENCHMARK(BM_JackTimedOutput)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vantel::bench
