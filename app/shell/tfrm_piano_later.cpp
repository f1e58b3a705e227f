// The places where start-up, the running program and shutdown call into
// pages and parts of the program that are built later. Each is one call
// with nothing behind it yet; it gets its body when its page joins, so
// start-up and shutdown keep their order as they grow.

#include "app/shell/tfrm_piano.hpp"

namespace vantel::shell {

// Start-up, manager mode: the NRPN page's keyboard selector SeleKeyb2 gets
// the glyph "KEYB0".
void TfrmPiano::LoadSecondaryGlyphs() {}

// Start-up, manager mode: the Mixer page's preset list cmbMixer from
// MIXER.DAT and the NRPN page's set list CNRPNS from NRPN.DAT.
void TfrmPiano::FillPresetLists() {}

// Start-up: the Chords/Patterns page's CmbCSaved from PATT.DAT and the
// Pseudo-Echo page's cmbESaved from PSECHO.DAT.
void TfrmPiano::FillEffectPresetLists() {}

// Start-up: the three MIDI effects follow the upper keyboard's channel,
// the patterns are loaded, and the pages' labels read "Source channel:  "
// and the channel number.
void TfrmPiano::SetupMidiFxPages() {}

// Start-up: the pseudo-echo's channel table gets its start values.
void TfrmPiano::SetEchoChannelTableStartValues() {}

// Start-up, manager mode: the FX Manager page's start-up (variations read
// from the card, the reverb parameter list).
void TfrmPiano::StartFxManagerPage() {}

// Start-up, manager mode: [General] "Treble" and "Bass" into the Mixer
// page's digital tone sliders STreble and SBass and their labels.
void TfrmPiano::RestoreDigitalTone() {}

// Start-up, manager mode: CkCCTable from [MIDI IN] "LoadCCTable"; when set,
// its click handler loads the CC-to-NRPN table.
void TfrmPiano::RestoreCcTable() {}

// Start-up, manager mode: the card's mixer read into the Mixer page.
void TfrmPiano::ReadMixerIntoPage() {}

// Start-up, manager mode: the twelve NRPN sliders from [NRPNs] and the
// NRPN chooser cbNRPN.
void TfrmPiano::SetupNrpnSliders() {}

// Start-up: the MIDI IN controls show ForceUpperVel, ForceLowerVel,
// UpperShift and LowerShit (state_.midi_in holds them meanwhile).
void TfrmPiano::ShowMidiInSetup() {}

// Start-up: the empty list MidiInputs of the MIDI input port objects.
void TfrmPiano::CreateMidiInputsList() {}

// Start-up: SETMIDIINPARAMS with the MIDI IN set-up.
void TfrmPiano::ApplyMidiInSetup() {}

// First show: one MIDI input port object per input device, listed in
// cmbMidiIN; the saved "Driver" gets its selection, "UseIt" and split back.
void TfrmPiano::CreateMidiInputs() {}

// MidiInNotify (2044) from the MIDI input callback: the MIDI IN handling
// (effects, controllers and bend to NRPNs).
void TfrmPiano::MidiInNotifyReceived(const win::Message& message) { (void)message; }

// Activation, manager mode: the Mixer page shows the card's mixer again.
void TfrmPiano::RefreshMixerPage() {}

// Shutdown: the patterns written to [Patterns].
void TfrmPiano::SavePatterns() {}

// Shutdown, after FREECHORDS: the Chords/Patterns page's patterns list freed.
void TfrmPiano::FreePatternsList() {}

// Shutdown, manager mode: the loaded PlayScript's line list freed.
void TfrmPiano::FreePlayScriptLines() {}

// Shutdown, manager mode: the FX Manager's selected variations and the
// Mixer page's digital tone, for SBWIN.INI "Type Variations". Nothing until
// those pages exist, so SBWIN.INI keeps what it holds.
std::optional<lifecycle::EffectShutdownValues> TfrmPiano::EffectValuesForShutdown() const { return std::nullopt; }

// Shutdown, manager mode: the Mixer page's levels for SYSTEM.INI.
std::optional<lifecycle::MixerShutdownValues> TfrmPiano::MixerValuesForShutdown() const { return std::nullopt; }

// Shutdown, manager mode: Treble, Bass, Reverb, Chorus, SBKPath and the
// NRPN sliders for VANTEL.INI, each from its page. Only the Sounds page's
// folder so far; the others join with their pages.
lifecycle::ManagerShutdownValues TfrmPiano::ManagerValuesForShutdown() const {
  lifecycle::ManagerShutdownValues values;
  if (sounds_ && SoundsPage) values.sbk_path = sounds_->Folder();
  return values;
}

}  // namespace vantel::shell
