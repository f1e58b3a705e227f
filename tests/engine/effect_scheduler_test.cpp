// The effect timer and its queues, driven tick by tick on a manual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "engine/short_message.hpp"
#include "tests/engine/fakes.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks which queued note events leave on a tick, in what order and with which send time, and
// what is sent or dropped when a queue is flushed or the timer killed. A typical test queues
// events, turns on the switch of the effect whose queue should drain, moves the clock, ticks, and
// compares the rig's log with the expected sends. Event times count from the engine's creation,
// while the log holds clock times, so expectations add the starting offset. RecordingSteps takes
// the effects' place inside a tick, and one test checks a bare queue against a sorted vector.
constexpr std::uint32_t kStart = 1000;  // the rig's clock when the engine is made

// Velocity 100 here and 64 in Off show up in the packed words that some tests spell out: On(60, t)
// on channel 0 is 0x643C90, Off(1, t) is 0x400180.
TimedEvent On(std::uint8_t note, std::uint32_t time, std::uint8_t channel = 0) {
  return {9, channel, note, 100, time};
}
TimedEvent Off(std::uint8_t note, std::uint32_t time, std::uint8_t channel = 0) {
  return {8, channel, note, 64, time};
}
// The event's own time is ignored: the expected send time is `effect_time` alone, so a late or
// flushed event can be written with the time it was queued for. Played(30, On(61, 10)) expects
// clock time 1030.
Sent Played(std::uint32_t effect_time, const TimedEvent& event) {
  return {kStart + effect_time, Route::Device,
          PackShortMessage(event.kind, event.channel, event.note, event.velocity)};
}

class Scheduler : public ::testing::Test {
 protected:
  // The defaults give the ordinary rig; derived fixtures pass a smaller pool or a port that takes
  // timed messages.
  explicit Scheduler(std::uint32_t pool = kDefaultEventPoolCapacity, bool timed_port = false)
      : rig_(pool, timed_port) {
    EXPECT_TRUE(rig_.engine.Output().Start(0));
    rig_.log.events.clear();
  }
  EffectScheduler& scheduler() { return rig_.engine.Scheduler(); }
  EffectSwitches& switches() { return rig_.engine.Switches(); }
  // Holds the lock for this one insertion and lets it go on return, so a following tick finds it
  // free. Code that already has a BusyHeld passes that to the scheduler directly instead.
  bool Schedule(EventQueueId queue, const TimedEvent& event) {
    const auto held = scheduler().Busy().Acquire();
    return scheduler().Schedule(held, queue, event);
  }
  // Moves the clock to `effect_time` and runs one tick.
  void TickAt(std::uint32_t effect_time) {
    // The clock jumps straight to the new time with no ticks in between, and the tick is called
    // directly, so the timer need not have been started.
    rig_.clock.Set(kStart + effect_time);
    scheduler().OnTimer();
  }

  EngineRig rig_;
};

TEST_F(Scheduler, EffectClockCountsFromTheEnginesCreation) {
  EXPECT_EQ(scheduler().Now(), 0u);
  rig_.clock.Advance(250);
  EXPECT_EQ(scheduler().Now(), 250u);
}

TEST_F(Scheduler, EqualTimesLeaveInReverseOrderOfInsertion) {
  switches().echo_on = true;
  // Each event goes in front of those already queued for the same time: a, b and e share 100 and
  // leave as e, b, a, between c at 50 and d at 150.
  const TimedEvent a = On(60, 100), b = On(61, 100), c = On(62, 50), d = On(63, 150), e = On(64, 100);
  for (const TimedEvent& event : {a, b, c, d, e}) ASSERT_TRUE(Schedule(EventQueueId::Echo, event));
  TickAt(200);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(200, c), Played(200, e), Played(200, b),
                                         Played(200, a), Played(200, d)));
}

TEST_F(Scheduler, SendsAnEventInTheTickThatReachesItsTime) {
  switches().chord_on = true;
  Schedule(EventQueueId::Chord, On(60, 100));
  // One millisecond later than the note-on, to show that an event is due when its time equals the
  // tick's, and not before.
  Schedule(EventQueueId::Chord, Off(60, 101));
  TickAt(99);
  EXPECT_THAT(rig_.log.sent, IsEmpty());
  TickAt(100);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(100, On(60, 100))));
  TickAt(101);
  EXPECT_EQ(rig_.log.sent.size(), 2u);
}

TEST_F(Scheduler, SkipsATickWhileWindowCodeHoldsTheLockAndMakesItUpInTimeOrder) {
  switches().echo_on = true;
  Schedule(EventQueueId::Echo, On(62, 20));
  Schedule(EventQueueId::Echo, On(61, 10));
  Schedule(EventQueueId::Echo, On(63, 30));
  {
    // A tick that finds the lock taken does nothing and does not wait. The events due at 10 and 20
    // stay queued, and the tick at 30 sends them along with its own, all stamped 30.
    const auto held = scheduler().Busy().Acquire();
    TickAt(10);
    TickAt(25);
    EXPECT_THAT(rig_.log.sent, IsEmpty());
  }
  TickAt(30);
  EXPECT_THAT(rig_.log.sent,
              ElementsAre(Played(30, On(61, 10)), Played(30, On(62, 20)), Played(30, On(63, 30))));
}

TEST_F(Scheduler, QueuesOfEffectsThatAreOffKeepTheirEvents) {
  Schedule(EventQueueId::Chord, On(60, 10));
  Schedule(EventQueueId::Release, Off(61, 10));
  Schedule(EventQueueId::Loop, On(62, 10));
  Schedule(EventQueueId::Echo, On(63, 10));
  TickAt(50);
  EXPECT_THAT(rig_.log.sent, IsEmpty());
  switches().chord_on = true;
  // All four events are overdue by now, but just the chord queue has its switch on, so just its
  // note leaves, stamped with the late tick's time.
  TickAt(55);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(55, On(60, 10))));
}

TEST_F(Scheduler, KillingTheTimerSendsOnlyTheNoteOffsInQueueOrder) {
  scheduler().StartTimer();
  Schedule(EventQueueId::Release, Off(64, 40));
  Schedule(EventQueueId::Loop, Off(63, 30));
  Schedule(EventQueueId::Chord, On(62, 20));
  Schedule(EventQueueId::Chord, Off(62, 25));
  Schedule(EventQueueId::Echo, Off(61, 10));
  Schedule(EventQueueId::Echo, On(60, 5));
  // At 3 nothing is due yet, so whatever is sent next comes from the flush and not from a tick.
  rig_.clock.Advance(3);
  scheduler().KillTimer();

  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1", "stop 1"));
  EXPECT_FALSE(scheduler().TimerRunning());
  // Queues are flushed in the order echo, chord, loop, release, whatever the order of insertion or
  // the events' times. The note-ons for 60 and 62 are discarded.
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(3, Off(61, 10)), Played(3, Off(62, 25)),
                                         Played(3, Off(63, 30)), Played(3, Off(64, 40))));
  // With every switch on, a tick past all the queued times would send anything the flush had left
  // behind.
  switches().echo_on = switches().chord_on = switches().looping = switches().arpeggiator_on = true;
  TickAt(100);
  EXPECT_EQ(rig_.log.sent.size(), 4u) << "the queues are empty";
}

TEST_F(Scheduler, StartsOneTimerAndTicksThroughIt) {
  scheduler().StartTimer();
  scheduler().StartTimer();
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1"));
  switches().echo_on = true;
  Schedule(EventQueueId::Echo, On(60, 5));
  rig_.clock.Advance(5);
  rig_.timer.Fire();
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(5, On(60, 5))));
}

TEST_F(Scheduler, TimerTheSystemRefusesStaysUnstartedAndEventsWaitForAFlush) {
  rig_.timer.refuses = true;
  scheduler().StartTimer();
  EXPECT_FALSE(scheduler().TimerRunning());
  rig_.timer.refuses = false;
  // A refusal leaves no state that blocks a later start: the second call asks the system again.
  scheduler().StartTimer();
  EXPECT_TRUE(scheduler().TimerRunning());
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> refused", "start 5/5 -> 1"));
}

TEST_F(Scheduler, FlushOfOneQueueLeavesTheOthers) {
  Schedule(EventQueueId::Echo, Off(60, 100));
  Schedule(EventQueueId::Chord, Off(61, 100));
  {
    const auto held = scheduler().Busy().Acquire();
    // The note-off queued for 100 goes out at 0, the current time, and the chord queue's event
    // stays where it is.
    scheduler().Flush(held, EventQueueId::Echo);
    EXPECT_TRUE(scheduler().IsEmpty(held, EventQueueId::Echo));
    EXPECT_EQ(scheduler().QueuedCount(held, EventQueueId::Chord), 1u);
  }
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(0, Off(60, 100))));
}

TEST_F(Scheduler, OrdersAcrossTheClocksWrap) {
  switches().echo_on = true;
  constexpr std::uint32_t kLate = 0xFFFFFFF0;  // 49.7 days after the engine was made
  // Queued first and numerically smaller, yet due 16 ms after the other event. A plain unsigned
  // comparison would put 5 ahead of 0xFFFFFFF5 and send note 61 too early.
  Schedule(EventQueueId::Echo, On(61, 5));      // just after the wrap
  Schedule(EventQueueId::Echo, On(60, kLate + 5));
  TickAt(kLate + 5);
  EXPECT_THAT(rig_.log.Messages(), ElementsAre(0x643C90u));
  TickAt(5);
  EXPECT_THAT(rig_.log.Messages(), ElementsAre(0x643C90u, 0x643D90u));
}

// Records the effects' part of each tick beside what was sent.
class RecordingSteps final : public TickSteps {
 public:
  // The log is kept by reference, so each trace entry counts the messages sent up to that moment.
  // "2 sent, looped 2" therefore shows that the callback came after the looped note went out.
  explicit RecordingSteps(const MidiLog& log) : log_(log) {}
  void ArpeggioStep(const BusyHeld&, std::uint32_t now) noexcept override { Note("arpeggio step", now); }
  void ArpeggioReleased(const BusyHeld&, const TimedEvent& event, std::uint32_t) noexcept override {
    Note("released", event.note);
  }
  void ApplyPendingPattern(const BusyHeld&) noexcept override { Note("pattern", 0); }
  void LoopedNoteSent(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept override {
    Note("looped", event.note);
    // Tests that set no callback leave this empty; calling an empty std::function throws, which
    // would end the program inside a noexcept method.
    if (feed_back) feed_back(held, event, now);
  }
  bool LastNoteWasOff(const BusyHeld&) const noexcept override { return last_note_was_off; }
  void ChordNoteSent(const BusyHeld&, const TimedEvent& event, std::uint32_t) noexcept override {
    Note("chord", event.note);
  }

  std::vector<std::string> trace;
  bool last_note_was_off = false;
  std::function<void(const BusyHeld&, const TimedEvent&, std::uint32_t)> feed_back;

 private:
  void Note(const char* what, std::uint32_t value) {
    trace.push_back(std::to_string(log_.sent.size()) + " sent, " + what + " " + std::to_string(value));
  }
  const MidiLog& log_;
};

TEST_F(Scheduler, TickRunsTheEffectsStepsInTheirOrder) {
  RecordingSteps steps(rig_.log);
  scheduler().SetTickSteps(&steps);
  switches().echo_on = switches().chord_on = switches().looping = switches().arpeggiator_on = true;
  // Queued in a different order from the one expected, so the trace reflects the tick's own
  // sequence: release, loop, echo, chord. Echo has no callback, which is why the count goes from 2
  // to 4 between the last two entries.
  Schedule(EventQueueId::Chord, On(4, 0));
  Schedule(EventQueueId::Echo, On(3, 0));
  Schedule(EventQueueId::Loop, On(2, 0));
  Schedule(EventQueueId::Release, Off(1, 0));
  TickAt(7);
  EXPECT_THAT(steps.trace, ElementsAre("0 sent, arpeggio step 7", "1 sent, released 1", "1 sent, pattern 0",
                                       "2 sent, looped 2", "4 sent, chord 4"));
  EXPECT_THAT(rig_.log.Messages(), ElementsAre(0x400180u, 0x640290u, 0x640390u, 0x640490u));
  // The scheduler holds a pointer to a local object that dies before the fixture's engine, so it
  // has to be taken back before the test returns.
  scheduler().SetTickSteps(nullptr);
}

TEST_F(Scheduler, LoopedNotesFedBackAreNotDrainedInTheSameTick) {
  RecordingSteps steps(rig_.log);
  // A pattern with no delay schedules its next note at the very tick.
  steps.feed_back = [this](const BusyHeld& held, const TimedEvent& event, std::uint32_t now) {
    // Uses the tick's own `held`, since the callback runs while the tick has the lock. The new
    // note is due at once, so a drain that picked it up again in the same tick would never finish.
    scheduler().Schedule(held, EventQueueId::Loop, On(static_cast<std::uint8_t>(event.note + 1), now));
  };
  scheduler().SetTickSteps(&steps);
  switches().looping = true;
  Schedule(EventQueueId::Loop, On(60, 10));
  TickAt(10);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(10, On(60, 10))));
  // Sends note 61, queued for 10 during the previous tick, and that in turn queues note 62 for the
  // next one.
  TickAt(15);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(10, On(60, 10)), Played(15, On(61, 10))));
  scheduler().SetTickSteps(nullptr);
}

TEST_F(Scheduler, FlushesTheLoopQueueAfterANoteOffOnceLoopingIsOff) {
  RecordingSteps steps(rig_.log);
  scheduler().SetTickSteps(&steps);
  Schedule(EventQueueId::Loop, On(60, 500));
  Schedule(EventQueueId::Loop, Off(60, 600));
  // Looping is off, but the last note was not a note-off, so the queue is left alone. Once it was,
  // the next tick flushes: the note-off due at 600 leaves at 10 and the note-on is dropped.
  TickAt(5);
  EXPECT_THAT(rig_.log.sent, IsEmpty());
  steps.last_note_was_off = true;
  TickAt(10);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(10, Off(60, 600))));
  scheduler().SetTickSteps(nullptr);
}

class SmallPool : public Scheduler {
 protected:
  SmallPool() : Scheduler(8) {}  // 2 of the 8 are kept for note-offs
};

TEST_F(SmallPool, RefusesNewNotesFirstAndKeepsRoomForReleases) {
  // Six note-ons use up all but the two reserved places, so the seventh is refused. Two note-offs
  // then fill the reserve, and a third fails because the pool is really full. The pool is shared,
  // so the chord queue's event counts too.
  for (std::uint8_t i = 0; i < 6; ++i) EXPECT_TRUE(Schedule(EventQueueId::Echo, On(i, i)));
  EXPECT_FALSE(Schedule(EventQueueId::Echo, On(6, 6)));
  EXPECT_TRUE(Schedule(EventQueueId::Chord, Off(0, 50)));
  EXPECT_TRUE(Schedule(EventQueueId::Echo, Off(1, 51)));
  EXPECT_FALSE(Schedule(EventQueueId::Echo, Off(2, 52)));
  EXPECT_EQ(scheduler().Pool().Dropped(), 2u);

  // Drained events go back to the pool.
  switches().echo_on = true;
  TickAt(100);
  // Six note-ons and one note-off from the echo queue. The chord effect is off, so its note-off
  // keeps one place: 7 are free, 2 of them reserved, which leaves room for the five note-ons
  // below.
  EXPECT_EQ(rig_.log.sent.size(), 7u);
  for (std::uint8_t i = 0; i < 5; ++i) EXPECT_TRUE(Schedule(EventQueueId::Echo, On(i, 200)));
  EXPECT_FALSE(Schedule(EventQueueId::Echo, On(5, 200)));
  EXPECT_EQ(scheduler().Pool().Dropped(), 3u);
}

// Any mix of insertions drains in the order of a stable sort that puts each
// event before the earlier-inserted ones of equal time.
TEST(EventQueue, DrainsInTheOrderOfTheInsertionRule) {
  // Larger than the 2000 insertions, so no insertion can fail for want of room.
  EventPool pool(4096);
  BusyLock busy;
  EventQueue queue(pool);
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  std::vector<TimedEvent> model;
  const auto held = busy.Acquire();
  std::uint32_t rising = 0;
  for (std::uint16_t id = 0; id < 2000; ++id) {
    // Random times, many equal, and now and then a rising run beside the
    // last insertion, as the effects schedule.
    rising = id % 7 < 3 ? rising + random() % 3 : static_cast<std::uint32_t>(random() % 40);
    // The id is split over channel and note to make each event distinct, so a swap of two equal
    // times is noticed: id 1999 becomes channel 7, note 207. All are note-offs, so the closing
    // flush can be compared with the whole model.
    const TimedEvent event{8, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), 0,
                           rising % 40};
    ASSERT_TRUE(queue.Insert(held, event));
    // The first entry not earlier than the new one marks the place: with 3, 5, 5 queued, another 5
    // goes to index 1, ahead of its equals.
    auto at = std::find_if(model.begin(), model.end(),
                           [&](const TimedEvent& queued) { return queued.time >= event.time; });
    model.insert(at, event);
    if (id % 250 == 249) {  // drain part of it now and then
      const std::uint32_t now = random() % 40;
      std::vector<TimedEvent> drained;
      queue.Drain(held, now, [&](const TimedEvent& due) { drained.push_back(due); });
      // An event due exactly at `now` belongs to the drained part, so the split is at the first
      // later one.
      const auto split = std::find_if(model.begin(), model.end(),
                                      [&](const TimedEvent& queued) { return queued.time > now; });
      ASSERT_EQ(drained, std::vector<TimedEvent>(model.begin(), split));
      model.erase(model.begin(), split);
      ASSERT_EQ(queue.Size(held), model.size());
    }
  }
  std::vector<TimedEvent> rest;
  queue.Flush(held, [&](const TimedEvent& event) { rest.push_back(event); });
  EXPECT_EQ(rest, model);
  EXPECT_TRUE(queue.Empty(held));
  // Drained and flushed events alike must have returned their places to the pool.
  EXPECT_EQ(pool.FreeCount(held), 4096u);
}

// ---- The tick's time ---------------------------------------------------------

TEST_F(Scheduler, ATickWorksOnItsNominalTimeWhenTheTimerGivesOne) {
  switches().echo_on = true;
  scheduler().StartTimer();
  Schedule(EventQueueId::Echo, On(60, 8));
  Schedule(EventQueueId::Echo, On(61, 12));
  rig_.clock.Set(kStart + 14);  // the thread woke up 4 ms after the tick was due
  // The nominal time is given on the rig's clock, not the effect clock. The tick works as if it
  // were 10, so the event at 8 leaves and the one at 12 waits although the clock already reads 14.
  // The send is still stamped 14.
  rig_.timer.Fire(kStart + 10);
  rig_.clock.Set(kStart + 16);
  rig_.timer.Fire(kStart + 15);
  Schedule(EventQueueId::Echo, On(62, 18));
  rig_.clock.Set(kStart + 19);
  rig_.timer.Fire();  // no nominal time: the clock's
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(14, On(60, 8)), Played(16, On(61, 12)), Played(19, On(62, 18))));
  switches().echo_on = false;
}

TEST_F(Scheduler, KillingTheTimerEndsTheNotesThatSound) {
  switches().echo_on = true;
  switches().chord_on = true;
  Schedule(EventQueueId::Echo, On(60, 5, 3));
  Schedule(EventQueueId::Chord, On(61, 5, 4));
  Schedule(EventQueueId::Chord, On(61, 5, 4));  // the same note twice
  Schedule(EventQueueId::Chord, Off(61, 10, 4));
  TickAt(5);
  rig_.log.sent.clear();
  // Three note-ons have sounded and one note-off is queued. The flush sends that one, which leaves
  // one count each for 60 and 61, and these are then released: three note-offs for three note-ons.
  // No timer was started, and the clean-up happens all the same.
  scheduler().KillTimer();
  // The queued note-off first (a flush), then each note still sounding, as
  // often as it was started.
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(5, Off(61, 0, 4)), Played(5, Off(60, 0, 3)), Played(5, Off(61, 0, 4))));
  const auto held = scheduler().Busy().Acquire();
  EXPECT_EQ(scheduler().Sounding(held).Total(), 0u);
}

// On a port that places messages at their times, a tick also sends what
// falls due before the next tick, each for its own time; flushes still go
// at once.
class TimedScheduler : public Scheduler {
 protected:
  TimedScheduler() : Scheduler(kDefaultEventPoolCapacity, true) {}
};

TEST_F(TimedScheduler, ATickSendsWhatFallsDueBeforeTheNextTickEachForItsOwnTime) {
  switches().echo_on = true;
  switches().chord_on = true;
  for (const TimedEvent& event : {On(60, 100), On(61, 102), Off(60, 104), Off(61, 105)}) {
    Schedule(EventQueueId::Echo, event);
  }
  Schedule(EventQueueId::Chord, On(70, 103));
  TickAt(100);
  // With ticks 5 ms apart, the one at 100 covers times up to 104, and 105 is left for the next.
  // The echo queue is emptied before the chord queue, so the log has 104 ahead of 103; the stamps
  // carry the real order.
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(100, On(60, 100)), Played(102, On(61, 102)),
                                         Played(104, Off(60, 104)), Played(103, On(70, 103))));
  rig_.log.sent.clear();
  TickAt(105);
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(105, Off(61, 105))));
}

TEST_F(TimedScheduler, AFlushStillSendsItsNoteOffsAtOnce) {
  Schedule(EventQueueId::Chord, On(60, 100));
  Schedule(EventQueueId::Chord, Off(60, 400));
  rig_.clock.Set(kStart + 50);
  {
    const auto held = scheduler().Busy().Acquire();
    scheduler().Flush(held, EventQueueId::Chord);
  }
  // Stamped 50, the time of the flush, and not 400 as queued, even though this port could place it
  // later.
  EXPECT_THAT(rig_.log.sent, ElementsAre(Played(50, Off(60, 400))));
}

}  // namespace
}  // namespace vantel::engine::testing
