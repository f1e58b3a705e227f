#pragma once

// The MIDI file player of the Sounds page without its widgets: switching
// the player on and off (and the program's MIDI output with it), opening a
// MIDI file or a PlayScript, the media player's buttons, its end
// notification, the 500 ms timer that shows the progress and counts the
// PlayScript's pauses, seeking by dragging the gauge, and the external
// SoundFont and wave editors. The executor of the loaded PlayScript shares
// the run state kept here.
//
// The strip's widgets (TPlayerStrip) forward their controls' events here;
// the media player control calls MPlayerClick, MPlayerPostClick and
// MPlayerNotify through its events.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/player/player_ports.hpp"
#include "app/player/playscript_executor.hpp"
#include "app/shell/settings/settings_file.hpp"

namespace vantel::player {

// Everything the player works with; all of it outlives the controller.
struct PlayerParts {
  MediaPlayerPort& player;
  PlayerView& view;
  OutputListLink& output;
  KeyCapture& capture;
  PlayerDialogs& dialogs;
  AppWindow& application;
  SoundsPageLink& sounds;
  CardManagerLink& card;
  EffectsLink& effects;
  MixerLink& mixer;
  MciLink& mci;
  EditorLauncher& editors;
  BusyCursorLink& busy;
  // VANTEL.INI.
  settings::SettingsFile& settings;
  // SBWIN.INI, open in manager mode.
  std::optional<settings::SettingsFile>& driver_settings;
};

class PlayerController final : public ScriptHost {
 public:
  explicit PlayerController(PlayerParts parts);
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  // -- Handlers of the strip's controls --

  // The "MIDI Player" check box, with its new state.
  void UseMPlayerClick(bool checked);
  void OpenMidFileClick() { OpenMidiOrScript(); }
  // The open dialog; a chosen MIDI file is opened in the player, a chosen
  // PlayScript (.mps) loaded for Play to start.
  void OpenMidiOrScript();
  // The media player's events: a button pressed (`do_default` true on
  // entry; cleared, the button's own action does not run), after its
  // action, and its end notification.
  void MPlayerClick(PlayerButton button, bool& do_default);
  void MPlayerPostClick(PlayerButton button);
  void MPlayerNotify();
  // MIDTimer, every 500 ms while it runs.
  void MIDTimerTimer();
  void GMIDFileStartDrag();
  void GMIDFileEndDrag();
  void BmpsNextClick() { executor_.BmpsNextClick(); }
  void BmpsPrevClick() { executor_.BmpsPrevClick(); }

  // -- Operations other parts use --

  // The Sounds page's Edit for a file other than a .VSF is this too: a .VSF
  // file opens in the Virtual SoundFont window, any other in the external
  // editor VANTEL.INI names for its kind, with the program minimised while
  // the editor runs.
  void EditSelectedFile(std::string_view dos_path);
  void sbkEditClick(std::string_view selected_dos_path) { EditSelectedFile(selected_dos_path); }
  // For the command line: the file loaded as the open dialog's choice
  // would load it, the player switched on, and Play pressed (a PlayScript
  // starts). False when the file could not be loaded (the user was told).
  bool StartScript(std::string_view dos_path);
  // MM_MCINOTIFY posted to the media player's notify window.
  void HandleNotifyMessage(const win::Message& message) { parts_.player.HandleNotifyMessage(message); }

  // ScriptHost: what the executor and the player's clicks set.
  void SetPlayerButtons(PlayerButton state) override;
  void SetMIDTimer(bool on) override;
  void ShowLMidf(std::string_view text) override;

  // -- For the PlayScript editor --

  bool ScriptLoaded() const { return run_.loaded; }
  const std::string& ScriptPath() const { return run_.path; }
  const std::vector<std::string>& ScriptLines() const { return run_.lines; }
  // An MCI "play ... notify" of the script completed successfully.
  void MciPlayCompleted() { run_.mci_play_pending = false; }

  // -- State --

  const ScriptRunState& RunState() const { return run_; }
  PlayScriptExecutor& Executor() { return executor_; }
  bool PlayerOn() const { return player_on_; }
  bool TimerOn() const { return timer_on_; }
  const std::string& LMidf() const { return lmidf_; }

 private:
  // The file chosen in the open dialog; false when it could not be read.
  bool LoadChosenFile(const std::string& dos_path);
  bool LoadScript(const std::string& dos_path);
  void LoadMidiFile(const std::string& dos_path);
  // Open the player, showing the player's error when it fails.
  void OpenPlayer();
  // The steps of switching on after the file was chosen: the program's
  // output goes through the card manager while the sequencer uses the card.
  void TakeOverOutput();
  void SwitchOff();
  // A script that waits (in a PAUSE) or runs no longer does.
  void EndRun();
  std::string EditorCommand(bool wave);
  // VANTEL.INI writes; a failure is reported.
  void WriteSetting(settings::TextKey key, std::string_view value);
  void ShowError(std::string_view text);

  PlayerParts parts_;
  ScriptRunState run_;
  PlayScriptExecutor executor_;
  bool player_on_ = false;
  bool timer_on_ = false;
  bool timer_on_before_drag_ = false;
  std::string lmidf_;
};

}  // namespace vantel::player
