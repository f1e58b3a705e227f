#include "platform/mm/timer.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantel::mm {

uint32_t TimeGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
  return static_cast<uint32_t>(ms);  // wraps, as callers expect
}

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
static_assert(sizeof(uintptr_t) >= sizeof(int64_t), "the deadline travels in a uintptr_t");

constexpr uint32_t kMaxPeriodMs = 1'000'000;

// The timer whose callback this thread is running, so Stop and Start called
// from inside a callback never join their own thread.
thread_local const PeriodicTimer::State* running_on_timer = nullptr;

uint16_t NextTimerId() {
  static std::atomic<uint16_t> last{0};
  uint16_t id = 0;
  do {
    id = static_cast<uint16_t>(last.fetch_add(1, std::memory_order_relaxed) + 1);
  } while (id == 0);
  return id;
}

// Above ordinary threads, below the audio server's process threads.
bool TryRealTimePriority() {
  const int lowest = sched_get_priority_min(SCHED_FIFO);
  const int highest = sched_get_priority_max(SCHED_FIFO);
  if (lowest < 0 || highest < 0) return false;
  sched_param param{};
  param.sched_priority = std::min(lowest + 30, highest);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

// The kernel may delay a wake-up by the thread's timer slack to merge it with
// others; a hundredth of the asked resolution, at most the default 50 us.
void SetTimerSlack(uint32_t resolution_ms) {
  const unsigned long slack_ns =
      std::clamp<unsigned long>(static_cast<unsigned long>(resolution_ms) * 10'000ul, 1ul, 50'000ul);
  prctl(PR_SET_TIMERSLACK, slack_ns, 0, 0, 0);
}

}  // namespace

struct PeriodicTimer::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop_requested = false;  // guarded by mutex
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> real_time{false};
  std::atomic<uint64_t> ticks{0};
  std::atomic<uint64_t> skipped{0};
  uint16_t id = NextTimerId();
};

namespace {

struct TickPlan {
  std::chrono::milliseconds period;
  uint32_t resolution_ms;
  TimerCallback callback;
  uintptr_t user;
  bool real_time;
};

// Waits for `deadline`; false when asked to stop meanwhile.
bool SleepUntil(PeriodicTimer::State& state, Clock::time_point deadline) {
  std::unique_lock lock(state.mutex);
  return !state.wake.wait_until(lock, deadline, [&] { return state.stop_requested; });
}

void RunTimer(const std::shared_ptr<PeriodicTimer::State>& state, TickPlan plan,
              Clock::time_point first_deadline) {
  running_on_timer = state.get();
  state->real_time.store(plan.real_time && TryRealTimePriority(), std::memory_order_relaxed);
  SetTimerSlack(plan.resolution_ms);
  Clock::time_point deadline = first_deadline;
  while (SleepUntil(*state, deadline)) {
    // Deadlines that passed while this thread was kept from running are
    // skipped, not made up: the tick runs once for the latest of them.
    const Clock::duration late = Clock::now() - deadline;
    uint64_t skipped = 0;
    if (late >= plan.period) {
      skipped = static_cast<uint64_t>(late / plan.period);
      deadline += plan.period * static_cast<int64_t>(skipped);
      state->skipped.fetch_add(skipped, std::memory_order_relaxed);
    }
    const auto deadline_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    plan.callback(state->id, 0, plan.user, static_cast<uintptr_t>(deadline_ns),
                  static_cast<uintptr_t>(skipped));
    state->ticks.fetch_add(1, std::memory_order_relaxed);
    deadline += plan.period;
  }
  state->running.store(false, std::memory_order_release);
}

}  // namespace

PeriodicTimer::PeriodicTimer() : state_(std::make_shared<State>()) {}

PeriodicTimer::~PeriodicTimer() {
  Stop();
  // Destroyed by its own callback: the thread still holds the state and
  // ends after this tick.
  if (state_->thread.joinable()) state_->thread.detach();
}

bool PeriodicTimer::Start(uint32_t period_ms, uint32_t resolution_ms, TimerCallback callback,
                          uintptr_t user, bool real_time) {
  if (period_ms == 0 || period_ms > kMaxPeriodMs || callback == nullptr) return false;
  if (Running()) return false;
  if (state_->thread.joinable()) {
    if (running_on_timer == state_.get()) return false;
    state_->thread.join();  // a thread that stopped itself from its callback
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->stop_requested = false;
  }
  const TickPlan plan{std::chrono::milliseconds(period_ms), resolution_ms, callback, user, real_time};
  const Clock::time_point first_deadline = Clock::now() + plan.period;
  state_->running.store(true, std::memory_order_release);
  try {
    state_->thread = std::thread(RunTimer, state_, plan, first_deadline);
  } catch (const std::system_error&) {
    state_->running.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void PeriodicTimer::Stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop_requested = true;
  }
  state_->wake.notify_all();
  if (!state_->thread.joinable() || running_on_timer == state_.get()) return;
  state_->thread.join();
}

bool PeriodicTimer::Running() const { return state_->running.load(std::memory_order_acquire); }
uint16_t PeriodicTimer::Id() const { return state_->id; }
bool PeriodicTimer::RealTime() const { return state_->real_time.load(std::memory_order_relaxed); }
uint64_t PeriodicTimer::Ticks() const { return state_->ticks.load(std::memory_order_relaxed); }
uint64_t PeriodicTimer::SkippedTicks() const {
  return state_->skipped.load(std::memory_order_relaxed);
}

}  // namespace vantel::mm
