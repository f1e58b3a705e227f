// The Arpegg page's logic over a recording engine and view: what each
// control sends, what the labels show, and how the page meets the
// Chords/Patterns page (ckChords, the shared note length).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/fxpages/arpegg/arpegg_fakes.hpp"

namespace vantel::fxpages::arpegg::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives a real controller and checks both ends of it: the calls that reach the engine and the
// texts and values that reach the view. A test calls a handler as the form would, then reads the
// engine's log. Take() empties that log between steps, while All() leaves it, so an ElementsAre on
// All() also proves that nothing else was sent. One fake chord page stands at both links, for
// ckChords and for the note length. Keyboard channels count from 0, so the upper keyboard's 3 is
// shown as 4. The controller is declared last because it is built from the members above it.
class ArpeggControllerTest : public ::testing::Test {
 protected:
  ArpeggControllerTest() {
    keyboards_[keyboard::KeyboardId::Upper].channel = 3;
    keyboards_[keyboard::KeyboardId::Lower].channel = 9;
    controller_.SetLinks({&chords_, &chords_});
  }

  keyboard::KeyboardState keyboards_;
  RecordingEngine engine_;
  RecordingView view_;
  FakeChordPage chords_;
  ArpeggController controller_{engine_, view_, keyboards_};
};

// ---- Tempo -----------------------------------------------------------------------

struct TempoCase {
  // Raw slider value, which may lie outside 10 to 850; the other two fields are what it must turn
  // into.
  int tempo;           // what the slider reports
  int shown;           // what LSpeed shows
  // Milliseconds per note: 60000 divided by the tempo after it is held to the range, with the
  // fraction dropped.
  int interval;        // SETARPEGGINTERVAL
  friend void PrintTo(const TempoCase& c, std::ostream* out) { *out << "tempo " << c.tempo; }
};

// Test names may not hold a minus sign, so a negative tempo is spelled out: -5 becomes
// TempoMinus5. Two cases with the same tempo would clash, as names must be unique within the
// suite.
std::string TempoName(const ::testing::TestParamInfo<TempoCase>& info) {
  const int tempo = info.param.tempo;
  return std::string(tempo < 0 ? "TempoMinus" : "Tempo") + std::to_string(tempo < 0 ? -tempo : tempo);
}

class TempoTest : public ArpeggControllerTest, public ::testing::WithParamInterface<TempoCase> {};

// The label has to show the tempo after limiting, not the raw one, so that it agrees with the
// interval sent.
TEST_P(TempoTest, SendsMillisecondsPerNoteAndShowsTheTempo) {
  controller_.slSpeedValueChange(GetParam().tempo);
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGINTERVAL", GetParam().interval}));
  EXPECT_EQ(view_.LSpeed, "Tempo (notes per minute): " + std::to_string(GetParam().shown));
}

// 850 gives 60000 / 850 = 70.58, sent as 70. 7, 0 and -5 are all raised to 10 before the division,
// giving 6000, and 2000 is lowered to 850.
INSTANTIATE_TEST_SUITE_P(ArpeggTempi, TempoTest,
                         ::testing::Values(TempoCase{600, 600, 100}, TempoCase{850, 850, 70},
                                           TempoCase{10, 10, 6000}, TempoCase{7, 10, 6000},
                                           // No division by zero, whatever reaches the handler.
                                           TempoCase{0, 10, 6000}, TempoCase{-5, 10, 6000},
                                           TempoCase{2000, 850, 70}),
                         TempoName);

// ---- The arpeggiator and the chord effect ----------------------------------------

TEST_F(ArpeggControllerTest, EnablingSwitchesTheChordEffectOffAndLocksItsBox) {
  // Both flags are set because the fake clears the effect only when its box was checked; with the
  // box unchecked the request would be counted and nothing more.
  chords_.chords_checked = chords_.chord_effect_on = true;

  controller_.apgCkClick(true);

  EXPECT_FALSE(chords_.chords_checked);
  EXPECT_FALSE(chords_.chord_effect_on);
  // The vector keeps the history of requests, so a single false means the box was locked once and
  // not unlocked in between.
  EXPECT_THAT(chords_.chords_enabled, ElementsAre(false));
  EXPECT_THAT(engine_.Take(), ElementsAre(Call{"SETFXARPEGG", 1}));
  EXPECT_TRUE(view_.clear_enabled);
  EXPECT_TRUE(controller_.ArpeggiatorChecked());

  controller_.apgCkClick(false);

  // The history now reads lock, then unlock. Unlocking gives the box back to the user without
  // checking it again.
  EXPECT_THAT(chords_.chords_enabled, ElementsAre(false, true));
  EXPECT_FALSE(chords_.chords_checked) << "the chord effect stays off";
  EXPECT_EQ(chords_.uncheck_requests, 1) << "switching off never touches ckChords' state";
  EXPECT_THAT(engine_.Take(), ElementsAre(Call{"SETFXARPEGG", 0}));
  EXPECT_FALSE(view_.clear_enabled);
  EXPECT_FALSE(controller_.ArpeggiatorChecked());
}

// The engine drops the echoes of chord notes only when the chord effect is
// switched off while it is still on: ckChords must go off before the
// arpeggiator comes on.
TEST_F(ArpeggControllerTest, TheChordEffectGoesOffBeforeTheArpeggiatorComesOn) {
  chords_.chords_checked = chords_.chord_effect_on = true;
  // A recording engine could not show this order, because the fake chord page sends nothing to the
  // engine. This one looks at the chord effect at the very moment the arpeggiator is switched on.
  struct OrderedEngine final : ArpeggEngine {
    explicit OrderedEngine(FakeChordPage& page) : chords(page) {}
    void SetFxArpegg(bool on) override {
      if (on) chord_on_when_switched = chords.chord_effect_on;
    }
    void ArpeggStop() override {}
    void SetArpeggMode(ArpeggioMode) override {}
    void SetArpeggChannel(std::int16_t) override {}
    void SetArpeggInterval(std::uint16_t) override {}
    void SetArpeggNoteLen(std::uint16_t) override {}
    void SetArpeggExtra(std::int16_t) override {}
    void SetArpeggSort(bool) override {}
    void SetArpeggReverse(bool) override {}
    void SetArpeggBack(bool) override {}
    void SetArpeggShift(std::int16_t) override {}
    FakeChordPage& chords;
    // Stays empty until SetFxArpegg(true) arrives, so a switch that never came can't pass for one
    // that came with the chord effect off.
    std::optional<bool> chord_on_when_switched;
  } engine{chords_};
  ArpeggController controller(engine, view_, keyboards_);
  // Only the chord link is given; the note length link may be null.
  controller.SetLinks({&chords_, nullptr});

  controller.apgCkClick(true);

  // Compared with a filled optional: both an empty one and one holding true fail.
  EXPECT_EQ(engine.chord_on_when_switched, std::optional<bool>(false));
}

TEST_F(ArpeggControllerTest, WithoutAChordPageTheArpeggiatorStillSwitches) {
  // SetLinks is not called here, so the controller has to cope with having neither link, both when
  // switching and when the note length moves.
  ArpeggController alone(engine_, view_, keyboards_);
  alone.apgCkClick(true);
  alone.SLengthValueChange(200);
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETFXARPEGG", 1}, Call{"SETARPEGGNOTELEN", 200}));
  EXPECT_TRUE(view_.clear_enabled);
}

TEST_F(ArpeggControllerTest, StopStopsTheArpeggio) {
  controller_.apgCkClick(true);
  // Drops the SETFXARPEGG call, so that the check below sees just what the button sent.
  engine_.Take();
  controller_.bApgClearClick();
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"ARPEGGSTOP", 0}));
}

// ---- Mode and the options ----------------------------------------------------------

TEST_F(ArpeggControllerTest, ModeIsSentWhenAnotherItemIsChosen) {
  controller_.apgtypeClick(1);
  // The repeat leaves no trace in the log: the controller compares the item with the current mode
  // before sending.
  controller_.apgtypeClick(1);  // the item already chosen: a running arpeggio must not stop
  controller_.apgtypeClick(0);
  controller_.apgtypeClick(2);  // no such item
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGMODE", 1}, Call{"SETARPEGGMODE", 0}));
  // The unknown item 2 was neither sent nor stored, so the mode is still the one that item 0 set.
  EXPECT_EQ(controller_.Mode(), ArpeggioMode::AnyKey);
}

// Each box is sent on its own, in both directions, and checking one doesn't resend the others.
TEST_F(ArpeggControllerTest, OptionBoxesPassTheirCheckState) {
  controller_.ckSortClick(true);
  controller_.ApgRevClick(true);
  controller_.CkBackClick(true);
  controller_.ckSortClick(false);
  controller_.ApgRevClick(false);
  controller_.CkBackClick(false);
  EXPECT_THAT(engine_.All(),
              ElementsAre(Call{"SETARPEGGSORT", 1}, Call{"SETARPEGGREVERSE", 1}, Call{"SETARPEGGBACK", 1},
                          Call{"SETARPEGGSORT", 0}, Call{"SETARPEGGREVERSE", 0}, Call{"SETARPEGGBACK", 0}));
}

// ---- The channel ----------------------------------------------------------------------

TEST_F(ArpeggControllerTest, StartUpTakesTheUpperKeyboardChannel) {
  // The engine gets the channel counted from 0 and the label shows it counted from 1: 3 is sent, 4
  // is shown.
  controller_.FollowUpperKeyboard();
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGCHANNEL", 3}));
  EXPECT_EQ(view_.LApgChan, "Source channel:  4");
  EXPECT_EQ(controller_.Channel(), 3);
}

TEST_F(ArpeggControllerTest, KeyboardButtonsSetTheirKeyboardsChannel) {
  // The lower keyboard goes first, so that the step back to the upper one is a real change of
  // channel.
  controller_.SBLowClick();
  EXPECT_EQ(view_.LApgChan, "Source channel:  10");
  controller_.SBUpClick();
  EXPECT_EQ(view_.LApgChan, "Source channel:  4");
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGCHANNEL", 9}, Call{"SETARPEGGCHANNEL", 3}));
}

TEST_F(ArpeggControllerTest, AKeyboardsChannelIsFollowedOnlyFromTheArpeggiatorsChannel) {
  controller_.FollowUpperKeyboard();  // channel 3
  engine_.Take();

  // The first argument is the keyboard's old channel, the second its new one. The arpeggiator
  // listens on 3, so a move away from 4 is not its concern.
  controller_.FollowKeyboardChannel(4, 6);  // another channel moved
  controller_.FollowKeyboardChannel(3, 3);  // nothing moved
  EXPECT_THAT(engine_.Take(), IsEmpty());

  // The old channel matches, so the arpeggiator moves along: 15 is sent and shown as 16.
  controller_.FollowKeyboardChannel(3, 15);
  EXPECT_THAT(engine_.Take(), ElementsAre(Call{"SETARPEGGCHANNEL", 15}));
  EXPECT_EQ(view_.LApgChan, "Source channel:  16");
}

TEST_F(ArpeggControllerTest, ABrokenKeyboardChannelIsHeldToAMidiChannel) {
  // Changed after the controller was built, yet it counts: the channel is read from the keyboard
  // state when it is needed. 200 is held to 15, the highest MIDI channel counted from 0.
  keyboards_[keyboard::KeyboardId::Upper].channel = 200;
  controller_.FollowUpperKeyboard();
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGCHANNEL", 15}));
  EXPECT_EQ(view_.LApgChan, "Source channel:  16");
}

// ---- Extra notes -------------------------------------------------------------------------

TEST_F(ArpeggControllerTest, ExtraNotesAreSentOnlyAtTheEndOfASlide) {
  // Stands for a drag through 1 to 5. The label follows each value while the engine hears nothing.
  for (int value = 1; value <= 5; ++value) controller_.slExtraValueChange(value);
  EXPECT_THAT(engine_.All(), IsEmpty());
  EXPECT_EQ(view_.LExtra, "Extra notes to add: 5");

  // The end of the slide brings the value itself, and this is the one call that the engine gets.
  controller_.slExtraSlideEnd(5);
  EXPECT_THAT(engine_.Take(), ElementsAre(Call{"SETARPEGGEXTRA", 5}));
  EXPECT_EQ(view_.LExtra, "Extra notes to add: 5");
}

TEST_F(ArpeggControllerTest, DoubleClickSetsNoExtraNotes) {
  controller_.slExtraValueChange(7);
  controller_.slExtraSlideEnd(7);
  engine_.Take();

  // The recording view runs no handlers when its slider is set. The slider, the label and the
  // engine call must therefore all come from the controller here, without help from a change
  // event.
  controller_.slExtraThumbDblClick();

  EXPECT_EQ(view_.slExtra, std::optional<int>(0));
  EXPECT_EQ(view_.LExtra, "Extra notes to add: 0");
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGEXTRA", 0}));
}

// ---- Pitch shift --------------------------------------------------------------------------

TEST_F(ArpeggControllerTest, PitchShiftIsSentAtEveryChange) {
  controller_.SlShiftClick(5);
  controller_.SlShiftClick(-36);
  // -90 is held to -36 and sent although -36 was sent just before: this handler doesn't filter out
  // repeats.
  controller_.SlShiftClick(-90);  // beyond the slider: held to its range
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGSHIFT", 5}, Call{"SETARPEGGSHIFT", -36},
                                         Call{"SETARPEGGSHIFT", -36}));
  EXPECT_EQ(view_.LShift, "Pitch shift: -36");
}

TEST_F(ArpeggControllerTest, DoubleClickResetsThePitchShiftThroughItsHandler) {
  controller_.SlShiftClick(12);
  engine_.Take();

  // Going from 12 to 0 must give exactly one call. Setting the slider and running the handler may
  // not both send it.
  controller_.SlShiftThumbDblClick();
  EXPECT_EQ(view_.SlShift, std::optional<int>(0));
  EXPECT_EQ(view_.LShift, "Pitch shift: 0");
  EXPECT_THAT(engine_.Take(), ElementsAre(Call{"SETARPEGGSHIFT", 0}));

  // Already 0: assigning the same value runs no handler.
  controller_.SlShiftThumbDblClick();
  EXPECT_THAT(engine_.All(), IsEmpty());
}

// ---- The note length shared with the Chords/Patterns page ---------------------------------

TEST_F(ArpeggControllerTest, NoteLengthMovedHereIsSentAndShownOnTheChordPage) {
  controller_.SLengthValueChange(300);
  // A move made here goes three ways: to the engine, to this page's label and to the chord page's
  // slider.
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGNOTELEN", 300}));
  EXPECT_EQ(view_.LNLen, "Note length(ms): 300");
  EXPECT_THAT(chords_.shown_note_lengths, ElementsAre(300));
  EXPECT_EQ(view_.SLength, std::nullopt) << "the slider the user moved is not set again";
}

TEST_F(ArpeggControllerTest, NoteLengthMovedOnTheChordPageIsOnlyShownHere) {
  // The way in from the other page. It updates this page's slider, label and stored length, and
  // stops there; handing the value back would send it round between the two pages.
  controller_.ShowNoteLength(450);
  EXPECT_EQ(view_.SLength, std::optional<int>(450));
  EXPECT_EQ(view_.LNLen, "Note length(ms): 450");
  EXPECT_EQ(controller_.NoteLength(), 450);
  EXPECT_THAT(engine_.All(), IsEmpty()) << "the chord page sent it";
  EXPECT_THAT(chords_.shown_note_lengths, IsEmpty()) << "not handed back";
}

TEST_F(ArpeggControllerTest, NoteLengthIsHeldToTheSlidersRange) {
  // 5 is raised to 30 before it goes anywhere, so the engine and the chord page get the same
  // limited value.
  controller_.SLengthValueChange(5);
  // Lowered to 1000 for the slider and the label. Nothing is sent on this path, which is why 30
  // remains the single call in the log.
  controller_.ShowNoteLength(70000);
  EXPECT_THAT(engine_.All(), ElementsAre(Call{"SETARPEGGNOTELEN", 30}));
  EXPECT_THAT(chords_.shown_note_lengths, ElementsAre(30));
  EXPECT_EQ(view_.SLength, std::optional<int>(1000));
  EXPECT_EQ(view_.LNLen, "Note length(ms): 1000");
}

}  // namespace
}  // namespace vantel::fxpages::arpegg::testing
