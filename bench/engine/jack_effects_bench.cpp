// Where the pseudo-echo's repeats land on a JACK server, against a JACK
// client that writes the same notes at their exact frames. Needs a running
// JACK server (scripts/services.sh starts the dummy one the tests use);
// without one it reports an error and measures nothing.
//
// The engine is driven through its exports only, as the program drives it:
// its output opened with STARTMIDI on a JACK port, the echo switched on with
// a known delay and number of repeats (no decay, so every repeat keeps the
// played velocity), and notes handed to FXNOTEIN at planned monotonic times
// on whole milliseconds, where the engine's millisecond clock reads them
// exactly. One receiver client has two input ports:
//   reference  a plain libjack client that learns each note's time as it is
//              fed and writes repeat k of it at the frame of note time +
//              k x delay, plus one period: the least a frame-stamping JACK
//              program does for a note due at a time;
//   vantel     the engine's output device.
// A repeat's lateness is its arrival frame on the engine's port minus its
// arrival frame on the reference port. Counters in milliseconds: median,
// 99th percentile and worst lateness, and the jitter (99th minus 1st
// percentile: how far from constant the latency is). The same source builds
// against any revision of the engine's exports, so one run per library gives
// before and after.
//
// Note spacing and echo delay are chosen so that the due times sweep the
// JACK period and the 5 ms effect tick, and no two repeats fall within 4 ms
// of each other: a feed that wakes a little late cannot swap two of them.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/jack_bench_support.hpp"
#include "engine/notevia.h"
#include "platform/mm/midi_devices.hpp"

namespace vantel::bench {
namespace {

using jack_support::ClientHandle;
using jack_support::JackMinusMonotonicNs;
using jack_support::MonotonicNs;
using jack_support::OpenClient;
using jack_support::Percentile;

constexpr int kNotes = 800;
constexpr int kRepeats = 6;
constexpr std::uint16_t kDelayMs = 120;
constexpr std::uint64_t kSpacingNs = 29'000'000;  // odd and prime to the tick: sweeps both grids
constexpr std::uint64_t kHoldNs = 60'000'000;
constexpr std::uint64_t kLeadNs = 500'000'000;  // connections settle before the first note
constexpr std::uint64_t kTailNs = 1'000'000'000;
constexpr std::int16_t kSourceChannel = 14;
constexpr std::uint8_t kNoteOnKind = 9;
constexpr std::uint8_t kNoteOffKind = 8;

void SleepUntil(std::uint64_t monotonic_ns) {
  const timespec until{static_cast<time_t>(monotonic_ns / 1'000'000'000u),
                       static_cast<long>(monotonic_ns % 1'000'000'000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
}

// Note i as played: note number and velocity together name it; each repeat
// keeps both and goes out on its own channel.
std::uint8_t NoteNumber(int i) { return static_cast<std::uint8_t>(i % 128); }
std::uint8_t NoteVelocity(int i) { return static_cast<std::uint8_t>(127 - i / 128); }
int NoteIndex(std::uint8_t number, std::uint8_t velocity) { return (127 - velocity) * 128 + number; }
static_assert(127 - (kNotes - 1) / 128 > 0, "every note needs a velocity of its own block");

// ---- Plain libjack clients -------------------------------------------------------

enum Path : std::size_t { kReference, kVantel, kPaths };
constexpr const char* kPathNames[kPaths] = {"reference", "vantel"};

// The arrival frame of every repeat of every note on each path.
class Receiver {
 public:
  bool Open() {
    for (auto& path : arrival_) {
      for (auto& frame : path) frame.store(-1, std::memory_order_relaxed);
    }
    client_ = OpenClient("fx-receiver");
    if (!client_) return false;
    for (std::size_t path = 0; path < kPaths; ++path) {
      ports_[path] = jack_port_register(client_.get(), kPathNames[path], JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
      if (ports_[path] == nullptr) return false;
    }
    jack_set_process_callback(client_.get(), &Receiver::Process, this);
    return jack_activate(client_.get()) == 0;
  }
  jack_client_t* Client() const { return client_.get(); }
  std::string PortName(Path path) const { return jack_port_name(ports_[path]); }
  std::int64_t Arrival(Path path, int repeat, int note) const {
    return arrival_[path][Slot(repeat, note)].load(std::memory_order_acquire);
  }

 private:
  static std::size_t Slot(int repeat, int note) { return static_cast<std::size_t>(repeat * kNotes + note); }

  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<Receiver*>(self_pointer);
    const jack_nframes_t start = jack_last_frame_time(self.client_.get());
    for (std::size_t path = 0; path < kPaths; ++path) {
      void* buffer = jack_port_get_buffer(self.ports_[path], frames);
      const jack_nframes_t count = jack_midi_get_event_count(buffer);
      for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3) continue;
        if ((event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) continue;
        const int repeat = event.buffer[0] & 0x0F;
        const int note = NoteIndex(event.buffer[1], event.buffer[2]);
        if (repeat >= kRepeats || note < 0 || note >= kNotes) continue;
        self.arrival_[path][Slot(repeat, note)].store(start + event.time, std::memory_order_release);
      }
    }
    return 0;
  }

  ClientHandle client_;
  std::array<jack_port_t*, kPaths> ports_{};
  std::array<std::array<std::atomic<std::int64_t>, kRepeats * kNotes>, kPaths> arrival_;
};

// Writes every repeat at the frame of its exact time plus one period,
// converting as JACK itself does (jack_time_to_frames). A note's time is
// the monotonic time at which it was handed to the engine, published by the
// feed; the first repeat is a whole delay later, so it is always known in
// time.
class Reference {
 public:
  struct Repeat {
    int note;
    int repeat;
  };

  Reference(const std::array<std::atomic<std::uint64_t>, kNotes>& fed_ns, std::vector<Repeat> order)
      : fed_ns_(fed_ns), order_(std::move(order)) {}
  bool Open() {
    client_ = OpenClient("fx-reference");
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
    const std::int64_t clocks = JackMinusMonotonicNs();
    jack_nframes_t last_offset = 0;
    while (self.next_ < self.order_.size()) {
      const Repeat& next = self.order_[self.next_];
      const std::uint64_t fed = self.fed_ns_[static_cast<std::size_t>(next.note)].load(std::memory_order_acquire);
      if (fed == 0) break;
      const std::uint64_t due_ns = fed + static_cast<std::uint64_t>(next.repeat + 1) * kDelayMs * 1'000'000u;
      const auto due_jack_us = static_cast<jack_time_t>((static_cast<std::int64_t>(due_ns) + clocks) / 1000);
      const jack_nframes_t frame = jack_time_to_frames(self.client_.get(), due_jack_us) + frames;
      const auto offset = static_cast<std::int32_t>(frame - start);
      if (offset >= static_cast<std::int32_t>(frames)) break;
      last_offset = std::max(last_offset, static_cast<jack_nframes_t>(std::max(offset, 0)));
      const std::uint8_t bytes[] = {static_cast<std::uint8_t>(0x90 | next.repeat), NoteNumber(next.note),
                                    NoteVelocity(next.note)};
      jack_midi_event_write(buffer, last_offset, bytes, sizeof bytes);
      ++self.next_;
    }
    return 0;
  }

  const std::array<std::atomic<std::uint64_t>, kNotes>& fed_ns_;
  std::vector<Repeat> order_;
  std::size_t next_ = 0;
  ClientHandle client_;
  jack_port_t* out_ = nullptr;
};

// ---- The engine, through its exports ------------------------------------------------

std::optional<std::int16_t> OutputDeviceOn(const std::string& port) {
  const int count = MIDIOUTDEVS();
  for (std::int16_t device = 0; device < count; ++device) {
    if (mm::MidiOutGetPortId(device) == port) return device;
  }
  return std::nullopt;
}

// The engine's output started on the receiver's port and its echo switched
// on as configured here; both undone at the end.
class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    if (echo_on_) SETFXECHO(0);
    if (started_) ENDMIDI();
  }

  // An empty text on success, else what went wrong.
  std::string Open(const std::string& receiver_port) {
    if (mm::SelectMidiBackend(mm::MidiBackendKind::kJack) != mm::MmResult::kNoError &&
        mm::ActiveMidiBackend() != mm::MidiBackendKind::kJack) {
      return "the MIDI layer cannot use the JACK server";
    }
    const std::optional<std::int16_t> device = OutputDeviceOn(receiver_port);
    if (!device) return "the receiver's port is not among the MIDI outputs";
    if (STARTMIDI(*device) == 0) return "STARTMIDI failed on the receiver's port";
    started_ = true;

    SETECHOSRCCHANNEL(kSourceChannel);
    SETECHONRCHANNELS(kRepeats);
    SETECHODELAY(kDelayMs);
    SETECHOFIRSTDECAY(0);
    SETECHODECAY(0);
    // Repeat k on channel k, unshifted: the channel tells the repeats apart.
    std::array<std::uint8_t, 5 * 14> table{};
    for (int repeat = 0; repeat < kRepeats; ++repeat) table[static_cast<std::size_t>(repeat) * 5] = static_cast<std::uint8_t>(repeat);
    ECHOCHANTABLE(table.data(), 0);
    SETFXECHO(1);
    echo_on_ = FX_ECHO() != 0;
    return echo_on_ ? std::string() : "the echo does not switch on";
  }

 private:
  bool started_ = false;
  bool echo_on_ = false;
};

// ---- The measurement -----------------------------------------------------------------

struct FeedEvent {
  std::uint64_t time_ns;
  int note;
  bool on;
};

std::vector<FeedEvent> FeedSchedule(std::uint64_t first_ns) {
  std::vector<FeedEvent> events;
  for (int i = 0; i < kNotes; ++i) {
    const std::uint64_t on = first_ns + static_cast<std::uint64_t>(i) * kSpacingNs;
    events.push_back({on, i, true});
    events.push_back({on + kHoldNs, i, false});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const FeedEvent& a, const FeedEvent& b) { return a.time_ns < b.time_ns; });
  return events;
}

// Every repeat in the order of its planned time.
std::vector<Reference::Repeat> RepeatOrder() {
  std::vector<Reference::Repeat> order;
  for (int i = 0; i < kNotes; ++i) {
    for (int k = 0; k < kRepeats; ++k) order.push_back({i, k});
  }
  const auto planned = [](const Reference::Repeat& r) {
    return static_cast<std::uint64_t>(r.note) * kSpacingNs + static_cast<std::uint64_t>(r.repeat + 1) * kDelayMs * 1'000'000u;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const Reference::Repeat& a, const Reference::Repeat& b) { return planned(a) < planned(b); });
  return order;
}

// Hands the schedule to the engine, each event at its time, and publishes
// each note-on's actual time; returns the latest a feed woke, in ns.
std::uint64_t Feed(const std::vector<FeedEvent>& events, std::array<std::atomic<std::uint64_t>, kNotes>& fed_ns) {
  std::uint64_t worst_wake = 0;
  for (const FeedEvent& event : events) {
    SleepUntil(event.time_ns);
    const std::uint64_t now = MonotonicNs();
    worst_wake = std::max(worst_wake, now - event.time_ns);
    const auto kind = event.on ? kNoteOnKind : kNoteOffKind;
    const auto velocity = event.on ? NoteVelocity(event.note) : std::uint8_t{64};
    if (event.on) fed_ns[static_cast<std::size_t>(event.note)].store(now, std::memory_order_release);
    FXNOTEIN(kind, kSourceChannel, NoteNumber(event.note), velocity);
  }
  return worst_wake;
}

struct Rig {
  Receiver receiver;
  std::array<std::atomic<std::uint64_t>, kNotes> fed_ns{};
  Reference reference{fed_ns, RepeatOrder()};
  Engine engine;

  std::string Open() {
    if (!receiver.Open()) return "no JACK server running";
    if (!reference.Open() || jack_connect(reference.Client(), reference.PortName().c_str(),
                                          receiver.PortName(kReference).c_str()) != 0) {
      return "the reference client cannot be connected";
    }
    return engine.Open(receiver.PortName(kVantel));
  }
};

void BM_JackEchoLateness(benchmark::State& state) {
  auto rig = std::make_unique<Rig>();
  if (const std::string error = rig->Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const jack_nframes_t period = jack_get_buffer_size(rig->receiver.Client());
  const jack_nframes_t rate = jack_get_sample_rate(rig->receiver.Client());
  std::vector<std::int64_t> lateness;
  int lost = 0;
  std::uint64_t worst_wake = 0;

  for (auto _ : state) {
    // Whole milliseconds: the engine's clock reads the planned time exactly.
    const std::uint64_t first = (MonotonicNs() + kLeadNs) / 1'000'000u * 1'000'000u;
    worst_wake = Feed(FeedSchedule(first), rig->fed_ns);
    SleepUntil(MonotonicNs() + static_cast<std::uint64_t>(kRepeats) * kDelayMs * 1'000'000u + kTailNs);
    for (int note = 0; note < kNotes; ++note) {
      for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const std::int64_t ideal = rig->receiver.Arrival(kReference, repeat, note);
        const std::int64_t arrived = rig->receiver.Arrival(kVantel, repeat, note);
        if (ideal < 0 || arrived < 0) {
          ++lost;
          continue;
        }
        // Frame times wrap at 2^32: the difference is taken in that ring.
        lateness.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(arrived - ideal)));
      }
    }
  }
  if (lateness.empty()) {
    state.SkipWithError("no repeat arrived on both ports");
    return;
  }

  const double ms_per_frame = 1e3 / rate;
  state.counters["late_median_ms"] = Percentile(lateness, 0.5) * ms_per_frame;
  state.counters["late_p99_ms"] = Percentile(lateness, 0.99) * ms_per_frame;
  state.counters["late_max_ms"] = static_cast<double>(*std::max_element(lateness.begin(), lateness.end())) * ms_per_frame;
  state.counters["late_min_ms"] = static_cast<double>(*std::min_element(lateness.begin(), lateness.end())) * ms_per_frame;
  state.counters["jitter_ms"] = (Percentile(lateness, 0.99) - Percentile(lateness, 0.01)) * ms_per_frame;
  state.counters["repeats"] = static_cast<double>(lateness.size());
  state.counters["lost"] = lost;
  state.counters["feed_wake_max_ms"] = static_cast<double>(worst_wake) / 1e6;
  state.counters["period_ms"] = period * ms_per_frame;
}
BENCHMARK(BM_JackEchoLateness)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vantel::bench
