#pragma once

// The Keyboard page's decisions: what each of its handlers sends and shows,
// and how PC keys become notes. The Qt page forwards its controls' events
// here; nothing in this file knows a widget.
//
// "Send controller c = v" always means MIDIMSG(11, channel, c, v) on the
// current keyboard's channel unless a keyboard is named; "record" means
// storing the value in that channel's ChannelRecord.

#include <array>
#include <cstdint>
#include <optional>

#include "app/shell/keyboard/keyboard_engine.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/keyboard/keyboard_view.hpp"
#include "app/shell/settings/settings_file.hpp"

namespace vantel::keyboard {

// ---- PC keys -----------------------------------------------------------------

enum class KeyEvent : std::uint8_t { Down, Up };

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Key data bit 30: the key was already down (set on auto-repeat key-downs
// and on every key-up).
inline constexpr std::uint32_t kKeyDataPreviousState = 1u << 30;

// One key message as the program takes it from its queue, or as the
// keyboard hook sends it while another program has the focus.
struct KeyMessage {
  KeyEvent event = KeyEvent::Down;
  std::uint16_t virtual_key = 0;  // see pc_key_map.hpp
  std::uint32_t key_data = 0;
  KeyModifiers modifiers;         // held at the time of the message
};

// ---- Settings ------------------------------------------------------------------

// Start-up: channel ("Chan" - 1), program, bank and octave of both keyboards
// from [UpperKeyb] and [LowerKeyb], each kept within its range; each
// keyboard's bank and program go into its channel's record too.
void ReadKeyboardStartValues(const settings::SettingsFile& file, KeyboardState& state);
// Shutdown: "Chan" (as 1..16), "Octave", "Bank", "Instr" of both keyboards.
// Throws settings::SettingsError when the file cannot be written.
void WriteKeyboardShutdownValues(settings::SettingsFile& file, const KeyboardState& state);

// ---- The page ------------------------------------------------------------------

class KeyboardController {
 public:
  // All five outlive the controller. `state` and `flags` belong to the
  // application state object; the controller changes them in place.
  KeyboardController(KeyboardState& state, ApplicationFlags& flags, KeyboardEngine& engine, KeyboardView& view,
                     KeyboardCollaborators& collaborators);

  const KeyboardState& state() const noexcept { return state_; }

  // -- Operations other pages use --

  // The output list's change handler: closes the output, opens the selected
  // entry (manager mode: entry 0 is the manager route, entry n device n - 1;
  // reduced mode: entry n is device n) and, unless SkipStateResend holds in
  // manager mode, sends both keyboards' programs, NRPNs, changed
  // controllers, bend sensitivity and pitch bend.
  void LMidiDevsChange();
  // Bank select (when asked) and program change, the keyboard that is not
  // current first; both recorded.
  void SendKeyboardPrograms(bool with_bank_select);
  // Shows the current keyboard in every control and tells the MIDI input
  // its output channel.
  void ShowKeyboard();
  // Sends everything the current keyboard holds (BreapplyClick).
  void ReapplyKeyboard();
  // Resets the current keyboard's channel and controls (bLResetClick, and
  // the NRPN page's "Reset all").
  void ResetKeyboard();

  // Start-up, once the output is open: unless SkipStateResend, both
  // keyboards' bank and program, and reverb depth 64 on both keyboards'
  // channels (recorded, and kept as both keyboards' reverb memory).
  void SendStartState();
  // After a write to the effects chip, once the user's output is open again:
  // unless SkipStateResend, the "Reapply" of each keyboard (the upper, then
  // the lower, the current one restored), then every channel's record
  // (bank, program, the seven controllers).
  void ResendAfterSynthBracket();

  // -- Handlers of the page's controls --

  void UpperKeybClick();               // Panel1, LKeys, SeleKeyb, LKeys2, SeleKeyb2
  void UInstrChange(int line);         // the selected line of UInstr, 0..127
  void SUBankChange(int bank);
  void BInstClearClick();              // manager mode only; does nothing otherwise
  void SpinChanValueChange(int channel_number);  // 1..16
  void SpinOctaveChange(int octave);
  void SpinPbsenzChange(int semitones);
  void sLBendValueChange(int value);
  void sLBendThumbDblClick();          // 8192, sent
  void SNVelValueChange(int velocity);
  void SNVelThumbDblClick();           // 100, through the change handler
  // The six knobs share these two; each finds its controller by its tag
  // (1000 + index). An unknown tag does nothing.
  void Tuner_2ValueChange(int tag, int value);
  void Tuner_2DblClick(int tag);       // the default of the knob's controller, sent
  void CPedalClick(bool checked);      // 100 when checked, else 0
  void bLResetClick() { ResetKeyboard(); }
  void BreapplyClick() { ReapplyKeyboard(); }
  // The nine saved values of the current keyboard in its section of
  // VANTEL.INI. Throws settings::SettingsError when the file cannot be
  // written; the keyboard itself is not changed by saving.
  void KSaveClick(settings::SettingsFile& file);
  // Reads them back, each through its control's change handler, so every
  // value is sent and recorded.
  void KRestoreClick(const settings::SettingsFile& file);
  void CheckBox1Click(bool checked);   // CaptureKeys := checked

  // -- PC keys --

  // The application's message handler for key messages taken from the
  // program's queue. True when the message is handled: it must then reach
  // no control (KEYWASUSED(true) has been called). Acts only while
  // CaptureKeys is set, and leaves alone keys with Shift as the only
  // modifier and keys with Alt held (system keys: the mnemonics). A key of
  // either set is handled: a first press plays its note (MIDIMSG, then
  // FXNOTEIN), a release ends it, repeats and keys without offset play
  // nothing. Notes outside 0..127 are not sent at all.
  bool AppMessage(const KeyMessage& message);
  // The main window's key-down and key-up handlers for the keys the keyboard
  // hook sends while another program has the focus (message.event is not
  // read: the handler says which it is). Scroll Lock sets the
  // background-play flag to `scroll_lock_on`, the toggle state once this key
  // has been pressed; other keys are taken as by AppMessage while the flag
  // is set. Both call KEYWASUSED before they return: true exactly when the
  // key is to be swallowed.
  void HookedKeyDown(const KeyMessage& message, bool scroll_lock_on);
  void HookedKeyUp(const KeyMessage& message);
  // In every path, the release of a key that started a note ends exactly
  // that note (its channel, note and velocity), even when the release is
  // otherwise left alone, so no note is left sounding.

  // The background-play flag: while the program is inactive, hooked keys
  // play only while it is set. Set on deactivation to the Scroll Lock state.
  void SetBackgroundPlay(bool on) noexcept { background_play_ = on; }
  bool BackgroundPlay() const noexcept { return background_play_; }

 private:
  struct SoundingNote {
    std::uint8_t channel;
    std::uint8_t note;
    std::uint8_t velocity;
  };

  void SendController(int channel, int controller, int value);
  void SendAndRecordController(int channel, int index, int value);
  void SendAndRecordBank(int channel, int bank);
  void SendAndRecordProgram(int channel, int program);
  void SendBendSensitivity(int channel, int semitones);
  void SendKeyboardPrograms(KeyboardId id, bool with_bank_select);
  void SendSetNrpns(const KeyboardRecord& keyboard);
  void ShowChannelLabels();
  void ShowKnobs();
  void ShowPedal();
  void SetKnobWithHandler(int index, int value);
  void ReapplyKeyboard(KeyboardId id);
  void SendInputOutputChannel();
  bool CaptureKey(KeyEvent event, const KeyMessage& message);
  void StartKeyNote(std::uint16_t virtual_key, KeyboardId id, int offset);
  bool EndKeyNote(std::uint16_t virtual_key);
  void SendKeyNote(MessageKind kind, const SoundingNote& note);

  KeyboardState& state_;
  ApplicationFlags& flags_;
  KeyboardEngine& engine_;
  KeyboardView& view_;
  KeyboardCollaborators& collaborators_;
  bool background_play_ = false;
  // The note each PC key started and has not ended yet, by virtual key, so
  // that its release ends exactly that note.
  std::array<std::optional<SoundingNote>, 256> sounding_{};
};

}  // namespace vantel::keyboard
