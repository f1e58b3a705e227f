/*
 * Drives the MIDI player from the state in run_, lmidf_, player_on_ and timer_on_. Loading a MIDI
 * file opens it in the media player, while a script is only stored until Play is pressed. From
 * then on the executor carries out the script, and control comes back here when a piece ends or a
 * PAUSE has counted down; both then ask the executor for the next command. EndRun clears a waiting
 * countdown whenever another file is loaded or the player is switched off. Key capture and the
 * output list are switched in step with the dialogs, the editors and the player's state.
 */
#include "app/player/player_controller.hpp"

#include <utility>

#include "app/player/player_rules.hpp"
#include "app/playscript/script_format.hpp"
#include "app/sounds/sounds_rules.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/launch/launch.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::player {
namespace {

using dialogs::MessageKind;
namespace general = settings::general;

}  // namespace

// Members are built in the order of their declaration, so run_ exists when the executor receives
// it, but player_on_, the timer flags and lmidf_ do not yet. The executor's constructor therefore
// must not call back through the host reference.
PlayerController::PlayerController(PlayerParts parts)
    : parts_(parts),
      executor_(ExecutorParts{parts.player, parts.view, parts.dialogs, parts.sounds, parts.card, parts.effects,
                              parts.mixer, parts.mci, parts.busy},
                run_, *this),
      lmidf_(kNoFile) {}

// ---- Switching on and off ----------------------------------------------------------

void PlayerController::UseMPlayerClick(bool checked) {
  player_on_ = checked;
  if (!checked) {
    SwitchOff();
    return;
  }
  // The label text doubles as the record of whether a file is chosen. It is tested again after the
  // dialog, because a cancelled dialog leaves it at kNoFile.
  if (lmidf_ == kNoFile) {
    OpenMidiOrScript();
  } else {
    // SwitchOff closes the player but keeps the name of a MIDI file, so switching on again reopens
    // that file without a dialog. A script is forgotten there and has to be chosen anew.
    if (!run_.loaded) OpenPlayer();
    parts_.player.SetEnabledButtons(kOnlyPlay);
  }
  if (lmidf_ != kNoFile) {
    TakeOverOutput();
    return;
  }
  // The dialog was cancelled: the player stays off.
  player_on_ = false;
  parts_.view.ShowUseMPlayer(false);
  parts_.output.SetOutputListEnabled(true);
}

void PlayerController::TakeOverOutput() {
  OutputListLink& output = parts_.output;
  output.SetOutputListEnabled(false);
  // With entry 0 already selected the MIDI output is left running. Otherwise it is ended before
  // the entry changes, and the change is announced afterwards.
  if (output.SelectedOutputEntry() != 0) {
    output.EndMidi();
    output.SetOutputEntry(0);
    output.LMidiDevsChange();
  }
  parts_.view.SetOpenMidFileEnabled(true);
}

void PlayerController::SwitchOff() {
  PlayerView& view = parts_.view;
  view.SetOpenMidFileEnabled(false);
  parts_.player.Close();
  EndRun();
  // Only a script is dropped here; for a MIDI file the label and the file name stay for the next
  // switching on.
  if (run_.loaded) {
    run_.loaded = false;
    run_.lines.clear();
    ShowLMidf(kNoFile);
    view.SetMPSGrpVisible(false);
    run_.path.clear();
  }
  parts_.player.SetEnabledButtons(kNoButtons);
  view.SetGauge(0);
  OutputListLink& output = parts_.output;
  output.SetOutputListEnabled(true);
  // Entry 0 comes before the devices in the list, so a device number is one less than its entry:
  // device 2 is entry 3. A device of -1 has no entry to go back to.
  if (!output.UseAweMan() && output.AweOutDevice() != -1) {
    output.SetOutputEntry(output.AweOutDevice() + 1);
    output.LMidiDevsChange();
  }
}

// A countdown left waiting would run the next file's script at its end.
void PlayerController::EndRun() {
  run_.running = false;
  run_.pause_waiting = false;
  run_.tick_count = 0;
  SetMIDTimer(false);
}

// ---- Opening -----------------------------------------------------------------------

void PlayerController::OpenMidiOrScript() {
  KeyCapture& capture = parts_.capture;
  capture.SetCaptureKeys(false);
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Open;
  request.title = std::string(kOpenTitle);
  request.filter = std::string(kOpenFilter);
  request.folder = parts_.settings.Read(general::kSection, general::kMIDIPath);
  const std::optional<std::string> chosen = parts_.dialogs.ChooseFile(request);
  if (!chosen) {
    parts_.player.SetFileName("");
    parts_.output.SetOutputListEnabled(true);
    // Capture goes back to what its check box says, not simply to on, since the user may have had
    // it off before the dialog.
    capture.SetCaptureKeys(capture.CaptureChecked());
    return;
  }
  capture.SetCaptureKeys(capture.CaptureChecked());
  LoadChosenFile(*chosen);
}

bool PlayerController::LoadChosenFile(const std::string& dos_path) {
  // The extension is compared in upper case, so the case used in the file name does not decide
  // whether it is a script.
  if (sounds::UpperExtensionOf(dos_path) == kScriptExtension) return LoadScript(dos_path);
  LoadMidiFile(dos_path);
  return true;
}

// The script is read before anything changes: one that cannot be read
// leaves the player as it was.
bool PlayerController::LoadScript(const std::string& dos_path) {
  playscript::ScriptRead read = playscript::ReadScriptFile(dos_path);
  if (read.error) {
    ShowError(*read.error);
    return false;
  }
  MediaPlayerPort& player = parts_.player;
  if (player.Mode() == PlayerMode::Playing) player.Stop();
  run_.loaded = true;
  player.SetNotify(false);
  parts_.view.SetMPSGrpVisible(true);
  EndRun();
  player.SetDeviceType(PlayerDevice::Sequencer);
  run_.index = -1;
  parts_.view.SetLMPS(sounds::FileNameOf(dos_path));
  ShowLMidf(kScriptLoaded);
  run_.path = dos_path;
  player.Close();
  player.SetFileName("");
  run_.lines = std::move(read.lines);
  player.SetEnabledButtons(kOnlyPlay);
  return true;
}

void PlayerController::LoadMidiFile(const std::string& dos_path) {
  MediaPlayerPort& player = parts_.player;
  if (player.Mode() == PlayerMode::Playing) player.Stop();
  // Without a loaded script MPlayerClick leaves do_default alone, and Play acts on the file
  // itself.
  run_.loaded = false;
  run_.lines.clear();
  run_.path.clear();
  player.SetNotify(false);
  parts_.view.SetMPSGrpVisible(false);
  EndRun();
  player.SetDeviceType(PlayerDevice::Sequencer);
  run_.index = -1;
  player.SetFileName(dos_path);
  ShowLMidf(sounds::FileNameOf(dos_path));
  player.SetEnabledButtons(kOnlyPlay);
  // The folder becomes the starting one of the next open dialog. A failed write is only reported,
  // so the file is still opened below.
  WriteSetting(general::kMIDIPath, sounds::FolderOf(dos_path));
  OpenPlayer();
}

void PlayerController::OpenPlayer() {
  MediaPlayerPort& player = parts_.player;
  if (player.FileName().empty()) return;  // nothing to open (a script is loaded)
  if (player.Open()) {
    // Seek positions are given in milliseconds, so the format is set as soon as the device is
    // open.
    player.SetTimeFormatMilliseconds();
    return;
  }
  parts_.dialogs.MessageBoxNoCapture(player.ErrorMessage(), MessageKind::Error);
}

bool PlayerController::StartScript(std::string_view dos_path) {
  // Loading comes first, so a script that cannot be read neither switches the player on nor takes
  // over the output.
  if (!LoadChosenFile(std::string(dos_path))) return false;
  if (!player_on_) {
    player_on_ = true;
    parts_.view.ShowUseMPlayer(true);
    TakeOverOutput();
  }
  parts_.player.Press(PlayerButton::Play);
  return true;
}

// ---- The media player's buttons ---------------------------------------------------

void PlayerController::MPlayerClick(PlayerButton button, bool& do_default) {
  MediaPlayerPort& player = parts_.player;
  switch (button) {
    case PlayerButton::Play:
      // Play after a pause goes on where it was, so only a fresh start sets the gauge back.
      if (player.Mode() != PlayerMode::Paused) {
        parts_.view.SetGaugeMaximum(kGaugeMaximum);
        parts_.view.SetGauge(0);
      }
      // A loaded script replaces the button's own action: the executor runs it from the top. While
      // it is already running, Play does not restart it.
      if (run_.loaded && !run_.running) {
        do_default = false;
        run_.index = -1;
        run_.running = true;
        executor_.ExecuteNextCommand();
      }
      // Play during a held countdown only restarts the timer. tick_count was kept, so a pause held
      // at tick 3 goes on with tick 4.
      if (run_.pause_waiting) {
        do_default = false;
        SetMIDTimer(true);
        player.SetEnabledButtons(kPauseAndStop);
      }
      break;
    case PlayerButton::Pause:
      player.SetNotify(false);
      // During a countdown the timer is what has to be held, so the control's own pause is
      // suppressed.
      if (run_.pause_waiting) {
        do_default = false;
        SetMIDTimer(false);
        player.SetEnabledButtons(kPlayAndStop);
      }
      break;
    case PlayerButton::Stop:
      player.SetNotify(false);
      // MciPlayCompleted clears the flag, so the devices are closed only while a play started by
      // the script is still outstanding.
      if (run_.mci_play_pending) {
        parts_.mci.SendString("close all");  // its errors do not matter
        run_.mci_play_pending = false;
      }
      if (run_.pause_waiting) {
        do_default = false;
        run_.pause_waiting = false;
        SetMIDTimer(false);
      }
      if (run_.running) executor_.StopPlayScript();
      player.SetEnabledButtons(kOnlyPlay);
      SetMIDTimer(false);
      parts_.view.SetGauge(0);
      break;
  }
}

// A script that ended at once (empty, or stopped by an error) keeps the
// buttons its stop left: nothing plays.
void PlayerController::MPlayerPostClick(PlayerButton button) {
  if (button == PlayerButton::Play && run_.loaded && !run_.running) return;
  SetPlayerButtons(button);
}

void PlayerController::SetPlayerButtons(PlayerButton state) {
  MediaPlayerPort& player = parts_.player;
  switch (state) {
    case PlayerButton::Play:
      player.SetEnabledButtons(kPauseAndStop);
      SetMIDTimer(true);
      player.SetNotify(true);
      break;
    case PlayerButton::Pause:
      player.SetEnabledButtons(kPlayAndStop);
      SetMIDTimer(false);
      break;
    case PlayerButton::Stop:
      // For a pressed Stop, MPlayerClick has already left only Play enabled and stopped the timer.
      break;
  }
}

// The end of a PLAY command's piece: the script goes on.
void PlayerController::MPlayerNotify() {
  MediaPlayerPort& player = parts_.player;
  player.SetNotify(false);
  // A piece that was aborted or superseded does not move the script on, and without a running
  // script its end needs no further step.
  if (run_.running && player.NotifyValue() == PlayerNotifyValue::Successful &&
      player.Mode() == PlayerMode::Stopped) {
    SetMIDTimer(false);
    parts_.view.SetGauge(0);
    executor_.ExecuteNextCommand();
  }
}

// ---- Timer and gauge ---------------------------------------------------------------

void PlayerController::MIDTimerTimer() {
  if (!timer_on_) return;  // a tick already queued when the timer stopped
  int percent = 0;
  if (run_.pause_waiting) {
    ++run_.tick_count;
    // At 500 ms a tick, pause_ticks of 4 makes a pause of 2 seconds: three ticks only move the
    // gauge and the fourth runs the next command. The countdown is cleared before that call,
    // because the next command may be a PAUSE that sets up its own.
    if (run_.tick_count >= run_.pause_ticks) {
      SetMIDTimer(false);
      run_.pause_waiting = false;
      run_.tick_count = 0;
      executor_.ExecuteNextCommand();
    }
    percent = GaugePercent(static_cast<std::uint64_t>(run_.tick_count), static_cast<std::uint64_t>(run_.pause_ticks));
  } else {
    percent = GaugePercent(parts_.player.Position(), parts_.player.Length());
  }
  parts_.view.SetGauge(percent);
}

void PlayerController::SetMIDTimer(bool on) {
  timer_on_ = on;
  parts_.view.SetTimerEnabled(on);
}

void PlayerController::GMIDFileStartDrag() {
  // Saved before the timer stops, since SetMIDTimer overwrites timer_on_.
  timer_on_before_drag_ = timer_on_;
  SetMIDTimer(false);
}

// Only a playing piece is sought. A countdown the drag interrupted goes on.
void PlayerController::GMIDFileEndDrag() {
  MediaPlayerPort& player = parts_.player;
  if (player.Mode() != PlayerMode::Playing) {
    // A countdown the user had paused before the drag stays paused.
    if (run_.pause_waiting && timer_on_before_drag_) SetMIDTimer(true);
    return;
  }
  const bool notify = player.Notify();
  player.SetNotify(false);  // the seek cuts the play off: no notification for that
  player.Seek(SeekPosition(player.Length(), parts_.view.GaugeValue()));
  // Restored before the play goes on, so that its end is notified.
  player.SetNotify(notify);
  // Play is the fallback when the device does not resume.
  if (!player.Resume()) player.Play();
  SetMIDTimer(true);
}

void PlayerController::ShowLMidf(std::string_view text) {
  lmidf_ = std::string(text);
  parts_.view.SetLMidf(text);
}

// ---- External editors --------------------------------------------------------------

void PlayerController::EditSelectedFile(std::string_view dos_path) {
  if (dos_path.empty()) return;
  const sounds::FileKind kind = sounds::KindOf(dos_path);
  if (kind == sounds::FileKind::VirtualSoundFont) {
    parts_.sounds.OpenVsfForEditing(dos_path);
    return;
  }
  std::filesystem::path native;
  try {
    // The path is converted before the window is minimised, so a path that fails leaves the window
    // and the key capture untouched.
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    ShowError("Cannot edit " + std::string(dos_path) + ":\r" + text::Utf8ToCp1252Lossy(error.what()));
    return;
  }
  KeyCapture& capture = parts_.capture;
  parts_.application.Minimize();
  const std::string command = EditorCommand(kind == sounds::FileKind::Wave);
  if (command.empty()) {
    ShowError(kEditorNotSpecified);
    capture.SetCaptureKeys(capture.CaptureChecked());
    return;
  }
  // The keys belong to the editor while it runs.
  capture.SetCaptureKeys(false);
  // A result below kStarted means that the editor did not start; any other result is taken as a
  // finished session.
  if (parts_.editors.RunAndWait(command, native) < launch::kStarted) {
    ShowError(kEditorLaunchError);
    return;
  }
  parts_.application.Restore();
  capture.SetCaptureKeys(capture.CaptureChecked());
}

// The card software's SoundFont editor stands in for an empty SFEditor and
// is remembered there.
std::string PlayerController::EditorCommand(bool wave) {
  const settings::SettingsFile& settings = parts_.settings;
  if (wave) return settings.Read(general::kSection, general::kWavEditor);
  std::string command = settings.Read(general::kSection, general::kSFEditor);
  // The search ends here if VANTEL.INI names an editor or the card's settings are not open; the
  // result may then be empty, which the caller reports.
  if (!command.empty() || !parts_.driver_settings) return command;
  command = parts_.driver_settings->ReadText(kDriverGeneralSection, kSBKEdit);
  if (!command.empty()) WriteSetting(general::kSFEditor, command);
  return command;
}

void PlayerController::WriteSetting(settings::TextKey key, std::string_view value) {
  try {
    parts_.settings.WriteText(general::kSection, key.name, value);
  } catch (const settings::SettingsError& error) {
    ShowError("Cannot write " + std::string(key.name) + " to VANTEL.INI:\r" + text::Utf8ToCp1252Lossy(error.what()));
  }
}

void PlayerController::ShowError(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, MessageKind::Error);
}

}  // namespace vantel::player
