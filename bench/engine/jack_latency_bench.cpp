// How long a note from an external keyboard takes through Vantel on a JACK
// server, against the least any JACK MIDI program can do: a plain thru
// client. Needs a running JACK server (scripts/services.sh starts the dummy
// one the tests use); without one it reports an error and measures nothing.
//
// One sender client writes each note-on at a known frame of its cycle; it is
// connected both to
//   A  a thru client that copies its input to its output in its process
//      callback, event by event, at the same offsets, and
//   B  the engine's MIDI input, opened with MIDIHANDLER the way the program
//      opens it (no split, output channel 0), whose callback plays the note
//      through the engine's output device, opened with STARTMIDI,
// and one receiver client has an input port for each path. A path's latency
// is the receiver's frame time of the note (jack_last_frame_time + the
// event's offset) minus the sender's. Each note goes down both paths in the
// same cycle, so the two figures of a note met the same server conditions.
//
// Counters, per path: median and 99th percentile in frames and microseconds;
// and the per-note difference B - A, median and 99th percentile, in JACK
// periods. The time column is one round (one note out and back), which is
// mostly waiting for the server's cycles: the counters are the result.
//
// Arg 0: the sender writes every note at the start of its cycle. Arg 1: the
// offsets sweep the whole period, as notes from a real keyboard would fall.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/jack_bench_support.hpp"
#include "engine/notevia.hpp"
#include "platform/mm/midi_devices.hpp"

namespace vantel::bench {
namespace {

using jack_support::ClientHandle;
using jack_support::OpenClient;
using jack_support::Percentile;

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kNotes = 300;
constexpr auto kNoteTimeout = 2s;
constexpr auto kConnectTimeout = 10s;

// ---- Plain libjack clients ---------------------------------------------------

std::string FullName(jack_port_t* port) { return jack_port_name(port); }

// Writes one note-on (and its note-off right after it) per request, at the
// requested offset of its next cycle, and publishes the frame it wrote to.
class Sender {
 public:
  bool Open() {
    client_ = OpenClient("sender");
    if (!client_) return false;
    out_ = jack_port_register(client_.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_.get(), &Sender::Process, this);
    return out_ != nullptr && jack_activate(client_.get()) == 0;
  }
  jack_client_t* Client() const { return client_.get(); }
  std::string PortName() const { return FullName(out_); }

  // Clears the previous note's frame, then asks for a note.
  void Request(std::uint8_t note, jack_nframes_t offset) {
    sent_.store(0, std::memory_order_relaxed);
    request_.store(kPending | (std::uint64_t{offset} << 8) | note, std::memory_order_release);
  }
  // The frame the requested note was written at, once it has been.
  std::optional<jack_nframes_t> SentFrame() const {
    const std::uint64_t sent = sent_.load(std::memory_order_acquire);
    if (sent == 0) return std::nullopt;
    return static_cast<jack_nframes_t>(sent);
  }

 private:
  static constexpr std::uint64_t kPending = std::uint64_t{1} << 40;

  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<Sender*>(self_pointer);
    void* buffer = jack_port_get_buffer(self.out_, frames);
    jack_midi_clear_buffer(buffer);
    const std::uint64_t request = self.request_.exchange(0, std::memory_order_acquire);
    if (request == 0) return 0;
    const auto note = static_cast<std::uint8_t>(request & 0x7F);
    const jack_nframes_t offset = std::min<jack_nframes_t>(static_cast<jack_nframes_t>(request >> 8) & 0xFFFFFF, frames - 1);
    const std::uint8_t on[] = {0x90, note, 100};
    const std::uint8_t off[] = {0x80, note, 64};
    jack_midi_event_write(buffer, offset, on, sizeof on);
    jack_midi_event_write(buffer, offset, off, sizeof off);
    const jack_nframes_t frame = jack_last_frame_time(self.client_.get()) + offset;
    self.sent_.store((std::uint64_t{1} << 32) | frame, std::memory_order_release);
    return 0;
  }

  ClientHandle client_;
  jack_port_t* out_ = nullptr;
  std::atomic<std::uint64_t> request_{0};
  std::atomic<std::uint64_t> sent_{0};  // bit 32 set once written, frame below
};

// Path A: every event of its input copied to its output at the same offset.
class ThruClient {
 public:
  bool Open() {
    client_ = OpenClient("thru");
    if (!client_) return false;
    in_ = jack_port_register(client_.get(), "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_.get(), &ThruClient::Process, this);
    return in_ != nullptr && out_ != nullptr && jack_activate(client_.get()) == 0;
  }
  std::string InName() const { return FullName(in_); }
  std::string OutName() const { return FullName(out_); }

 private:
  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<ThruClient*>(self_pointer);
    void* in = jack_port_get_buffer(self.in_, frames);
    void* out = jack_port_get_buffer(self.out_, frames);
    jack_midi_clear_buffer(out);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, in, i) == 0) jack_midi_event_write(out, event.time, event.buffer, event.size);
    }
    return 0;
  }

  ClientHandle client_;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
};

enum Path : std::size_t { kThru = 0, kVantel = 1, kPaths = 2 };

// One input port per path; keeps the frame time of the latest note-on on
// each, with its note, so a late note from an earlier round is told apart.
class Receiver {
 public:
  bool Open() {
    client_ = OpenClient("receiver");
    if (!client_) return false;
    ports_[kThru] = jack_port_register(client_.get(), "thru", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ports_[kVantel] = jack_port_register(client_.get(), "vantel", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_.get(), &Receiver::Process, this);
    return ports_[kThru] != nullptr && ports_[kVantel] != nullptr && jack_activate(client_.get()) == 0;
  }
  std::string PortName(Path path) const { return FullName(ports_[path]); }

  void Forget() {
    for (auto& last : last_) last.store(0, std::memory_order_relaxed);
  }
  // The frame time at which `note` arrived on `path`, once it has.
  std::optional<jack_nframes_t> Arrival(Path path, std::uint8_t note) const {
    const std::uint64_t last = last_[path].load(std::memory_order_acquire);
    if ((last >> 32) != std::uint64_t{note} + 1) return std::nullopt;
    return static_cast<jack_nframes_t>(last);
  }

 private:
  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<Receiver*>(self_pointer);
    const jack_nframes_t cycle_start = jack_last_frame_time(self.client_.get());
    for (std::size_t path = 0; path < kPaths; ++path) {
      void* in = jack_port_get_buffer(self.ports_[path], frames);
      const jack_nframes_t count = jack_midi_get_event_count(in);
      for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size != 3) continue;
        if ((event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) continue;
        const std::uint64_t note = event.buffer[1];
        self.last_[path].store(((note + 1) << 32) | (cycle_start + event.time), std::memory_order_release);
      }
    }
    return 0;
  }

  ClientHandle client_;
  std::array<jack_port_t*, kPaths> ports_{};
  std::array<std::atomic<std::uint64_t>, kPaths> last_{};
};

// ---- Vantel's side -----------------------------------------------------------

// The engine's input opened on the sender's port and its output started on
// the receiver's Vantel port, as the program would; closed again at the end.
class VantelPath {
 public:
  ~VantelPath() {
    if (input_ != 0) {
      mm::MidiInReset(input_);
      mm::MidiInClose(input_);
    }
    if (started_) notevia::EndMidi();
  }

  // An empty text on success, else what went wrong.
  std::string Open(const std::string& sender_port, const std::string& receiver_port) {
    if (mm::SelectMidiBackend(mm::MidiBackendKind::kJack) != mm::MmResult::kNoError &&
        mm::ActiveMidiBackend() != mm::MidiBackendKind::kJack) {
      return "the MIDI layer cannot use the JACK server";
    }
    const std::optional<std::int16_t> output = FindOutput(receiver_port);
    if (!output) return "the receiver's port is not among the MIDI outputs";
    if (!notevia::StartMidi(*output)) return "STARTMIDI failed on the receiver's port";
    started_ = true;

    const std::optional<std::int16_t> input = FindInput(sender_port);
    if (!input) return "the sender's port is not among the MIDI inputs";
    notevia::SetMainHandle(0);
    notevia::SetMidiInParams({.output_channel = 0, .upper_channel = 0, .lower_channel = 0, .split_point = -1,
                              .upper_velocity = -1, .lower_velocity = -1, .upper_shift = 0, .lower_shift = 0});
    if (mm::MidiInOpen(&input_, *input, notevia::MidiHandler(), 0) != mm::MmResult::kNoError) {
      input_ = 0;
      return "the sender's port does not open as a MIDI input";
    }
    if (mm::MidiInStart(input_) != mm::MmResult::kNoError) return "the MIDI input does not start";
    return {};
  }

 private:
  static std::optional<std::int16_t> FindOutput(const std::string& port) {
    const int count = notevia::MidiOutDevs();
    for (std::int16_t device = 0; device < count; ++device) {
      if (mm::MidiOutGetPortId(device) == port) return device;
    }
    return std::nullopt;
  }
  static std::optional<std::int16_t> FindInput(const std::string& port) {
    const int count = notevia::MidiInDevs();
    for (std::int16_t device = 0; device < count; ++device) {
      if (mm::MidiInGetPortId(device) == port) return device;
    }
    return std::nullopt;
  }

  mm::MidiInHandle input_ = 0;
  bool started_ = false;
};

// ---- The measurement -----------------------------------------------------------

struct Rig {
  Sender sender;
  ThruClient thru;
  Receiver receiver;
  VantelPath vantel;
  jack_nframes_t period = 0;
  jack_nframes_t rate = 0;

  std::string Open() {
    if (!sender.Open() || !thru.Open() || !receiver.Open()) return "no JACK server running";
    jack_client_t* client = sender.Client();
    period = jack_get_buffer_size(client);
    rate = jack_get_sample_rate(client);
    if (jack_connect(client, sender.PortName().c_str(), thru.InName().c_str()) != 0 ||
        jack_connect(client, thru.OutName().c_str(), receiver.PortName(kThru).c_str()) != 0) {
      return "the thru client cannot be connected";
    }
    return vantel.Open(sender.PortName(), receiver.PortName(kVantel));
  }
};

struct Round {
  std::int64_t latency[kPaths] = {};  // frames
};

// One note down both paths; nullopt when either did not deliver in time.
std::optional<Round> SendNote(Rig& rig, std::uint8_t note, jack_nframes_t offset) {
  rig.receiver.Forget();
  rig.sender.Request(note, offset);
  const auto deadline = SteadyClock::now() + kNoteTimeout;
  std::optional<jack_nframes_t> sent;
  std::optional<jack_nframes_t> arrived[kPaths];
  while (SteadyClock::now() < deadline) {
    if (!sent) sent = rig.sender.SentFrame();
    for (std::size_t path = 0; path < kPaths; ++path) {
      if (!arrived[path]) arrived[path] = rig.receiver.Arrival(static_cast<Path>(path), note);
    }
    if (sent && arrived[kThru] && arrived[kVantel]) {
      Round round;
      // Frame times wrap at 2^32: the difference is taken in that ring.
      for (std::size_t path = 0; path < kPaths; ++path) {
        round.latency[path] = static_cast<std::int32_t>(*arrived[path] - *sent);
      }
      return round;
    }
    std::this_thread::sleep_for(100us);
  }
  return std::nullopt;
}

// New connections may miss the server's first cycles: notes until one has
// come down both paths.
bool WaitUntilConnected(Rig& rig) {
  const auto deadline = SteadyClock::now() + kConnectTimeout;
  while (SteadyClock::now() < deadline) {
    if (SendNote(rig, 1, 0)) return true;
  }
  return false;
}

void BM_JackInputToOutput(benchmark::State& state) {
  const bool sweep = state.range(0) != 0;
  Rig rig;
  if (const std::string error = rig.Open(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!WaitUntilConnected(rig)) {
    state.SkipWithError("no note came down both paths within 10 s");
    return;
  }

  std::vector<std::int64_t> latency[kPaths];
  std::vector<std::int64_t> difference;
  int lost = 0;
  int index = 0;
  for (auto _ : state) {
    // Notes 40..99 in turn; offsets stepping by a prime cover the period.
    const auto note = static_cast<std::uint8_t>(40 + index % 60);
    const jack_nframes_t offset = sweep ? static_cast<jack_nframes_t>(index) * 97u % rig.period : 0;
    ++index;
    const std::optional<Round> round = SendNote(rig, note, offset);
    if (!round) {
      ++lost;
      continue;
    }
    for (std::size_t path = 0; path < kPaths; ++path) latency[path].push_back(round->latency[path]);
    difference.push_back(round->latency[kVantel] - round->latency[kThru]);
  }
  if (difference.empty()) {
    state.SkipWithError("every note was lost");
    return;
  }

  const double microseconds_per_frame = 1e6 / rig.rate;
  const char* names[kPaths] = {"A_thru", "B_vantel"};
  for (std::size_t path = 0; path < kPaths; ++path) {
    const double median = Percentile(latency[path], 0.5);
    const double p99 = Percentile(latency[path], 0.99);
    state.counters[std::string(names[path]) + "_median_frames"] = median;
    state.counters[std::string(names[path]) + "_p99_frames"] = p99;
    state.counters[std::string(names[path]) + "_median_us"] = median * microseconds_per_frame;
    state.counters[std::string(names[path]) + "_p99_us"] = p99 * microseconds_per_frame;
  }
  state.counters["B-A_median_periods"] = Percentile(difference, 0.5) / rig.period;
  state.counters["B-A_p99_periods"] = Percentile(difference, 0.99) / rig.period;
  state.counters["B-A_max_periods"] = static_cast<double>(*std::max_element(difference.begin(), difference.end())) / rig.period;
  state.counters["period_frames"] = rig.period;
  state.counters["rate_hz"] = rig.rate;
  state.counters["lost"] = lost;
}
BENCHMARK(BM_JackInputToOutput)->ArgName("swept")->Arg(0)->Arg(1)->Iterations(kNotes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel::bench
