#pragma once

// The "Use MIDI IN" part of the Keyboard page: the MIDI input ports
// (MidiInputs), the group's decisions (device choice, keyboard split,
// octave shifts, velocity override), the settings handed to the engine's
// input callback with SETMIDIINPARAMS, and the handler of the messages the
// callback posts to the main window (MidiInNotify, 2044). The Qt group
// forwards its controls' events here; nothing in this file knows a widget.
//
// The [MIDI IN] set-up of the application state is kept up to date as the
// user changes things, so shutdown writes it as it stands. Its split level
// is -1 unless the split is on: a split the user turned off (or never
// turned on in this run) does not come back by itself at the next start.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/midi_in/midi_in_links.hpp"
#include "app/midi_in/midi_in_view.hpp"
#include "app/midi_in/midi_input.hpp"
#include "app/shell/keyboard/keyboard_engine.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/lifecycle/shutdown_settings.hpp"

namespace vantel::midi_in {

inline constexpr int kMinOctaveShift = -5;
inline constexpr int kMaxOctaveShift = 5;
inline constexpr int kDesignedSplitLevel = 60;  // SSplit before anything is restored
inline constexpr int kNoSplit = -1;

// LSplit's text for a split note 0..127: the note's name and its octave,
// 60 "C5", 61 "C#5", 0 "C0". Empty for anything else.
std::string NoteName(int note);

// Everything the MIDI IN part works with; all of it outlives the controller.
struct MidiInParts {
  MidiInView& view;
  keyboard::KeyboardEngine& engine;
  // The application state's keyboards (channels, note velocities, the
  // velocity overrides) and [MIDI IN] set-up, changed in place.
  keyboard::KeyboardState& keyboards;
  lifecycle::MidiInSetup& setup;
  // ManagerPresent; read on every use.
  const keyboard::ApplicationFlags& flags;
  NrpnConversions& nrpn;
  ProgramSelector& programs;
  MidiInDialogs& dialogs;
  // How the ports are opened (the engine's callback unless a test listens).
  MidiInputOptions ports;
};

class MidiInController {
 public:
  explicit MidiInController(MidiInParts parts);
  // The ports close with it.
  ~MidiInController();
  MidiInController(const MidiInController&) = delete;
  MidiInController& operator=(const MidiInController&) = delete;

  // -- Start-up and first show --

  // Once [MIDI IN] has been read at start: the keyboards' velocity
  // overrides, ckNoteVel for the current keyboard, UpOct and LoOct from the
  // set-up (shown only).
  void ShowMidiInSetup();
  // All eight input settings once: the current keyboard's channel as output
  // channel, both keyboards' channels, the split level (-1 at start), each
  // keyboard's note velocity or -1 by its override, UpOct and LoOct.
  void ApplyMidiInSetup();
  // First show, once the first-show [MIDI IN] values are in the set-up: one
  // port per input device, its name in cmbMidiIN; the saved device, when
  // found by its exact product name, selected, "UseIt" restored (which
  // opens it) and, while "Use MIDI IN" is then on, the saved split. Call it
  // also when there is no input device: it then keeps the set-up's values
  // for shutdown right and does nothing else.
  void CreateMidiInputs();

  // -- Operations of the Keyboard page --

  bool MidiInUseIt() const;
  // ckNoteVel := the keyboard's override; its handler runs when that
  // changes the box.
  void ShowVelocityOverride(bool override_on);

  // -- The main window --

  // MidiInNotify (2044): one message the input callback has processed
  // (channel bits 0-3, kind 4-7, data bytes 8-15 and 16-23).
  void MidiInNotify(std::uint32_t packed);
  // From a timer, about twice a second: a port in use that has vanished is
  // closed, "Use MIDI IN" unchecked and the user told which port went.
  void CheckInputPort();
  // The main window is destroyed: no more input from here on (nothing may
  // reach the card once it has been silenced and handed back). The set-up
  // keeps what the user chose, for the settings written next.
  void CloseInputs() noexcept;

  // -- Handlers of the group's controls --

  void cbMIDIINClick(bool checked);
  void cmbMidiINChange(int index);
  void cbSplitClick(bool checked);
  void SSplitValueChange(int value);
  void SSplitDispValue(int value);  // also SSplit's display event
  void UpOctChangeValue(int octaves);
  void LoOctValueChange(int octaves);
  void ckNoteVelClick(bool checked);

  // -- State --

  const std::vector<std::unique_ptr<TMidiInput>>& MidiInputs() const noexcept { return inputs_; }
  int CurrentInput() const noexcept { return current_input_; }  // -1: none
  int SplitLevel() const noexcept { return split_level_; }      // -1: no split

 private:
  // Set in code, each handler running only when the state changes.
  void SetCbMIDIIN(bool checked);
  void SetCbSplit(bool checked);
  void SetCkNoteVel(bool checked);
  void SetSSplit(int value);

  // Opens and starts port `index`; the user's message on failure (the port
  // is then closed again).
  std::optional<std::string> OpenAndStart(int index);
  void StopAndClose(int index);
  // A port that could not be used: "Use MIDI IN" off and not saved, then
  // the message.
  void GiveUpInput(const std::string& message);
  std::string PortName(int index) const;
  bool IsPort(int index) const;

  void SendSplitLevel();
  void SendOverride(keyboard::KeyboardId id);
  void Forward(unsigned kind, unsigned channel, unsigned data1, unsigned data2);

  MidiInParts parts_;
  std::vector<std::unique_ptr<TMidiInput>> inputs_;  // MidiInputs
  int current_input_ = -1;
  int split_level_ = kNoSplit;
  bool inputs_created_ = false;
};

}  // namespace vantel::midi_in
