// The arpeggio's tempo on the real timer with the machine loaded: one held
// note stepping every 100 ms for 1 000 steps while busy threads compete for
// the cores and window code holds the engine's lock now and then (1 ms in
// every 4, as a long pattern-table operation would), so that some ticks
// are skipped. Every note-on is stamped on the monotonic clock as it leaves
// the engine; each step's offset is measured from its place on the grid the
// first step starts (first step + k x period).
//
// Counters: worst_offset_ms (the largest distance of a step from its grid
// point), drift_ms (the cumulative drift: how far the grid of the last
// hundred steps lies behind that of the first hundred), mean_period_ms,
// late_steps (steps more than one tick off their grid point). Two runs: the ticks' nominal times, as the engine
// runs, and the time each tick's thread woke up (the timer's deadline
// dropped), for comparison.
//
// Takes 100 s per run: `engine_arpeggio_bench --benchmark_filter=...`.
// VANTEL_BENCH_BUSY_THREADS sets the number of busy threads (default: two
// more than the machine has cores, so that the timer's thread has to wait
// for one).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/platform_services.hpp"
#include "engine/short_message.hpp"

namespace vantel::engine {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint8_t kChannel = 0;
constexpr std::uint16_t kIntervalMs = 100;

// Note-on times, in nanoseconds of the monotonic clock; the timer thread is
// the only writer.
struct Stamps {
  explicit Stamps(std::size_t capacity) : times(capacity) {}
  std::vector<std::int64_t> times;
  std::atomic<std::size_t> count{0};
};

class StampingDevice final : public OutputDevice {
 public:
  explicit StampingDevice(Stamps& stamps) : stamps_(stamps) {}
  std::uint32_t SendShort(std::uint32_t message) noexcept override {
    if (KindOf(message) != 9) return 0;
    const std::size_t at = stamps_.count.load(std::memory_order_relaxed);
    if (at < stamps_.times.size()) {
      stamps_.times[at] = SteadyClock::now().time_since_epoch().count();
      stamps_.count.store(at + 1, std::memory_order_release);
    }
    return 0;
  }
  std::unique_ptr<LongMessage> SendLong(std::span<const std::uint8_t>) override { return nullptr; }

 private:
  Stamps& stamps_;
};

class StampingMidi final : public MidiSystem {
 public:
  explicit StampingMidi(Stamps& stamps) : stamps_(stamps) {}
  std::uint16_t OutputCount() override { return 1; }
  std::uint16_t InputCount() override { return 0; }
  std::optional<OutputCapabilities> OutputCapabilitiesOf(std::int16_t) override {
    return OutputCapabilities{0, 0, 0x0100, "Stamps"};
  }
  std::unique_ptr<OutputDevice> OpenOutput(std::int16_t) override { return std::make_unique<StampingDevice>(stamps_); }

 private:
  Stamps& stamps_;
};

class NoWindows final : public WindowMessages {
 public:
  void Post(std::uint16_t, std::uint16_t, std::uint16_t, std::int32_t) noexcept override {}
  std::int32_t Send(std::uint16_t, std::uint16_t, std::uint16_t, std::int32_t) override { return 0; }
};

// The platform's timer with each tick's deadline dropped: the engine then
// works on the time the tick's thread woke up.
class WokenUpTimer final : public TimerService {
 public:
  std::int16_t Start(std::uint16_t period_ms, std::uint16_t resolution_ms, Callback callback, void* context) override {
    callback_ = callback;
    context_ = context;
    return timer_.Start(period_ms, resolution_ms, &WokenUpTimer::Tick, this);
  }
  void Stop(std::int16_t id) override { timer_.Stop(id); }

 private:
  static void Tick(void* context, std::optional<std::uint32_t>) noexcept {
    auto* self = static_cast<WokenUpTimer*>(context);
    self->callback_(self->context_, std::nullopt);
  }
  PlatformTimer timer_;
  Callback callback_ = nullptr;
  void* context_ = nullptr;
};

class BusyThreads {
 public:
  explicit BusyThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        std::uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++spin);
      });
    }
  }
  BusyThreads(const BusyThreads&) = delete;
  BusyThreads& operator=(const BusyThreads&) = delete;
  ~BusyThreads() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Window code taking the engine's lock: a tick that finds it held does
// nothing and the next one makes up.
class LockHolder {
 public:
  explicit LockHolder(EffectScheduler& scheduler)
      : thread_([this, &scheduler] {
          while (!stop_.load(std::memory_order_relaxed)) {
            {
              const auto held = scheduler.Busy().Acquire();
              const auto until = SteadyClock::now() + std::chrono::milliseconds(1);
              while (SteadyClock::now() < until) {
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
          }
        }) {}
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

unsigned BusyThreadCount() {
  const char* text = std::getenv("VANTEL_BENCH_BUSY_THREADS");
  const int count = text != nullptr ? std::atoi(text) : static_cast<int>(std::thread::hardware_concurrency()) + 2;
  return static_cast<unsigned>(std::clamp(count, 0, 64));
}

struct Drift {
  double worst_ms = 0;
  double last_ms = 0;
  double mean_period_ms = 0;
  int late_steps = 0;
};

// Each step's offset from its grid point; the grid is placed where no step
// comes before its point (a step can be late, never early), and the drift
// is how far the last hundred steps lie behind the first hundred (medians).
Drift Measure(std::span<const std::int64_t> times) {
  Drift drift;
  if (times.size() < 2) return drift;
  const double period_ns = kIntervalMs * 1e6;  // 100 ms is a whole number of ticks
  std::vector<double> offsets_ms;
  for (std::size_t k = 0; k < times.size(); ++k) {
    offsets_ms.push_back((static_cast<double>(times[k] - times[0]) - period_ns * static_cast<double>(k)) / 1e6);
  }
  const double grid = *std::min_element(offsets_ms.begin(), offsets_ms.end());
  for (double& offset : offsets_ms) {
    offset -= grid;
    drift.worst_ms = std::max(drift.worst_ms, offset);
    if (offset > EffectScheduler::kPeriodMs + 0.5) ++drift.late_steps;
  }
  const auto median = [](std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  const std::size_t edge = std::min<std::size_t>(100, offsets_ms.size() / 2);
  drift.last_ms = median({offsets_ms.end() - static_cast<std::ptrdiff_t>(edge), offsets_ms.end()}) -
                  median({offsets_ms.begin(), offsets_ms.begin() + static_cast<std::ptrdiff_t>(edge)});
  drift.mean_period_ms = static_cast<double>(times.back() - times.front()) / 1e6 / static_cast<double>(times.size() - 1);
  return drift;
}

template <typename Timer>
void BM_ArpeggioDriftLoaded(benchmark::State& state) {
  const auto steps = static_cast<std::size_t>(state.range(0));
  Drift drift;
  for (auto _ : state) {
    Stamps stamps(steps);
    StampingMidi midi(stamps);
    PlatformClock clock;
    NoWindows windows;
    Timer timer;
    Engine engine({midi, clock, windows, timer});
    if (!engine.Output().Start(0)) {
      state.SkipWithError("no output");
      return;
    }
    engine.Arpeggio().SetChannel(kChannel);
    engine.Arpeggio().SetInterval(kIntervalMs);
    engine.Arpeggio().SetNoteLength(50);
    engine.Effects().SetArpeggiatorOn(true);
    {
      BusyThreads busy(BusyThreadCount());
      LockHolder window_code(engine.Scheduler());
      engine.Effects().NoteIn(9, kChannel, 60, 100);  // "Any key": it keeps playing
      const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kIntervalMs * (steps + 20));
      while (stamps.count.load(std::memory_order_acquire) < steps && SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    engine.Effects().SetArpeggiatorOn(false);
    const std::size_t count = std::min(stamps.count.load(std::memory_order_acquire), steps);
    if (count < steps) {
      state.SkipWithError("the arpeggio did not play every step");
      return;
    }
    drift = Measure(std::span<const std::int64_t>(stamps.times.data(), count));
  }
  state.counters["worst_offset_ms"] = drift.worst_ms;
  state.counters["drift_ms"] = drift.last_ms;
  state.counters["mean_period_ms"] = drift.mean_period_ms;
  state.counters["late_steps"] = drift.late_steps;
  state.counters["busy_threads"] = BusyThreadCount();
}

BENCHMARK_TEMPLATE(BM_ArpeggioDriftLoaded, PlatformTimer)
    ->Name("BM_ArpeggioDriftLoaded/nominal_time")
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_ArpeggioDriftLoaded, WokenUpTimer)
    ->Name("BM_ArpeggioDriftLoaded/woken_up_time")
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace vantel::engine
