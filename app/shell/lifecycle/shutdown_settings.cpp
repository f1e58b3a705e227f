/*
 * Carries the MIDI IN set-up from the settings file into memory and, at shutdown, writes it back
 * together with the values of the other pages. The two readers fill different fields of one
 * MidiInSetup, and WriteCommonShutdownSettings writes all of them, so both readers must have run
 * first or the struct's defaults replace what the file held. The writers keep no state and catch
 * nothing: an exception from one write leaves the entries after it unwritten.
 */
#include "app/shell/lifecycle/shutdown_settings.hpp"

#include <algorithm>

#include "app/shell/keyboard/keyboard_logic.hpp"

namespace vantel::lifecycle {

namespace keys = settings::midi_in;

void ReadMidiInStartSettings(const settings::SettingsFile& file, MidiInSetup& setup) {
  setup.load_cc_table = file.Read(keys::kSection, keys::kLoadCCTable);
  setup.force_upper_velocity = file.Read(keys::kSection, keys::kForceUpperVel);
  setup.force_lower_velocity = file.Read(keys::kSection, keys::kForceLowerVel);
  // An out-of-range shift is pulled to the nearer end rather than refused: 9 in the file becomes 5
  // here, and 5 is what goes back at shutdown if nothing changes it.
  setup.upper_shift = std::clamp(file.Read(keys::kSection, keys::kUpperShift), -5, 5);
  setup.lower_shift = std::clamp(file.Read(keys::kSection, keys::kLowerShift), -5, 5);
}

void ReadMidiInFirstShowSettings(const settings::SettingsFile& file, MidiInSetup& setup) {
  // The lower bound is -1 and not 0 so that "no split" survives the clamp; 200 would become 127,
  // the highest MIDI note number.
  setup.split_level = std::clamp(file.Read(keys::kSection, keys::kKeybSplitLevel), -1, 127);
  setup.driver = file.Read(keys::kSection, keys::kDriver);
  setup.use_it = file.Read(keys::kSection, keys::kUseIt);
}

// Values go out as they stand, without a range check; the clamps are applied only when they are
// read again.
void WriteCommonShutdownSettings(settings::SettingsFile& file, const CommonShutdownValues& values,
                                 const keyboard::KeyboardState& keyboards) {
  const MidiInSetup& midi_in = values.midi_in;
  file.WritePosition(settings::form_positions::kSection, settings::form_positions::kMain, values.main_window);
  file.WriteInteger(keys::kSection, keys::kKeybSplitLevel.name, midi_in.split_level);
  file.WriteText(keys::kSection, keys::kDriver.name, midi_in.driver);
  file.WriteBoolean(keys::kSection, keys::kUseIt.name, midi_in.use_it);
  file.WriteBoolean(keys::kSection, keys::kLoadCCTable.name, midi_in.load_cc_table);
  keyboard::WriteKeyboardShutdownValues(file, keyboards);
  file.WriteInteger(settings::general::kSection, settings::general::kLastPage.name, values.last_page);
  file.WriteBoolean(settings::general::kSection, settings::general::kUsePCKeyb.name, values.use_pc_keyboard);
  file.WriteBoolean(keys::kSection, keys::kForceUpperVel.name, midi_in.force_upper_velocity);
  file.WriteBoolean(keys::kSection, keys::kForceLowerVel.name, midi_in.force_lower_velocity);
  file.WriteInteger(keys::kSection, keys::kUpperShift.name, midi_in.upper_shift);
  file.WriteInteger(keys::kSection, keys::kLowerShift.name, midi_in.lower_shift);
}

void WriteManagerShutdownSettings(settings::SettingsFile& file, const ManagerShutdownValues& values) {
  namespace general = settings::general;
  // The test is on presence, not on the value: a slider at 0 is written as 0, while an empty
  // optional causes no write.
  const auto write = [&](const settings::IntegerKey& key, const std::optional<int>& value) {
    if (value) file.WriteInteger(general::kSection, key.name, *value);
  };
  write(general::kTreble, values.treble);
  write(general::kBass, values.bass);
  write(general::kReverb, values.reverb);
  write(general::kChorus, values.chorus);
  if (values.sbk_path) file.WriteText(general::kSection, general::kSBKPath.name, *values.sbk_path);
  if (values.nrpn_sliders) {
    // The index counts from 0 and is appended without padding, so the order of the array decides
    // which key each slider gets.
    for (std::size_t slider = 0; slider < values.nrpn_sliders->size(); ++slider) {
      file.WriteInteger(settings::nrpns::kSection,
                        std::string(settings::nrpns::kKeyPrefix) + std::to_string(slider),
                        (*values.nrpn_sliders)[slider]);
    }
  }
}

void WriteDriverShutdownSettings(settings::SettingsFile& driver_settings, const EffectShutdownValues& values,
                                 bool new_drivers) {
  namespace awe32 = settings::awe32;
  // Reverb 4, chorus 2, bass 6 and treble 7 give "4 2 6 7" with new drivers; with old ones they
  // give "4 2", then "6" and "7" under their own keys.
  std::string variations = std::to_string(values.reverb) + " " + std::to_string(values.chorus);
  if (new_drivers) variations += " " + std::to_string(values.bass) + " " + std::to_string(values.treble);
  driver_settings.WriteText(awe32::kSection, awe32::kTypeVariations.name, variations);
  if (new_drivers) return;
  driver_settings.WriteText(awe32::kSection, awe32::kBass.name, std::to_string(values.bass));
  driver_settings.WriteText(awe32::kSection, awe32::kTreble.name, std::to_string(values.treble));
}

// The system version is not tested here; the caller has to decide whether these entries may be
// written.
void WriteSystemShutdownSettings(settings::SettingsFile& system, const MixerShutdownValues& values) {
  namespace sb = settings::sndblst_drv;
  // One slider serves both channels, so 200 becomes "200,200".
  const auto both = [](int value) { return std::to_string(value) + "," + std::to_string(value); };
  system.WriteText(sb::kSection, sb::kMasterVolume.name, both(values.master));
  system.WriteText(sb::kSection, sb::kTrebleTone.name, both(values.treble));
  system.WriteText(sb::kSection, sb::kBassTone.name, both(values.bass));
  system.WriteText(sb::kSection, sb::kVoiceVolume.name, both(values.voice));
  system.WriteText(sb::kSection, sb::kFMVolume.name, both(values.fm));
}

}  // namespace vantel::lifecycle
