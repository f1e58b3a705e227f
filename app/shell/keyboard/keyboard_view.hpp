#pragma once

// What the Keyboard page's logic needs of the window (KeyboardView) and of
// the pages built around it (KeyboardCollaborators).

#include <string>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::keyboard {

// The controls of the Keyboard page and the few elsewhere that show the
// current keyboard. Every setter only shows a value: it never runs the
// control's change or click handler. Where the logic wants a control set
// "with its handler", it sets the control through the view and then runs
// the handler itself, so no handler ever runs twice or by surprise.
class KeyboardView {
 public:
  virtual ~KeyboardView() = default;

  virtual void SetSpinOctave(int octave) = 0;             // 0..10
  virtual void SetSpinPbSenz(int semitones) = 0;          // 1..12
  virtual void SetSLBend(int value) = 0;                  // 0..16383
  virtual void SetSNVel(int velocity) = 0;                // 0..127
  virtual void SetNVel(std::string_view text) = 0;        // label beside SNVel
  virtual void SetSpinChan(int channel_number) = 0;       // 1..16
  virtual void SetSUBank(int bank) = 0;                   // 0..127
  virtual void SetUInstrSelection(int line) = 0;          // 0..127
  // The text of a line of the program list UInstr; empty for no such line.
  // Its fourth character is 0xAB for a program the user loaded.
  virtual std::string UInstrLine(int line) const = 0;
  virtual void SetBInstClearEnabled(bool enabled) = 0;
  // Knob Tuner_<index>; index 0..6 without 4 (the pedal has no knob).
  virtual void SetKnob(int index, int value) = 0;
  virtual bool CPedalChecked() const = 0;
  virtual void SetCPedal(bool checked) = 0;
  virtual void SetLKeys(std::string_view text) = 0;   // Keyboard page
  virtual void SetLKeys2(std::string_view text) = 0;  // NRPN page (manager mode only)
  virtual void SetLCChan(std::string_view text) = 0;  // NRPN page
  virtual void SetLRedir(std::string_view text) = 0;  // "Use MIDI IN" group
  // The selector glyph: the bitmap resource "KEYB0" or "KEYB1".
  virtual void SetSeleKeybGlyph(std::string_view resource) = 0;
  virtual void SetSeleKeyb2Glyph(std::string_view resource) = 0;  // manager mode only

  // The output list LMidiDevs: the selected entry, -1 for none.
  virtual int SelectedOutputEntry() const = 0;
  virtual void ClearOutputSelection() = 0;

  // The NRPN page's twelve sliders each show this keyboard's value of the
  // NRPN it carries: kNrpnNotSet puts the slider at 0 with its value label
  // "-" (NrpnValueLabel), anything else the value. Nothing is sent.
  virtual void ShowNrpnSliders(const NrpnValues& values) = 0;
  // The NRPN set list CNRPNS loses its selection.
  virtual void ClearCNRPNSSelection() = 0;

  // A plain error message for an output device that cannot be opened. PC-key
  // capture stays as it is while it is shown (not MessageBoxNoCapture).
  virtual void ShowOutputDeviceError(std::string_view text) = 0;
};

// Pages and parts of the program that the Keyboard page calls into but that
// are built on their own. Each call here does nothing by default; the page
// that owns the behaviour overrides it when it is built.
class KeyboardCollaborators {
 public:
  virtual ~KeyboardCollaborators() = default;

  // The Sounds page: refill UInstr for the current keyboard's bank, with
  // the memory gauge, preset count and bank text (manager mode only).
  virtual void RefreshBankDisplay() {}

  // The MIDI fx pages: keyboard `keyboard` moved from old_channel to
  // new_channel (0..15). The arpeggiator and the chord/pattern source follow
  // when they were on old_channel; the pseudo-echo source too, unless it is
  // the chord target channel.
  virtual void EffectsFollowChannel(KeyboardId /*keyboard*/, int /*old_channel*/, int /*new_channel*/) {}

  // The pseudo-echo page: a keyboard on `channel` (0..15) changed its
  // program; when the echo is on with that source channel, rebuild the echo
  // channel table.
  virtual void RebuildEchoTableIfSource(int /*channel*/) {}

  // The "Use MIDI IN" group: whether "Use MIDI IN" is checked, and showing
  // the current keyboard's velocity override in ckNoteVel (with its click
  // handler, which hands the override to the MIDI input).
  virtual bool MidiInUseIt() const { return false; }
  virtual void ShowVelocityOverride(bool /*override_on*/) {}
};

}  // namespace vantel::keyboard
