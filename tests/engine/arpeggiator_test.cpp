// The arpeggiator tick by tick: the orders it plays in, its timing and
// releases, the two modes, stopping, and notes moved off the keyboard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/effects_rig.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::uint8_t kChannel = 2;
constexpr std::uint8_t C = 60, E = 64, G = 67, B = 71;

class Arpeggio : public EffectsTest {
 protected:
  Arpeggio() {
    arpeggiator().SetChannel(kChannel);
    arpeggiator().SetInterval(100);
    arpeggiator().SetNoteLength(80);
  }
  void Start() { effects().SetArpeggiatorOn(true); }
  void Tap(std::uint8_t note) {
    Press(kChannel, note);
    Release(kChannel, note);
  }
};

struct OrderCase {
  std::string name;
  std::function<void(Arpeggiator&)> settings;
  std::vector<std::uint8_t> keys;
  std::vector<int> played;  // the notes heard, from the first step
  std::size_t steps = 0;    // 0: one step for each note heard
};

class ArpeggioOrders : public Arpeggio, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ArpeggioOrders, PlayTheKeysInTheirOrder) {
  const OrderCase& c = GetParam();
  if (c.settings) c.settings(arpeggiator());
  Start();
  for (const std::uint8_t key : c.keys) Tap(key);
  RunUntil(static_cast<std::uint32_t>(100 * (c.steps != 0 ? c.steps : c.played.size()) + 50));
  EXPECT_THAT(TakeNotesOn(), ElementsAreArray(c.played));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArpeggioOrders,
    ::testing::Values(
        OrderCase{"AnyKeyRepeatsThePressedKeys", {}, {C, E, G}, {C, E, G, C, E, G}},
        OrderCase{"InTheOrderPressed", {}, {G, E, C}, {G, E, C, G, E, C}},
        OrderCase{"SortedUp", [](Arpeggiator& a) { a.SetSortKeysUp(true); }, {G, E, C}, {C, E, G, C, E, G}},
        OrderCase{"ReversedSorted",
                  [](Arpeggiator& a) {
                    a.SetSortKeysUp(true);
                    a.SetReverse(true);
                  },
                  {E, C, G},
                  {G, E, C, G, E, C}},
        // A pass after a rebuild turns at the top; turning notes play once.
        OrderCase{"ForthAndBack", [](Arpeggiator& a) { a.SetForthAndBack(true); }, {C, E, G}, {E, C, E, G, E, C, E, G}},
        OrderCase{"ForthAndBackWithOneKey", [](Arpeggiator& a) { a.SetForthAndBack(true); }, {C}, {C, C, C}},
        OrderCase{"OneExtraNote", [](Arpeggiator& a) { a.SetExtraNotes(1); }, {C, E, G}, {C, E, G, 72, C}},
        OrderCase{"ThreeExtraNotes", [](Arpeggiator& a) { a.SetExtraNotes(3); }, {C, E, G}, {C, E, G, 72, 76, 79, C}},
        OrderCase{"ExtrasOfKeysMoreThanAnOctaveApartStartTwoOctavesUp",
                  [](Arpeggiator& a) { a.SetExtraNotes(3); },
                  {60, 76},
                  {60, 76, 84, 100, 96, 60}},
        OrderCase{"ReversedExtrasGoBelow",
                  [](Arpeggiator& a) {
                    a.SetSortKeysUp(true);
                    a.SetReverse(true);
                    a.SetExtraNotes(4);
                  },
                  {C, E, G},
                  {G, E, C, 55, 52, 48, 43, G}},
        OrderCase{"ExtraOfOneKeyIsItsOctave", [](Arpeggiator& a) { a.SetExtraNotes(2); }, {C}, {C, 72, 84, C}},
        OrderCase{"ExtrasBeyondTheKeyboardAreLeftOut", [](Arpeggiator& a) { a.SetExtraNotes(3); }, {110, 120},
                  {110, 120, 122, 110}},
        OrderCase{"PitchShift", [](Arpeggiator& a) { a.SetPitchShift(12); }, {C, E, G}, {72, 76, 79, 72}},
        // 120 + 10 is off the keyboard: a silent step.
        OrderCase{"NotesShiftedOffTheKeyboardAreSilentSteps", [](Arpeggiator& a) { a.SetPitchShift(10); }, {120, C},
                  {70, 70}, 4}),
    [](const auto& case_info) { return case_info.param.name; });

TEST_F(Arpeggio, StepsEveryIntervalAndReleasesAfterTheNoteLength) {
  arpeggiator().SetPitchShift(12);
  Start();
  Tap(C);
  Tap(E);
  RunUntil(350);
  arpeggiator().Stop();
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kChannel, 72, 100), Off(180, kChannel, 72, 64), On(200, kChannel, 76, 100),
                                       Off(280, kChannel, 76, 64), On(300, kChannel, 72, 100),
                                       // the stop: the queued release at once
                                       Off(350, kChannel, 72, 64)));
}

TEST_F(Arpeggio, StepsFallOnTheFirstTickAnIntervalAfterTheLast) {
  arpeggiator().SetInterval(72);
  Start();
  Tap(C);
  RunUntil(230);
  std::vector<std::uint32_t> times;
  for (const Heard& heard : TakeHeard()) {
    if (heard.kind == 9) times.push_back(heard.time);
  }
  EXPECT_THAT(times, ElementsAre(75, 150, 225));
}

TEST_F(Arpeggio, NotesOverlapWithALongNoteLength) {
  arpeggiator().SetNoteLength(300);
  Start();
  for (const std::uint8_t key : {C, E, G, B}) Tap(key);
  RunUntil(450);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kChannel, C, 100), On(200, kChannel, E, 100), On(300, kChannel, G, 100),
                                       On(400, kChannel, B, 100), Off(400, kChannel, C, 64)));
}

TEST_F(Arpeggio, OnlyHeldKeysLetGoAtTheEndOfAPass) {
  arpeggiator().SetMode(static_cast<int>(ArpeggioMode::OnlyHeldKeys));
  Start();
  for (const std::uint8_t key : {C, E, G}) Press(kChannel, key);
  RunUntil(250);
  Release(kChannel, E);  // this pass still plays it
  RunUntil(550);
  Release(kChannel, C);
  Release(kChannel, G);
  RunUntil(1200);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(C, E, G, C, G));
}

TEST_F(Arpeggio, AnyKeyIgnoresReleasesUntilStopped) {
  Start();
  Press(kChannel, C);
  Release(kChannel, C);
  RunUntil(250);
  arpeggiator().Stop();
  RunUntil(1000);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(C, C));
  Tap(E);  // a new arpeggio
  RunUntil(1100);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(E));
}

TEST_F(Arpeggio, ANoteAddedDuringAPassIsHeardFromTheNextOne) {
  Start();
  Tap(C);
  Tap(E);
  RunUntil(150);
  Tap(G);
  RunUntil(650);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(C, E, C, E, G, C));
}

TEST_F(Arpeggio, ReverseSetWhileOffPlaysTheNextArpeggioDownwards) {
  Start();
  effects().SetArpeggiatorOn(false);
  arpeggiator().SetReverse(true);
  Start();
  for (const std::uint8_t key : {C, E, G}) Tap(key);
  RunUntil(350);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(G, E, C));
}

TEST_F(Arpeggio, ChangingTheModeOrChannelStopsTheArpeggio) {
  Start();
  Tap(C);
  RunUntil(150);
  arpeggiator().SetMode(static_cast<int>(ArpeggioMode::OnlyHeldKeys));
  RunUntil(300);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kChannel, C, 100), Off(150, kChannel, C, 64)));
  Press(kChannel, E);
  RunUntil(450);
  arpeggiator().SetChannel(5);
  RunUntil(600);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(400, kChannel, E, 100), Off(450, kChannel, E, 64)));
}

TEST_F(Arpeggio, SwitchedOffItReleasesItsNotesAndStopsTheTimer) {
  Start();
  Tap(C);
  RunUntil(120);
  effects().SetArpeggiatorOn(false);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kChannel, C, 100), Off(120, kChannel, C, 64)));
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1", "stop 1"));
  Tap(C);  // no longer its channel's owner
  RunUntil(500);
  EXPECT_THAT(TakeHeard(), IsEmpty());
}

TEST_F(Arpeggio, AFullHeldListRefusesFurtherNotes) {
  constexpr std::uint32_t kStep = 100;
  constexpr std::size_t kPending = Arpeggiator::kPendingCapacity;
  Start();
  for (std::size_t i = 0; i < kPending; ++i) Tap(static_cast<std::uint8_t>(i % 100));
  RunUntil(kStep);
  for (std::size_t i = 0; i < kPending + 10; ++i) Tap(C);  // the last ten find the pending list full
  RunUntil(kStep * (1 + kPending));  // the pass ends: the held list is full
  Tap(127);
  RunUntil(kStep * (1 + kPending + Arpeggiator::kHeldCapacity));
  const auto held = engine().Scheduler().Busy().Acquire();
  const auto& notes = arpeggiator().HeldNotes(held);
  EXPECT_EQ(notes.Size(), Arpeggiator::kHeldCapacity);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const ArpeggioNote& n) { return n.note == 127; }), 0);
}

// The timer's ticks as they come: each due on the 5 ms grid (its nominal
// time), its thread woken up `late` ms after that, or not at all when the
// timer skipped it; the steps keep to the grid of the ticks' nominal times.
struct GridCase {
  std::string name;
  std::uint16_t interval;
  std::vector<std::uint32_t> skipped;  // nominal times the timer passed over
  std::uint32_t late;                  // how late every tick's thread woke up
  std::vector<std::uint32_t> steps;    // when the note-ons left
};

class ArpeggioGrid : public Arpeggio, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ArpeggioGrid, StepsKeepToTheTicksNominalTimes) {
  const GridCase& c = GetParam();
  arpeggiator().SetInterval(c.interval);
  arpeggiator().SetNoteLength(10);
  Start();
  Tap(C);
  for (std::uint32_t due = 5; due <= 520; due += 5) {
    if (std::find(c.skipped.begin(), c.skipped.end(), due) != c.skipped.end()) continue;
    rig_.clock.Set(kStart + due + c.late);
    rig_.timer.Fire(kStart + due);
  }
  std::vector<std::uint32_t> steps;
  for (const Heard& heard : TakeHeard()) {
    if (heard.kind == 9) steps.push_back(heard.time);
  }
  EXPECT_THAT(steps, ElementsAreArray(c.steps));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArpeggioGrid,
    ::testing::Values(GridCase{"OnTime", 100, {}, 0, {100, 200, 300, 400, 500}},
                      // Woken up late: the note leaves late, the grid stays.
                      GridCase{"EveryTickLate", 100, {}, 4, {104, 204, 304, 404, 504}},
                      // A step's tick skipped: the next tick plays it, the
                      // steps after it stay where they were.
                      GridCase{"AStepsTickSkipped", 100, {200}, 0, {100, 205, 300, 400, 500}},
                      GridCase{"TwoTicksSkipped", 100, {300, 305}, 1, {101, 201, 311, 401, 501}},
                      // The interval rounded up to the tick: 72 gives 75.
                      GridCase{"RoundedUpToTheTick", 72, {150}, 0, {75, 155, 225, 300, 375, 450}},
                      // A whole step missed is dropped, not played twice.
                      GridCase{"AWholeStepMissed", 50, {100, 105, 110, 115, 120, 125, 130, 135, 140, 145, 150, 155},
                               0, {50, 160, 200, 250, 300, 350, 400, 450, 500}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST_F(Arpeggio, ATickDueJustBeforeItWasSwitchedOnIsNotAStep) {
  rig_.clock.Set(kStart + 3);
  Start();  // the step clock from 3
  Tap(C);
  rig_.clock.Set(kStart + 6);
  rig_.timer.Fire(kStart + 0);  // due at 0, run late, after the switch
  for (std::uint32_t due = 5; due <= 110; due += 5) {
    rig_.clock.Set(kStart + due);
    rig_.timer.Fire(kStart + due);
  }
  std::vector<std::uint32_t> steps;
  for (const Heard& heard : TakeHeard()) {
    if (heard.kind == 9) steps.push_back(heard.time);
  }
  EXPECT_THAT(steps, ElementsAre(105));
}

}  // namespace
}  // namespace vantel::engine::testing
