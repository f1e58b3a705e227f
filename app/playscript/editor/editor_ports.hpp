#pragma once

// What the PlayScript editor's logic needs of the rest of the program, each
// through a small interface: its window (PlayScriptView), the dialogs
// service (PlayScriptDialogs), the Mixer page's current values
// (MixerSource), the player's loaded script and its MCI state
// (PlayerScriptLink) and PC-key capture (KeyCapture).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::playscript {

// What FTypeChange leaves shown in the window for a command kind.
struct CommandPanels {
  bool pFiles = true;  // the file browser group
  bool pClear = false;  // the settings panel
  bool LdBank = false;  // LdBank and SBank, the bank of "Load SoundFont"
  std::string mask = "*.sbk;*.sf2";  // FList's mask
  // The settings panel's controls.
  std::string LText;
  std::string LBank = "Bank index:";
  bool LBankVisible = true;
  bool SpBankVisible = true;
  bool LInstrVisible = true;
  bool SpInstrVisible = true;
  bool Edit1Visible = true;
  int SpBankMinimum = 1;
  friend bool operator==(const CommandPanels&, const CommandPanels&) = default;
};

// What the user has set in the window's controls when a line is built.
struct CommandInputs {
  std::string selected_path;  // FList's selected file as an absolute DOS path; empty: none
  std::string selected_name;  // its file name alone
  bool include_full_path = true;  // CkPath
  int SBank = 1;                  // "Load in bank:"
  int SpBank = 1;                 // bank index, or seconds of a pause
  int SpInstr = -1;               // instrument index, -1 for the whole bank
  std::string Edit1;              // the MCI command string, Windows-1252
};

// TDlgPlay's controls. The Show calls only show: no control's handler runs
// from them. Texts are Windows-1252.
class PlayScriptView {
 public:
  virtual ~PlayScriptView() = default;
  // LScript: the lines and which of them are selected.
  virtual void ShowLines(const std::vector<std::string>& lines, const std::vector<bool>& selected) = 0;
  virtual void ShowLabel(std::string_view name) = 0;  // mpsLabel
  virtual void ShowPanels(const CommandPanels& panels) = 0;
  virtual void EnableAdd(bool enabled) = 0;  // btAdd
  virtual void EmptyEdit1() = 0;
  // LScript scrolls sideways over at least this many pixels.
  virtual void SetScriptExtent(int pixels) = 0;
  virtual CommandInputs ReadInputs() const = 0;
};

// The dialogs service, with PC-key capture suspended while each is open.
class PlayScriptDialogs {
 public:
  virtual ~PlayScriptDialogs() = default;
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons) = 0;
  // The main window's open or save dialog (the save dialog asks before
  // replacing a file); the chosen file as an absolute DOS path, nullopt
  // when cancelled.
  virtual std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) = 0;
};

// The Mixer page's controls and the card's output gain, as a MIXER line
// lists them.
struct MixerValues {
  int MixerGetGain = 1;  // 1, 2, 4 or 8
  int SldMaster = 0;
  int sldTreble = 0;
  int sldBass = 0;
  int sldDAC = 0;
  int SldMidi = 0;
  int STreble = 0;
  int SBass = 0;
  int SLineIn = 0;
  int SCD = 0;
};

class MixerSource {
 public:
  virtual ~MixerSource() = default;
  // nullopt when there is no mixer to read (no card manager).
  virtual std::optional<MixerValues> CurrentMixerValues() const = 0;
};

// The MIDI file player of the Sounds page.
class PlayerScriptLink {
 public:
  virtual ~PlayerScriptLink() = default;
  virtual bool ScriptLoaded() const = 0;
  virtual std::string ScriptPath() const = 0;  // absolute DOS path
  virtual std::vector<std::string> ScriptLines() const = 0;
  // An MCI "play ... notify" of a running script has completed: the
  // player's "MCI play pending" is over.
  virtual void MciPlayCompleted() = 0;
};

// PC-key capture (CaptureKeys) and the main window's "capture PC &keys"
// check box.
class KeyCapture {
 public:
  virtual ~KeyCapture() = default;
  virtual void SetCaptureKeys(bool capture) = 0;
  virtual bool CaptureChecked() const = 0;
};

}  // namespace vantel::playscript
