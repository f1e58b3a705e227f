#pragma once

// The Mixer page's small decisions, as plain functions and tables: its nine
// sliders and the card channel behind each, the output gain and its label,
// the 26-byte MIXER.DAT record, how saved names are compared, and the
// page's output settings as a special SysEx message.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/store/record_store.hpp"
#include "card/mixer_registers.hpp"
#include "sysex/messages.hpp"

namespace vantel::mixer {

// The sliders, in the order of the record's value bytes 16..22, then the
// inputs' levels (bytes 24, 25).
enum class MixerSlider { Master, Treble, Bass, Dac, Midi, DigitalTreble, DigitalBass, LineIn, CD };
inline constexpr std::size_t kSliderCount = 9;

struct SliderInfo {
  const char* slider;  // control name
  const char* label;   // its value label
  const char* hint;    // empty: none
  int maximum;         // the minimum is 0
  // The mixer channel the slider's value is written to; none for the
  // effects engine's digital tone.
  std::optional<card::MixerChannel> channel;
};

inline constexpr std::array<SliderInfo, kSliderCount> kSliders{{
    {"SldMaster", "LMaster", "Master Volume", 31, card::MixerChannel::Master},
    {"sldTreble", "LTreble", "Master Treble", 15, card::MixerChannel::Treble},
    {"sldBass", "LBass", "Master Bass", 15, card::MixerChannel::Bass},
    {"sldDAC", "LDac", ".WAV volume", 31, card::MixerChannel::Voice},
    {"SldMidi", "LMidi", "MIDI volume", 31, card::MixerChannel::Midi},
    {"STreble", "LDTreble", "", 11, std::nullopt},
    {"SBass", "LDBass", "", 11, std::nullopt},
    {"SLineIn", "LLineIn", "Line In volume", 31, card::MixerChannel::Line},
    {"SCD", "LCD", "CD volume", 31, card::MixerChannel::CD},
}};

constexpr const SliderInfo& InfoOf(MixerSlider slider) { return kSliders[static_cast<std::size_t>(slider)]; }
constexpr std::size_t IndexOf(MixerSlider slider) { return static_cast<std::size_t>(slider); }

// What the double-clicks put back: the analogue tone's middle, and the
// digital tone's flat setting (also the default of [General] Treble, Bass).
inline constexpr int kAnalogueToneDefault = 8;
inline constexpr int kDigitalToneDefault = 6;

// ---- Output gain -------------------------------------------------------------------

inline constexpr int kMinimumGain = 1;
inline constexpr int kMaximumGain = 8;

// What the card makes of a gain factor: the register keeps only bits 7..6
// (x1, x2, x4, x8), so a factor 0..9 (what MixerSetGain takes) or a value
// read back with bit 5 set (3, 5, 7) counts as the gain the card applies:
// 0, 1 -> 1; 2, 3 -> 2; 4, 5 -> 4; 6..9 -> 8. nullopt for anything else.
std::optional<int> ReduceGain(int factor);
// LGain: "x" and the factor.
std::string GainText(int factor);
// The gain one step up or down (doubled, halved); nullopt at the end of the
// range.
std::optional<int> GainUp(int factor);
std::optional<int> GainDown(int factor);

// ---- Values and records --------------------------------------------------------------

// Everything the page shows: the nine sliders' values, the gain factor and
// the two input buttons.
struct MixerValues {
  std::array<int, kSliderCount> sliders{};
  int gain = kMinimumGain;
  bool line_in_down = false;
  bool cd_down = false;

  int& operator[](MixerSlider slider) { return sliders[IndexOf(slider)]; }
  int operator[](MixerSlider slider) const { return sliders[IndexOf(slider)]; }
  friend bool operator==(const MixerValues&, const MixerValues&) = default;
};

inline constexpr const store::RecordFile& kMixerFile = store::kMixerFile;

// The record of a saved setting: the name (cut to 15 characters) and the
// ten value bytes.
store::Record EncodeRecord(std::string_view name, const MixerValues& values);

// A saved setting's values: the nine levels and the gain factor (reduced as
// the card would reduce it).
struct SavedSetting {
  std::array<int, kSliderCount> sliders{};
  int gain = kMinimumGain;
};
// nullopt when the record is not 26 bytes or a value lies outside anything
// the page can show (a level above its slider's maximum, a gain byte above
// 9): such a record was not written by this page.
std::optional<SavedSetting> DecodeRecord(std::span<const std::uint8_t> record);

// ---- Names ---------------------------------------------------------------------------

// The name as MIXER.DAT keeps it: its first 15 characters.
std::string StoredName(std::string_view name);
// Whether two names are the same saved name: their stored forms equal when
// the letters A to Z are taken without regard to case.
bool SameStoredName(std::string_view a, std::string_view b);
// The index of the first name in `names` that is the same saved name as
// `name`, leaving out `except` (-1: none left out); -1 when there is none.
int FindStoredName(const std::vector<std::string>& names, std::string_view name, int except = -1);

// ---- SysEx ---------------------------------------------------------------------------

// The output settings in the mixer message's order (the inputs' levels are
// not part of it).
sysex::MixerSettings SysExSettingsOf(const MixerValues& values);

}  // namespace vantel::mixer
