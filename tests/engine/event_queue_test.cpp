// The event queues on their own, against a plain model: the events in
// insertion order, newest first, stably sorted by time. Every case also
// checks the queue's inner structure after each step, because a list that
// drains in order can still hide an index that has lost its balance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/busy_lock.hpp"
#include "engine/event_queue.hpp"

namespace vantel::engine {

// Sees the queue's list, runs and index from the inside.
struct EventQueueProbe {
  // Empty when the list is doubly linked in time order with its size, every
  // run of equal times names its ends, the index is a red-black tree whose
  // order is exactly the queue's landmark runs, each by its last event, no
  // higher than such a tree may be, and the gaps between landmarks are as
  // long as they say and no longer than allowed; otherwise what is wrong.
  static std::string Fault(const EventQueue& queue) {
    const auto& nodes = queue.pool_->nodes_;
    constexpr std::uint32_t kNone = EventPool::kNone;
    std::vector<std::uint32_t> landmarks;
    std::uint32_t gap = 0;
    std::uint32_t count = 0;
    std::uint32_t previous = kNone;
    std::uint32_t run_last = kNone;
    const auto gap_ends = [&]() -> std::string {
      const std::uint32_t said = landmarks.empty() ? queue.leading_gap_ : nodes[landmarks.back()].gap;
      if (said != gap) return "a gap is not as long as it says";
      if (gap > EventQueue::kMaxGap) return "a gap is too long";
      return {};
    };
    for (std::uint32_t node = queue.head_; node != kNone; previous = node, node = nodes[node].next) {
      if (++count > queue.size_) return "the list is longer than the size";
      if (nodes[node].prev != previous) return "a broken back link";
      if (previous == kNone || nodes[previous].event.time != nodes[node].event.time) {
        if (previous != kNone && Earlier(nodes[node].event.time, nodes[previous].event.time)) {
          return "the list is out of time order";
        }
        run_last = nodes[node].run_partner;
        if (nodes[run_last].run_partner != node) return "a run's ends do not name each other";
        if (nodes[run_last].landmark) {
          if (const std::string fault = gap_ends(); !fault.empty()) return fault;
          landmarks.push_back(run_last);
          gap = 0;
        } else {
          ++gap;
        }
      }
      const bool ends_run = nodes[node].next == kNone || nodes[nodes[node].next].event.time != nodes[node].event.time;
      if (ends_run && run_last != node) return "a run ends elsewhere than its first event says";
    }
    if (count != queue.size_) return "the list is shorter than the size";
    if (queue.tail_ != previous) return "the tail is not the list's last event";
    if (const std::string fault = gap_ends(); !fault.empty()) return fault;
    if (queue.last_landmark_ != (landmarks.empty() ? kNone : landmarks.back())) return "the last landmark is lost";

    std::vector<std::uint32_t> in_order;
    std::string fault;
    if (queue.root_ != kNone && nodes[queue.root_].parent != kNone) return "the root has a parent";
    if (queue.root_ != kNone && nodes[queue.root_].red) return "the root is red";
    int height = 0;
    Walk(nodes, queue.root_, in_order, fault, height);
    if (!fault.empty()) return fault;
    if (in_order != landmarks) return "the index does not hold exactly the landmarks in order";
    if (height > 2 * std::log2(static_cast<double>(landmarks.size()) + 1)) return "the index is too high";
    return {};
  }

 private:
  // The black height of the subtree at `node`, collecting it in order and
  // raising `height` to the deepest level reached.
  static int Walk(const std::vector<EventPool::Node>& nodes, std::uint32_t node, std::vector<std::uint32_t>& in_order,
                  std::string& fault, int& height, int depth = 1) {
    if (node == EventPool::kNone) return 0;
    height = std::max(height, depth);
    const auto& here = nodes[node];
    for (const std::uint32_t child : {here.left, here.right}) {
      if (child == EventPool::kNone) continue;
      if (nodes[child].parent != node) fault = "a child does not name its parent";
      if (here.red && nodes[child].red) fault = "a red node has a red child";
    }
    const int left = Walk(nodes, here.left, in_order, fault, height, depth + 1);
    in_order.push_back(node);
    const int right = Walk(nodes, here.right, in_order, fault, height, depth + 1);
    if (left != right) fault = "paths of unequal black height";
    return left + (here.red ? 0 : 1);
  }
};

namespace testing {
namespace {

constexpr std::uint8_t kNoteOff = 8;
constexpr std::uint8_t kNoteOn = 9;

// Every event carries a unique id in its channel, note and velocity bytes.
TimedEvent Event(std::uint32_t id, std::uint32_t time, std::uint8_t kind = kNoteOn) {
  return {kind, static_cast<std::uint8_t>((id >> 14) & 0xF), static_cast<std::uint8_t>(id & 0x7F),
          static_cast<std::uint8_t>((id >> 7) & 0x7F), time};
}

// What one queue must hold: its events in insertion order.
class Model {
 public:
  void Insert(const TimedEvent& event) { inserted_.push_back(event); }

  // The queue's order: time by signed distance from `reference` (near every
  // queued time), and among equal times the newest first.
  std::vector<TimedEvent> Ordered(std::uint32_t reference) const {
    std::vector<TimedEvent> ordered(inserted_.rbegin(), inserted_.rend());
    std::stable_sort(ordered.begin(), ordered.end(), [reference](const TimedEvent& a, const TimedEvent& b) {
      return static_cast<std::int32_t>(a.time - reference) < static_cast<std::int32_t>(b.time - reference);
    });
    return ordered;
  }

  // The events due at `now`, in order; they leave the model.
  std::vector<TimedEvent> TakeDue(std::uint32_t now) {
    std::vector<TimedEvent> due;
    for (const TimedEvent& event : Ordered(now)) {
      if (static_cast<std::int32_t>(event.time - now) <= 0) due.push_back(event);
    }
    std::erase_if(inserted_, [now](const TimedEvent& event) { return static_cast<std::int32_t>(event.time - now) <= 0; });
    return due;
  }

  std::vector<TimedEvent> TakeNoteOffs(std::uint32_t reference) {
    std::vector<TimedEvent> note_offs;
    for (const TimedEvent& event : Ordered(reference)) {
      if (event.kind == kNoteOff) note_offs.push_back(event);
    }
    inserted_.clear();
    return note_offs;
  }

  std::size_t Size() const { return inserted_.size(); }

 private:
  std::vector<TimedEvent> inserted_;
};

std::vector<TimedEvent> Drained(EventQueue& queue, const BusyHeld& held, std::uint32_t now) {
  std::vector<TimedEvent> drained;
  queue.Drain(held, now, [&](const TimedEvent& event) { drained.push_back(event); });
  return drained;
}

std::vector<TimedEvent> Flushed(EventQueue& queue, const BusyHeld& held) {
  std::vector<TimedEvent> note_offs;
  queue.Flush(held, [&](const TimedEvent& event) { note_offs.push_back(event); });
  return note_offs;
}

// The orders in which a case schedules its offsets 0..count-1.
enum class Order { Shuffled, Rising, Falling, ForthAndBack, Outside, SameTime, FewTimes };

std::vector<std::uint32_t> Offsets(Order order, std::uint32_t count, std::mt19937& random) {
  std::vector<std::uint32_t> offsets(count);
  for (std::uint32_t i = 0; i < count; ++i) offsets[i] = i;
  switch (order) {
    case Order::Shuffled:
      std::shuffle(offsets.begin(), offsets.end(), random);
      break;
    case Order::Rising:
      break;
    case Order::Falling:
      std::reverse(offsets.begin(), offsets.end());
      break;
    case Order::ForthAndBack:  // a run up and a run down, interleaved, as a chord pattern schedules
      for (std::uint32_t i = 0; i < count; ++i) offsets[i] = i % 2 == 0 ? i / 2 : count - 1 - i / 2;
      break;
    case Order::Outside:  // from both ends inwards: each insertion lands in the middle
      for (std::uint32_t i = 0; i < count; ++i) offsets[i] = i % 2 == 0 ? i / 2 : count - 1 - i / 2;
      std::reverse(offsets.begin(), offsets.end());
      break;
    case Order::SameTime:
      std::fill(offsets.begin(), offsets.end(), 0);
      break;
    case Order::FewTimes:
      for (auto& offset : offsets) offset = static_cast<std::uint32_t>(random() % 5);
      break;
  }
  return offsets;
}

struct OrderCase {
  const char* name;
  Order order;
  std::uint32_t first_time;  // of offset 0
  std::uint32_t step;        // between offsets
  std::uint32_t count;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class InsertionOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(InsertionOrders, DrainAndFlushInTheModelsOrder) {
  const OrderCase& c = GetParam();
  EventPool pool(2 * c.count + 8);
  BusyLock busy;
  EventQueue queue(pool);
  Model model;
  std::mt19937 random(c.count * 7919u + static_cast<std::uint32_t>(c.order));
  const auto held = busy.Acquire();

  std::uint32_t id = 0;
  for (const std::uint32_t offset : Offsets(c.order, c.count, random)) {
    const TimedEvent event = Event(id++, c.first_time + offset * c.step, random() % 2 ? kNoteOff : kNoteOn);
    ASSERT_TRUE(queue.Insert(held, event));
    model.Insert(event);
    ASSERT_EQ(EventQueueProbe::Fault(queue), "") << "after inserting " << id << " events";
  }
  ASSERT_EQ(queue.Size(held), c.count);

  // Drain the first third in a few ticks, then flush the rest.
  const std::uint32_t span = c.count * c.step;
  for (std::uint32_t tick = 1; tick <= 4; ++tick) {
    const std::uint32_t now = c.first_time - 1 + tick * span / 12;
    ASSERT_EQ(Drained(queue, held, now), model.TakeDue(now)) << "tick " << tick;
    ASSERT_EQ(queue.Size(held), model.Size());
    ASSERT_EQ(EventQueueProbe::Fault(queue), "") << "after tick " << tick;
  }
  // Then all but the latest events, and schedule behind what is left.
  const std::uint32_t latest = c.first_time + (c.count - 1) * c.step;
  ASSERT_EQ(Drained(queue, held, latest - 1), model.TakeDue(latest - 1));
  ASSERT_EQ(EventQueueProbe::Fault(queue), "") << "after draining all but the latest";
  for (const std::uint32_t time : {latest + 2, latest, latest + 1, latest + 2}) {
    const TimedEvent event = Event(id++, time, kNoteOff);
    ASSERT_TRUE(queue.Insert(held, event));
    model.Insert(event);
    ASSERT_EQ(EventQueueProbe::Fault(queue), "") << "after inserting " << id << " events";
  }
  EXPECT_EQ(Flushed(queue, held), model.TakeNoteOffs(c.first_time));
  EXPECT_TRUE(queue.Empty(held));
  EXPECT_EQ(EventQueueProbe::Fault(queue), "");
  EXPECT_EQ(pool.FreeCount(held), pool.Capacity());
}

constexpr std::uint32_t kWrap = 0xFFFFFE00;  // offsets 0..511 come before the wrap, the rest after

INSTANTIATE_TEST_SUITE_P(
    EventQueue, InsertionOrders,
    ::testing::Values(OrderCase{"Shuffled", Order::Shuffled, 1000, 3, 1500},
                      OrderCase{"ShuffledAcrossTheWrap", Order::Shuffled, kWrap, 1, 1500},
                      OrderCase{"ShuffledAcrossTheSignedLimit", Order::Shuffled, 0x7FFFFE00, 1, 1500},
                      OrderCase{"Rising", Order::Rising, 0, 2, 1500},
                      OrderCase{"FallingAcrossTheWrap", Order::Falling, kWrap, 1, 1500},
                      OrderCase{"ForthAndBackAcrossTheWrap", Order::ForthAndBack, kWrap, 5, 1200},
                      OrderCase{"FromBothEndsInwards", Order::Outside, 40, 1, 1500},
                      OrderCase{"AllAtTheSameTime", Order::SameTime, 77, 1, 600},
                      OrderCase{"FewTimesAcrossTheWrap", Order::FewTimes, 0xFFFFFFFE, 1, 800},
                      OrderCase{"One", Order::Shuffled, 5, 1, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Two queues sharing a small pool under a random mix of insertions at any
// place, drains (whose callback schedules more, even already due), and
// flushes, with the clock running across its wrap. The pool runs dry now and
// then: what it refuses follows the note-off reserve and is counted.
TEST(EventQueue, RandomSchedulingOnASharedPoolMatchesTheModel) {
  constexpr std::uint32_t kCapacity = 400;
  EventPool pool(kCapacity);
  BusyLock busy;
  EventQueue queues[2] = {EventQueue(pool), EventQueue(pool)};
  Model models[2];
  std::mt19937 random(1994);
  const auto held = busy.Acquire();
  std::uint32_t now = 0xFFFF0000;
  std::uint32_t next_id = 0;
  std::uint32_t free = kCapacity;
  std::uint64_t refused = 0;

  // Schedules as the model says the pool must allow.
  const auto schedule = [&](int which, std::uint32_t time) {
    const TimedEvent event = Event(next_id++, time, random() % 3 == 0 ? kNoteOff : kNoteOn);
    const bool room = free > (event.kind == kNoteOff ? 0 : kCapacity / 4);
    ASSERT_EQ(queues[which].Insert(held, event), room) << "event " << next_id;
    if (room) {
      models[which].Insert(event);
      --free;
    } else {
      ++refused;
    }
  };

  for (int step = 0; step < 20000; ++step) {
    const int which = static_cast<int>(random() % 2);
    const std::uint32_t roll = random() % 1000;
    if (roll < 700) {
      // Mostly ahead, sometimes overdue, often at a time already queued.
      schedule(which, now - 20 + static_cast<std::uint32_t>(random() % 600));
    } else if (roll < 997) {
      now += static_cast<std::uint32_t>(random() % 4);
      const std::vector<TimedEvent> due = models[which].TakeDue(now);
      std::vector<TimedEvent> drained;
      const std::uint32_t fed_back = random() % 3;
      queues[which].Drain(held, now, [&](const TimedEvent& event) {
        ++free;  // its node is back before the callback runs
        drained.push_back(event);
        if (drained.size() <= fed_back) schedule(which, now - static_cast<std::uint32_t>(random() % 3) + 1);
      });
      ASSERT_EQ(drained, due) << "step " << step;
    } else {
      free += static_cast<std::uint32_t>(models[which].Size());
      ASSERT_EQ(Flushed(queues[which], held), models[which].TakeNoteOffs(now)) << "step " << step;
    }
    for (int q = 0; q < 2; ++q) {
      ASSERT_EQ(queues[q].Size(held), models[q].Size());
      ASSERT_EQ(EventQueueProbe::Fault(queues[q]), "") << "queue " << q << " at step " << step;
    }
    ASSERT_EQ(pool.FreeCount(held), free);
  }
  EXPECT_EQ(pool.Dropped(), refused);
  EXPECT_GT(refused, 0u) << "the pool never ran dry; the case lost its point";
}

// A full pool, filled out of time order across the wrap: new notes stop at
// the note-off reserve, note-offs fill the rest, everything refused is
// counted, and what was taken still drains in order and gives its room back.
TEST(EventQueue, FullPoolKeepsTheNoteOffReserveAndItsOrder) {
  constexpr std::uint32_t kCapacity = 64;
  EventPool pool(kCapacity);
  BusyLock busy;
  EventQueue queue(pool);
  Model model;
  std::mt19937 random(32768);
  const auto held = busy.Acquire();
  const auto some_time = [&] { return kWrap + 480 + static_cast<std::uint32_t>(random() % 64); };

  std::uint32_t id = 0;
  for (std::uint32_t i = 0; i < kCapacity - kCapacity / 4; ++i) {
    const TimedEvent event = Event(id++, some_time(), kNoteOn);
    ASSERT_TRUE(queue.Insert(held, event));
    model.Insert(event);
  }
  EXPECT_FALSE(queue.Insert(held, Event(id++, some_time(), kNoteOn)));
  EXPECT_FALSE(queue.Insert(held, Event(id++, some_time(), 0xB)));  // other kinds are no note-offs
  for (std::uint32_t i = 0; i < kCapacity / 4; ++i) {
    const TimedEvent event = Event(id++, some_time(), kNoteOff);
    ASSERT_TRUE(queue.Insert(held, event));
    model.Insert(event);
  }
  EXPECT_FALSE(queue.Insert(held, Event(id++, some_time(), kNoteOff)));
  EXPECT_FALSE(queue.Insert(held, Event(id++, some_time(), kNoteOn)));
  EXPECT_EQ(pool.Dropped(), 4u);
  EXPECT_EQ(pool.FreeCount(held), 0u);
  EXPECT_EQ(queue.Size(held), kCapacity);
  ASSERT_EQ(EventQueueProbe::Fault(queue), "");

  const std::uint32_t middle = kWrap + 511;  // the last moment before the wrap
  EXPECT_EQ(Drained(queue, held, middle), model.TakeDue(middle));
  ASSERT_EQ(EventQueueProbe::Fault(queue), "");
  EXPECT_EQ(Drained(queue, held, kWrap + 600), model.TakeDue(kWrap + 600));
  EXPECT_TRUE(queue.Empty(held));
  EXPECT_EQ(pool.FreeCount(held), kCapacity);
  EXPECT_TRUE(queue.Insert(held, Event(id++, 3, kNoteOn)));
  EXPECT_EQ(pool.Dropped(), 4u);
}

}  // namespace
}  // namespace testing
}  // namespace vantel::engine
