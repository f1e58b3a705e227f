#pragma once

// Names and defaults of the settings files' sections and keys, one home for
// each. The windows that own a section decide what the values mean.

#include <cstdint>
#include <string_view>

namespace vantel::settings {

struct TextKey {
  std::string_view name;
};
struct IntegerKey {
  std::string_view name;
  std::int32_t default_value;
};
struct BooleanKey {
  std::string_view name;
  bool default_value;
};

// File names: VANTEL.INI lies in the program's folder, the others are
// opened by bare name.
inline constexpr std::string_view kProgramSettingsName = "VANTEL.INI";
inline constexpr std::string_view kSystemSettingsName = "SYSTEM.INI";
inline constexpr std::string_view kDriverSettingsName = "SBWIN.INI";
inline constexpr std::string_view kPortulaSettingsName = "PORTULA.INI";

// VANTEL.INI

namespace general {
inline constexpr std::string_view kSection = "General";
inline constexpr TextKey kSBPort{"SBPort"};    // hex text
inline constexpr TextKey kEmuBase{"EmuBase"};  // hex text
inline constexpr IntegerKey kLastPage{"LastPage", 0};
inline constexpr IntegerKey kTreble{"Treble", 6};
inline constexpr IntegerKey kBass{"Bass", 6};
inline constexpr IntegerKey kReverb{"Reverb", -1};
inline constexpr IntegerKey kChorus{"Chorus", -1};
inline constexpr BooleanKey kFreeAWEMan{"FreeAWEMan", false};
inline constexpr BooleanKey kFreeAWEManOnMinimize{"FreeAWEManOnMinimize", false};
inline constexpr TextKey kSBKPath{"SBKPath"};
inline constexpr BooleanKey kUsePCKeyb{"UsePCKeyb", true};
inline constexpr BooleanKey kShowHints{"ShowHints", true};
inline constexpr TextKey kMIDIPath{"MIDIPath"};
inline constexpr TextKey kSFEditor{"SFEditor"};
inline constexpr TextKey kWavEditor{"WavEditor"};
}  // namespace general

namespace form_positions {
inline constexpr std::string_view kSection = "Form positions";
inline constexpr std::string_view kMain = "Main";
inline constexpr std::string_view kSFInfo = "SFInfo";
inline constexpr std::string_view kVSF = "VSF";
}  // namespace form_positions

namespace slider_control {
inline constexpr std::string_view kSection = "Slider Control";
inline constexpr IntegerKey kShiftClick{"ShiftClick", 12};
inline constexpr IntegerKey kAltClick{"AltClick", 2};
inline constexpr IntegerKey kCtrlClick{"CtrlClick", 5};
}  // namespace slider_control

namespace keyboard {
inline constexpr std::string_view kUpperSection = "UpperKeyb";
inline constexpr std::string_view kLowerSection = "LowerKeyb";
// "Chan" holds the channel number 1..16; the two keyboards differ only in
// the defaults of channel and octave.
inline constexpr IntegerKey kUpperChan{"Chan", 1};
inline constexpr IntegerKey kLowerChan{"Chan", 2};
inline constexpr IntegerKey kUpperOctave{"Octave", 5};
inline constexpr IntegerKey kLowerOctave{"Octave", 3};
inline constexpr IntegerKey kInstr{"Instr", 0};
inline constexpr IntegerKey kBank{"Bank", 0};
inline constexpr IntegerKey kPanning{"Panning", 64};
inline constexpr IntegerKey kVolume{"Volume", 100};
inline constexpr IntegerKey kModulation{"Modulation", 0};
inline constexpr IntegerKey kExpression{"Expression", 127};
inline constexpr IntegerKey kReverb{"Reverb", 0};
inline constexpr IntegerKey kChorus{"Chorus", 0};
inline constexpr IntegerKey kNoteVel{"NoteVel", 100};
inline constexpr IntegerKey kBendSensitivity{"Bend Sensitivity", 0};
inline constexpr IntegerKey kBend{"Bend", 0};
}  // namespace keyboard

namespace midi_in {
inline constexpr std::string_view kSection = "MIDI IN";
inline constexpr IntegerKey kKeybSplitLevel{"KeybSplitLevel", 36};  // -1: no split
inline constexpr TextKey kDriver{"Driver"};
inline constexpr BooleanKey kUseIt{"UseIt", false};
inline constexpr BooleanKey kLoadCCTable{"LoadCCTable", false};
inline constexpr BooleanKey kForceUpperVel{"ForceUpperVel", false};
inline constexpr BooleanKey kForceLowerVel{"ForceLowerVel", false};
inline constexpr IntegerKey kUpperShift{"UpperShift", 0};
inline constexpr IntegerKey kLowerShift{"LowerShit", 0};  // spelled so in the file
}  // namespace midi_in

namespace nrpns {
inline constexpr std::string_view kSection = "NRPNs";
inline constexpr std::string_view kKeyPrefix = "NRPN";  // + slider number 0..11
}  // namespace nrpns

namespace cc_conversion {
inline constexpr std::string_view kSection = "CC Conversion";
inline constexpr std::string_view kKeyPrefix = "CC";  // + controller as three digits
inline constexpr std::int32_t kNotANumber = 26;
}  // namespace cc_conversion

namespace patterns {
inline constexpr std::string_view kSection = "Patterns";
inline constexpr std::string_view kDefaultPattern = "4,3,5";
}  // namespace patterns

namespace reverb_parameters {
inline constexpr std::string_view kSection = "Reverb parameters";
}  // namespace reverb_parameters

// SYSTEM.INI
namespace sndblst_drv {
inline constexpr std::string_view kSection = "sndblst.drv";
inline constexpr TextKey kPort{"Port"};  // hex text
inline constexpr TextKey kMasterVolume{"MasterVolume"};
inline constexpr TextKey kTrebleTone{"TrebleTone"};
inline constexpr TextKey kBassTone{"BassTone"};
inline constexpr TextKey kVoiceVolume{"VoiceVolume"};
inline constexpr TextKey kFMVolume{"FMVolume"};
}  // namespace sndblst_drv

// PORTULA.INI
namespace ports {
inline constexpr std::string_view kSection = "Ports";
inline constexpr TextKey kSBPort{"SBPort"};    // hex text, at least three digits
inline constexpr TextKey kEmuBase{"EmuBase"};  // hex text, at least three digits
}  // namespace ports

// SBWIN.INI (the Sounds page's entries are named where that page is built)
namespace awe32 {
inline constexpr std::string_view kSection = "AWE32";
inline constexpr TextKey kTypeVariations{"Type Variations"};
inline constexpr TextKey kBass{"Bass"};
inline constexpr TextKey kTreble{"Treble"};
}  // namespace awe32

}  // namespace vantel::settings
