#include "engine/event_queue.hpp"

namespace vantel::engine {

EventPool::EventPool(std::uint32_t capacity)
    : nodes_(capacity), free_count_(capacity), note_off_reserve_(capacity / 4) {
  // Chaining every node here also touches all of the pool's memory once, so
  // the first events scheduled at interrupt time meet no page faults.
  for (std::uint32_t i = 0; i < capacity; ++i) nodes_[i].next = i + 1 < capacity ? i + 1 : kNone;
  free_head_ = capacity > 0 ? 0 : kNone;
}

std::uint32_t EventPool::Take(std::uint8_t kind) noexcept {
  const std::uint32_t floor = kind == 8 ? 0 : note_off_reserve_;
  if (free_count_ <= floor) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return kNone;
  }
  const std::uint32_t index = free_head_;
  free_head_ = nodes_[index].next;
  --free_count_;
  return index;
}

TimedEvent EventPool::Recycle(std::uint32_t& cursor) noexcept {
  Node& node = nodes_[cursor];
  const TimedEvent event = node.event;
  const std::uint32_t following = node.next;
  node.next = free_head_;
  free_head_ = cursor;
  ++free_count_;
  cursor = following;
  return event;
}

// The last queued event strictly earlier than `time`, or kNone. The walks
// pass a whole run of equal times in one step, from one end of it to the
// other, so a burst of events due at the same moment (every repeat of the
// chord notes a tick drained) costs one step, not one for each of them.
std::uint32_t EventQueue::FindBefore(std::uint32_t time) const noexcept {
  const auto& nodes = pool_->nodes_;
  // Nearly always: later than everything queued.
  if (tail_ == EventPool::kNone || Earlier(nodes[tail_].event.time, time)) return tail_;
  // Or due no later than the first queued.
  if (!Earlier(nodes[head_].event.time, time)) return EventPool::kNone;

  std::uint32_t before = tail_;
  if (last_inserted_ != EventPool::kNone) {
    // The effects schedule runs in rising time, one beside the last: start
    // there. The last insertion is the first of its run.
    const auto& hint = nodes[last_inserted_];
    if (Earlier(hint.event.time, time)) {
      for (std::uint32_t last = hint.run_partner;;) {
        const std::uint32_t next = nodes[last].next;
        if (next == EventPool::kNone || !Earlier(nodes[next].event.time, time)) return last;
        last = nodes[next].run_partner;
      }
    }
    before = hint.prev;  // left of it: never further than from the tail
  }
  while (before != EventPool::kNone && !Earlier(nodes[before].event.time, time)) {
    before = nodes[nodes[before].run_partner].prev;
  }
  return before;
}

bool EventQueue::Insert(const BusyHeld&, const TimedEvent& event) noexcept {
  const std::uint32_t index = pool_->Take(event.kind);
  if (index == EventPool::kNone) return false;
  auto& nodes = pool_->nodes_;

  // The new event follows the last queued event that is strictly earlier.
  const std::uint32_t before = FindBefore(event.time);
  const std::uint32_t after = before == EventPool::kNone ? head_ : nodes[before].next;
  nodes[index] = {event, before, after, index};
  (before == EventPool::kNone ? head_ : nodes[before].next) = index;
  (after == EventPool::kNone ? tail_ : nodes[after].prev) = index;
  if (after != EventPool::kNone && nodes[after].event.time == event.time) {
    // The new first of that run.
    const std::uint32_t last = nodes[after].run_partner;
    nodes[index].run_partner = last;
    nodes[last].run_partner = index;
  }
  last_inserted_ = index;
  ++size_;
  return true;
}

std::uint32_t EventQueue::DetachDue(const BusyHeld& held, std::uint32_t now) noexcept {
  auto& nodes = pool_->nodes_;
  std::uint32_t last_due = EventPool::kNone;
  std::uint32_t count = 0;
  for (std::uint32_t i = head_; i != EventPool::kNone && !Earlier(now, nodes[i].event.time);
       i = nodes[i].next) {
    last_due = i;
    ++count;
  }
  if (last_due == EventPool::kNone) return EventPool::kNone;
  if (count == size_) return DetachAll(held);
  last_inserted_ = EventPool::kNone;  // it may be among them

  const std::uint32_t first_due = head_;
  head_ = nodes[last_due].next;
  nodes[head_].prev = EventPool::kNone;
  nodes[last_due].next = EventPool::kNone;
  size_ -= count;
  return first_due;
}

std::uint32_t EventQueue::DetachAll(const BusyHeld&) noexcept {
  const std::uint32_t first = head_;
  head_ = tail_ = last_inserted_ = EventPool::kNone;
  size_ = 0;
  return first;
}

}  // namespace vantel::engine
