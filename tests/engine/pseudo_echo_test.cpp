// The pseudo-echo, tick by tick: its repeats with their times, channels,
// notes and velocities, the channel table and the repeat channels' set-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/engine/effects_rig.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs the echo on a simulated clock and compares what is heard, with times in milliseconds,
// against exact lists. A test changes the settings, switches the echo on, presses or releases
// keys, and moves the clock on with RunUntil so that queued repeats fall due; TakeHeard then gives
// what was sent. Settings made before a key press shape the repeats of that press, so the order of
// calls matters. Init is tested separately, as it sends its messages at once and needs neither the
// switch nor the clock.
constexpr std::uint8_t kSource = 14;  // the echo's source channel at load

// Adds nothing to the shared fixture but a suite name. The parameterized fixtures below derive
// from it and add WithParamInterface, not TestWithParam, which would bring in a second Test base.
class Echo : public EffectsTest {};

TEST_F(Echo, DefaultsRepeatANoteSixTimesOnChannelsZeroToFive) {
  effects().SetEchoOn(true);
  Press(kSource, 60, 100);
  RunUntil(1000);
  Release(kSource, 60);
  RunUntil(2000);
  // Repeat n, counted from 1, comes n * 110 ms after its key event. The first loses 35 of the
  // velocity and each further one 10: 100 gives 65, 55, 45 and so on to 15. Note-offs follow the
  // release at 1000 by the same steps, all with velocity 64, undecayed.
  EXPECT_THAT(TakeHeard(),
              ElementsAre(On(110, 0, 60, 65), On(220, 1, 60, 55), On(330, 2, 60, 45), On(440, 3, 60, 35),
                          On(550, 4, 60, 25), On(660, 5, 60, 15), Off(1110, 0, 60, 64), Off(1220, 1, 60, 64),
                          Off(1330, 2, 60, 64), Off(1440, 3, 60, 64), Off(1550, 4, 60, 64),
                          Off(1660, 5, 60, 64)));
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1"));
}

TEST_F(Echo, NotesOfOtherChannelsAreNotRepeated) {
  effects().SetEchoOn(true);
  Press(kSource - 1, 60);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), IsEmpty());
}

// Each velocity is worked out from the previous clamped one, not from the unclamped sum: 120 with
// a first decay of -50 gives 170, held to 127, and the next repeat is 117, not 160. The lower
// bound is 0: 100 - 90 = 10, then 10 - 20 is held to 0.
struct RepeatCase {
  std::string name;
  int first_decay;
  int further_decay;
  std::uint8_t note;
  std::uint8_t velocity;
  std::vector<std::pair<int, int>> note_and_velocity;  // of the three repeats
};

class EchoRepeats : public Echo, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(EchoRepeats, ClampNotesAndVelocitiesToTheKeyboard) {
  const RepeatCase& c = GetParam();
  echo().SetRepeatCount(3);
  echo().SetFirstDecay(c.first_decay);
  echo().SetFurtherDecay(c.further_decay);
  // Entry 2 a full octave up.
  const std::array<std::uint8_t, 15> table{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 12, 0, 0, 0};
  // An entry takes five bytes, with the channel in the first and the shift in semitones in the
  // second. Bytes 10 and 11 thus put the third repeat on channel 2, twelve notes up; from note 120
  // that would be 132, so 127 is played.
  echo().CopyTableIn(table);
  effects().SetEchoOn(true);
  Press(kSource, c.note, c.velocity);
  // The third repeat is due at 330, and the key stays down, so the list holds just the three
  // note-ons.
  RunUntil(400);
  std::vector<std::pair<int, int>> heard;
  for (const Heard& one : TakeHeard()) heard.emplace_back(one.data1, one.data2);
  EXPECT_EQ(heard, c.note_and_velocity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoRepeats,
    ::testing::Values(RepeatCase{"NegativeFirstDecayIsLouderUpTo127", -50, 10, 60, 120, {{60, 127}, {60, 117}, {72, 107}}},
                      RepeatCase{"ShiftAboveTheKeyboardPlays127", 35, 10, 120, 100, {{120, 65}, {120, 55}, {127, 45}}},
                      RepeatCase{"DecayedToZeroIsStillANoteOn", 90, 20, 60, 100, {{60, 10}, {60, 0}, {72, 0}}},
                      RepeatCase{"NegativeFurtherDecayClimbs", 0, -60, 60, 50, {{60, 50}, {60, 110}, {72, 127}}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST_F(Echo, ChannelTableOutWritesOnlyTheChannels) {
  echo().SetRepeatCount(2);
  std::array<std::uint8_t, 15> in{7, 3, 1, 2, 3, 99, 5, 1, 2, 3, 9, 9, 9, 9, 9};  // 99: no channel
  echo().CopyTableIn(in);
  std::array<std::uint8_t, 15> out{};
  // The fill value shows which bytes the call leaves alone; a zero could be mistaken for channel
  // 0.
  out.fill(0xAA);
  echo().CopyChannelsOut(out);
  // Entry 1 kept its channel 1 (the load-time table); entry 2 is beyond the
  // two repeats.
  EXPECT_THAT(out, ElementsAreArray({7, 0xAA, 0xAA, 0xAA, 0xAA, 1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                     0xAA}));
  effects().SetEchoOn(true);
  Press(kSource, 60);
  RunUntil(300);
  // Refusing channel 99 does not discard the rest of entry 1: its shift of 5 still applies, giving
  // note 65 on the old channel 1.
  EXPECT_THAT(TakeHeard(), ElementsAre(On(110, 7, 63, 65), On(220, 1, 65, 55)));
}

// A braced message in the lists is time, kind, channel and two data bytes, so kind 12 is a program
// change. On each channel all-notes-off (123) goes first, then bank and program if both are
// usable, then pan (10). The source channel comes before the repeats and gets no pan.
struct InitCase {
  std::string name;
  bool panned;
  int bank;
  int program;
  std::vector<Heard> sent;
  std::array<std::uint8_t, 3> pans;  // the channel-state table's pan bytes of channels 0..2
  std::array<std::uint8_t, 2> sound;  // bank and program recorded for channel 1
};

class EchoInit : public Echo, public ::testing::WithParamInterface<InitCase> {};

TEST_P(EchoInit, SilencesTheChannelsAndSetsTheirPans) {
  const InitCase& c = GetParam();
  echo().SetRepeatCount(3);
  echo().SetPanned(c.panned);
  std::array<std::uint8_t, PseudoEcho::kChannelStateSize> state{};
  state.fill(50);
  echo().Init(c.bank, c.program, state);
  EXPECT_THAT(TakeHeard(), ElementsAreArray(c.sent));
  // The state table has nine bytes a channel, with bank at 0, program at 1 and pan at 4. Channel 1
  // therefore starts at 9 and has its pan at 13. Bytes still at the fill value of 50 were not
  // written.
  EXPECT_THAT((std::array{state[4], state[13], state[22]}), ElementsAreArray(c.pans));
  EXPECT_THAT((std::array{state[9], state[10]}), ElementsAreArray(c.sound));
  EXPECT_EQ(state[kSource * 9 + 4], 50) << "the source channel's pan is its own";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoInit,
    ::testing::Values(
        InitCase{"PannedAlternatesHardRightAndLeft", true, -1, -1,
                 {Controller(0, kSource, 123, 0), Controller(0, 0, 123, 0), Controller(0, 0, 10, 127),
                  Controller(0, 1, 123, 0), Controller(0, 1, 10, 0), Controller(0, 2, 123, 0),
                  Controller(0, 2, 10, 127)},
                 {127, 0, 127}, {50, 50}},
        InitCase{"UnpannedCentresAll", false, -1, -1,
                 {Controller(0, kSource, 123, 0), Controller(0, 0, 123, 0), Controller(0, 0, 10, 64),
                  Controller(0, 1, 123, 0), Controller(0, 1, 10, 64), Controller(0, 2, 123, 0),
                  Controller(0, 2, 10, 64)},
                 {64, 64, 64}, {50, 50}},
        InitCase{"ARealSoundIsSelectedAndRecorded", false, 2, 40,
                 {Controller(0, kSource, 123, 0), Controller(0, kSource, 0, 2), {0, 12, kSource, 40, 0},
                  Controller(0, 0, 123, 0), Controller(0, 0, 0, 2), {0, 12, 0, 40, 0}, Controller(0, 0, 10, 64),
                  Controller(0, 1, 123, 0), Controller(0, 1, 0, 2), {0, 12, 1, 40, 0}, Controller(0, 1, 10, 64),
                  Controller(0, 2, 123, 0), Controller(0, 2, 0, 2), {0, 12, 2, 40, 0}, Controller(0, 2, 10, 64)},
                 {64, 64, 64}, {2, 40}},
        InitCase{"ABankOutOfRangeSelectsNoSound", true, 128, 5,
                 {Controller(0, kSource, 123, 0), Controller(0, 0, 123, 0), Controller(0, 0, 10, 127),
                  Controller(0, 1, 123, 0), Controller(0, 1, 10, 0), Controller(0, 2, 123, 0),
                  Controller(0, 2, 10, 127)},
                 {127, 0, 127}, {50, 50}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST_F(Echo, SwitchedOffItSendsThePendingNoteOffsAndDropsTheRest) {
  effects().SetEchoOn(true);
  Press(kSource, 60);
  RunUntil(200);
  Release(kSource, 60);
  RunUntil(250);
  effects().SetEchoOn(false);
  // The release at 200 had already queued all six note-offs, the first for 310. They are sent at
  // 250 instead, even on channels 2 to 5, whose note-ons were still waiting and are dropped.
  EXPECT_THAT(TakeHeard(), ElementsAre(On(110, 0, 60, 65), On(220, 1, 60, 55), Off(250, 0, 60, 64), Off(250, 1, 60, 64),
                                       Off(250, 2, 60, 64), Off(250, 3, 60, 64), Off(250, 4, 60, 64),
                                       Off(250, 5, 60, 64)));
  EXPECT_EQ(Queued(EventQueueId::Echo), 0u);
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1", "stop 1")) << "no other effect was on";
}

TEST_F(Echo, SettingsOutOfRangeAreHeldOrRefused) {
  // A repeat count out of range is moved to the nearest limit, while a bad source channel is
  // ignored and the old one stays.
  echo().SetRepeatCount(40);
  EXPECT_EQ(echo().RepeatCount(), PseudoEcho::kMaxRepeats);
  echo().SetRepeatCount(0);
  EXPECT_EQ(echo().RepeatCount(), 1);
  echo().SetSourceChannel(16);
  EXPECT_EQ(echo().SourceChannel(), kSource);
}

// A note-off's repeats never come before the repeats of its note-on:
// released in the same millisecond, or with the delay shortened while the
// key was held, each comes one millisecond after its note-on (the next tick).
struct PairCase {
  std::string name;
  std::uint32_t held_ms;
  std::uint16_t delay_at_release;
  std::vector<Heard> heard;
};

class EchoPairs : public Echo, public ::testing::WithParamInterface<PairCase> {};

TEST_P(EchoPairs, ReleaseRepeatsFollowTheirNoteOns) {
  echo().SetRepeatCount(2);
  effects().SetEchoOn(true);
  Press(kSource, 60, 100);
  RunUntil(GetParam().held_ms);
  // The shorter delay does not move note-ons already queued. Released at 50 with a delay of 20,
  // the note-offs would fall at 70 and 90, ahead of the note-ons at 110 and 220; they are moved to
  // 111 and 221 and go out on the 5 ms ticks at 115 and 225.
  echo().SetDelay(GetParam().delay_at_release);
  Release(kSource, 60);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAreArray(GetParam().heard));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoPairs,
    ::testing::Values(PairCase{"SameMillisecond", 0, 110,
                               {On(110, 0, 60, 65), Off(115, 0, 60, 64), On(220, 1, 60, 55), Off(225, 1, 60, 64)}},
                      PairCase{"DelayShortenedWhileHeld", 50, 20,
                               {On(110, 0, 60, 65), Off(115, 0, 60, 64), On(220, 1, 60, 55), Off(225, 1, 60, 64)}},
                      PairCase{"ReleasedLaterKeepsItsTimes", 300, 110,
                               {On(110, 0, 60, 65), On(220, 1, 60, 55), Off(410, 0, 60, 64), Off(520, 1, 60, 64)}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST_F(Echo, SwitchedOffWhileAKeyIsHeldItEndsTheRepeatsThatSound) {
  echo().SetRepeatCount(3);
  effects().SetEchoOn(true);
  Press(kSource, 60, 100);
  RunUntil(250);
  // No release has queued any note-offs yet, so the echo must end the repeats that have sounded,
  // on channels 0 and 1. The third, due at 330, is dropped and needs no note-off, and the later
  // release adds nothing.
  effects().SetEchoOn(false);
  Release(kSource, 60);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(110, 0, 60, 65), On(220, 1, 60, 55), Off(250, 0, 60, 64), Off(250, 1, 60, 64)));
}

}  // namespace
}  // namespace vantel::engine::testing
