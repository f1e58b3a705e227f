// The Chords/Patterns page's logic on the real engine: start-up and the
// patterns of VANTEL.INI, the delay rules, the source and target channels,
// deleting a pattern, restoring a saved item, and the links to the other
// pages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "tests/app/fxpages/chords/chords_fixture.hpp"

namespace vantel::fxpages::chords::testing {
namespace {

using ::testing::ElementsAre;

// ---- Start-up and shutdown ----------------------------------------------------------------

TEST_F(ChordsTest, StartUpFollowsTheUpperKeyboardAndLoadsThePatternsInFileOrder) {
  // This suite reads the real engine's log of calls, where channels count from 0, while the
  // controller's own channels and labels count from 1: the upper keyboard is 2 in the log and 3 on
  // the page.
  controller.FollowUpperKeyboard();
  settings::SettingsFile file = Ini(kFivePatterns);
  controller.LoadPatterns(file);
  // The order matters: the number of patterns is announced first, then each pattern is parsed with
  // its place in the list as the last number, and the first one is set up at the end. In
  // Seventh,4,3,3,2,2 the final 2 is the place and the rest are the intervals.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDTARGETCHANNEL(2)", "SETCHORDSRCCHANNEL(2)", "SETUPCHORDS(5)",
                                         "PARSECHORD(Major,4,3,5,0)", "PARSECHORD(Minor,3,4,5,1)",
                                         "PARSECHORD(Seventh,4,3,3,2,2)", "PARSECHORD(Dom7,4,3,3,3)",
                                         "PARSECHORD(Octave,12,4)", "CHORDSETUP(0)"));
  const ChordsControls& shown = controller.Controls();
  EXPECT_EQ(shown.source_label, "Source channel:  3");
  EXPECT_EQ(controller.TargetChannel(), 3);
  EXPECT_THAT(shown.patterns, ElementsAre("Major", "Minor", "Seventh", "Dom7", "Octave"));
  EXPECT_EQ(shown.pattern_index, 0);
  EXPECT_EQ(shown.pattern_label, "Major (3 intervals)");
  // The first pattern is selected, and that one can't be deleted.
  EXPECT_FALSE(shown.delete_enabled);
  // Asks the engine itself, which shows that the place number was not taken for an interval.
  EXPECT_EQ(engine.ChordForSave(2), "4,3,3,2");
}

TEST_F(ChordsTest, EmptyPatternsSectionCreatesTheFirstPattern) {
  // The file has a section, but no patterns, so the page has to make one to have something to
  // select.
  StartUp("[Other]\r\nKey=1\r\n");
  EXPECT_THAT(controller.PatternNames(), ElementsAre("Major"));
  EXPECT_EQ(engine.ChordForSave(0), "4,3,5");
  EXPECT_EQ(engine.GetCurChordCount(), 3);
  settings::SettingsFile file(IniPath());
  ASSERT_TRUE(controller.SavePatterns(file));
  EXPECT_EQ(file.ReadText("Patterns", "Major"), "4,3,5");
  // Saving adds the patterns to the file and leaves the foreign section as it was.
  EXPECT_EQ(file.ReadText("Other", "Key"), "1");
}

TEST_F(ChordsTest, ShippedSettingsFileHoldsMajorAndMinorPatterns) {
  controller.LoadPatterns(settings::SettingsFile(VANTEL_SHIPPED_INI));
  std::vector<std::string> texts;
  // The texts come from the engine and not from the file, so a line that the engine failed to take
  // in would show up here.
  for (int i = 0; i < static_cast<int>(controller.PatternNames().size()); ++i) texts.push_back(engine.ChordForSave(i));
  EXPECT_THAT(texts, ::testing::Contains("4,3,5"));
  EXPECT_THAT(texts, ::testing::Contains("3,4,5"));
  EXPECT_EQ(texts.front(), "4,3,5");
  // The shipped names must pass the page's own check on pattern names.
  for (const std::string& name : controller.PatternNames()) EXPECT_FALSE(PatternNameProblem(name)) << name;
}

// ---- Delay, tempo and the rules that depend on them ----------------------------------------

struct DelayCase {
  // Names the case; it becomes part of the test's name, so letters and digits only.
  const char* what;
  bool tempo;  // the value goes to PTempo rather than SCDelay
  int value;
  // What the page shows afterwards: the delay in milliseconds, the tempo derived from it and the
  // play type that is left.
  int delay, shown_tempo, type;
  bool looped_down, looped_enabled;
  // The exact calls in their order, including none for looping when the loop is kept.
  Calls calls;
};

void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.what; }

class DelayRules : public ChordsTest, public ::testing::WithParamInterface<DelayCase> {};

// Each case starts with type 1 and the loop running, the two settings that a short delay takes
// away. The calls made to get there are dropped before the value under test is set.
TEST_P(DelayRules, FromForthAndBackWhileLooping) {
  StartUp();
  controller.rCTypeClick(1);
  controller.CkLoopedClick(true);
  engine.Take();
  const DelayCase& c = GetParam();
  if (c.tempo) {
    controller.PTempoValueChange(c.value);
  } else {
    controller.SCDelayValueChange(c.value);
  }
  const ChordsControls& shown = controller.Controls();
  EXPECT_EQ(shown.delay, c.delay);
  EXPECT_EQ(shown.delay_label, DelayLabel(c.delay));
  EXPECT_EQ(shown.tempo, c.shown_tempo);
  EXPECT_EQ(shown.type, c.type);
  EXPECT_EQ(shown.looped_down, c.looped_down);
  EXPECT_EQ(shown.looped_enabled, c.looped_enabled);
  EXPECT_EQ(engine.Take(), c.calls);
}

// Delay and tempo are tied by 60000: tempo 240 gives 250 ms, and 999 gives 60.06, cut to 60. The
// tempo shown stops at 999, so 15 ms (4000) and 20 ms (3000) both show 999, and so does 0, without
// a division. A tempo of 60 is raised to 120, hence 500 ms. Below 20 ms the loop is switched off
// and the type falls back to 0; from 20 ms on both stay and the type is sent again.
INSTANTIATE_TEST_SUITE_P(
    Chords, DelayRules,
    ::testing::Values(
        DelayCase{"delay15FallsBack", false, 15, 15, 999, 0, false, false,
                  {"SETCHORDDELAY(15)", "SETCHORDLOOPING(0)", "SETCHORDTYPE(0)"}},
        DelayCase{"delay0ShowsTempo999", false, 0, 0, 999, 0, false, false,
                  {"SETCHORDDELAY(0)", "SETCHORDLOOPING(0)", "SETCHORDTYPE(0)"}},
        DelayCase{"delay20KeepsLoopAndType", false, 20, 20, 999, 1, true, true,
                  {"SETCHORDDELAY(20)", "SETCHORDTYPE(1)"}},
        DelayCase{"tempo240Gives250ms", true, 240, 250, 240, 1, true, true,
                  {"SETCHORDDELAY(250)", "SETCHORDTYPE(1)"}},
        DelayCase{"tempoBelow120IsRaisedTo120", true, 60, 500, 120, 1, true, true,
                  {"SETCHORDDELAY(500)", "SETCHORDTYPE(1)"}},
        DelayCase{"tempo999Gives60ms", true, 999, 60, 999, 1, true, true,
                  {"SETCHORDDELAY(60)", "SETCHORDTYPE(1)"}}),
    [](const ::testing::TestParamInfo<DelayCase>& param) { return std::string(param.param.what); });

TEST_F(ChordsTest, PlayTypeOtherThanNormalNeedsTwentyMilliseconds) {
  StartUp();
  // 10 ms is under the limit of 20, so the type chosen next is refused.
  controller.SCDelayValueChange(10);
  engine.Take();
  controller.rCTypeClick(3);
  EXPECT_EQ(controller.Controls().type, 0);
  // The refusal is sent too: the engine is told 0, so that it agrees with the page.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDTYPE(0)"));
  // The refused type is not remembered and has to be chosen again once the delay allows it.
  controller.SCDelayValueChange(100);
  controller.rCTypeClick(3);
  EXPECT_EQ(controller.Controls().type, 3);
}

TEST_F(ChordsTest, LoopingChecksFreshStartAndLocksTheControlsItNeeds) {
  StartUp();
  controller.ckChordsClick(true);
  // Recording is open while the chord effect is on and the loop is off; the checks below take away
  // first the one condition, then the other.
  EXPECT_TRUE(controller.Controls().rec_enabled);
  engine.Take();
  controller.CkLoopedClick(true);
  // Checking the loop also checks "Fresh start", and the engine is told of both.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDLOOPING(1)", "SETCHORDSTOPONNEW(1)"));
  const ChordsControls& shown = controller.Controls();
  EXPECT_TRUE(shown.stop_checked);
  EXPECT_FALSE(shown.stop_enabled || shown.target_enabled || shown.btarget_enabled || shown.fix_enabled);
  EXPECT_FALSE(shown.rec_enabled);
  controller.CkLoopedClick(false);
  EXPECT_TRUE(controller.Controls().stop_checked);  // raising the loop leaves "Fresh start" as it is
  EXPECT_TRUE(controller.Controls().stop_enabled && controller.Controls().rec_enabled);
  controller.ckChordsClick(false);
  EXPECT_FALSE(controller.Controls().rec_enabled);
}

// ---- Channels ---------------------------------------------------------------------------

struct SourceCase {
  // Names the case, as in the delay cases.
  const char* what;
  bool different_target;
  // Counted from 1, as the page shows it, while the calls count from 0.
  int target_after;
  Calls calls;
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.what; }

class SourceButtons : public ChordsTest, public ::testing::WithParamInterface<SourceCase> {};

// Without a separate target the target goes along with the source; with one, the user's choice
// stays put.
TEST_P(SourceButtons, MoveTheTargetOnlyWithoutADifferentTarget) {
  StartUp();
  if (GetParam().different_target) controller.cktargetClick(true);
  engine.Take();
  controller.SpeedButton2Click();  // the lower keyboard, on channel 5
  EXPECT_EQ(controller.SourceChannel(), 6);
  EXPECT_EQ(controller.Controls().source_label, "Source channel:  6");
  EXPECT_EQ(controller.TargetChannel(), GetParam().target_after);
  EXPECT_EQ(engine.Take(), GetParam().calls);
  // Also shows that the way back works from either state of the box.
  controller.SpeedButton1Click();
  EXPECT_EQ(controller.SourceChannel(), 3);
}

// The lower keyboard's 5 is shown as 6. In the second case the target remains at the 3 it got at
// start-up and just the source call is sent.
INSTANTIATE_TEST_SUITE_P(Chords, SourceButtons,
                         ::testing::Values(SourceCase{"sameTarget", false, 6, {"SETCHORDSRCCHANNEL(5)", "SETCHORDTARGETCHANNEL(5)"}},
                                           SourceCase{"differentTarget", true, 3, {"SETCHORDSRCCHANNEL(5)"}}),
                         [](const ::testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.what); });

TEST_F(ChordsTest, KeyboardChannelChangeMovesTheSourceOnlyWhenItWasThere) {
  StartUp();
  // The source is on 2, counted from 0, so a keyboard leaving 7 is ignored.
  controller.FollowKeyboardChannel(7, 9);
  EXPECT_EQ(controller.SourceChannel(), 3);
  EXPECT_TRUE(engine.Take().empty());
  // The source was on the old channel and moves to 9, shown as 10. The target follows, as no
  // different target is set.
  controller.FollowKeyboardChannel(2, 9);
  EXPECT_EQ(controller.SourceChannel(), 10);
  EXPECT_EQ(controller.TargetChannel(), 10);
}

TEST_F(ChordsTest, DifferentTargetShowsItsControlsAndTheEchoButton) {
  StartUp();
  controller.cktargetClick(true);
  EXPECT_TRUE(controller.Controls().target_visible);
  // With a separate target in force this moves the source alone: the source is now 6 and the
  // target still 3.
  controller.SpeedButton2Click();
  // Giving up the separate target pulls it back to the source, hence 6.
  controller.cktargetClick(false);
  EXPECT_EQ(controller.TargetChannel(), 6);
  EXPECT_EQ(controller.Controls().target_label, "6");
  EXPECT_FALSE(controller.Controls().target_visible);
  // The echo button is switched along with the target controls, once for each click on the box.
  EXPECT_THAT(host.echo_button, ElementsAre(true, false));
}

TEST_F(ChordsTest, TargetSettingsSendAndRecordTheSoundAndLetTheEchoFollow) {
  StartUp();
  // What the target dialog will return: channel 10, bank 8, program 40.
  host.target_answer = fxpages::ChannelTarget{10, 8, 40, 0};
  controller.BTargetClick();
  ASSERT_EQ(host.target_starts.size(), 1u);
  // The dialog opens on the present target and the sound recorded for that channel.
  EXPECT_EQ(host.target_starts[0], (fxpages::ChannelTarget{3, 0, 0, 0}));
  // In MIDIMSG, 11 is the control change status, 9 the channel, 0 the bank select controller and 8
  // the bank. The bank goes before the program, since a bank select takes effect with the program
  // change that follows it.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDTARGETCHANNEL(9)", "MIDIMSG(11,9,0,8)", "MIDISETPATCH(9,40)"));
  EXPECT_EQ(keyboards.channels[9].bank, 8);
  EXPECT_EQ(keyboards.channels[9].program, 40);
  // The old and the new target, both counted from 1, so that the echo can tell whether it was on
  // the channel that moved.
  EXPECT_THAT(host.followed, ElementsAre(std::pair(3, 10)));
  EXPECT_EQ(controller.Controls().target_label, "10");

  // Each field is limited separately: channel 40 becomes 16 (sent as 15), bank 300 becomes 127 and
  // program -5 becomes 0.
  host.target_answer = fxpages::ChannelTarget{40, 300, -5, 0};  // out of every range
  controller.BTargetClick();
  // The second dialog starts from the first one's answer, which is why the sound has to be
  // recorded and not merely sent.
  EXPECT_EQ(host.target_starts[1], (fxpages::ChannelTarget{10, 8, 40, 0}));
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDTARGETCHANNEL(15)", "MIDIMSG(11,15,0,127)", "MIDISETPATCH(15,0)"));

  host.target_answer.reset();  // Cancel
  controller.BTargetClick();
  EXPECT_TRUE(engine.Take().empty());
  // Cancel keeps the limited channel from the answer before.
  EXPECT_EQ(controller.TargetChannel(), 16);
}

// ---- Patterns ----------------------------------------------------------------------------

TEST_F(ChordsTest, ChoosingAPatternSetsItAndShowsItsIntervals) {
  StartUp();
  // Picking from the list sends just the index; the intervals are already in the engine.
  controller.CListClick(2);
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDINDEX(2)"));
  EXPECT_EQ(controller.Controls().pattern_label, "Seventh (4 intervals)");
  EXPECT_TRUE(controller.Controls().delete_enabled);
  controller.CListClick(0);
  EXPECT_FALSE(controller.Controls().delete_enabled);
  // The handler refuses by itself and doesn't rely on the disabled button: no question is asked
  // and no pattern goes.
  controller.BMDeleteClick();  // the first pattern stays
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(controller.PatternNames().size(), 5u);
}

TEST_F(ChordsTest, DeletingPattern3Of5SelectsPattern2AndLeavesItOutOfTheFile) {
  StartUp();
  // Index 3 is Dom7, the fourth in the list, so one pattern lies behind it and has to move up.
  controller.CListClick(3);
  engine.Take();
  // Queued before the click, because the question is asked and answered inside the handler.
  host.answers = {dialogs::Answer::Yes};
  controller.BMDeleteClick();
  EXPECT_THAT(host.messages, ElementsAre("\"Dom7\" pattern will be lost. Are you sure ?"));
  // The engine deletes by name, and then the pattern before the gap, 3 - 1 = 2, is set up.
  EXPECT_THAT(engine.Take(), ElementsAre("DELETECHORD(Dom7)", "CHORDSETUP(2)"));
  EXPECT_THAT(controller.PatternNames(), ElementsAre("Major", "Minor", "Seventh", "Octave"));
  EXPECT_EQ(controller.Controls().pattern_index, 2);
  // The page and the engine keep an index each; after a deletion both must point to the same
  // pattern.
  EXPECT_EQ(engine.GetChordIndex(), 2);

  settings::SettingsFile file(IniPath());
  ASSERT_TRUE(controller.SavePatterns(file));
  // Compared as a whole, which fixes the order, the CRLF line ends and the absence of Dom7.
  EXPECT_EQ(IniText(), "[Patterns]\r\nMajor=4,3,5\r\nMinor=3,4,5\r\nSeventh=4,3,3,2\r\nOctave=12\r\n");
}

TEST_F(ChordsTest, DeletingAnsweredNoKeepsThePattern) {
  StartUp();
  controller.CListClick(3);
  engine.Take();
  host.answers = {dialogs::Answer::No};
  controller.BMDeleteClick();
  EXPECT_TRUE(engine.Take().empty());
  EXPECT_EQ(controller.PatternNames().size(), 5u);
  // The selection stays on the pattern that was to be deleted.
  EXPECT_EQ(controller.Controls().pattern_index, 3);
}

TEST_F(ChordsTest, UncheckingTonalTransposeSetsTheChosenPatternUpAgain) {
  StartUp();
  controller.CListClick(1);
  controller.ckTonalClick(true);
  controller.CmbTonalChange(7);
  // Switching the option off is followed by a new setup of pattern 1, the one chosen above, so the
  // chord returns to its own intervals.
  controller.ckTonalClick(false);
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDINDEX(1)", "SETCHORDGUESSING(1)", "SETCHORDGUESSBASE(7)",
                                         "SETCHORDGUESSING(0)", "CHORDSETUP(1)"));
}

TEST_F(ChordsTest, ReverseSetsTheCurrentPatternUpUpsideDown) {
  StartUp();
  controller.ckDownClick(true);
  // -1 stands for the current pattern, so the reversal needs no index and can't change the
  // selection.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDINVERTED(1)", "CHORDSETUP(-1)"));
  EXPECT_EQ(engine.GetCurChordCount(), 3);
}

// ---- Saved settings --------------------------------------------------------------------------

TEST_F(ChordsTest, SavedItemRestoresItsOptionsButNotThePattern) {
  StartUp();
  controller.CListClick(2);
  // Drops the call for choosing pattern 2, so that the restore's own calls stand alone.
  engine.Take();
  // Fresh start, 15 ms, 16 notes, Forth&Back, reverse: the type is judged
  // against the stored delay, so it falls back to Normal.
  const std::array<std::uint8_t, kPayloadSize> payload{1, 15, 0, 16, 0, 1, 1};
  controller.ApplyPayload(payload);
  // The delay comes before the type because the type is judged by it: 15 is under 20, so the loop
  // is switched off and the stored type 1 goes out as 0.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDSTOPONNEW(1)", "SETCHORDNOTES(16)", "SETCHORDDELAY(15)",
                                         "SETCHORDLOOPING(0)", "SETCHORDTYPE(0)", "SETCHORDINVERTED(1)",
                                         "CHORDSETUP(-1)"));
  const ChordsControls& shown = controller.Controls();
  EXPECT_TRUE(shown.stop_checked && shown.inverted_down);
  EXPECT_EQ(shown.delay, 15);
  EXPECT_EQ(shown.notes, 16);
  EXPECT_EQ(shown.type, 0);
  // The payload has no field for the pattern, and the -1 in the last call keeps the one that was
  // chosen.
  EXPECT_EQ(shown.pattern_index, 2);
  EXPECT_EQ(engine.GetChordIndex(), 2);

  std::array<std::uint8_t, kPayloadSize> built{};
  controller.BuildPayload(built);
  // Building from the page gives the type in force, not the stored one, so the sixth byte comes
  // back as 0 instead of 1. The other bytes survive the round trip.
  EXPECT_EQ(built, (std::array<std::uint8_t, kPayloadSize>{1, 15, 0, 16, 0, 0, 1}));
}

TEST_F(ChordsTest, SavedItemWithTheSameDelayStillSendsItsType) {
  StartUp();
  // Holds the start values for delay and notes, so those two change nothing and send nothing.
  const std::array<std::uint8_t, kPayloadSize> payload{0, kStartDelay, 0, kStartNotes, 0, 2, 0};
  controller.ApplyPayload(payload);
  // The type can't depend on a change of delay to get through, and the reversal is sent even when
  // it is off.
  EXPECT_THAT(engine.Take(), ElementsAre("SETCHORDTYPE(2)", "SETCHORDINVERTED(0)", "CHORDSETUP(-1)"));
  EXPECT_EQ(controller.Controls().type, 2);
}

TEST_F(ChordsTest, SavedItemTooShortChangesNothing) {
  StartUp();
  // A copy, not a reference: Controls() gives the live state, and comparing that with itself would
  // prove nothing.
  const ChordsControls before = controller.Controls();
  // Holds a valid first field and delay, yet neither may be applied: a short payload is refused as
  // a whole.
  const std::array<std::uint8_t, 3> payload{1, 15, 0};
  controller.ApplyPayload(payload);
  EXPECT_TRUE(engine.Take().empty());
  EXPECT_EQ(controller.Controls(), before);
}

// ---- The other pages ---------------------------------------------------------------------------

TEST_F(ChordsTest, NoteLengthIsSharedWithTheArpeggPage) {
  StartUp();
  // 2000 is held to 1000 before it goes to the engine, the other page and the label, so all three
  // agree.
  controller.SPLengthValueChange(2000);
  EXPECT_THAT(engine.Take(), ElementsAre("SETARPEGGNOTELEN(1000)"));
  EXPECT_THAT(host.note_lengths, ElementsAre(1000));
  EXPECT_EQ(controller.Controls().length_label, "(ms): 1000");
  // Updates just the slider and its label, with no engine call.
  controller.ShowNoteLength(300);  // the Arpegg page sent it already
  EXPECT_TRUE(engine.Take().empty());
  EXPECT_EQ(controller.Controls().length, 300);
  EXPECT_EQ(controller.Controls().length_label, "(ms): 300");
}

TEST_F(ChordsTest, ResetAndTheArpeggiatorReachTheChordEffect) {
  StartUp();
  controller.CkLoopedClick(true);
  engine.Take();
  // The loop is checked but the chord effect is not, so there is nothing sounding to stop.
  controller.StopLooping();  // the chord effect is off: looping stays
  EXPECT_TRUE(engine.Take().empty());
  controller.ckChordsClick(true);
  controller.StopLooping();
  EXPECT_FALSE(controller.Controls().looped_down);
  // The log starts with the effect coming on, then the loop is raised; the effect itself stays on.
  EXPECT_THAT(engine.Take(), ElementsAre("SETFXCHORD(1)", "SETCHORDLOOPING(0)"));

  // What the arpeggiator does when it comes on: uncheck first, then lock. Locking sends nothing,
  // so a single call is left.
  controller.UncheckChords();
  controller.SetChordsEnabled(false);
  EXPECT_THAT(engine.Take(), ElementsAre("SETFXCHORD(0)"));
  EXPECT_FALSE(controller.Controls().chords_checked || controller.Controls().chords_enabled);
  // Already unchecked, so the handler doesn't run again and the engine isn't told twice.
  controller.UncheckChords();
  EXPECT_TRUE(engine.Take().empty());
}

}  // namespace
}  // namespace vantel::fxpages::chords::testing
