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

EventQueue::Place EventQueue::FindPlace(std::uint32_t time) const noexcept {
  const auto& nodes = pool_->nodes_;
  // Nearly always: later than everything queued.
  if (tail_ == EventPool::kNone || Earlier(nodes[tail_].event.time, time)) return {tail_, last_landmark_};
  // Or due no later than the first queued.
  if (!Earlier(nodes[head_].event.time, time)) return {EventPool::kNone, EventPool::kNone};
  if (last_inserted_ != EventPool::kNone) {
    // The effects schedule runs in rising time one beside the last, a run
    // up and a run down interleaved (each just before or after the last),
    // or several events at the same moment. The last insertion is the first
    // of its run; the landmark recorded with it is that of its run's gap.
    const auto& hint = nodes[last_inserted_];
    const std::uint32_t last = hint.run_partner;
    const bool in_gap = !nodes[last].landmark;
    if (hint.event.time == time && in_gap) return {hint.prev, last_inserted_landmark_};
    if (Earlier(hint.event.time, time)) {
      // A few runs on at most (releases land just after their notes),
      // keeping track of the landmarks passed.
      std::uint32_t before = last;
      std::uint32_t landmark = OwnerOf(last, last_inserted_landmark_);
      for (int runs = 0; runs < kHintRuns; ++runs) {
        const std::uint32_t next = nodes[before].next;
        if (next == EventPool::kNone || !Earlier(nodes[next].event.time, time)) return {before, landmark};
        before = nodes[next].run_partner;
        landmark = OwnerOf(before, landmark);
      }
    } else if (in_gap && Earlier(nodes[hint.prev].event.time, time)) {
      // Just before it (it is not the head, which is earlier than `time`),
      // so in the same gap.
      return {hint.prev, last_inserted_landmark_};
    }
  }
  return SearchPlace(time);
}

// The last landmark strictly earlier than `time` from the tree, then the
// runs of its gap.
EventQueue::Place EventQueue::SearchPlace(std::uint32_t time) const noexcept {
  const auto& nodes = pool_->nodes_;
  std::uint32_t landmark = EventPool::kNone;
  for (std::uint32_t node = root_; node != EventPool::kNone;) {
    if (Earlier(nodes[node].event.time, time)) {
      landmark = node;
      node = nodes[node].right;
    } else {
      node = nodes[node].left;
    }
  }
  std::uint32_t before = landmark;
  for (std::uint32_t first = landmark == EventPool::kNone ? head_ : nodes[landmark].next;
       first != EventPool::kNone && Earlier(nodes[first].event.time, time); first = nodes[before].next) {
    before = nodes[first].run_partner;
  }
  return {before, landmark};
}

std::uint32_t EventQueue::OwnerOf(std::uint32_t last, std::uint32_t landmark_before) const noexcept {
  return pool_->nodes_[last].landmark ? last : landmark_before;
}

std::uint16_t& EventQueue::GapAfter(std::uint32_t landmark) noexcept {
  return landmark == EventPool::kNone ? leading_gap_ : pool_->nodes_[landmark].gap;
}

bool EventQueue::Insert(const BusyHeld&, const TimedEvent& event) noexcept {
  const std::uint32_t index = pool_->Take(event.kind);
  if (index == EventPool::kNone) return false;
  auto& nodes = pool_->nodes_;

  // The new event follows the last queued event that is strictly earlier.
  const Place place = FindPlace(event.time);
  const std::uint32_t before = place.before;
  const std::uint32_t after = before == EventPool::kNone ? head_ : nodes[before].next;
  nodes[index] = {.event = event, .prev = before, .next = after, .run_partner = index};
  (before == EventPool::kNone ? head_ : nodes[before].next) = index;
  (after == EventPool::kNone ? tail_ : nodes[after].prev) = index;
  if (after != EventPool::kNone && nodes[after].event.time == event.time) {
    JoinRun(index, after, place);
  } else {
    AddRun(index, place);
  }
  last_inserted_ = index;
  ++size_;
  return true;
}

// The new first of the run `after` begins; the index stays as it is.
void EventQueue::JoinRun(std::uint32_t index, std::uint32_t after, const Place& place) noexcept {
  auto& nodes = pool_->nodes_;
  const std::uint32_t last = nodes[after].run_partner;
  nodes[index].run_partner = last;
  nodes[last].run_partner = index;
  last_inserted_landmark_ = place.landmark;  // of the run before, so of this one unless it is a landmark
}

// A lone event, a new run in the gap of `place.landmark`.
void EventQueue::AddRun(std::uint32_t index, const Place& place) noexcept {
  last_inserted_landmark_ = place.landmark;
  if (++GapAfter(place.landmark) > kMaxGap) SplitGap(place.landmark, index);
}

// The gap after `landmark` (kNone: the leading gap) has grown one run too
// long: the run in its middle becomes a landmark, halving it. A walk of the
// gap, so a constant, and one insertion into the tree.
void EventQueue::SplitGap(std::uint32_t landmark, std::uint32_t new_run) noexcept {
  auto& nodes = pool_->nodes_;
  constexpr std::uint16_t kHalf = kMaxGap / 2;
  std::uint16_t& gap = GapAfter(landmark);
  if (new_run == tail_) {
    // Scheduled after everything, the usual case: the new run itself ends
    // the gap, with no walk, and the landmark after its owner is the last.
    --gap;
    nodes[new_run].landmark = true;
    IndexLandmark(new_run, landmark, 0);
    last_landmark_ = new_run;
    return;
  }
  const std::uint16_t rest = static_cast<std::uint16_t>(gap - kHalf - 1);
  bool new_run_stays = false;
  std::uint32_t first = landmark == EventPool::kNone ? head_ : nodes[landmark].next;
  for (std::uint16_t i = 0; i < kHalf; ++i) {
    const std::uint32_t last = nodes[first].run_partner;
    new_run_stays = new_run_stays || last == new_run;
    first = nodes[last].next;
  }
  const std::uint32_t chosen = nodes[first].run_partner;
  gap = kHalf;
  nodes[chosen].landmark = true;
  nodes[chosen].gap = rest;
  IndexLandmark(chosen, landmark, rest);
  if (landmark == last_landmark_) last_landmark_ = chosen;
  if (!new_run_stays) last_inserted_landmark_ = chosen;
}

// Hangs a new landmark into the tree between the landmark before it
// (`previous`, kNone when it is the first) and the one after its `gap` runs.
// Of two neighbours in a tree's order, the earlier has no right child or the
// later no left one, so the new node goes right below one of them and the
// place costs no search.
void EventQueue::IndexLandmark(std::uint32_t run, std::uint32_t previous, std::uint32_t gap) noexcept {
  auto& nodes = pool_->nodes_;
  nodes[run].red = true;
  if (root_ == EventPool::kNone) {
    root_ = run;
  } else if (previous != EventPool::kNone && nodes[previous].right == EventPool::kNone) {
    nodes[previous].right = run;
    nodes[run].parent = previous;
  } else {
    std::uint32_t following = nodes[run].next;
    for (std::uint32_t i = 0; i < gap; ++i) following = nodes[nodes[following].run_partner].next;
    following = nodes[following].run_partner;  // the first of a run, so its last
    nodes[following].left = run;
    nodes[run].parent = following;
  }
  RepairAfterIndexing(run);
}

bool EventQueue::IsRed(std::uint32_t node) const noexcept {
  return node != EventPool::kNone && pool_->nodes_[node].red;
}

void EventQueue::ReplaceChild(std::uint32_t parent, std::uint32_t child, std::uint32_t replacement) noexcept {
  auto& nodes = pool_->nodes_;
  if (replacement != EventPool::kNone) nodes[replacement].parent = parent;
  if (parent == EventPool::kNone) {
    root_ = replacement;
  } else if (nodes[parent].left == child) {
    nodes[parent].left = replacement;
  } else {
    nodes[parent].right = replacement;
  }
}

void EventQueue::RotateLeft(std::uint32_t node) noexcept {
  auto& nodes = pool_->nodes_;
  const std::uint32_t riser = nodes[node].right;
  nodes[node].right = nodes[riser].left;
  if (nodes[riser].left != EventPool::kNone) nodes[nodes[riser].left].parent = node;
  ReplaceChild(nodes[node].parent, node, riser);
  nodes[riser].left = node;
  nodes[node].parent = riser;
}

void EventQueue::RotateRight(std::uint32_t node) noexcept {
  auto& nodes = pool_->nodes_;
  const std::uint32_t riser = nodes[node].left;
  nodes[node].left = nodes[riser].right;
  if (nodes[riser].right != EventPool::kNone) nodes[nodes[riser].right].parent = node;
  ReplaceChild(nodes[node].parent, node, riser);
  nodes[riser].right = node;
  nodes[node].parent = riser;
}

// A red node below a red parent is mended by recolouring upwards and at
// most two rotations; amortised over a run of insertions and removals the
// work is a constant, worst case logarithmic.
void EventQueue::RepairAfterIndexing(std::uint32_t node) noexcept {
  auto& nodes = pool_->nodes_;
  while (IsRed(nodes[node].parent)) {
    std::uint32_t parent = nodes[node].parent;
    const std::uint32_t grand = nodes[parent].parent;  // exists: the root is black
    const bool parent_is_left = nodes[grand].left == parent;
    const std::uint32_t uncle = parent_is_left ? nodes[grand].right : nodes[grand].left;
    if (IsRed(uncle)) {
      nodes[parent].red = nodes[uncle].red = false;
      nodes[grand].red = true;
      node = grand;
      continue;
    }
    if (parent_is_left && node == nodes[parent].right) {
      RotateLeft(parent);
      node = parent;
      parent = nodes[node].parent;
    } else if (!parent_is_left && node == nodes[parent].left) {
      RotateRight(parent);
      node = parent;
      parent = nodes[node].parent;
    }
    nodes[parent].red = false;
    nodes[grand].red = true;
    parent_is_left ? RotateRight(grand) : RotateLeft(grand);
  }
  nodes[root_].red = false;
}

// Takes the queue's first landmark out of the index: the tree's leftmost
// node, which has no left child.
void EventQueue::UnindexFirstLandmark(std::uint32_t run) noexcept {
  auto& nodes = pool_->nodes_;
  const std::uint32_t child = nodes[run].right;
  const std::uint32_t parent = nodes[run].parent;
  ReplaceChild(parent, run, child);
  if (nodes[run].red) return;
  if (IsRed(child)) {
    nodes[child].red = false;
  } else {
    RepairAfterUnindexing(child, parent);
  }
}

// `node` (perhaps kNone) below `parent` lacks one black on its paths. The
// removed node was the leftmost, so the first time round `node` is a left
// child even when it is kNone; further up it is a real node.
void EventQueue::RepairAfterUnindexing(std::uint32_t node, std::uint32_t parent) noexcept {
  auto& nodes = pool_->nodes_;
  bool is_left = true;
  while (node != root_ && !IsRed(node)) {
    if (is_left) {
      std::uint32_t sibling = nodes[parent].right;
      if (IsRed(sibling)) {
        nodes[sibling].red = false;
        nodes[parent].red = true;
        RotateLeft(parent);
        sibling = nodes[parent].right;
      }
      if (!IsRed(nodes[sibling].left) && !IsRed(nodes[sibling].right)) {
        nodes[sibling].red = true;
        node = parent;
      } else {
        if (!IsRed(nodes[sibling].right)) {
          nodes[nodes[sibling].left].red = false;
          nodes[sibling].red = true;
          RotateRight(sibling);
          sibling = nodes[parent].right;
        }
        nodes[sibling].red = nodes[parent].red;
        nodes[parent].red = false;
        nodes[nodes[sibling].right].red = false;
        RotateLeft(parent);
        node = root_;
      }
    } else {
      std::uint32_t sibling = nodes[parent].left;
      if (IsRed(sibling)) {
        nodes[sibling].red = false;
        nodes[parent].red = true;
        RotateRight(parent);
        sibling = nodes[parent].left;
      }
      if (!IsRed(nodes[sibling].left) && !IsRed(nodes[sibling].right)) {
        nodes[sibling].red = true;
        node = parent;
      } else {
        if (!IsRed(nodes[sibling].left)) {
          nodes[nodes[sibling].right].red = false;
          nodes[sibling].red = true;
          RotateLeft(sibling);
          sibling = nodes[parent].left;
        }
        nodes[sibling].red = nodes[parent].red;
        nodes[parent].red = false;
        nodes[nodes[sibling].left].red = false;
        RotateRight(parent);
        node = root_;
      }
    }
    if (node == root_) break;
    parent = nodes[node].parent;
    is_left = nodes[parent].left == node;
  }
  if (node != EventPool::kNone) nodes[node].red = false;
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
  ForgetDueRuns(last_due);

  const std::uint32_t first_due = head_;
  head_ = nodes[last_due].next;
  nodes[head_].prev = EventPool::kNone;
  nodes[last_due].next = EventPool::kNone;
  size_ -= count;
  return first_due;
}

// The runs from the head to the one ending with `last_due` leave the
// index (runs leave whole, so the due events end a run): the landmarks
// among them, which are the tree's first, and their gaps. What follows the
// last of them becomes the leading gap.
void EventQueue::ForgetDueRuns(std::uint32_t last_due) noexcept {
  auto& nodes = pool_->nodes_;
  for (std::uint32_t first = head_;;) {
    const std::uint32_t last = nodes[first].run_partner;
    if (nodes[last].landmark) {
      UnindexFirstLandmark(last);
      leading_gap_ = nodes[last].gap;
      if (last == last_landmark_) last_landmark_ = EventPool::kNone;
    } else {
      --leading_gap_;
    }
    if (last == last_due) break;
    first = nodes[last].next;
  }
}

std::uint32_t EventQueue::DetachAll(const BusyHeld&) noexcept {
  const std::uint32_t first = head_;
  head_ = tail_ = root_ = last_landmark_ = last_inserted_ = EventPool::kNone;
  leading_gap_ = 0;
  size_ = 0;
  return first;
}

}  // namespace vantel::engine
