#include "platform/media/smf/midi_sequencer.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "platform/media/smf/midi_chase.hpp"

namespace vantel::media {
namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
using std::chrono::microseconds;
using std::chrono::nanoseconds;

constexpr std::uint8_t kSustain = 64;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kReleaseVelocity = 64;

// One step below the engine's multimedia timer, so a burst of events in a
// dense piece never holds up the keyboard's own timing.
void TryRealTimePriority() {
  const int lowest = sched_get_priority_min(SCHED_FIFO);
  const int highest = sched_get_priority_max(SCHED_FIFO);
  if (lowest < 0 || highest < 0) return;
  sched_param param{};
  param.sched_priority = std::min(lowest + 29, highest);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused: normal priority
}

// Wake-ups as close to the deadline as the kernel offers (the default slack
// is 50 us).
void SetFineTimerSlack() { prctl(PR_SET_TIMERSLACK, 1ul, 0, 0, 0); }

std::int64_t SinceEpochNs(Clock::time_point t) {
  return std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
}

// The notes the sequencer started and that are still on.
class SoundingNotes {
 public:
  void Track(std::uint32_t message) {
    const std::uint8_t kind = message & 0xF0;
    const std::uint8_t channel = message & 0x0F;
    const std::size_t key = message >> 8 & 0x7F;
    const std::uint8_t velocity = message >> 16 & 0x7F;
    if (kind == 0x90 && velocity != 0) {
      on_[channel].set(key);
    } else if (kind == 0x80 || kind == 0x90) {
      on_[channel].reset(key);
    }
  }
  const std::bitset<128>& Channel(std::uint8_t channel) const { return on_[channel]; }
  void Clear() {
    for (auto& channel : on_) channel.reset();
  }

 private:
  std::array<std::bitset<128>, 16> on_{};
};

enum class Command : std::uint8_t { kNone, kPlay, kPause, kSeek };

}  // namespace

struct MidiSequencer::State {
  State(std::shared_ptr<const MidiFile> piece, MidiSink& output, Finished on_finished)
      : file(piece ? std::move(piece) : std::make_shared<const MidiFile>()),
        sink(output),
        finished(std::move(on_finished)),
        end_us(std::max<std::int64_t>(file->length_us, file->events.empty() ? 0 : file->events.back().time_us)),
        stop_us(end_us),
        thread([this](std::stop_token stop) { Run(stop); }) {}

  // ---- The controlling thread ----

  // Hands a command to the sequencer's thread and waits until it has been
  // carried out (silencing and chase sent). From the sequencer's own thread
  // (a `finished` callback) it is carried out at once.
  void Issue(Command what) {
    std::unique_lock lock(mutex);
    command = what;
    if (std::this_thread::get_id() == thread.get_id()) {
      Handle();
      return;
    }
    wake.notify_all();
    wake.wait(lock, [&] { return command == Command::kNone; });
  }

  std::int64_t PublishedPositionUs() const {
    if (published_playing.load(std::memory_order_acquire)) {
      const std::int64_t elapsed_ns =
          SinceEpochNs(Clock::now()) - published_origin_ns.load(std::memory_order_relaxed);
      return std::clamp<std::int64_t>(elapsed_ns / 1000, 0, published_stop_us.load(std::memory_order_relaxed));
    }
    return published_position_us.load(std::memory_order_relaxed);
  }

  // ---- The sequencer's thread ----

  void Run(const std::stop_token& stop) {
    TryRealTimePriority();
    SetFineTimerSlack();
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
      if (command != Command::kNone) {
        Handle();
        wake.notify_all();
        continue;
      }
      if (!playing) {
        wake.wait(lock, stop, [&] { return command != Command::kNone; });
        continue;
      }
      const Clock::time_point due = origin + microseconds(NextDueUs());
      if (Clock::now() < due) {
        wake.wait_until(lock, stop, due, [&] { return command != Command::kNone; });
        continue;
      }
      Advance(lock, due);
    }
    Silence();
  }

  void Handle() {
    switch (command) {
      case Command::kPlay: StartPlaying(); break;
      case Command::kPause: PauseHere(); break;
      case Command::kSeek: SeekTo(); break;
      case Command::kNone: break;
    }
    command = Command::kNone;
  }

  bool Due(const MidiFileEvent& event) const {
    return stop_inclusive ? event.time_us <= stop_us : event.time_us < stop_us;
  }
  bool EventsLeft() const { return next < file->events.size() && Due(file->events[next]); }
  std::int64_t NextDueUs() const { return EventsLeft() ? file->events[next].time_us : stop_us; }

  std::int64_t ElapsedUs() const {
    return std::chrono::duration_cast<microseconds>(Clock::now() - origin).count();
  }

  // Without `to`, or beyond the end, the piece plays to its end and every
  // event is sent; with it, the events before it.
  void SetStop(std::optional<std::int64_t> to_us, std::int64_t from_us) {
    if (!to_us || *to_us >= end_us) {
      stop_us = end_us;
      stop_inclusive = true;
    } else {
      stop_us = std::max(*to_us, from_us);
      stop_inclusive = false;
    }
  }

  void StartPlaying() {
    if (playing) {
      SetStop(command_to_us, std::min(ElapsedUs(), stop_us));
      Publish();
      return;
    }
    SetStop(command_to_us, position_us);
    origin = Clock::now() - microseconds(position_us);
    playing = true;
    Publish();
  }

  void PauseHere() {
    if (playing) {
      position_us = std::clamp<std::int64_t>(ElapsedUs(), 0, stop_us);
      playing = false;
      Publish();
    }
    Silence();
  }

  void SeekTo() {
    playing = false;
    position_us = command_seek_us;
    const auto& events = file->events;
    next = static_cast<std::size_t>(
        std::lower_bound(events.begin(), events.end(), position_us,
                         [](const MidiFileEvent& e, std::int64_t t) { return e.time_us < t; }) -
        events.begin());
    Publish();
    Silence();
    // A port that has gone shows at the next Play.
    for (const MidiFileEvent& event : command_chase) Send(event);
    command_chase.clear();
  }

  // Sends the event that is due, or ends the play at the stop point.
  void Advance(std::unique_lock<std::mutex>& lock, Clock::time_point due) {
    if (!EventsLeft()) {
      Finish(lock, stop_us, SequencerEnd::Completed);
      return;
    }
    const MidiFileEvent& event = file->events[next];
    RecordLateness(Clock::now() - due);
    if (!Send(event)) {
      Finish(lock, event.time_us, SequencerEnd::SendFailed);
      return;
    }
    ++next;
  }

  void Finish(std::unique_lock<std::mutex>& lock, std::int64_t at_us, SequencerEnd end) {
    playing = false;
    position_us = at_us;
    Publish();
    Silence();
    if (!finished) return;
    lock.unlock();
    finished(end);
    lock.lock();
  }

  bool Send(const MidiFileEvent& event) {
    if (event.IsSysEx()) return sink.SendSysEx(file->SysEx(event));
    notes.Track(event.short_message);
    return sink.SendShort(event.short_message);
  }

  // Sustain off, the note-offs of the notes still on, all notes off; on
  // every channel. Failures change nothing: a port that has gone has no
  // notes sounding.
  void Silence() {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
      const std::uint32_t control = 0xB0u | channel;
      sink.SendShort(control | std::uint32_t{kSustain} << 8);
      const std::bitset<128>& on = notes.Channel(channel);
      for (std::uint32_t key = 0; key < 128 && on.any(); ++key) {
        if (on.test(key)) sink.SendShort((0x80u | channel) | key << 8 | std::uint32_t{kReleaseVelocity} << 16);
      }
      sink.SendShort(control | std::uint32_t{kAllNotesOff} << 8);
    }
    notes.Clear();
  }

  void RecordLateness(Clock::duration late) {
    const std::int64_t ns = std::max<std::int64_t>(0, std::chrono::duration_cast<nanoseconds>(late).count());
    late_events.store(late_events.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    late_total_ns.store(late_total_ns.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
    if (ns > late_worst_ns.load(std::memory_order_relaxed)) late_worst_ns.store(ns, std::memory_order_relaxed);
  }

  void Publish() {
    published_position_us.store(position_us, std::memory_order_relaxed);
    published_stop_us.store(stop_us, std::memory_order_relaxed);
    published_origin_ns.store(SinceEpochNs(origin), std::memory_order_relaxed);
    published_playing.store(playing, std::memory_order_release);
  }

  const std::shared_ptr<const MidiFile> file;
  MidiSink& sink;
  const Finished finished;
  const std::int64_t end_us;

  std::mutex mutex;
  std::condition_variable_any wake;
  // The command for the thread and its arguments; under `mutex`.
  Command command = Command::kNone;
  std::optional<std::int64_t> command_to_us;
  std::int64_t command_seek_us = 0;
  std::vector<MidiFileEvent> command_chase;

  // The playing state, the thread's own (under `mutex` while it works).
  std::size_t next = 0;
  bool playing = false;
  Clock::time_point origin{};
  std::int64_t position_us = 0;
  std::int64_t stop_us = 0;
  bool stop_inclusive = true;
  SoundingNotes notes;

  // What the controlling thread reads without waiting for the thread.
  std::atomic<bool> published_playing{false};
  std::atomic<std::int64_t> published_origin_ns{0};
  std::atomic<std::int64_t> published_position_us{0};
  std::atomic<std::int64_t> published_stop_us{0};
  std::atomic<std::uint64_t> late_events{0};
  std::atomic<std::int64_t> late_total_ns{0};
  std::atomic<std::int64_t> late_worst_ns{0};

  // Last: started when everything above exists, joined before it goes.
  std::jthread thread;
};

MidiSequencer::MidiSequencer(std::shared_ptr<const MidiFile> file, MidiSink& sink, Finished finished)
    : state_(std::make_unique<State>(std::move(file), sink, std::move(finished))) {}

MidiSequencer::~MidiSequencer() = default;

void MidiSequencer::Play(std::optional<std::uint32_t> to_ms) {
  std::optional<std::int64_t> to_us;
  if (to_ms) to_us = std::int64_t{*to_ms} * 1000;
  {
    std::lock_guard lock(state_->mutex);
    state_->command_to_us = to_us;
  }
  state_->Issue(Command::kPlay);
}

void MidiSequencer::Pause() { state_->Issue(Command::kPause); }

void MidiSequencer::Seek(std::uint32_t position_ms) {
  const std::int64_t position_us = std::min<std::int64_t>(std::int64_t{position_ms} * 1000, state_->end_us);
  // Worked out here, where allocating is fine; the thread only sends it.
  std::vector<MidiFileEvent> chase = ChaseMessages(*state_->file, position_us);
  {
    std::lock_guard lock(state_->mutex);
    state_->command_seek_us = position_us;
    state_->command_chase = std::move(chase);
  }
  state_->Issue(Command::kSeek);
}

bool MidiSequencer::Playing() const { return state_->published_playing.load(std::memory_order_acquire); }

std::uint32_t MidiSequencer::PositionMs() const {
  const std::int64_t position_us = state_->PublishedPositionUs();
  if (position_us >= state_->end_us) return LengthMs();
  return static_cast<std::uint32_t>(position_us / 1000);
}

std::uint32_t MidiSequencer::LengthMs() const {
  return static_cast<std::uint32_t>((state_->end_us + 999) / 1000);
}

MidiSequencer::Lateness MidiSequencer::MeasuredLateness() const {
  Lateness lateness;
  lateness.events = state_->late_events.load(std::memory_order_relaxed);
  lateness.total = nanoseconds(state_->late_total_ns.load(std::memory_order_relaxed));
  lateness.worst = nanoseconds(state_->late_worst_ns.load(std::memory_order_relaxed));
  return lateness;
}

}  // namespace vantel::media
