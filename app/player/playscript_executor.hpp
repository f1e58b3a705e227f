#pragma once

// The PlayScript executor: runs the lines of the script loaded in the
// player one after the other until one makes it wait (PLAY, until the
// player's end notification; PAUSE with seconds, until the timer has
// counted them), the script ends, or an error stops it. Every error is an
// error box and ends the script, except the card manager's own reports of
// CLEAR.
//
// File names of LOAD, PLAY and FXLOAD may be relative: they are taken in
// the script's own folder. Numbers that are not decimal integers, or out of
// their range, stop the script with an error naming the line's value.

#include <string>
#include <string_view>
#include <vector>

#include "app/player/player_ports.hpp"
#include "app/playscript/script_format.hpp"

namespace vantel::player {

// The run state the player and the executor share.
struct ScriptRunState {
  bool loaded = false;         // the player holds a PlayScript instead of a MIDI file
  std::string path;            // absolute DOS path of the loaded script
  std::vector<std::string> lines;
  bool running = false;
  int index = -1;              // the line executed last; -1 before the first
  bool pause_waiting = false;  // a PAUSE is counting timer ticks
  int pause_ticks = 0;         // ticks of 500 ms the current PAUSE lasts
  int tick_count = 0;          // ticks counted so far in it
  bool mci_play_pending = false;  // an MCI "play ... notify" has not completed
};

// What the executor needs of the player around it.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Play: Pause and Stop enabled, timer on, notify on; Pause: Play and Stop
  // enabled, timer off; Stop: nothing.
  virtual void SetPlayerButtons(PlayerButton state) = 0;
  virtual void SetMIDTimer(bool on) = 0;
  virtual void ShowLMidf(std::string_view text) = 0;
};

struct ExecutorParts {
  MediaPlayerPort& player;
  PlayerView& view;
  PlayerDialogs& dialogs;
  SoundsPageLink& sounds;
  CardManagerLink& card;
  EffectsLink& effects;
  MixerLink& mixer;
  MciLink& mci;
  BusyCursorLink& busy;
};

class PlayScriptExecutor {
 public:
  PlayScriptExecutor(ExecutorParts parts, ScriptRunState& run, ScriptHost& host);
  PlayScriptExecutor(const PlayScriptExecutor&) = delete;
  PlayScriptExecutor& operator=(const PlayScriptExecutor&) = delete;

  void ExecuteNextCommand();
  void StopPlayScript();
  void BmpsNextClick();
  void BmpsPrevClick();

  // The longest path the card manager is given (one string of the bridge).
  static constexpr std::size_t kMaxManagerPath = sounds::kMaxManagerText;

 private:
  // Whether the executor goes on with the next line or returns (the script
  // waits, or has stopped).
  enum class Step { Next, Return };

  Step Carry(const playscript::ScriptLine& line);
  Step Play(std::string_view file);
  Step Pause(std::string_view seconds);
  Step Load(std::string_view arguments);
  Step LoadBank(const std::string& first, const std::string& second);
  Step LoadVirtualSoundFont(const std::string& file);
  Step Clear(std::string_view arguments);
  Step FxLoad(std::string_view file);
  Step Mixer(std::string_view arguments);
  Step Mci(std::string_view command);

  bool ManagerOpen();
  bool PathTooLong(std::string_view path);
  // The error box, then StopPlayScript.
  Step Abort(std::string_view text);
  // LMidf shown and painted at once.
  void ShowStatusNow(std::string_view text);
  void CancelWaiting();
  std::string Resolve(std::string_view name) const;

  ExecutorParts parts_;
  ScriptRunState& run_;
  ScriptHost& host_;
};

}  // namespace vantel::player
