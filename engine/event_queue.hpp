#pragma once
// Timed events and the time-ordered queues the effect timer drains.
//
// Events live in one fixed pool made when the engine is created, so neither
// window code nor the timer tick ever allocates. A queue is a doubly linked
// list of pool nodes in ascending order of time. A new event goes before
// the first queued event whose time is equal or later, so events with equal
// times leave in the reverse order of their insertion.
//
// Queued events of equal time form a run. Beside the list, each queue keeps
// a sparse index of its runs: a red-black tree through the same pool nodes
// over some of the runs, its landmarks, with never more than `kMaxGap`
// other runs between two of them (or before the first, or after the last).
// An insertion anywhere finds its place by a search of the tree and a walk
// of at most that many runs: logarithmic time whatever the queue holds. The
// usual insertions skip the search: the effects nearly always schedule later
// than everything already queued, or just before or after what they
// scheduled last, and then the place is found in a step or a few. Only when a gap grows too long
// does a run in its middle become a landmark, so the tree changes once in
// several new runs; joining a run (a burst of events due at the same moment)
// leaves it alone. Draining and flushing walk the list.
//
// When the pool runs dry the event is not scheduled and the pool's drop
// counter records it. A quarter of the pool is kept for note-offs: when it
// fills up, new notes are refused first and the releases of notes already
// scheduled still find room, so a full pool does not leave notes hanging.
//
// Everything here runs under the busy lock (a `const BusyHeld&` on every
// operation); only the drop counter is read without it.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/busy_lock.hpp"

namespace vantel::engine {

struct TimedEvent {
  std::uint8_t kind = 0;  // 8 note off, 9 note on, other kinds pass through
  std::uint8_t channel = 0;
  std::uint8_t note = 0;      // first data byte
  std::uint8_t velocity = 0;  // second data byte
  std::uint32_t time = 0;     // effect-clock time at which it is due
  friend bool operator==(const TimedEvent&, const TimedEvent&) = default;
};

// Effect-clock times wrap after 49.7 days; they are ordered by their signed
// distance, so a queue that spans the wrap stays in order and nothing
// scheduled just after the wrap counts as overdue.
constexpr bool Earlier(std::uint32_t a, std::uint32_t b) noexcept {
  return static_cast<std::int32_t>(a - b) < 0;
}

class EventPool {
 public:
  explicit EventPool(std::uint32_t capacity);
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  std::uint32_t Capacity() const noexcept { return static_cast<std::uint32_t>(nodes_.size()); }
  std::uint32_t FreeCount(const BusyHeld&) const noexcept { return free_count_; }
  // Events that could not be scheduled because the pool was dry; any thread.
  std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

 private:
  friend class EventQueue;
  friend struct EventQueueProbe;  // the tests check the index's shape
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Node {
    TimedEvent event;
    std::uint32_t prev = kNone;
    std::uint32_t next = kNone;
    // Queued events of equal time form a run: its first event names its
    // last, and its last its first (a lone event names itself). Meaningless
    // inside a run. Runs only ever leave a queue whole.
    std::uint32_t run_partner = kNone;
    // The run's place in its queue's index. A landmark run is indexed by its
    // last (oldest) event, which stays while newer events join the run's
    // front; meaningless in the other events.
    std::uint32_t parent = kNone;
    std::uint32_t left = kNone;
    std::uint32_t right = kNone;
    std::uint16_t gap = 0;  // of a landmark: the runs after it up to the next
    bool landmark = false;
    bool red = false;
  };

  // A free node for an event of this kind, or kNone (counted as dropped).
  std::uint32_t Take(std::uint8_t kind) noexcept;
  // Returns the event of the node at `cursor`, gives the node back and moves
  // `cursor` to the node that followed it.
  TimedEvent Recycle(std::uint32_t& cursor) noexcept;

  std::vector<Node> nodes_;
  std::uint32_t free_head_ = kNone;
  std::uint32_t free_count_ = 0;
  std::uint32_t note_off_reserve_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
};

class EventQueue {
 public:
  explicit EventQueue(EventPool& pool) noexcept : pool_(&pool) {}
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // False when the pool is dry: the event is not scheduled.
  bool Insert(const BusyHeld& held, const TimedEvent& event) noexcept;

  // Takes every event due at `now` (time <= now) off the head, in order,
  // and hands each to `on_due` after giving its node back. Events the
  // callback schedules meanwhile wait for the next drain, even when they are
  // already due, so a callback that feeds events back cannot keep a tick
  // running for ever.
  template <typename OnDue>
  void Drain(const BusyHeld& held, std::uint32_t now, OnDue&& on_due) noexcept {
    for (std::uint32_t cursor = DetachDue(held, now); cursor != EventPool::kNone;) {
      on_due(pool_->Recycle(cursor));
    }
  }

  // Empties the queue; hands each note-off to `on_note_off`, in queue order,
  // and discards everything else, so a flush leaves no note hanging.
  template <typename OnNoteOff>
  void Flush(const BusyHeld& held, OnNoteOff&& on_note_off) noexcept {
    for (std::uint32_t cursor = DetachAll(held); cursor != EventPool::kNone;) {
      const TimedEvent event = pool_->Recycle(cursor);
      if (event.kind == 8) on_note_off(event);
    }
  }

  bool Empty(const BusyHeld&) const noexcept { return head_ == EventPool::kNone; }
  std::uint32_t Size(const BusyHeld&) const noexcept { return size_; }

 private:
  // Unlinks the due events (or all) and returns the first of them; they stay
  // chained through `next`, the last one's `next` being kNone.
  std::uint32_t DetachDue(const BusyHeld& held, std::uint32_t now) noexcept;
  std::uint32_t DetachAll(const BusyHeld& held) noexcept;
  // Where an event of a new time goes: after `before` (the last event of
  // the last run strictly earlier, or kNone), in the gap after `landmark`
  // (the last landmark at or before that run, kNone for the leading gap).
  struct Place {
    std::uint32_t before;
    std::uint32_t landmark;
  };
  Place FindPlace(std::uint32_t time) const noexcept;
  Place SearchPlace(std::uint32_t time) const noexcept;
  // The landmark owning the gap the run ending with `last` lies in, or that
  // run itself when it is one.
  std::uint32_t OwnerOf(std::uint32_t last, std::uint32_t landmark_before) const noexcept;
  std::uint16_t& GapAfter(std::uint32_t landmark) noexcept;
  void JoinRun(std::uint32_t index, std::uint32_t after, const Place& place) noexcept;
  void AddRun(std::uint32_t index, const Place& place) noexcept;
  void SplitGap(std::uint32_t landmark, std::uint32_t new_run) noexcept;
  void ForgetDueRuns(std::uint32_t last_due) noexcept;

  // The index. Times are compared with `Earlier`, like everywhere in the
  // queue: every event of one queue is due within 24.8 days of every other
  // (the effects schedule seconds ahead), and among such times `Earlier` is
  // a strict total order, the order of their signed distance from the
  // head's time, so the tree's order and the list's agree across the
  // clock's wrap. Even times further apart could only mislead the search,
  // never break the structure: a landmark is always hung between its
  // neighbouring landmarks in the list.
  void IndexLandmark(std::uint32_t run, std::uint32_t previous, std::uint32_t gap) noexcept;
  void UnindexFirstLandmark(std::uint32_t run) noexcept;
  void RepairAfterIndexing(std::uint32_t node) noexcept;
  void RepairAfterUnindexing(std::uint32_t node, std::uint32_t parent) noexcept;
  void RotateLeft(std::uint32_t node) noexcept;
  void RotateRight(std::uint32_t node) noexcept;
  void ReplaceChild(std::uint32_t parent, std::uint32_t child, std::uint32_t replacement) noexcept;
  bool IsRed(std::uint32_t node) const noexcept;

  static constexpr std::uint32_t kMaxGap = 16;
  // How far an insertion after the last one looks before it searches.
  static constexpr int kHintRuns = 4;

  friend struct EventQueueProbe;  // the tests check the index's shape
  EventPool* pool_;
  std::uint32_t head_ = EventPool::kNone;
  std::uint32_t tail_ = EventPool::kNone;
  std::uint32_t size_ = 0;
  std::uint32_t root_ = EventPool::kNone;  // of the index
  std::uint32_t last_landmark_ = EventPool::kNone;
  std::uint16_t leading_gap_ = 0;  // runs before the first landmark
  // The event inserted last, while nothing has left the queue since; the
  // first of its run of equal times. With the landmark its run's gap
  // follows, when that run is none.
  std::uint32_t last_inserted_ = EventPool::kNone;
  std::uint32_t last_inserted_landmark_ = EventPool::kNone;
};

}  // namespace vantel::engine
