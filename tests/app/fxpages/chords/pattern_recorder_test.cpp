// Recording a pattern: TfrmRec's steps on the real engine (notes played
// into FXNOTEIN, the engine's RecordNoteNotify delivered to a real
// registered window), and what the page stores afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/app/fxpages/chords/chords_fixture.hpp"

namespace vantel::fxpages::chords::testing {
namespace {

using ::testing::ElementsAre;

// Shown after a recording that can be accepted. After one without intervals the recorder goes back
// to its opening text.
const std::string kTestItAndPushStart =
    "You can now test the recorded pattern or push the 'Start Recording' button to record a new pattern";

// Records `notes` and closes with "Accept this pattern" when the recording
// could be accepted.
ScriptedRecorder::Script RecordAndAccept(std::vector<int> notes) {
  // The notes are captured by value because the script runs later, inside BMRecClick. Each note is
  // pumped on its own, and the result follows accept_enabled, so a recording that cannot be
  // accepted ends as a cancel.
  return [notes](PatternRecorder& rec, TestRecordWindows& windows) {
    rec.BRecClick();
    for (int note : notes) PlayNotes(windows, {note});
    rec.BRecClick();
    return rec.Controls().accept_enabled;
  };
}

TEST_F(ChordsTest, RecorderStartsWithItsOwnTexts) {
  TestRecordWindows windows;
  PatternRecorder rec(engine, windows);
  const RecorderControls& shown = rec.Controls();
  EXPECT_EQ(shown.test_text, "push the 'Start Recording' button to record a new pattern");
  EXPECT_EQ(shown.count_text, "0 notes recorded");
  EXPECT_EQ(shown.rec_caption, "Start recording");
  EXPECT_FALSE(shown.sliders_visible || shown.accept_enabled);
  EXPECT_TRUE(shown.cancel_enabled);
  // Building the recorder must not touch the engine; the window handle is set when recording
  // starts.
  EXPECT_TRUE(engine.All().empty());
}

// The steps between 60, 64, 67 and 72 are 4, 3 and 5. That already fills the octave, so three
// intervals are stored and the notes to add become 4.
TEST_F(ChordsTest, RecordingCEGCCountsFourNotesAndStoresTheTriad) {
  StartUp();
  recorder.script = [](PatternRecorder& rec, TestRecordWindows& windows) {
    rec.BRecClick();
    EXPECT_EQ(rec.Controls().rec_caption, "Stop recording");
    EXPECT_EQ(rec.Controls().test_text, "Press the notes you want in the pattern.Use the tonic as the last note!");
    EXPECT_FALSE(rec.Controls().cancel_enabled || rec.Controls().accept_enabled);
    PlayNotes(windows, {60, 64, 67, 72}, 9);  // any channel: recording takes every note-on
    EXPECT_EQ(rec.Controls().count_text, "4 notes recorded");
    rec.BRecClick();
    const RecorderControls& shown = rec.Controls();
    EXPECT_EQ(shown.rec_caption, "Start Recording");
    EXPECT_EQ(shown.test_text, kTestItAndPushStart);
    EXPECT_EQ(shown.notes, 4);
    EXPECT_EQ(shown.notes_label, "Notes to add: 4");
    EXPECT_TRUE(shown.sliders_visible && shown.accept_enabled && shown.cancel_enabled);
    // Changes the delay after the recording has stopped; the same 200 has to reach the page once
    // the pattern is stored.
    rec.SCDelayValueChange(200);
    EXPECT_EQ(rec.Controls().delay_label, "Delay between notes: 200");
    return true;
  };
  host.names = {"Triad"};
  controller.BMRecClick();

  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].caption, "Save recorder pattern");
  EXPECT_EQ(host.asked[0].prompt, "Pattern name:");
  EXPECT_EQ(host.asked[0].proposed, "new");
  EXPECT_EQ(host.asked[0].max_length, 18);
  // The log falls into three stretches: the recorder's calls up to the slider change, the handle
  // cleared as the recorder is destroyed, and then the controller storing the pattern and sending
  // the recorded delay and notes again.
  EXPECT_THAT(engine.Take(),
              ElementsAre("SETRECHANDLE(window)", "RECORDSTART", "RECORDSTOP", "SETCHORDNOTES(4)", "SETCHORDDELAY(200)",
                          "SETRECHANDLE(0)", "RECADDCHORD(Triad)", "SETCHORDDELAY(200)", "SETCHORDTYPE(0)",
                          "SETCHORDNOTES(4)", "CHORDSETUP(-1)"));
  EXPECT_THAT(controller.PatternNames(), ElementsAre("Major", "Minor", "Seventh", "Dom7", "Octave", "Triad"));
  // A new pattern is added behind the five loaded ones, so it gets index 5 and becomes the chosen
  // one.
  EXPECT_EQ(engine.ChordForSave(5), "4,3,5");
  const ChordsControls& shown = controller.Controls();
  EXPECT_EQ(shown.pattern_index, 5);
  EXPECT_EQ(shown.pattern_label, "Triad (3 intervals)");
  EXPECT_EQ(shown.delay, 200);
  EXPECT_EQ(shown.notes, 4);
}

// An interval needs two notes, so one note leaves nothing to store. The second half shows that the
// same recorder can start again from a count of 0 and then succeed.
TEST_F(ChordsTest, SingleNoteRecordsNoIntervalAndCannotBeAccepted) {
  StartUp();
  recorder.script = [](PatternRecorder& rec, TestRecordWindows& windows) {
    rec.BRecClick();
    PlayNotes(windows, {60});
    rec.BRecClick();
    const RecorderControls& shown = rec.Controls();
    EXPECT_EQ(shown.count_text, "1 notes recorded");
    EXPECT_EQ(shown.test_text, "push the 'Start Recording' button to record a new pattern");
    EXPECT_FALSE(shown.accept_enabled || shown.sliders_visible);
    // Without an interval the note count keeps its starting value.
    EXPECT_EQ(shown.notes, kRecorderStartNotes);
    rec.BRecClick();  // "Start Recording" begins a new recording
    EXPECT_TRUE(rec.Recording());
    EXPECT_EQ(rec.Controls().count_text, "0 notes recorded");
    PlayNotes(windows, {60, 67});
    rec.BRecClick();
    EXPECT_TRUE(rec.Controls().accept_enabled);
    return false;  // Cancel
  };
  controller.BMRecClick();
  EXPECT_TRUE(host.asked.empty());
  const Calls calls = engine.Take();
  // Checks just the end of the log, where the page's own delay of 120 and 8 notes replace what the
  // recorder had set.
  EXPECT_THAT(std::vector<std::string>(calls.end() - 3, calls.end()),
              ElementsAre("SETCHORDDELAY(120)", "SETCHORDNOTES(8)", "CHORDSETUP(-1)"));
  EXPECT_EQ(controller.PatternNames().size(), 5u);
  EXPECT_EQ(engine.GetCurChordCount(), 3);  // the current pattern again, not the recording
}

// A close request during recording first does what the stop button does, including setting the
// note count: 60 and 64 give one interval plus the closing one, hence SETCHORDNOTES(3).
TEST_F(ChordsTest, TitleBarCloseWhileRecordingStopsThenCancels) {
  StartUp();
  recorder.script = [](PatternRecorder& rec, TestRecordWindows& windows) {
    rec.BRecClick();
    PlayNotes(windows, {60, 64});
    rec.CloseRequested();
    EXPECT_FALSE(rec.Recording());
    EXPECT_TRUE(rec.Controls().cancel_enabled);
    return false;  // the window closes as with "Cancel"
  };
  controller.BMRecClick();
  EXPECT_TRUE(host.asked.empty());
  EXPECT_THAT(engine.Take(), ElementsAre("SETRECHANDLE(window)", "RECORDSTART", "RECORDSTOP", "SETCHORDNOTES(3)",
                                         "SETRECHANDLE(0)", "SETCHORDDELAY(120)", "SETCHORDNOTES(8)", "CHORDSETUP(-1)"));
}

// The inner scope destroys the recorder in the middle of a recording. Its destructor stops the
// engine and then clears the handle. No SETCHORDNOTES follows, unlike after a normal stop, since
// no controls are left to update.
TEST_F(ChordsTest, RecorderGoneWhileRecordingStopsTheRecording) {
  {
    TestRecordWindows windows;
    PatternRecorder rec(engine, windows);
    rec.BRecClick();
  }
  EXPECT_THAT(engine.Take(), ElementsAre("SETRECHANDLE(window)", "RECORDSTART", "RECORDSTOP", "SETRECHANDLE(0)"));
}

struct OverwriteCase {
  dialogs::Answer answer;
  bool stored;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter in place of its raw
// bytes.
void PrintTo(const OverwriteCase& c, std::ostream* out) { *out << (c.stored ? "Yes" : "No"); }

class OverwritePattern : public ChordsTest, public ::testing::WithParamInterface<OverwriteCase> {};

// Both cases record 3,3,6 under a name that matches "Minor" at index 1 without regard to case. Yes
// replaces the pattern in place and No leaves 3,4,5, so the list stays at five either way.
TEST_P(OverwritePattern, ExistingNameIsReplacedOnlyOnYes) {
  StartUp();
  recorder.script = RecordAndAccept({60, 63, 66, 72});
  host.names = {"MINOR"};
  host.answers = {GetParam().answer};
  controller.BMRecClick();
  EXPECT_THAT(host.messages, ElementsAre("This name already exists. Overwrite existing data?"));
  const Calls calls = engine.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RECREPLACECHORD(1)"), GetParam().stored ? 1 : 0);
  EXPECT_EQ(controller.PatternNames().size(), 5u);
  EXPECT_EQ(engine.ChordForSave(1), GetParam().stored ? "3,3,6" : "3,4,5");
  if (GetParam().stored) {
    // After Yes the replaced pattern is chosen and the page takes over the recorded note count:
    // three intervals, so 4 notes.
    EXPECT_EQ(controller.Controls().pattern_index, 1);
    EXPECT_EQ(controller.Controls().notes, 4);
  } else {
    EXPECT_EQ(controller.Controls().notes, kStartNotes);
    // A refusal ends like a cancelled recording, with the page's own delay and note count sent to
    // the engine again.
    EXPECT_THAT(std::vector<std::string>(calls.end() - 3, calls.end()),
                ElementsAre("SETCHORDDELAY(120)", "SETCHORDNOTES(8)", "CHORDSETUP(-1)"));
  }
}

INSTANTIATE_TEST_SUITE_P(Chords, OverwritePattern,
                         ::testing::Values(OverwriteCase{dialogs::Answer::Yes, true},
                                           OverwriteCase{dialogs::Answer::No, false}),
                         [](const ::testing::TestParamInfo<OverwriteCase>& param) {
                           // These suffixes become part of the test name and, through SetUp, of
                           // its folder, so they must differ from each other.
                           return std::string(param.param.stored ? "Yes" : "No");
                         });

// The replacement may have another length than the old pattern: Octave goes from one interval to
// three. It keeps its stored spelling, although "octave" was typed.
TEST_F(ChordsTest, OverwrittenPatternTakesTheRecordedIntervals) {
  StartUp();
  recorder.script = RecordAndAccept({60, 62, 64});
  host.names = {"octave"};
  host.answers = {dialogs::Answer::Yes};
  controller.BMRecClick();
  EXPECT_EQ(engine.ChordForSave(4), "2,2,4");  // the remainder to the octave is added
  EXPECT_EQ(controller.Controls().pattern_label, "Octave (3 intervals)");
}

// Each refused name costs one message and one further question, which proposes the refused text
// again so the user can correct it. No answers are queued, so the message boxes return their first
// button.
TEST_F(ChordsTest, NamesThatCannotBeKeysAreRefusedAndAskedAgain) {
  StartUp();
  recorder.script = RecordAndAccept({60, 64, 67, 72});
  host.names = {"Wide=open", " padded", "Fine"};
  controller.BMRecClick();
  ASSERT_EQ(host.asked.size(), 3u);
  EXPECT_EQ(host.asked[1].proposed, "Wide=open");
  EXPECT_EQ(host.asked[2].proposed, " padded");
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_THAT(controller.PatternNames().back(), "Fine");
}

TEST_F(ChordsTest, NameDialogCancelledStoresNothing) {
  StartUp();
  recorder.script = RecordAndAccept({60, 64, 67, 72});
  // With an empty queue AskName returns an empty string, which the controller treats as a cancel
  // even though the recording itself was accepted.
  host.names = {};
  controller.BMRecClick();
  EXPECT_EQ(controller.PatternNames().size(), 5u);
  EXPECT_EQ(controller.Controls().notes, kStartNotes);
}

TEST_F(ChordsTest, RecordingUnchecksTonalTransposeFirst) {
  StartUp();
  controller.CListClick(1);
  controller.ckTonalClick(true);
  // Clears the calls made by choosing the pattern and checking the box, so the log below starts
  // with the click on record.
  engine.Take();
  // Starts as true so that the test also fails if the script is never run. Capturing by reference
  // is fine here because the script runs within BMRecClick.
  bool tonal_during_recording = true;
  recorder.script = [&](PatternRecorder&, TestRecordWindows&) {
    tonal_during_recording = controller.Controls().tonal_checked;
    return false;
  };
  controller.BMRecClick();
  EXPECT_FALSE(tonal_during_recording);
  const Calls calls = engine.Take();
  // Only the first two calls matter: tonal transpose is switched off and pattern 1 is set up again
  // before anything else is sent.
  EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              ElementsAre("SETCHORDGUESSING(0)", "CHORDSETUP(1)"));
}

}  // namespace
}  // namespace vantel::fxpages::chords::testing
