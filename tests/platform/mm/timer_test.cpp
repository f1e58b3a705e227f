// The periodic timer and millisecond time. Timing is checked loosely (shared,
// slow machines); the schedule itself is checked exactly through the
// deadlines the timer hands its callback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm/timer.hpp"

namespace vantel::mm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct TickLog {
  std::mutex mutex;
  std::vector<uintptr_t> deadlines;
  std::vector<uintptr_t> skipped;
  std::atomic<int> ticks{0};
  uint16_t timer_id = 0;
  uint16_t message = 0xFFFF;
  // When set, this tick sleeps so long that later deadlines pass.
  int slow_tick = -1;
  std::chrono::milliseconds slow_for{0};
  PeriodicTimer* stop_from_callback_at = nullptr;

  static void Tick(uint16_t id, uint16_t message, uintptr_t user, uintptr_t deadline,
                   uintptr_t skipped) {
    auto* log = reinterpret_cast<TickLog*>(user);
    {
      std::lock_guard lock(log->mutex);
      log->timer_id = id;
      log->message = message;
      log->deadlines.push_back(deadline);
      log->skipped.push_back(skipped);
    }
    const int tick = log->ticks.fetch_add(1);
    if (tick == log->slow_tick) std::this_thread::sleep_for(log->slow_for);
    if (log->stop_from_callback_at != nullptr && tick == 2) log->stop_from_callback_at->Stop();
  }
  uintptr_t User() { return reinterpret_cast<uintptr_t>(this); }

  bool WaitFor(int count, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (ticks.load() < count) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

constexpr uintptr_t kPeriodNs = 5'000'000;

TEST(PeriodicTimer, FortyTicksAtFiveMillisecondsOnAbsoluteDeadlines) {
  TickLog log;
  PeriodicTimer timer;
  const auto start = Clock::now();
  ASSERT_TRUE(timer.Start(5, 5, TickLog::Tick, log.User()));
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(log.WaitFor(40, 5s));
  const auto elapsed = Clock::now() - start;
  timer.Stop();

  EXPECT_GE(elapsed, 150ms);
  EXPECT_LE(elapsed, 1000ms);
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.timer_id, timer.Id());
  EXPECT_EQ(log.message, 0);
  // Every deadline lies on the grid first + k * period: no drift, whatever
  // the lateness of single ticks, with skipped ones accounted for.
  uintptr_t expected = log.deadlines.front();
  for (size_t i = 0; i < log.deadlines.size(); ++i) {
    expected += log.skipped[i] * kPeriodNs;
    ASSERT_EQ(log.deadlines[i], expected) << "tick " << i;
    expected += kPeriodNs;
  }
  // The grid kept pace with the clock: ticks run plus skipped ones cover
  // the time elapsed.
  const auto grid_ticks = static_cast<int64_t>(timer.Ticks() + timer.SkippedTicks());
  const auto clock_ticks = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 5;
  EXPECT_LE(grid_ticks, clock_ticks + 2);
  EXPECT_GE(grid_ticks, clock_ticks - 5);
}

TEST(PeriodicTimer, AVeryLateTickSkipsToTheNextDeadlineAhead) {
  TickLog log;
  log.slow_tick = 2;
  log.slow_for = 23ms;  // at least three more deadlines pass
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(5, 1, TickLog::Tick, log.User(), /*real_time=*/false));
  ASSERT_TRUE(log.WaitFor(8, 5s));
  timer.Stop();
  std::lock_guard lock(log.mutex);
  EXPECT_GE(log.skipped[3], 3u);
  EXPECT_GE(timer.SkippedTicks(), 3u);
  // Still on the original grid after the skip.
  EXPECT_EQ((log.deadlines[3] - log.deadlines[0]) % kPeriodNs, 0u);
  EXPECT_EQ(log.deadlines[4] - log.deadlines[3], kPeriodNs + log.skipped[4] * kPeriodNs);
}

TEST(PeriodicTimer, StopJoinsAndNoTickFollows) {
  TickLog log;
  PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(2, 0, TickLog::Tick, log.User()));
  EXPECT_FALSE(timer.Start(2, 0, TickLog::Tick, log.User()));  // already running
  ASSERT_TRUE(log.WaitFor(3, 5s));
  timer.Stop();
  EXPECT_FALSE(timer.Running());
  const int after_stop = log.ticks.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(log.ticks.load(), after_stop);
  timer.Stop();  // twice is harmless

  ASSERT_TRUE(timer.Start(2, 0, TickLog::Tick, log.User()));  // and it starts again
  EXPECT_TRUE(log.WaitFor(after_stop + 2, 5s));
}

TEST(PeriodicTimer, CallbackMayStopItsOwnTimer) {
  TickLog log;
  PeriodicTimer timer;
  log.stop_from_callback_at = &timer;
  ASSERT_TRUE(timer.Start(2, 0, TickLog::Tick, log.User()));
  ASSERT_TRUE(log.WaitFor(3, 5s));
  const auto end = Clock::now() + 5s;
  while (timer.Running() && Clock::now() < end) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(log.ticks.load(), 3);
}

TEST(PeriodicTimer, RefusesWhatCannotBeATimer) {
  TickLog log;
  PeriodicTimer timer;
  EXPECT_FALSE(timer.Start(0, 0, TickLog::Tick, log.User()));
  EXPECT_FALSE(timer.Start(1'000'001, 0, TickLog::Tick, log.User()));
  EXPECT_FALSE(timer.Start(5, 5, nullptr, 0));
  EXPECT_FALSE(timer.Running());
  PeriodicTimer other;
  EXPECT_NE(timer.Id(), 0);
  EXPECT_NE(timer.Id(), other.Id());
}

TEST(TimeGetTime, FollowsTheMonotonicClockInMilliseconds) {
  const uint32_t before = TimeGetTime();
  std::this_thread::sleep_for(50ms);
  const uint32_t after = TimeGetTime();
  // Unsigned difference: right across the 32-bit wrap too.
  EXPECT_GE(after - before, 45u);
  EXPECT_LE(after - before, 2000u);
}

}  // namespace
}  // namespace vantel::mm
