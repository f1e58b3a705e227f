// The engine's interrupt-time paths on null services: the input callback
// for one note, one short message packed and sent, and the event queues
// with 10, 1 000 and 100 000 events waiting.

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

class FixedClock final : public Clock {
 public:
  std::uint32_t Milliseconds() const noexcept override { return 0; }
};

struct NullRig {
  explicit NullRig(std::uint32_t pool = kDefaultEventPoolCapacity)
      : engine({midi, clock, windows, timer, pool}) {
    engine.Output().Start(0);
  }
  NullMidi midi;
  FixedClock clock;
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

}  // namespace
}  // namespace vantel::engine
