#pragma once

// What the MIDI IN handling reaches of the pages around it. The main window
// joins these to the NRPN page, the CC-to-NRPN table and the Keyboard page;
// tests put recording ones in their place.

namespace vantel::midi_in {

// The NRPN page's conversions of incoming controllers and pitch bend into
// card NRPNs, both on the current keyboard's channel.
class NrpnConversions {
 public:
  virtual ~NrpnConversions() = default;

  // cbConvert is checked: incoming pitch bend is converted, never forwarded.
  virtual bool PitchBendConversionOn() const = 0;
  // The bend value 0..16383 (first data byte + 128 x second) as data entry
  // of the NRPN chosen in cbNRPN.
  virtual void ConvertPitchBend(int value) = 0;
  // While the CC-to-NRPN table is active: sends controller `controller`
  // with `value` (0..127) as its NRPN on `channel` when the table maps it,
  // and says whether it did (otherwise the caller forwards the message).
  virtual bool ConvertController(int channel, int controller, int value) = 0;

  // "Use MIDI IN" checked or not: cbConvert, cbNRPN and CkCCTable are
  // usable only while it is.
  virtual void EnableMidiInControls(bool enabled) = 0;
};

// The Keyboard page's program list: select line `line` (0..127) of UInstr
// and run its change handler, so the current keyboard takes that program.
class ProgramSelector {
 public:
  virtual ~ProgramSelector() = default;
  virtual void SelectProgramLine(int line) = 0;
};

}  // namespace vantel::midi_in
