// The periodic timer's schedule on this machine, and the cost of one short
// message on the send path. Reports figures; asserts nothing.
//
// BM_TimerLateness runs a 5 ms timer for 10 s and reports, in microseconds,
// the median and 99th percentile of the tick period and of each tick's
// lateness against its absolute deadline, the worst lateness, the deadlines
// skipped, and whether the thread got real-time priority.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "platform/mm/timer.hpp"

namespace vantel::mm {
namespace {

using Clock = std::chrono::steady_clock;

struct TickRecord {
  std::vector<int64_t> arrivals_ns;   // when each callback ran
  std::vector<int64_t> lateness_ns;   // arrival minus its deadline
};

void RecordTick(uint16_t, uint16_t, uintptr_t user, uintptr_t deadline_ns, uintptr_t) {
  auto* record = reinterpret_cast<TickRecord*>(user);
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  // Reserved beforehand: the tick allocates nothing while within capacity.
  if (record->arrivals_ns.size() == record->arrivals_ns.capacity()) return;
  record->arrivals_ns.push_back(now);
  record->lateness_ns.push_back(now - static_cast<int64_t>(deadline_ns));
}

double Percentile(std::vector<int64_t> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return static_cast<double>(values[index]) / 1000.0;  // microseconds
}

void BM_TimerLateness(benchmark::State& state) {
  constexpr uint32_t kPeriodMs = 5;
  const auto run_for = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    TickRecord record;
    const size_t expected = static_cast<size_t>(run_for / std::chrono::milliseconds(kPeriodMs)) + 16;
    record.arrivals_ns.reserve(expected);
    record.lateness_ns.reserve(expected);
    PeriodicTimer timer;
    if (!timer.Start(kPeriodMs, kPeriodMs, RecordTick, reinterpret_cast<uintptr_t>(&record))) {
      state.SkipWithError("the timer did not start");
      return;
    }
    std::this_thread::sleep_for(run_for);
    timer.Stop();

    std::vector<int64_t> periods;
    for (size_t i = 1; i < record.arrivals_ns.size(); ++i) {
      periods.push_back(record.arrivals_ns[i] - record.arrivals_ns[i - 1]);
    }
    state.counters["ticks"] = static_cast<double>(timer.Ticks());
    state.counters["skipped"] = static_cast<double>(timer.SkippedTicks());
    state.counters["real_time"] = timer.RealTime() ? 1 : 0;
    state.counters["period_median_us"] = Percentile(periods, 0.5);
    state.counters["period_p99_us"] = Percentile(periods, 0.99);
    state.counters["late_median_us"] = Percentile(record.lateness_ns, 0.5);
    state.counters["late_p99_us"] = Percentile(record.lateness_ns, 0.99);
    state.counters["late_worst_us"] = Percentile(record.lateness_ns, 1.0);
  }
}
BENCHMARK(BM_TimerLateness)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One note through MidiOutShortMsg to a loopback port (lock, pack, record).
void BM_ShortMessageToLoopback(benchmark::State& state) {
  SelectMidiBackend(MidiBackendKind::kLoopback);
  LoopbackPortOptions options;
  options.name = "Bench Synth";
  options.capacity = 1 << 16;
  LoopbackOutputPort port(options);
  MidiOutGetNumDevs();
  MidiOutHandle handle = 0;
  if (MidiOutOpen(&handle, 0) != MmResult::kNoError) {
    state.SkipWithError("no loopback device");
    return;
  }
  size_t sent = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MidiOutShortMsg(handle, 0x643C90));
    if (++sent == options.capacity) {  // keep recording without allocating
      state.PauseTiming();
      port.Take();
      sent = 0;
      state.ResumeTiming();
    }
  }
  MidiOutClose(handle);
}
BENCHMARK(BM_ShortMessageToLoopback);

}  // namespace
}  // namespace vantel::mm
