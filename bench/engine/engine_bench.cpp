// The engine's interrupt-time paths on null services: the input callback
// for one note, one short message packed and sent, the event queues with
// 10, 1 000 and 100 000 events waiting (32 768 for insertions out of time
// order), and the effects at the largest the program can ask of them: the
// note entry scheduling a Forth&Back run of 200 notes with 14 echo repeats,
// the tick that sends all of it, and the ticks of an arpeggio of 50 held
// notes and 25 extras.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/engine.hpp"
#include "engine/message_numbers.hpp"

namespace vantel::engine {
namespace {

class NullDevice final : public OutputDevice {
 public:
  std::uint32_t SendShort(std::uint32_t message) noexcept override {
    benchmark::DoNotOptimize(message);
    return 0;
  }
  std::unique_ptr<LongMessage> SendLong(std::span<const std::uint8_t>) override { return nullptr; }
};

class NullMidi final : public MidiSystem {
 public:
  std::uint16_t OutputCount() override { return 1; }
  std::uint16_t InputCount() override { return 0; }
  std::optional<OutputCapabilities> OutputCapabilitiesOf(std::int16_t) override { return std::nullopt; }
  std::unique_ptr<OutputDevice> OpenOutput(std::int16_t) override { return std::make_unique<NullDevice>(); }
};

class NullWindows final : public WindowMessages {
 public:
  void Post(std::uint16_t, std::uint16_t, std::uint16_t, std::int32_t lparam) noexcept override {
    benchmark::DoNotOptimize(lparam);
  }
  std::int32_t Send(std::uint16_t, std::uint16_t, std::uint16_t, std::int32_t) override { return 0; }
};

class NullTimer final : public TimerService {
 public:
  std::int16_t Start(std::uint16_t, std::uint16_t, Callback, void*) override { return -1; }
  void Stop(std::int16_t) override {}
};

class SettableClock final : public Clock {
 public:
  std::uint32_t Milliseconds() const noexcept override { return now; }
  std::uint32_t now = 0;
};

struct NullRig {
  explicit NullRig(std::uint32_t pool = kDefaultEventPoolCapacity)
      : engine({midi, clock, windows, timer, pool}) {
    engine.Output().Start(0);
  }
  NullMidi midi;
  SettableClock clock;
  NullWindows windows;
  NullTimer timer;
  Engine engine;
};

// One note through split, shift and velocity override, played and posted.
void BM_MidiHandlerNote(benchmark::State& state) {
  NullRig rig;
  rig.engine.Windows().main = 1;
  rig.engine.Input().SetParams({0, 1, 2, 59, 100, -1, 1, -1});
  std::uint32_t note = 40;
  for (auto _ : state) {
    note = note == 80 ? 40 : note + 1;
    rig.engine.Input().Handle(1, ToNumber(InputMessage::Data), 0, 0x640090u | (note << 8), 0);
  }
}
BENCHMARK(BM_MidiHandlerNote);

void BM_MidiMsgToDevice(benchmark::State& state) {
  NullRig rig;
  int note = 0;
  for (auto _ : state) {
    note = (note + 1) & 0x7F;
    benchmark::DoNotOptimize(rig.engine.Output().Send(9, 3, note, 100));
  }
}
BENCHMARK(BM_MidiMsgToDevice);

class NullManager final : public ManagerRoute {
 public:
  void Send(std::int16_t high, std::int16_t low) noexcept override {
    benchmark::DoNotOptimize(high);
    benchmark::DoNotOptimize(low);
  }
};

void BM_MidiMsgToManager(benchmark::State& state) {
  NullRig rig;
  NullManager manager;
  rig.engine.Output().SetManagerRoute(&manager);
  rig.engine.Output().SetUseManager(true);
  int note = 0;
  for (auto _ : state) {
    note = (note + 1) & 0x7F;
    benchmark::DoNotOptimize(rig.engine.Output().Send(9, 3, note, 100));
  }
}
BENCHMARK(BM_MidiMsgToManager);

// The effects' usual case with N events waiting: one event scheduled after
// all of them and the earliest one drained.
void BM_QueueScheduleLaterAndDrainOne(benchmark::State& state) {
  const auto waiting = static_cast<std::uint32_t>(state.range(0));
  EventPool pool(2 * waiting + 16);
  BusyLock busy;
  EventQueue queue(pool);
  const auto held = busy.Acquire();
  for (std::uint32_t t = 0; t < waiting; ++t) queue.Insert(held, {9, 0, 60, 100, t});
  std::uint32_t next = waiting;
  for (auto _ : state) {
    queue.Insert(held, {9, 0, 60, 100, next});
    queue.Drain(held, next - waiting, [](const TimedEvent& event) { benchmark::DoNotOptimize(event); });
    ++next;
  }
}
BENCHMARK(BM_QueueScheduleLaterAndDrainOne)->Arg(10)->Arg(1000)->Arg(100000);

// The costly case: an event due before everything waiting walks past all.
void BM_QueueScheduleEarliestAndDrainIt(benchmark::State& state) {
  const auto waiting = static_cast<std::uint32_t>(state.range(0));
  EventPool pool(2 * waiting + 16);
  BusyLock busy;
  EventQueue queue(pool);
  const auto held = busy.Acquire();
  for (std::uint32_t t = 0; t < waiting; ++t) queue.Insert(held, {9, 0, 60, 100, 1000 + t});
  for (auto _ : state) {
    queue.Insert(held, {9, 0, 60, 100, 999});
    queue.Drain(held, 999, [](const TimedEvent& event) { benchmark::DoNotOptimize(event); });
  }
}
BENCHMARK(BM_QueueScheduleEarliestAndDrainIt)->Arg(10)->Arg(1000)->Arg(100000);

// Events scheduled out of time order with about N waiting: each iteration
// one clock step, the events due then drained, and one event scheduled at a
// pseudo-random time up to 2N steps ahead, so that it lands among the waiting
// ones. The queue starts as it settles: the density of waiting events falls
// from one per step just ahead to none 2N steps ahead, N in all.
void BM_QueueScheduleOutOfOrderAndDrainDue(benchmark::State& state) {
  const auto waiting = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t horizon = 2 * waiting;
  EventPool pool(4 * waiting + 16);
  BusyLock busy;
  EventQueue queue(pool);
  const auto held = busy.Acquire();
  std::uint32_t now = 0;
  for (std::uint32_t ahead = 1, density = 0; ahead <= horizon; ++ahead) {
    density += horizon - ahead + 1;
    if (density < horizon) continue;
    density -= horizon;
    queue.Insert(held, {9, 0, 60, 100, now + ahead});
  }
  std::uint32_t random = 0x9E3779B9u;
  for (auto _ : state) {
    ++now;
    queue.Drain(held, now, [](const TimedEvent& event) { benchmark::DoNotOptimize(event); });
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    queue.Insert(held, {9, 0, 60, 100, now + 1 + random % horizon});
  }
  state.counters["queued"] = queue.Size(held);
}
BENCHMARK(BM_QueueScheduleOutOfOrderAndDrainDue)->Arg(10)->Arg(1000)->Arg(32768);

// N events scheduled in time order into an empty queue, then all drained by
// one tick; per event.
void BM_QueueFillAndDrain(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  EventPool pool(2 * count + 16);
  BusyLock busy;
  EventQueue queue(pool);
  const auto held = busy.Acquire();
  for (auto _ : state) {
    for (std::uint32_t t = 0; t < count; ++t) queue.Insert(held, {9, 0, 60, 100, t});
    queue.Drain(held, count, [](const TimedEvent& event) { benchmark::DoNotOptimize(event); });
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_QueueFillAndDrain)->Arg(10)->Arg(1000)->Arg(100000);

// A whole timer tick with the echo queue on and one event due.
void BM_TimerTickOneDue(benchmark::State& state) {
  NullRig rig;
  rig.engine.Switches().echo_on = true;
  EffectScheduler& scheduler = rig.engine.Scheduler();
  for (auto _ : state) {
    {
      const auto held = scheduler.Busy().Acquire();
      scheduler.Schedule(held, EventQueueId::Echo, {9, 0, 60, 100, 0});
    }
    scheduler.OnTimer();
  }
}
BENCHMARK(BM_TimerTickOneDue);

// ---- The effects -------------------------------------------------------------

constexpr std::uint8_t kChordChannel = 3;
constexpr std::uint16_t kChordDelay = 120;
constexpr std::uint16_t kChordNotes = 200;

// The chord effect at Forth&Back with 200 notes to add and a fixed note
// length, its notes echoed 14 times (the echo's source is the chord
// channel), looping on. The pattern keeps the run within the keyboard, so
// that all of it is played.
void SetUpLargestSchedule(NullRig& rig) {
  ChordEffect& chords = rig.engine.Chords();
  chords.SetupTable(1);
  chords.ParseEntry("Wide", "4,3,5,-5,-3,-4", 0);
  chords.Setup(0);
  chords.SetSourceChannel(kChordChannel);
  chords.SetTargetChannel(kChordChannel);
  chords.SetDelay(kChordDelay);
  chords.SetNotesToAdd(kChordNotes);
  chords.SetPlayType(static_cast<int>(ChordPlayType::ForthAndBack));
  chords.SetLooping(true);
  PseudoEcho& echo = rig.engine.Echo();
  echo.SetSourceChannel(kChordChannel);
  echo.SetRepeatCount(PseudoEcho::kMaxRepeats);
  rig.engine.Effects().SetEchoOn(true);
  rig.engine.Effects().SetChordOn(true);
}

void FlushAll(NullRig& rig) {
  EffectScheduler& scheduler = rig.engine.Scheduler();
  const auto held = scheduler.Busy().Acquire();
  for (auto queue : {EventQueueId::Echo, EventQueueId::Chord, EventQueueId::Loop, EventQueueId::Release}) {
    scheduler.Flush(held, queue);
  }
}

std::uint32_t QueuedEvents(NullRig& rig) {
  EffectScheduler& scheduler = rig.engine.Scheduler();
  const auto held = scheduler.Busy().Acquire();
  std::uint32_t count = 0;
  for (auto queue : {EventQueueId::Echo, EventQueueId::Chord, EventQueueId::Loop, EventQueueId::Release}) {
    count += scheduler.QueuedCount(held, queue);
  }
  return count;
}

// FXNOTEIN from window code for one note-on: about 800 chord events (the
// run up and back, played and released) and the note's 14 echoes.
void BM_FxNoteInLargestSchedule(benchmark::State& state) {
  NullRig rig;
  SetUpLargestSchedule(rig);
  std::uint32_t scheduled = 0;
  for (auto _ : state) {
    rig.engine.Effects().NoteIn(9, kChordChannel, 60, 100);
    state.PauseTiming();
    scheduled = QueuedEvents(rig);
    FlushAll(rig);
    state.ResumeTiming();
  }
  state.counters["events"] = scheduled;
}
BENCHMARK(BM_FxNoteInLargestSchedule);

// The tick that finds all of that due at once (the clock jumped past the
// whole run, as after the lock was held that long): every chord event is
// sent and each chord note echoed 14 times, and the looped note is fed back,
// scheduling its run anew.
void BM_TickDrainingLargestSchedule(benchmark::State& state) {
  NullRig rig;
  SetUpLargestSchedule(rig);
  constexpr std::uint32_t kRunSpan = std::uint32_t{kChordDelay} * (2 * kChordNotes) + 1000;
  for (auto _ : state) {
    state.PauseTiming();
    FlushAll(rig);
    rig.engine.Effects().NoteIn(9, kChordChannel, 60, 100);
    rig.clock.now += kRunSpan;
    state.ResumeTiming();
    rig.engine.Scheduler().OnTimer();
  }
  state.counters["queued after"] = QueuedEvents(rig);
}
BENCHMARK(BM_TickDrainingLargestSchedule);

constexpr int kHeldNotes = 50;
constexpr int kExtraNotes = 25;
constexpr std::uint8_t kArpeggioChannel = 5;

// An arpeggio of 50 played notes (sorted, only held keys) and 25 extras,
// one step every tick.
void SetUpArpeggio(NullRig& rig) {
  Arpeggiator& arpeggiator = rig.engine.Arpeggio();
  arpeggiator.SetChannel(kArpeggioChannel);
  arpeggiator.SetInterval(0);
  arpeggiator.SetMode(static_cast<int>(ArpeggioMode::OnlyHeldKeys));
  arpeggiator.SetSortKeysUp(true);
  arpeggiator.SetExtraNotes(kExtraNotes);
  rig.engine.Effects().SetArpeggiatorOn(true);
  for (int i = 0; i < kHeldNotes; ++i) rig.engine.Effects().NoteIn(9, kArpeggioChannel, 30 + i, 90);
}

void Tick(NullRig& rig) {
  rig.clock.now += EffectScheduler::kPeriodMs;
  rig.engine.Scheduler().OnTimer();
}

// Every tick: one step, one note-on sent, one release queued and the due
// releases sent; one tick in 75 ends a pass and rebuilds.
void BM_ArpeggioTick(benchmark::State& state) {
  NullRig rig;
  SetUpArpeggio(rig);
  for (auto _ : state) Tick(rig);
}
BENCHMARK(BM_ArpeggioTick);

// The dearest tick: the end of a pass with a change pending, which takes
// the extras out, applies the change (a key pressed and released), sorts
// and adds the 25 extras again before it plays.
void BM_ArpeggioRebuildTick(benchmark::State& state) {
  NullRig rig;
  SetUpArpeggio(rig);
  Tick(rig);  // the first pass begins
  for (auto _ : state) {
    state.PauseTiming();
    rig.engine.Effects().NoteIn(9, kArpeggioChannel, 30, 90);
    rig.engine.Effects().NoteIn(8, kArpeggioChannel, 30, 64);
    for (int step = 1; step < kHeldNotes + kExtraNotes; ++step) Tick(rig);
    state.ResumeTiming();
    Tick(rig);
  }
}
BENCHMARK(BM_ArpeggioRebuildTick);

}  // namespace
}  // namespace vantel::engine
