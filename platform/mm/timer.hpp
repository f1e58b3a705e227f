#pragma once
// The multimedia timer and millisecond time.
//
// A PeriodicTimer calls its callback every `period` milliseconds on a thread
// of its own. Ticks are due at absolute deadlines start + k * period on the
// monotonic clock, so a late tick never pushes later ones back and there is no
// drift. A tick that comes so late that one or more later deadlines have
// already passed does not run the missed ticks back to back: the timer skips
// to the next deadline still ahead and counts the skipped ones (callers such
// as the engine work from the clock, not from the tick count, and catch up
// by time order themselves). The thread runs at real-time priority
// (SCHED_FIFO) when the system grants it, else at normal priority, silently.

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantel::mm {

// timeGetTime: milliseconds of the monotonic clock as a 32-bit count that
// wraps after about 49.7 days. Any thread, no allocation.
uint32_t TimeGetTime();

// The timer callback: (timer id, message, user value, param1, param2).
// message is 0; param1 is this tick's deadline in nanoseconds of the
// monotonic clock and param2 the number of deadlines skipped just before it
// (both informative; the engine's ONMIDITIMER ignores them).
using TimerCallback = void (*)(uint16_t timer_id, uint16_t message, uintptr_t user,
                               uintptr_t param1, uintptr_t param2);

class PeriodicTimer {
 public:
  PeriodicTimer();
  ~PeriodicTimer();  // stops and joins
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Starts the thread; the first tick is due one period from now. False when
  // already running, for a period of 0 or above 1 000 000 ms, a null callback,
  // or when no thread can be made. `resolution_ms` is how far a tick may be
  // moved to save wake-ups (it sets the thread's timer slack); 0 asks for the
  // finest. `real_time` false keeps normal priority.
  bool Start(uint32_t period_ms, uint32_t resolution_ms, TimerCallback callback, uintptr_t user,
             bool real_time = true);
  // Stops and joins the thread; a tick in progress finishes first. From the
  // callback itself it only asks the thread to end after this tick (the join
  // then happens at the next Stop or destruction).
  void Stop();

  bool Running() const;
  // Non-zero, unique among this process's timers; passed to the callback.
  uint16_t Id() const;
  // Whether the thread got SCHED_FIFO.
  bool RealTime() const;
  uint64_t Ticks() const;         // callbacks run so far
  uint64_t SkippedTicks() const;  // deadlines passed over

  struct State;

 private:
  // Shared with the thread, so a timer destroyed from its own callback
  // leaves the thread a valid state to finish with.
  std::shared_ptr<State> state_;
};

}  // namespace vantel::mm
