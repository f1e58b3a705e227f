// How close to the file's times the MIDI file player's events leave and
// arrive. Reports figures; asserts nothing.
//
// BM_SequencerLateness: a piece of notes played to a sink that does nothing;
//   the sequencer's own measure of how late each event left against its
//   deadline (wake-up and scheduling only), mean and worst, in us.
// BM_JackPlayLateness: the same piece played through MmMidiSink (the JACK
//   backend) to a plain libjack client, which stamps each note-on with the
//   frame it arrived at (jack_last_frame_time + its offset) turned into JACK
//   time (jack_frames_to_time, the monotonic clock in microseconds). Lateness
//   is that time minus (the moment Play was called + the event's time in the
//   file): median, 99th percentile and worst, in us. RtMidi writes what it
//   is given at the start of the next cycle, so the figures lie between 0
//   and about one JACK period (period_us); the sequencer's own figures are
//   reported beside them.
// BM_ParseMidiFile: reading a file of 20 000 events from memory.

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
#include <string>
#include <thread>
#include <vector>

#include "platform/media/smf/midi_file.hpp"
#include "platform/media/smf/midi_sequencer.hpp"
#include "platform/media/smf/midi_sink.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/platform/media/smf/smf_bytes.hpp"

namespace vantel::media {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 400;

// Note-ons at uneven steps of 11 to 17 ms, each with its note-off 5 ms
// later, on one channel: about six seconds. A millisecond a tick.
std::vector<std::uint8_t> NotePiece(int notes) {
  test::TrackBody track;
  std::uint32_t last = 0;
  std::uint32_t on = 0;
  for (int i = 0; i < notes; ++i) {
    on += 11 + static_cast<std::uint32_t>(i * 5 % 7);
    const auto key = static_cast<std::uint8_t>(36 + i % 60);
    track.At(on - last, {0x90, key, 0x64}).At(5, {0x80, key, 0x40});
    last = on + 5;
  }
  track.At(0, test::EndOfTrack());
  return test::Smf(0, 500, {track.Chunk()});
}

std::shared_ptr<const MidiFile> ParsedPiece(int notes) {
  MidiFileResult result = ParseMidiFile(NotePiece(notes));
  if (!std::holds_alternative<MidiFile>(result)) return nullptr;
  return std::make_shared<const MidiFile>(std::get<MidiFile>(std::move(result)));
}

class NullSink final : public MidiSink {
 public:
  bool SendShort(std::uint32_t) override { return true; }
  bool SendSysEx(std::span<const std::uint8_t>) override { return true; }
};

// Waits for the end of a play.
class EndWait {
 public:
  MidiSequencer::Finished Callback() {
    return [this](SequencerEnd) { done_.store(true, std::memory_order_release); };
  }
  bool Wait(std::chrono::seconds timeout) const {
    const auto end = Clock::now() + timeout;
    while (!done_.load(std::memory_order_acquire) && Clock::now() < end) std::this_thread::sleep_for(1ms);
    return done_.load(std::memory_order_acquire);
  }

 private:
  std::atomic<bool> done_{false};
};

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void ReportSequencer(benchmark::State& state, const MidiSequencer& sequencer) {
  const MidiSequencer::Lateness late = sequencer.MeasuredLateness();
  state.counters["seq_events"] = static_cast<double>(late.events);
  state.counters["seq_late_mean_us"] =
      late.events == 0 ? 0 : static_cast<double>(late.total.count()) / static_cast<double>(late.events) / 1000.0;
  state.counters["seq_late_worst_us"] = static_cast<double>(late.worst.count()) / 1000.0;
}

void BM_SequencerLateness(benchmark::State& state) {
  const auto file = ParsedPiece(kNotes);
  if (!file) {
    state.SkipWithError("the piece does not parse");
    return;
  }
  for (auto _ : state) {
    NullSink sink;
    EndWait end;
    MidiSequencer sequencer(file, sink, end.Callback());
    sequencer.Play();
    if (!end.Wait(30s)) state.SkipWithError("the piece did not end");
    ReportSequencer(state, sequencer);
  }
}
BENCHMARK(BM_SequencerLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The receiving JACK client -------------------------------------------------

void Quiet(const char*) {}

struct ClientCloser {
  void operator()(jack_client_t* client) const noexcept {
    jack_deactivate(client);
    jack_client_close(client);
  }
};

// Keeps the JACK time of every note-on (and whether a clock arrived), in a
// buffer made beforehand: the process callback allocates nothing.
class Receiver {
 public:
  bool Open() {
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    const std::string name = "vantel-media-bench-" + std::to_string(::getpid());
    client_.reset(jack_client_open(name.c_str(), JackNoStartServer, &status));
    if (!client_) return false;
    port_ = jack_port_register(client_.get(), "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_.get(), &Receiver::Process, this);
    return port_ != nullptr && jack_activate(client_.get()) == 0;
  }
  std::string PortName() const { return jack_port_name(port_); }
  jack_client_t* Client() const { return client_.get(); }
  bool ClockSeen() const { return clock_seen_.load(std::memory_order_acquire); }
  std::size_t Count() const { return count_.load(std::memory_order_acquire); }
  // JACK times (us) of the note-ons so far.
  std::vector<std::int64_t> Arrivals() const {
    return {arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(Count())};
  }

 private:
  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<Receiver*>(self_pointer);
    void* buffer = jack_port_get_buffer(self.port_, frames);
    const jack_nframes_t cycle_start = jack_last_frame_time(self.client_.get());
    const jack_nframes_t events = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
      if (event.buffer[0] == 0xF8) self.clock_seen_.store(true, std::memory_order_release);
      if (event.size != 3 || (event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) continue;
      const std::size_t at = self.count_.load(std::memory_order_relaxed);
      if (at == self.arrivals_.size()) continue;
      self.arrivals_[at] = static_cast<std::int64_t>(jack_frames_to_time(self.client_.get(), cycle_start + event.time));
      self.count_.store(at + 1, std::memory_order_release);
    }
    return 0;
  }

  std::unique_ptr<jack_client_t, ClientCloser> client_;
  jack_port_t* port_ = nullptr;
  std::array<std::int64_t, 4096> arrivals_{};
  std::atomic<std::size_t> count_{0};
  std::atomic<bool> clock_seen_{false};
};

std::int32_t OutputFor(const std::string& port) {
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end) {
    const std::uint32_t count = mm::MidiOutGetNumDevs();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (mm::MidiOutGetPortId(std::int32_t(i)) == port) return std::int32_t(i);
    }
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// Microseconds to add to a steady_clock reading to get JACK time.
std::int64_t JackMinusSteadyUs() {
  const auto steady = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  return static_cast<std::int64_t>(jack_get_time()) - steady;
}

void BM_JackPlayLateness(benchmark::State& state) {
  const auto file = ParsedPiece(kNotes);
  Receiver receiver;
  if (!file || !receiver.Open()) {
    state.SkipWithError("no JACK server running");
    return;
  }
  if (mm::SelectMidiBackend(mm::MidiBackendKind::kJack) != mm::MmResult::kNoError &&
      mm::ActiveMidiBackend() != mm::MidiBackendKind::kJack) {
    state.SkipWithError("the MIDI layer cannot use the JACK server");
    return;
  }
  const std::int32_t device = OutputFor(receiver.PortName());
  std::string reason;
  std::unique_ptr<MmMidiSink> sink = device < 0 ? nullptr : MmMidiSink::Open(device, &reason);
  if (!sink) {
    state.SkipWithError("the receiver's port does not open as a MIDI output");
    return;
  }
  for (const auto end = Clock::now() + 10s; !receiver.ClockSeen() && Clock::now() < end;) {
    sink->SendShort(0xF8);
    std::this_thread::sleep_for(20ms);
  }
  if (!receiver.ClockSeen()) {
    state.SkipWithError("nothing reached the receiver within 10 s");
    return;
  }
  std::this_thread::sleep_for(200ms);  // the last clocks through

  std::vector<std::int64_t> note_on_us;
  for (const MidiFileEvent& event : file->events) {
    if ((event.short_message & 0xF0) == 0x90) note_on_us.push_back(event.time_us);
  }
  for (auto _ : state) {
    EndWait end;
    MidiSequencer sequencer(file, *sink, end.Callback());
    const std::int64_t offset_us = JackMinusSteadyUs();
    const Clock::time_point start = Clock::now();
    sequencer.Play();
    if (!end.Wait(30s)) {
      state.SkipWithError("the piece did not end");
      return;
    }
    std::this_thread::sleep_for(200ms);  // the last cycle through
    const std::vector<std::int64_t> arrivals = receiver.Arrivals();
    if (arrivals.size() != note_on_us.size()) {
      state.SkipWithError("notes were lost on the way");
      return;
    }
    const std::int64_t start_jack_us =
        std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count() + offset_us;
    std::vector<double> late;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      late.push_back(static_cast<double>(arrivals[i] - (start_jack_us + note_on_us[i])));
    }
    state.counters["notes"] = static_cast<double>(late.size());
    state.counters["late_median_us"] = Percentile(late, 0.5);
    state.counters["late_p99_us"] = Percentile(late, 0.99);
    state.counters["late_worst_us"] = *std::max_element(late.begin(), late.end());
    state.counters["late_least_us"] = *std::min_element(late.begin(), late.end());
    state.counters["period_us"] =
        1e6 * jack_get_buffer_size(receiver.Client()) / jack_get_sample_rate(receiver.Client());
    ReportSequencer(state, sequencer);
  }
}
BENCHMARK(BM_JackPlayLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseMidiFile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = NotePiece(10000);
  for (auto _ : state) {
    MidiFileResult result = ParseMidiFile(bytes);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseMidiFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::media
