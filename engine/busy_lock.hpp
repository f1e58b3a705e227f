#pragma once
// The engine's busy flag, made a lock. Window code that changes the event
// queues, the held-note lists or the pattern table acquires it, and so waits
// for a timer tick that is already running; the tick only tries it and, when
// window code holds it, does nothing at all (the next tick, 5 ms later,
// makes up for it). The tick never waits for window code.
//
// Holding the lock is proven by a BusyHeld, which only a guard of this lock
// is. Every operation that needs the lock takes a `const BusyHeld&`, so code
// reached from inside a tick or from inside another locked operation (the
// effects feeding a looped note back into the note entry) passes the proof
// down and never tries to take the lock a second time.

#include <mutex>
#include <optional>

namespace vantel::engine {

class BusyHeld {
 public:
  BusyHeld(const BusyHeld&) = delete;
  BusyHeld& operator=(const BusyHeld&) = delete;

 protected:
  BusyHeld() = default;
  ~BusyHeld() = default;
};

class BusyLock {
 public:
  class [[nodiscard]] Guard final : public BusyHeld {
   public:
    Guard(Guard&& other) noexcept : lock_(std::move(other.lock_)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() = default;

   private:
    friend class BusyLock;
    explicit Guard(std::unique_lock<std::mutex> lock) noexcept : lock_(std::move(lock)) {}
    std::unique_lock<std::mutex> lock_;
  };

  // Window code: waits while a tick runs.
  Guard Acquire() { return Guard(std::unique_lock(mutex_)); }

  // The tick: nullopt at once when the lock is held.
  std::optional<Guard> TryAcquire() noexcept {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(std::move(lock));
  }

 private:
  std::mutex mutex_;
};

}  // namespace vantel::engine
