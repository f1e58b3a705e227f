#pragma once

// What the three pages of the "MIDI fx" notebook (Pseudo-Echo,
// Chords/Patterns, Arpegg) need of each other and of the program around
// them. Each page's logic takes the links it needs; the main window joins
// them to the other pages' logic (or to nothing while a page is missing),
// tests put recording ones in their place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/message_box.hpp"

namespace vantel::fxpages {

// "Source channel:  " + channel 1..16 (two blanks, as the pages show it).
inline constexpr std::string_view kSourceChannelLabel = "Source channel:  ";

// ---- TfrmCTarget ---------------------------------------------------------------

// What the channel target dialog edits.
struct ChannelTarget {
  int channel = 1;     // CTChan, 1..16
  int bank = 0;        // CTBank, 0..127
  int program = 0;     // CTInstr's item index, 0..127
  int note_shift = 0;  // SNShift, -127..127 (the Settings role only)
  friend bool operator==(const ChannelTarget&, const ChannelTarget&) = default;
};

// "Settings": an echo channel table entry, note shift shown (Pseudo-Echo).
// "Target Settings": the chord target, note shift hidden (Chords/Patterns).
enum class TargetRole { Settings, TargetSettings };

class ChannelTargetDialog {
 public:
  virtual ~ChannelTargetDialog() = default;
  // TfrmCTarget captioned for `role`, starting from `start`, with PC-key
  // capture suspended while it is open. The values on "Ok", nothing on
  // "Cancel".
  virtual std::optional<ChannelTarget> AskChannelTarget(TargetRole role, const ChannelTarget& start) = 0;
};

// ---- The program's sounds ------------------------------------------------------

// The names of a bank's programs, as the Keyboard page's program list shows
// them: the Sounds page's LookupProgramName and FillProgramList in manager
// mode, the General MIDI names without the card manager.
class ProgramNames {
 public:
  virtual ~ProgramNames() = default;
  // The name of one program (Windows-1252).
  virtual std::string ProgramName(int bank, int program) const = 0;
  // The 128 lines of the program list for a bank, "000:" + name style,
  // exactly as UInstr shows them.
  virtual std::vector<std::string> ProgramList(int bank) const = 0;
};

// ---- Messages ---------------------------------------------------------------------

class FxDialogs {
 public:
  virtual ~FxDialogs() = default;
  // MessageBoxNoCapture: PC-key capture suspended while it is shown.
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
};

// ---- Between the pages -------------------------------------------------------------

// What the Chords/Patterns page asks of the Pseudo-Echo page.
class EchoLink {
 public:
  virtual ~EchoLink() = default;
  // The chord target moved from `previous_target` to `new_target` (1..16)
  // in "Target Settings": when the echo is on and its source is the
  // previous target, ECHOINIT and the echo source follows the new target
  // (SpeedButton3Click); true when it did.
  virtual bool FollowChordTarget(int previous_target, int new_target) = 0;
  // cktarget checked or not: SpeedButton3 ("Set to chord target channel")
  // is visible exactly while it is.
  virtual void ShowChordTargetButton(bool visible) = 0;
};

// What the Pseudo-Echo page asks of the Chords/Patterns page.
class ChordLink {
 public:
  virtual ~ChordLink() = default;
  // The chord target channel, 1..16.
  virtual int ChordTargetChannel() const = 0;
  // The shared "Reset": when the chord effect is checked and CkLooped is
  // down, CkLooped is raised and SETCHORDLOOPING(false).
  virtual void StopLooping() = 0;
  // What the Arpegg page asks: switching the arpeggiator on unchecks
  // ckChords (its click handler runs, so the chord effect goes off); ckChords
  // is enabled exactly while the arpeggiator is off.
  virtual void UncheckChords() = 0;
  virtual void SetChordsEnabled(bool enabled) = 0;
};

// What the other pages ask of the Arpegg page.
class ArpeggioLink {
 public:
  virtual ~ArpeggioLink() = default;
  // apgCk is checked (the echo's enable box and "Reset" then ARPEGGSTOP).
  virtual bool ArpeggiatorChecked() const = 0;
};

// The note length shared by the Chords/Patterns page's SPLength and the
// Arpegg page's SLength: whichever slider the user moved, its page sends
// SETARPEGGNOTELEN and updates its own label, then tells the other page,
// which shows the value on its slider and label without sending anything.
class NoteLengthLink {
 public:
  virtual ~NoteLengthLink() = default;
  virtual void ShowNoteLength(int milliseconds) = 0;
};

}  // namespace vantel::fxpages
