#pragma once
// The effect timer and its four event queues.
//
// The three real-time effects turn one played note into notes that sound
// later: they schedule them as timed events into the echo, chord, loop and
// release queues, and a 5 ms periodic timer sends whatever has come due.
// All times are on the effect clock: milliseconds since the engine was made.
//
// One tick, in order: (1) nothing at all when window code holds the busy
// lock; (2) read the effect clock once; (3) with the arpeggiator on, its
// step, then the release queue; (4) a pattern change waiting for a
// note-off; (5) with looping on, the loop queue, each looped note fed back
// into the effects; (6) with looping off after a note-off, the loop queue
// flushed; (7) with echo on, the echo queue; (8) with the chord effect on,
// the chord queue. A queue whose effect is off keeps its events until a
// flush. The effects plug their own parts of steps 3 to 8 in as TickSteps.
//
// Every note the effects send goes through here and is counted by what
// started it, so that no note is left sounding: a flush, besides sending the
// note-offs it finds, lets the effects echo them (the repeats of a flushed
// note end as well), and stopping the timer ends whatever still sounds.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/busy_lock.hpp"
#include "engine/effect_switches.hpp"
#include "engine/event_queue.hpp"
#include "engine/output_layer.hpp"
#include "engine/services.hpp"
#include "engine/sounding_notes.hpp"

namespace vantel::engine {

enum class EventQueueId : std::uint8_t { Echo, Chord, Loop, Release };

// The effects' own parts of a tick. The scheduler calls them at their place
// with the busy lock held and the tick's clock value; whatever they schedule
// is scheduled from that value. Without effects attached they do nothing.
class TickSteps {
 public:
  virtual ~TickSteps() = default;
  // Step 3, before the release queue drains.
  virtual void ArpeggioStep(const BusyHeld&, std::uint32_t /*now*/) noexcept {}
  // Step 3: an arpeggio note-off was sent from the release queue.
  virtual void ArpeggioReleased(const BusyHeld&, const TimedEvent&, std::uint32_t /*now*/) noexcept {}
  // Step 4.
  virtual void ApplyPendingPattern(const BusyHeld&) noexcept {}
  // Step 5: a looped note was sent; it goes back into the effects.
  virtual void LoopedNoteSent(const BusyHeld&, const TimedEvent&, std::uint32_t /*now*/) noexcept {}
  // Step 6: whether the last note the effects received was a note-off.
  virtual bool LastNoteWasOff(const BusyHeld&) const noexcept { return false; }
  // Step 8: a chord note was sent.
  virtual void ChordNoteSent(const BusyHeld&, const TimedEvent&, std::uint32_t /*now*/) noexcept {}
  // Outside the drains: a note-off of `source` sent at once by a flush or a
  // release (never one of the echo's own); `ended` when it ended a note the
  // effects had started.
  virtual void EndedAtOnce(const BusyHeld&, NoteSource /*source*/, const TimedEvent&, bool /*ended*/,
                           std::uint32_t /*now*/) noexcept {}
};

class EffectScheduler {
 public:
  static constexpr std::uint16_t kPeriodMs = 5;

  // Takes the clock's present time as the effect clock's zero.
  EffectScheduler(OutputLayer& output, const Clock& clock, TimerService& timer,
                  const EffectSwitches& switches, std::uint32_t pool_capacity);
  // Stops the timer and flushes the queues, as KillTimer.
  ~EffectScheduler();
  EffectScheduler(const EffectScheduler&) = delete;
  EffectScheduler& operator=(const EffectScheduler&) = delete;

  BusyLock& Busy() noexcept { return busy_; }
  // Milliseconds since the engine was made; wraps after 49.7 days.
  std::uint32_t Now() const noexcept { return clock_.Milliseconds() - reference_time_; }

  // False when the pool is dry: the event is not scheduled (and counted).
  bool Schedule(const BusyHeld& held, EventQueueId queue, const TimedEvent& event) noexcept;
  // Sends the queue's note-offs at once and discards everything else.
  void Flush(const BusyHeld& held, EventQueueId queue) noexcept;
  // Sends one of an effect's notes at once, counted as `source`'s.
  void SendNow(const BusyHeld& held, NoteSource source, const TimedEvent& event) noexcept;
  // Ends every note `source` started that still sounds (note-off velocity
  // 64, as often as it was started).
  void ReleaseSounding(const BusyHeld& held, NoteSource source) noexcept;
  const SoundingNotes& Sounding(const BusyHeld&) const noexcept { return sounding_; }
  bool IsEmpty(const BusyHeld& held, EventQueueId queue) const noexcept;
  std::uint32_t QueuedCount(const BusyHeld& held, EventQueueId queue) const noexcept;
  const EventPool& Pool() const noexcept { return pool_; }

  // SETMIDITIMER: starts the 5 ms timer unless it runs. Window code.
  void StartTimer();
  // KILLMIDITIMER: stops the timer, then flushes the echo, chord, loop and
  // release queues in that order, and ends every note the effects started
  // that still sounds. For window code that does not hold the lock, and for
  // code that does (the effect switches).
  void KillTimer();
  void KillTimer(const BusyHeld& held);
  bool TimerRunning() const noexcept { return timer_id_ >= 0; }

  // ONMIDITIMER: one tick. Never waits. The tick works on its nominal time
  // (`due_ms`, on the clock's milliseconds) when the timer gives one, else
  // on the clock as it reads now.
  void OnTimer(std::optional<std::uint32_t> due_ms = std::nullopt) noexcept;

  // The effects' parts of the tick; nullptr for none. Call only while the
  // timer does not run.
  void SetTickSteps(TickSteps* steps) noexcept;

 private:
  static void TimerCallback(void* context, std::optional<std::uint32_t> due_ms) noexcept;
  void RunTick(const BusyHeld& held, std::uint32_t now) noexcept;
  // Sends and counts; true when a note-off ended a sounding note.
  // Sends the event at once, or (`placed`) to sound at its own time where
  // the output can place it.
  bool Send(NoteSource source, const TimedEvent& event, bool placed = false) noexcept;
  static NoteSource SourceOf(EventQueueId queue) noexcept;
  EventQueue& Queue(EventQueueId id) noexcept { return queues_[static_cast<std::size_t>(id)]; }
  const EventQueue& Queue(EventQueueId id) const noexcept {
    return queues_[static_cast<std::size_t>(id)];
  }

  OutputLayer& output_;
  const Clock& clock_;
  const std::uint32_t reference_time_;
  TimerService& timer_;
  const EffectSwitches& switches_;
  BusyLock busy_;
  EventPool pool_;
  std::array<EventQueue, 4> queues_;
  SoundingNotes sounding_;  // under the busy lock
  bool stopping_ = false;   // under the busy lock: KillTimer ends everything itself
  TickSteps no_steps_;
  std::atomic<TickSteps*> steps_;
  std::int16_t timer_id_ = -1;  // window code only
};

}  // namespace vantel::engine
