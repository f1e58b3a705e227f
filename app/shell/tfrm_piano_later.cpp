// The places where start-up, the running program and shutdown call into
// pages and parts of the program that are built later. Each is one call
// with nothing behind it yet; it gets its body when its page joins, so
// start-up and shutdown keep their order as they grow.

#include "app/shell/settings/settings_keys.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "platform/fs/dos_path.hpp"

namespace vantel::shell {

// Start-up, manager mode: the NRPN page's keyboard selector SeleKeyb2 gets
// the glyph "KEYB0".
void TfrmPiano::LoadSecondaryGlyphs() { SetSeleKeyb2Glyph("KEYB0"); }

// Start-up, manager mode: the Mixer page's preset list cmbMixer from
// MIXER.DAT and the NRPN page's set list CNRPNS from NRPN.DAT.
void TfrmPiano::FillPresetLists() {
  if (mixer_) mixer_->FillPresetList();
  if (nrpn_) nrpn_->FillSetList();
}

// Start-up, manager mode: the FX Manager page's start-up (its logic made and
// joined to the Mixer page, the custom variations listed, the variations
// read from the settings or the card, the reverb parameter list, chorus and
// reverb applied).
void TfrmPiano::StartFxManagerPage() {
  if (!FxManagerPage) return;
  fx_manager_ = std::make_unique<fx_manager::FxManagerController>(fx_manager::FxManagerParts{
      *FxManagerPage, fx_bridge_, fx_links_, fx_links_, fx_links_, fx_files_, name_asker_, effects_links_,
      state_.new_drivers, state_.card, state_.port_io_error, fs::ToNative(state_.program_dir)});
  FxManagerPage->Connect(*fx_manager_);
  effects_links_.equalizer = fx_manager_.get();
  fx_manager_->Start(*state_.settings_file);
}

// Start-up, manager mode: [General] "Treble" and "Bass" into the Mixer
// page's digital tone sliders STreble and SBass and their labels.
void TfrmPiano::RestoreDigitalTone() {
  namespace general = settings::general;
  const settings::SettingsFile& file = *state_.settings_file;
  if (mixer_) mixer_->RestoreDigitalTone(file.Read(general::kSection, general::kTreble),
                                         file.Read(general::kSection, general::kBass));
}

// Start-up, manager mode: CkCCTable from [MIDI IN] "LoadCCTable"; when set,
// its click handler loads the CC-to-NRPN table.
void TfrmPiano::RestoreCcTable() {
  namespace midi_in = settings::midi_in;
  if (nrpn_) nrpn_->RestoreCcTable(state_.settings_file->Read(midi_in::kSection, midi_in::kLoadCCTable));
}

// Start-up, manager mode: the card's mixer read into the Mixer page.
void TfrmPiano::ReadMixerIntoPage() {
  if (mixer_) mixer_->ReadMixerIntoPage();
}

// Start-up, manager mode: the twelve NRPN sliders from [NRPNs] and the
// NRPN chooser cbNRPN.
void TfrmPiano::SetupNrpnSliders() {
  if (nrpn_) nrpn_->SetupSliders(*state_.settings_file);
}

// Start-up: the keyboards' velocity overrides and the MIDI IN controls
// from ForceUpperVel, ForceLowerVel, UpperShift and LowerShit.
void TfrmPiano::ShowMidiInSetup() { midi_in_->ShowMidiInSetup(); }

// Start-up: the list MidiInputs of the MIDI input ports is the MIDI IN
// logic's, empty until the first show; from now on the port in use is
// watched.
void TfrmPiano::CreateMidiInputsList() { midi_in_check_.start(500); }

// Start-up: SETMIDIINPARAMS with the MIDI IN set-up.
void TfrmPiano::ApplyMidiInSetup() { midi_in_->ApplyMidiInSetup(); }

// First show: one MIDI input port per input device, listed in cmbMidiIN;
// the saved "Driver" gets its selection, "UseIt" and split back.
void TfrmPiano::CreateMidiInputs() { midi_in_->CreateMidiInputs(); }

// MidiInNotify (2044) from the MIDI input callback: the MIDI IN handling
// (effects, program changes, controllers and bend to NRPNs, forwarding).
void TfrmPiano::MidiInNotifyReceived(const win::Message& message) {
  midi_in_->MidiInNotify(static_cast<std::uint32_t>(message.lParam));
}

void TfrmPiano::MidiInLinks::SelectProgramLine(int line) {
  window_.SetUInstrSelection(line);
  window_.controller_->UInstrChange(line);
}

// Activation, manager mode: the Mixer page shows the card's mixer again.
void TfrmPiano::RefreshMixerPage() {
  if (mixer_) mixer_->RefreshMixerPage();
}

// Shutdown, manager mode: the FX Manager's selected variations and the
// Mixer page's digital tone, for SBWIN.INI "Type Variations". Nothing
// without the FX Manager page, so SBWIN.INI keeps what it holds.
std::optional<lifecycle::EffectShutdownValues> TfrmPiano::EffectValuesForShutdown() const {
  if (!fx_manager_ || !FxManagerPage) return std::nullopt;
  const fx_manager::EffectTypes selected = fx_manager_->SelectedVariations();
  lifecycle::EffectShutdownValues values;
  values.reverb = selected.reverb;
  values.chorus = selected.chorus;
  values.bass = effects_links_.DigitalBass();
  values.treble = effects_links_.DigitalTreble();
  return values;
}

// Shutdown, manager mode: the Mixer page's levels for SYSTEM.INI.
std::optional<lifecycle::MixerShutdownValues> TfrmPiano::MixerValuesForShutdown() const {
  if (!mixer_) return std::nullopt;
  const mixer::MixerValues& values = mixer_->Values();
  lifecycle::MixerShutdownValues levels;
  levels.master = values[mixer::MixerSlider::Master];
  levels.treble = values[mixer::MixerSlider::Treble];
  levels.bass = values[mixer::MixerSlider::Bass];
  levels.voice = values[mixer::MixerSlider::Dac];
  levels.fm = values[mixer::MixerSlider::Midi];
  return levels;
}

// Shutdown, manager mode: Treble, Bass, Reverb, Chorus, SBKPath and the
// NRPN sliders for VANTEL.INI, each from its page (the Mixer page's digital
// tone, the FX Manager's variations, the Sounds page's folder, the NRPN
// page's sliders).
lifecycle::ManagerShutdownValues TfrmPiano::ManagerValuesForShutdown() const {
  lifecycle::ManagerShutdownValues values;
  if (mixer_) {
    values.treble = mixer_->DigitalTreble();
    values.bass = mixer_->DigitalBass();
  }
  if (fx_manager_ && FxManagerPage) {
    const fx_manager::EffectTypes selected = fx_manager_->SelectedVariations();
    values.reverb = selected.reverb;
    values.chorus = selected.chorus;
  }
  if (sounds_ && SoundsPage) values.sbk_path = sounds_->Folder();
  if (nrpn_ && NrpnPage) values.nrpn_sliders = nrpn_->SliderParameters();
  return values;
}

}  // namespace vantel::shell
