// The PlayScript executor inside the player: each command, its errors, the
// waits and the step buttons.

#include <gtest/gtest.h>

#include "sysex/messages.hpp"
#include "sysex/syx_file.hpp"
#include "tests/app/player/player_fixture.hpp"

namespace vantel::player::testing {
namespace {

using Strings = std::vector<std::string>;

// Runs scripts against the fakes, which record what they are asked to do. Lines that need no
// waiting are carried out before Run returns, so results can be checked straight away; a script is
// still running afterwards when it has reached a counting PAUSE or a PLAY.
class ExecutorTest : public PlayerTest {
 protected:
  // Loads and starts the script.
  void Run(const Strings& lines) {
    LoadScript(lines);
    StartLoadedScript();
  }
  const ScriptRunState& State() const { return controller_->RunState(); }
  // The pause flag and the timer are checked besides the running flag, because a countdown left
  // behind would not show in that flag alone.
  void ExpectStopped() {
    EXPECT_FALSE(State().running);
    EXPECT_FALSE(State().pause_waiting);
    EXPECT_EQ(view_.lmidf, "-playscript stopped-");
    EXPECT_FALSE(view_.timer);
  }
};

TEST_F(ExecutorTest, EmptyOrCommentOnlyScriptStopsAtOnce) {
  // Three ways to have nothing to do: no lines, comments including a commented-out PLAY, and a
  // blank line.
  for (const Strings& lines : {Strings{}, Strings{"* a comment", "*PLAY A.MID", "  "}}) {
    Run(lines);
    ExpectStopped();
    EXPECT_EQ(player_.buttons, kOnlyPlay) << "nothing plays, so only Play is offered";
    EXPECT_EQ(player_.Take(), Strings{});
    EXPECT_TRUE(dialogs_.Take().empty());
    // Switches the player off so that the next round loads its script from the same starting
    // state.
    controller_->UseMPlayerClick(false);
  }
}

TEST_F(ExecutorTest, PauseCountsTicksFromItsOwnStart) {
  // The pauses last 6 and 2 ticks. Two ticks into the first, the gauge stands at 2 / 6, which is
  // 33.3 and rounds to 33.
  Run({"PAUSE 3", "PAUSE 1", "MCI seek x to start"});
  EXPECT_TRUE(State().pause_waiting);
  EXPECT_EQ(view_.lmidf, "Pause..");
  EXPECT_EQ(view_.painted, Strings{"Pause.."});
  Tick(2);
  EXPECT_EQ(view_.gauge, 33) << "2 of 6 ticks";
  controller_->BmpsNextClick();  // on to PAUSE 1 after 2 of its 6 ticks
  ASSERT_TRUE(State().pause_waiting);
  EXPECT_EQ(State().pause_ticks, 2);
  // One of 2 ticks gives 50. Had the 2 ticks of the first pause been kept, the second would have
  // no time left.
  Tick();
  EXPECT_TRUE(State().pause_waiting) << "the second pause lasts its own 2 ticks";
  EXPECT_EQ(view_.gauge, 50);
  EXPECT_TRUE(mci_.sent.empty());
  Tick();
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
  ExpectStopped();
}

TEST_F(ExecutorTest, PauseThreeWaitsSixTicksAndPauseZeroAsks) {
  // Command names match in either case, and a bare Pause asks just as PAUSE 0 does.
  Run({"pause 3", "PAUSE 0", "Pause", "MCI seek x to start"});
  Tick(5);
  EXPECT_TRUE(State().pause_waiting);
  EXPECT_TRUE(dialogs_.messages.empty());
  // Both answers are queued before the sixth tick, because that tick ends the wait and runs
  // straight into both questions: Ok leads to the second one, Cancel there ends the script before
  // the MCI line.
  dialogs_.answers = {dialogs::Answer::Ok, dialogs::Answer::Cancel};
  Tick();
  EXPECT_EQ(dialogs_.Take(), (Strings{"Choose OK to continue playscript execution\ror Cancel to abort it.",
                                      "Choose OK to continue playscript execution\ror Cancel to abort it."}));
  EXPECT_TRUE(mci_.sent.empty()) << "Cancel of the second question stops the script";
  ExpectStopped();
}

TEST_F(ExecutorTest, BadNumbersStopTheScriptWithTheirLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  // The layout of the message depends on the command. PAUSE and MIXER name themselves and then the
  // bad value; LOAD and CLEAR put their first argument after "Error at" and the second below it,
  // which leaves an empty line when there is none, as for CLEAR y.
  const Case cases[] = {
      {"PAUSE -1", "Error at PAUSE\r-1\rPlayscript aborted."},
      {"PAUSE two", "Error at PAUSE\rtwo\rPlayscript aborted."},
      {"LOAD x,PIANO.SF2", "Error at x\rPIANO.SF2\rPlayscript aborted."},
      {"LOAD 200,PIANO.SF2", "Error at 200\rPIANO.SF2\rPlayscript aborted."},
      {"CLEAR y", "Error at y\r\rPlayscript aborted."},
      {"CLEAR 5,z", "Error at 5\rz\rPlayscript aborted."},
      {"MIXER 1,abc", "Error at MIXER\rabc\rPlayscript aborted."},
  };
  for (const Case& c : cases) {
    Run({c.line, "MCI seek x to start"});
    EXPECT_EQ(dialogs_.Take(), Strings{c.message}) << c.line;
    EXPECT_TRUE(mci_.sent.empty()) << c.line;
    // The numbers are checked before the manager is called, so a refused LOAD or CLEAR leaves no
    // trace there.
    EXPECT_TRUE(card_.manager.Take().empty()) << c.line;
    EXPECT_TRUE(mixer_.calls.empty()) << c.line;
    ExpectStopped();
    controller_->UseMPlayerClick(false);
  }
}

TEST_F(ExecutorTest, LoadTakesTheLoadsOwnResult) {
  // A failed load whose refresh succeeds afterwards.
  card_.manager.results["loadsbk"] = {5};
  // The queued 5 is used up by this load. LOAD 7 further down finds no result waiting and
  // succeeds.
  Run({"LOAD 5,PIANO.SF2", "MCI seek x to start"});
  EXPECT_EQ(card_.manager.Take(), Strings{"loadsbk 5 C:\\SCRIPTS\\PIANO.SF2"}) << "taken in the script's folder";
  EXPECT_EQ(dialogs_.Take(), Strings{"Error at 5\rPIANO.SF2\rPlayscript aborted."});
  EXPECT_TRUE(mci_.sent.empty());
  ExpectStopped();
  EXPECT_EQ(view_.painted, Strings{"Loading presets.."});

  // Blanks around the path are dropped, and a path with its own drive is taken as it stands, not
  // put under the script's folder.
  Run({"LOAD 7, D:\\SF\\ORGAN.SF2 ", "MCI seek x to start"});
  EXPECT_EQ(card_.manager.Take(), Strings{"loadsbk 7 D:\\SF\\ORGAN.SF2"});
  EXPECT_TRUE(dialogs_.Take().empty());
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
  // One busy display for each of the two loads; a depth of 0 shows that the failed one was ended
  // as well.
  EXPECT_EQ(busy_.shown, 2);
  EXPECT_EQ(busy_.depth, 0);
}

TEST_F(ExecutorTest, LoadIntoBankZeroReplacesTheUserEmulationOnlyWhenTheManagerTookIt) {
  // The 3 queued here is the result of the call. The 3 inside the recorded text is part of the
  // call itself and appears again in the second run, where no result is queued.
  card_.manager.results["setsynthpath"] = {3};
  Run({"LOAD 0,MY.SF2", "MCI seek x to start"});
  EXPECT_EQ(card_.manager.Take(), Strings{"setsynthpath 3 C:\\SCRIPTS\\MY.SF2"});
  EXPECT_EQ(dialogs_.Take(), Strings{"Error at 0\rMY.SF2\rPlayscript aborted."});
  EXPECT_TRUE(sounds_.calls.empty()) << "the emulation stays";
  ExpectStopped();

  Run({"LOAD 0,MY.SF2", "MCI seek x to start"});
  EXPECT_EQ(card_.manager.Take(), Strings{"setsynthpath 3 C:\\SCRIPTS\\MY.SF2"});
  // The list was empty after the failed run, so this single entry belongs to the second one.
  EXPECT_EQ(sounds_.calls, Strings{"user emulation"});
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
}

TEST_F(ExecutorTest, LoadOfAVirtualSoundFontChecksTheLoadBeforeTheRefresh) {
  card_.manager.results["loadvsf"] = {9};
  Run({"LOAD MIX.VSF", "MCI seek x to start"});
  EXPECT_EQ(card_.manager.Take(), Strings{"loadvsf C:\\SCRIPTS\\MIX.VSF"});
  // The refresh happens even after a failed load, but its outcome does not cover the 9: the script
  // still stops with an error.
  EXPECT_EQ(sounds_.calls, Strings{"refresh"});
  EXPECT_EQ(dialogs_.Take(), Strings{"Error at MIX.VSF\r\rPlayscript aborted."});
  ExpectStopped();

  // The path is 3 + 300 + 4 = 307 characters long. It is refused before any manager call, and the
  // message has to show it in full.
  const std::string long_path = "D:\\" + std::string(300, 'A') + ".VSF";
  Run({"LOAD " + long_path});
  EXPECT_TRUE(card_.manager.Take().empty()) << "the bridge would cut the path";
  // The count is asserted first because the next line indexes the list.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(dialogs_.Take()[0].find(long_path), std::string::npos);
  ExpectStopped();
}

TEST_F(ExecutorTest, LoadAndClearWithoutAManagerStop) {
  // A manager that cannot be opened ends the script for CLEAR too, unlike an error the manager
  // returns from a clear.
  card_.opens = false;
  for (const char* line : {"LOAD 5,PIANO.SF2", "CLEAR 5"}) {
    Run({line, "MCI seek x to start"});
    EXPECT_EQ(dialogs_.Take(), Strings{"Cannot open AWEMANAGER!?! Playscript aborted."}) << line;
    EXPECT_TRUE(card_.manager.Take().empty()) << line;
    EXPECT_TRUE(mci_.sent.empty()) << line;
    ExpectStopped();
  }
}

TEST_F(ExecutorTest, ClearGoesOnAfterTheManagersOwnReport) {
  // The failing result 4 neither stops the script nor brings up a message, in contrast to LOAD.
  // One number leads to clearsbk, two lead to clearinstr, and blanks around the comma do not
  // matter.
  card_.manager.results["clearsbk"] = {4};
  Run({"CLEAR 5", "clear 128 , 7", "MCI seek x to start"});
  EXPECT_EQ(card_.manager.Take(), (Strings{"clearsbk 5", "clearinstr 128 7"}));
  EXPECT_TRUE(dialogs_.Take().empty());
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
}

TEST_F(ExecutorTest, MixerSetsOnlyTheValuesGiven) {
  // The first value is the gain and the following ones go to controls 0, 1, 2 and so on. In
  // "8,,3,-,4" the empty second value keeps control 0, 3 goes to control 1, "-" keeps control 2
  // and 4 goes to control 3. A MIXER without values changes nothing.
  Run({"MIXER -,20", "MIXER", "MIXER 8,,3,-,4", "MCI seek x to start"});
  EXPECT_EQ(mixer_.calls, (Strings{"control 0 20", "gain 8", "control 1 3", "control 3 4"}));
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
}

TEST_F(ExecutorTest, MixerRefusesAGainOtherThanOneTwoFourEightAndOutOfRangeValues) {
  // In "1,20,16" the first two values are good and the third is too high. The line is checked as a
  // whole before anything is set, so not even the gain reaches the mixer.
  for (const char* line : {"MIXER 3", "MIXER 1,20,16"}) {
    Run({line, "MCI seek x to start"});
    ASSERT_EQ(dialogs_.messages.size(), 1u) << line;
    EXPECT_EQ(dialogs_.Take()[0].rfind("Error at MIXER\r", 0), 0u) << line;
    EXPECT_TRUE(mixer_.calls.empty()) << line << ": nothing of a refused line is set";
    ExpectStopped();
  }
}

TEST_F(ExecutorTest, FxLoadReadsTheFileThroughTheSysExReader) {
  // The literal is split after \xF0 because a hex escape takes every hex digit that follows, and
  // the A of AWE32R is one. The length 7 is the F0 byte plus six letters.
  WriteFile("SCRIPTS/SHORT.SYX", std::string("\xF0" "AWE32R", 7));
  sysex::ReverbBlock reverb{};
  reverb[0] = 0x1234;
  // Both bytes of this word have their top bit set, which a SysEx data byte cannot carry directly,
  // so the comparison below also covers how the message packs its words.
  reverb[27] = 0xBEEF;
  const sysex::Message message = sysex::BuildReverbSysEx(reverb);
  // The result tests false when the file was written.
  ASSERT_FALSE(sysex::WriteSyxFile(home_ / "SCRIPTS" / "HALL.SYX", message));

  Run({"FXLOAD HALL.SYX", "FXLOAD SHORT.SYX", "MCI seek x to start"});
  // The short file counts too: it is handed to the effects and refused there, while the reverb
  // values of the first file stay in place.
  ASSERT_EQ(effects_.files.size(), 2u);
  EXPECT_EQ(effects_.files[0], home_ / "SCRIPTS" / "HALL.SYX");
  EXPECT_EQ(effects_.reverb, reverb);
  EXPECT_EQ(dialogs_.Take(), Strings{"Unknown fx file \rSHORT.SYX\rPlayscript aborted."});
  EXPECT_TRUE(mci_.sent.empty());
  ExpectStopped();

  Run({"FXLOAD NONE.SYX"});
  EXPECT_EQ(dialogs_.Take(), Strings{"Cannot open file:\rNONE.SYX\rPlayscript aborted."});
  // A drive without a mapping is reported in the same way as a missing file.
  Run({"FXLOAD Q:\\UNMAPPED.SYX"});
  EXPECT_EQ(dialogs_.Take(), Strings{"Cannot open file:\rQ:\\UNMAPPED.SYX\rPlayscript aborted."});
}

TEST_F(ExecutorTest, MciPlayIsSentWithNotifyAndTheNextLineRunsAtOnce) {
  // The word notify is added to the play command and not to seek. PAUSE 1 keeps the script
  // running, so that Stop below has something to end.
  Run({"MCI play cdaudio", "MCI seek x to start", "UNKNOWN words are skipped", "PAUSE 1"});
  EXPECT_EQ(mci_.sent, (Strings{"play cdaudio notify", "seek x to start"}));
  EXPECT_TRUE(State().mci_play_pending);
  EXPECT_EQ(view_.painted, (Strings{"MCI play..", "Pause.."}));
  EXPECT_TRUE(State().pause_waiting);

  // Stop closes what the script's MCI play left open.
  player_.Press(PlayerButton::Stop);
  EXPECT_EQ(mci_.sent.back(), "close all");
  EXPECT_FALSE(State().mci_play_pending);
  ExpectStopped();
}

TEST_F(ExecutorTest, MciErrorStopsWithTheCommandAndItsText) {
  // One error is queued, for the play command. The command goes out with its own spelling kept,
  // and the message shows it as sent, including the added notify.
  mci_.results = {263};
  Run({"MCI PLAY bogus", "MCI seek x to start"});
  EXPECT_EQ(mci_.sent, Strings{"PLAY bogus notify"});
  EXPECT_EQ(dialogs_.Take(), Strings{"PLAY bogus notify\rMCI error 263"});
  // A play that was refused must not be remembered as open.
  EXPECT_FALSE(State().mci_play_pending);
  EXPECT_EQ(player_.buttons, kOnlyPlay);
  ExpectStopped();
}

TEST_F(ExecutorTest, PlayWaitsForTheEndOfThePieceThenGoesOn) {
  Run({"PLAY A.MID", "play d:\\wave\\b.wav"});
  EXPECT_EQ(player_.Take(), (Strings{"open C:\\SCRIPTS\\A.MID [auto]", "play"}));
  EXPECT_EQ(view_.lmidf, "A.MID");
  EXPECT_TRUE(player_.notify);
  EXPECT_EQ(player_.buttons, kPauseAndStop);
  EXPECT_TRUE(view_.timer);
  player_.position = 2500;
  Tick();
  EXPECT_EQ(view_.gauge, 25);

  // The end of the first piece starts the second within the same call. The path is opened as
  // written, but the label shows the bare file name in capitals.
  player_.EndOfPiece();
  EXPECT_EQ(player_.Take(), (Strings{"open d:\\wave\\b.wav [auto]", "play"}));
  EXPECT_EQ(view_.lmidf, "B.WAV");
  player_.EndOfPiece();
  ExpectStopped();
  // The script opens its files with automatic device choice; once it has ended, the player is back
  // on the sequencer.
  EXPECT_EQ(player_.device, PlayerDevice::Sequencer);
}

TEST_F(ExecutorTest, PlayOfAFileThatDoesNotOpenStops) {
  player_.missing = {"C:\\SCRIPTS\\GONE.MID"};
  Run({"PLAY GONE.MID", "MCI seek x to start"});
  // The player's own reason follows the script's message.
  EXPECT_EQ(dialogs_.Take(), Strings{"Cannot play the file\rGONE.MID\rPlayscript aborted.\r\r"
                                     "The file C:\\SCRIPTS\\GONE.MID cannot be found."});
  EXPECT_TRUE(mci_.sent.empty());
  ExpectStopped();
}

TEST_F(ExecutorTest, OnlyASuccessfulEndOfARunningScriptAdvances) {
  Run({"PLAY A.MID", "PLAY B.MID"});
  player_.Take();
  player_.HandleNotifyMessage(win::Message{0, 0x3B9, 4, 1});  // aborted
  // The script stays at A.MID, since an aborted play does not count as its end.
  EXPECT_TRUE(player_.Take().empty());
  EXPECT_FALSE(player_.notify) << "a notification switches Notify off";

  player_.Press(PlayerButton::Stop);
  ExpectStopped();
  EXPECT_EQ(player_.mode, PlayerMode::Stopped);
  EXPECT_EQ(player_.buttons, kOnlyPlay);
  EXPECT_EQ(view_.gauge, 0);
  player_.Take();
  // The successful value is set by hand and the handler called directly, so it is the stopped
  // state of the script that holds B.MID back.
  player_.notify_value = PlayerNotifyValue::Successful;
  controller_->MPlayerNotify();
  EXPECT_TRUE(player_.Take().empty()) << "a stopped script does not go on";
}

TEST_F(ExecutorTest, PauseAndPlayDuringAPauseHoldAndResumeTheCountdown) {
  Run({"PAUSE 3", "MCI seek x to start"});
  Tick(2);
  player_.Press(PlayerButton::Pause);
  EXPECT_FALSE(view_.timer);
  EXPECT_EQ(player_.buttons, kPlayAndStop);
  controller_->MIDTimerTimer();  // a tick queued before the timer stopped
  EXPECT_EQ(State().tick_count, 2);

  player_.Press(PlayerButton::Play);
  EXPECT_TRUE(view_.timer);
  EXPECT_EQ(player_.buttons, kPauseAndStop);
  EXPECT_EQ(player_.Take(), Strings{}) << "the button's own play is suppressed";
  // PAUSE 3 needs 6 ticks. Two were counted before the hold and the stray one was ignored, so
  // these 3 make 5, and the single tick after them ends the wait.
  Tick(3);
  EXPECT_TRUE(mci_.sent.empty());
  Tick();
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
}

TEST_F(ExecutorTest, PreviousAtTheFirstAndSecondLine) {
  Run({"PLAY A.MID", "PLAY B.MID", "PLAY C.MID"});
  player_.Take();
  controller_->BmpsPrevClick();  // at index 0: the next line
  EXPECT_EQ(State().index, 1);
  EXPECT_EQ(player_.Take(), (Strings{"stop", "open C:\\SCRIPTS\\B.MID [auto]", "play"}));
  controller_->BmpsPrevClick();  // at index 1: the same line again
  EXPECT_EQ(State().index, 1);
  EXPECT_EQ(player_.Take(), (Strings{"stop", "open C:\\SCRIPTS\\B.MID [auto]", "play"}));
  // Next moves from index 1 to 2 and Previous back to 1. The player's record is read once after
  // both, so it holds C.MID and then B.MID, each after a stop of the piece before.
  controller_->BmpsNextClick();
  controller_->BmpsPrevClick();  // at index 2: back to the line before
  EXPECT_EQ(State().index, 1);
  EXPECT_EQ(player_.Take(), (Strings{"stop", "open C:\\SCRIPTS\\C.MID [auto]", "play", "stop",
                                     "open C:\\SCRIPTS\\B.MID [auto]", "play"}));
}

TEST_F(ExecutorTest, OpeningAFileDuringAPauseEndsTheRun) {
  Run({"PAUSE 1", "MCI seek x to start"});
  dialogs_.files.push_back("C:\\MIDI\\SONG.MID");
  controller_->OpenMidFileClick();
  EXPECT_FALSE(State().running);
  EXPECT_FALSE(State().pause_waiting);
  EXPECT_FALSE(State().loaded);
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(view_.mps_visible);
  // PAUSE 1 lasts 2 ticks, so two direct calls would be enough to finish it if the countdown were
  // still alive.
  controller_->MIDTimerTimer();
  controller_->MIDTimerTimer();
  EXPECT_TRUE(mci_.sent.empty()) << "the old script's pause does not end into the new file";
  EXPECT_EQ(player_.file, "C:\\MIDI\\SONG.MID");
}

TEST_F(ExecutorTest, SwitchingOffDuringAPauseEndsTheRun) {
  Run({"PAUSE 1", "MCI seek x to start"});
  controller_->UseMPlayerClick(false);
  EXPECT_FALSE(State().pause_waiting);
  EXPECT_FALSE(State().loaded);
  EXPECT_EQ(view_.lmidf, "(none)");
  EXPECT_FALSE(view_.timer);
  // Switching off leaves no button enabled, whereas a script that stops still offers Play.
  EXPECT_EQ(player_.buttons, kNoButtons);
}

TEST_F(ExecutorTest, DraggingTheGaugeDuringAPauseKeepsTheCountdownGoing) {
  Run({"PAUSE 2", "MCI seek x to start"});
  Tick();
  controller_->GMIDFileStartDrag();
  EXPECT_FALSE(view_.timer);
  view_.gauge = 80;
  controller_->GMIDFileEndDrag();
  EXPECT_TRUE(view_.timer) << "the countdown goes on";
  EXPECT_EQ(player_.Take(), Strings{}) << "nothing plays: no seek";
  // PAUSE 2 is 4 ticks: one before the drag and these three. Moving the gauge to 80 did not change
  // the count.
  Tick(3);
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});

  // A countdown the user paused stays paused through a drag.
  Run({"PAUSE 2", "MCI seek x to start"});
  mci_.sent.clear();
  player_.Press(PlayerButton::Pause);
  controller_->GMIDFileStartDrag();
  controller_->GMIDFileEndDrag();
  EXPECT_FALSE(view_.timer);
}

TEST_F(ExecutorTest, DraggingDuringAPlaySeeksAndKeepsTheEndNotified) {
  Run({"PLAY A.MID", "MCI seek x to start"});
  player_.Take();
  controller_->GMIDFileStartDrag();
  view_.gauge = 40;
  // At gauge 40 the seek goes to 4000, that is 40 percent of a length of 10000. Notify has to be
  // on again afterwards, or the end of the piece would not bring the script to its MCI line.
  controller_->GMIDFileEndDrag();
  EXPECT_EQ(player_.Take(), (Strings{"seek 4000", "resume", "play"})) << "the seek is not notified";
  EXPECT_TRUE(player_.notify);
  EXPECT_TRUE(view_.timer);
  player_.EndOfPiece();
  EXPECT_EQ(mci_.sent, Strings{"seek x to start"});
}

}  // namespace
}  // namespace vantel::player::testing
