#pragma once

// What the program reads from VANTEL.INI for the MIDI IN set-up and what it
// writes into VANTEL.INI, SBWIN.INI and SYSTEM.INI when the main window is
// destroyed. Each writer writes its entries in the order the program has
// always written them; values of pages that are not there yet are optional
// and left out, so the file keeps what it held.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/settings/settings_file.hpp"

namespace vantel::lifecycle {

// [MIDI IN]: the MIDI input set-up. Read at start and at the first showing of
// the main window; the MIDI IN page works on these values and the shutdown
// writes them back.
struct MidiInSetup {
  std::int32_t split_level = 36;  // KeybSplitLevel; -1: no split
  std::string driver;             // product name of the input device in use
  bool use_it = false;            // "Use MIDI IN"
  bool load_cc_table = false;     // the CC-to-NRPN table is active
  bool force_upper_velocity = false;
  bool force_lower_velocity = false;
  std::int32_t upper_shift = 0;   // octaves, -5..5
  std::int32_t lower_shift = 0;
  friend bool operator==(const MidiInSetup&, const MidiInSetup&) = default;
};

// Start-up: "LoadCCTable", "ForceUpperVel", "ForceLowerVel", "UpperShift",
// "LowerShit" (shifts kept within -5..5). "LoadCCTable" is read in both
// modes: only manager mode acts on it, but reduced mode must write back what
// it found rather than turn the user's table off.
void ReadMidiInStartSettings(const settings::SettingsFile& file, MidiInSetup& setup);
// First showing: "KeybSplitLevel" (kept within -1..127), "Driver", "UseIt".
void ReadMidiInFirstShowSettings(const settings::SettingsFile& file, MidiInSetup& setup);

// The entries written in both modes.
struct CommonShutdownValues {
  settings::FormPosition main_window;
  MidiInSetup midi_in;
  int last_page = 0;
  bool use_pc_keyboard = true;
};

// [Form positions] "Main"; [MIDI IN] "KeybSplitLevel", "Driver", "UseIt",
// "LoadCCTable"; [UpperKeyb] and [LowerKeyb] "Chan", "Octave", "Bank",
// "Instr"; [General] "LastPage", "UsePCKeyb"; [MIDI IN] "ForceUpperVel",
// "ForceLowerVel", "UpperShift", "LowerShit". Throws settings::SettingsError
// at the first write the file refuses (the rest would fail alike).
void WriteCommonShutdownSettings(settings::SettingsFile& file, const CommonShutdownValues& values,
                                 const keyboard::KeyboardState& keyboards);

// Manager mode, VANTEL.INI: the pages' values, each written when its page
// provides it.
struct ManagerShutdownValues {
  std::optional<int> treble;   // [General] "Treble", digital treble slider
  std::optional<int> bass;     // [General] "Bass"
  std::optional<int> reverb;   // [General] "Reverb", selected variation
  std::optional<int> chorus;   // [General] "Chorus"
  std::optional<std::string> sbk_path;              // [General] "SBKPath"
  std::optional<std::array<int, 12>> nrpn_sliders;  // [NRPNs] "NRPN0".."NRPN11"
};
void WriteManagerShutdownSettings(settings::SettingsFile& file, const ManagerShutdownValues& values);

// Manager mode, SBWIN.INI [AWE32]: with new drivers "Type Variations" holds
// "reverb chorus bass treble"; with old drivers it holds "reverb chorus"
// and the tone values go to "Bass" and "Treble".
struct EffectShutdownValues {
  int reverb = 0;
  int chorus = 0;
  int bass = 6;
  int treble = 6;
};
void WriteDriverShutdownSettings(settings::SettingsFile& driver_settings, const EffectShutdownValues& values,
                                 bool new_drivers);

// Manager mode on a system of major version 3, SYSTEM.INI [sndblst.drv]:
// each level as "left,right", both the slider's value.
struct MixerShutdownValues {
  int master = 0;  // SldMaster -> "MasterVolume"
  int treble = 0;  // sldTreble -> "TrebleTone"
  int bass = 0;    // sldBass   -> "BassTone"
  int voice = 0;   // sldDAC    -> "VoiceVolume"
  int fm = 0;      // SldMidi   -> "FMVolume"
};
void WriteSystemShutdownSettings(settings::SettingsFile& system, const MixerShutdownValues& values);

}  // namespace vantel::lifecycle
