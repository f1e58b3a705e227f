// The player of the Sounds page: switching it on and off, opening files,
// its buttons, timer and gauge, and the external editors.

#include <gtest/gtest.h>

#include "platform/launch/launch.hpp"
#include "tests/app/player/player_fixture.hpp"

namespace vantel::player::testing {
namespace {

using Strings = std::vector<std::string>;
namespace general = settings::general;

// Adds the shortcut most tests here start from: the player switched on with a chosen file. The
// fake media player's open line and the changed output list are then already in the logs, so tests
// empty a log before the step they check.
class PlayerControllerTest : public PlayerTest {
 protected:
  // The answer is queued before the click because ScriptedDialogs takes an empty queue as a
  // cancelled dialog. If the player still has a file, no dialog is shown and the queued path stays
  // for the next one.
  void SwitchOnWith(const std::string& dos_path) {
    dialogs_.files.push_back(dos_path);
    controller_->UseMPlayerClick(true);
  }
};

TEST_F(PlayerControllerTest, SwitchingOnOpensAMidiFileAndTakesTheOutputOver) {
  settings_.WriteText(general::kSection, "MIDIPath", "C:\\MIDI\\");
  SwitchOnWith("C:\\MIDI\\SONGS\\TUNE.MID");

  ASSERT_EQ(dialogs_.requests.size(), 1u);
  const dialogs::FileRequest& request = dialogs_.requests[0];
  EXPECT_EQ(request.title, "Open Midi File for playing");
  EXPECT_EQ(request.filter, "MIDI file|*.mid|Midi PlayScript|*.mps");
  EXPECT_EQ(request.folder, "C:\\MIDI\\");
  EXPECT_EQ(request.file_name, "");
  // Sampled inside ChooseFile, so the single false shows that capture was off while the dialog was
  // up, and the next check shows it coming back afterwards.
  EXPECT_EQ(dialogs_.capture_while_choosing, std::vector<bool>{false});
  EXPECT_TRUE(capture_.capture) << "capture follows the check box again";

  // The fake adds " [auto]" to this line when the device is AutoSelect, so the bare line also
  // shows which device was set at the moment of the open.
  EXPECT_EQ(player_.Take(), Strings{"open C:\\MIDI\\SONGS\\TUNE.MID"});
  EXPECT_EQ(player_.device, PlayerDevice::Sequencer);
  EXPECT_EQ(view_.lmidf, "TUNE.MID");
  EXPECT_EQ(player_.buttons, kOnlyPlay);
  EXPECT_EQ(settings_.ReadText(general::kSection, "MIDIPath"), "C:\\MIDI\\SONGS\\");
  EXPECT_FALSE(view_.mps_visible);

  EXPECT_FALSE(output_.enabled);
  // The order matters here: MIDI output ends before entry 0 is selected. The controller calls the
  // change handler itself, since SetOutputEntry in the fake does not.
  EXPECT_EQ(output_.calls, (Strings{"endmidi", "entry 0", "change"}));
  EXPECT_TRUE(view_.open_enabled);
  EXPECT_TRUE(dialogs_.Take().empty());
}

TEST_F(PlayerControllerTest, CancelledOpenLeavesThePlayerOff) {
  view_.use_checked = true;  // the user's click
  // RecordingCapture starts with capture on, so the false expected below can come only from the
  // controller copying the unchecked box after the dialog.
  capture_.checked = false;
  controller_->UseMPlayerClick(true);
  EXPECT_FALSE(view_.use_checked);
  EXPECT_FALSE(controller_->PlayerOn());
  EXPECT_TRUE(output_.enabled);
  EXPECT_TRUE(output_.calls.empty()) << "the output is not touched";
  EXPECT_FALSE(view_.open_enabled);
  EXPECT_EQ(player_.file, "");
  EXPECT_FALSE(capture_.capture);
  EXPECT_EQ(view_.lmidf, "(none)");
}

TEST_F(PlayerControllerTest, AFileThatDoesNotOpenShowsThePlayersMessage) {
  player_.missing = {"C:\\MIDI\\GONE.MID"};
  SwitchOnWith("C:\\MIDI\\GONE.MID");
  EXPECT_EQ(dialogs_.Take(), Strings{"The file C:\\MIDI\\GONE.MID cannot be found."});
  EXPECT_EQ(settings_.ReadText(general::kSection, "MIDIPath"), "C:\\MIDI\\") << "written before the open";
  EXPECT_EQ(view_.lmidf, "GONE.MID");
  // A failed open is not a cancelled dialog: the player stays on with the file named, so another
  // file can be opened.
  EXPECT_TRUE(controller_->PlayerOn());
}

TEST_F(PlayerControllerTest, SwitchingOffClosesAndGivesTheCardsDeviceBack) {
  SwitchOnWith("C:\\MIDI\\TUNE.MID");
  // Drops the lines of the switching on, so the later check sees the switching off alone.
  output_.calls.clear();
  // Device 3 is given back as list entry 4, one higher than the device number.
  output_.awe_out_device = 3;
  controller_->UseMPlayerClick(false);
  EXPECT_EQ(player_.Take().back(), "close");
  EXPECT_FALSE(view_.open_enabled);
  EXPECT_EQ(player_.buttons, kNoButtons);
  EXPECT_TRUE(output_.enabled);
  EXPECT_EQ(output_.calls, (Strings{"entry 4", "change"}));
  EXPECT_EQ(view_.lmidf, "TUNE.MID") << "a MIDI file stays named";

  // Switched on again: the same file is opened without a dialog.
  controller_->UseMPlayerClick(true);
  EXPECT_EQ(player_.Take(), Strings{"open C:\\MIDI\\TUNE.MID"});
  EXPECT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(player_.buttons, kOnlyPlay);

  output_.calls.clear();
  output_.use_awe_man = true;
  controller_->UseMPlayerClick(false);
  EXPECT_TRUE(output_.calls.empty()) << "the user's output is the card manager's";
}

TEST_F(PlayerControllerTest, PlayPauseAndStopOfAMidiFile) {
  SwitchOnWith("C:\\MIDI\\TUNE.MID");
  player_.Take();
  player_.Press(PlayerButton::Play);
  EXPECT_EQ(player_.Take(), Strings{"play"});
  EXPECT_EQ(player_.buttons, kPauseAndStop);
  EXPECT_TRUE(player_.notify);
  EXPECT_TRUE(view_.timer);
  // Half of the fake's 10000 ms length, so with the gauge's maximum of 100 the next tick shows
  // 5000 / 10000 * 100 = 50.
  player_.position = 5000;
  Tick();
  EXPECT_EQ(view_.gauge, 50);

  player_.Press(PlayerButton::Pause);
  EXPECT_EQ(player_.Take(), Strings{"pause"});
  EXPECT_EQ(player_.buttons, kPlayAndStop);
  EXPECT_FALSE(view_.timer);
  EXPECT_FALSE(player_.notify);

  // The controller leaves the button its own action, and the fake turns Play into Resume while its
  // mode is Paused; that is why "play" is not logged a second time.
  player_.Press(PlayerButton::Play);
  EXPECT_EQ(player_.Take(), Strings{"resume"});
  EXPECT_EQ(view_.gauge, 50) << "a paused piece keeps its progress";

  player_.Press(PlayerButton::Stop);
  EXPECT_EQ(player_.Take(), Strings{"stop"});
  EXPECT_EQ(player_.buttons, kOnlyPlay);
  EXPECT_FALSE(view_.timer);
  EXPECT_EQ(view_.gauge, 0);
  EXPECT_TRUE(mci_.sent.empty()) << "no MCI play was pending";
}

TEST_F(PlayerControllerTest, DraggingWhileStoppedDoesNotSeek) {
  SwitchOnWith("C:\\MIDI\\TUNE.MID");
  player_.Take();
  controller_->GMIDFileStartDrag();
  // Sets the gauge as the user's drag would, between the start and end events. On a playing piece
  // of 10000 ms this would mean a position of 6000, but a stopped one gets no seek and no timer.
  view_.gauge = 60;
  controller_->GMIDFileEndDrag();
  EXPECT_TRUE(player_.Take().empty());
  EXPECT_FALSE(view_.timer);
}

TEST_F(PlayerControllerTest, AScriptIsLoadedForPlay) {
  WriteFile("SCRIPTS/SHOW.MPS", "PAUSE 1\r\n");
  SwitchOnWith("C:\\MIDI\\TUNE.MID");
  player_.Take();
  dialogs_.files.push_back("C:\\SCRIPTS\\SHOW.MPS");
  // The player is already on, so the script comes in through the open button, and the MIDI file
  // that was open is closed without a new open.
  controller_->OpenMidFileClick();
  EXPECT_TRUE(controller_->ScriptLoaded());
  EXPECT_EQ(controller_->ScriptPath(), "C:\\SCRIPTS\\SHOW.MPS");
  EXPECT_EQ(controller_->ScriptLines(), Strings{"PAUSE 1"});
  EXPECT_EQ(view_.lmidf, "-playscript loaded-");
  EXPECT_EQ(view_.lmps, "SHOW.MPS");
  EXPECT_TRUE(view_.mps_visible);
  EXPECT_EQ(player_.Take(), Strings{"close"});
  EXPECT_EQ(player_.file, "");
  EXPECT_EQ(player_.buttons, kOnlyPlay);
  EXPECT_EQ(settings_.ReadText(general::kSection, "MIDIPath"), "C:\\MIDI\\") << "only MIDI files set the folder";

  // Switched off and on, nothing is opened for it: there is no file.
  controller_->UseMPlayerClick(false);
  // Switching off drops a script, while a MIDI file stays named; the label therefore goes back to
  // "(none)" and there is nothing to reopen.
  EXPECT_FALSE(controller_->ScriptLoaded());
  EXPECT_FALSE(view_.mps_visible);
  EXPECT_EQ(view_.lmidf, "(none)");
}

TEST_F(PlayerControllerTest, AScriptThatCannotBeReadChangesNothing) {
  SwitchOnWith("C:\\SCRIPTS\\MISSING.MPS");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // Looks just for the file name, so the rest of the message can be reworded without breaking the
  // test.
  EXPECT_NE(dialogs_.Take()[0].find("MISSING.MPS"), std::string::npos);
  EXPECT_FALSE(controller_->ScriptLoaded());
  EXPECT_FALSE(controller_->PlayerOn()) << "nothing was loaded, so the player stays off";
  EXPECT_FALSE(view_.use_checked);
  EXPECT_EQ(view_.lmidf, "(none)");
}

TEST_F(PlayerControllerTest, StartScriptSwitchesOnAndRunsTheFirstLine) {
  WriteFile("SCRIPTS/SHOW.MPS", "* the show\r\nMIXER -,20\r\nPAUSE 2\r\n");
  EXPECT_TRUE(controller_->StartScript("C:\\SCRIPTS\\SHOW.MPS"));
  EXPECT_TRUE(dialogs_.requests.empty());
  EXPECT_TRUE(view_.use_checked);
  EXPECT_TRUE(controller_->PlayerOn());
  EXPECT_FALSE(output_.enabled);
  EXPECT_EQ(output_.calls, (Strings{"endmidi", "entry 0", "change"}));
  EXPECT_TRUE(view_.open_enabled);
  // The comment line is passed over, and the "-" field of MIXER makes no mixer call; the one call
  // carries the 20.
  EXPECT_EQ(mixer_.calls, Strings{"control 0 20"});
  EXPECT_TRUE(controller_->RunState().running);
  // StartScript runs on by itself until PAUSE holds it, so this state is reached without a timer
  // tick.
  EXPECT_TRUE(controller_->RunState().pause_waiting);
  EXPECT_EQ(player_.buttons, kPauseAndStop);

  EXPECT_FALSE(controller_->StartScript("C:\\SCRIPTS\\NONE.MPS"));
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(controller_->RunState().pause_waiting) << "the running script goes on";
}

// ---- External editors --------------------------------------------------------------

TEST_F(PlayerControllerTest, WaveWithoutAnEditorSaysSoAndStaysMinimised) {
  controller_->EditSelectedFile("C:\\WAVES\\DRUM.WAV");
  EXPECT_EQ(dialogs_.Take(), Strings{"Editor not specified in VANTEL.INI"});
  // The window is minimised before the missing editor is noticed, and it is not restored on this
  // path; key capture is.
  EXPECT_TRUE(application_.minimized);
  EXPECT_TRUE(launcher_.runs.empty());
  EXPECT_TRUE(capture_.capture);
}

TEST_F(PlayerControllerTest, SoundFontEditorComesFromTheCardSoftwareOnce) {
  driver_settings_->WriteText("General", "SBKEdit", "vienna --edit");
  std::filesystem::create_directories(home_ / "MY BANKS");
  // The blank and the semicolon would split the name if it were pasted into a command line, which
  // is why the launcher gets the file apart from the command.
  controller_->EditSelectedFile("C:\\MY BANKS\\PIANO;RM.SF2");
  // The command found in the card software's settings is copied to VANTEL.INI, so later edits read
  // it from there.
  EXPECT_EQ(settings_.ReadText(general::kSection, "SFEditor"), "vienna --edit");
  ASSERT_EQ(launcher_.runs.size(), 1u);
  EXPECT_EQ(launcher_.runs[0].first, "vienna --edit");
  EXPECT_EQ(launcher_.runs[0].second, home_ / "MY BANKS" / "PIANO;RM.SF2") << "the native path, one argument";
  EXPECT_EQ(launcher_.capture_while_running, std::vector<bool>{false});
  EXPECT_EQ(application_.calls, (Strings{"minimize", "restore"}));
  EXPECT_TRUE(capture_.capture);
  EXPECT_TRUE(dialogs_.Take().empty());

  // VANTEL.INI's own setting wins from then on.
  settings_.WriteText(general::kSection, "SFEditor", "polyphone");
  controller_->EditSelectedFile("C:\\PIANO.SBK");
  EXPECT_EQ(launcher_.runs.back().first, "polyphone");
}

TEST_F(PlayerControllerTest, ALaunchErrorLeavesTheProgramMinimised) {
  settings_.WriteText(general::kSection, "WavEditor", "audacity");
  launcher_.result = launch::kFileNotFound;
  controller_->EditSelectedFile("C:\\WAVES\\DRUM.WAV");
  EXPECT_EQ(dialogs_.Take(), Strings{"Error launching SoundFont Editor. Perhaps you should edit VANTEL.INI"});
  // The missing "restore" is the point: after a launch error the window stays minimised and
  // capture stays off, unlike after a successful run.
  EXPECT_EQ(application_.calls, Strings{"minimize"});
  EXPECT_FALSE(capture_.capture);
}

TEST_F(PlayerControllerTest, AVirtualSoundFontOpensInItsWindow) {
  controller_->EditSelectedFile("C:\\VSF\\MIX.VSF");
  // A .VSF file goes to the Sounds page, so neither the window state nor the launcher is touched.
  EXPECT_EQ(sounds_.calls, Strings{"vsf C:\\VSF\\MIX.VSF"});
  EXPECT_TRUE(application_.calls.empty());
  EXPECT_TRUE(launcher_.runs.empty());
}

}  // namespace
}  // namespace vantel::player::testing
