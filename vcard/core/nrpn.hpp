#pragma once
// The card's 27 sound-parameter NRPNs (controller 99 = 127, 98 = 0..26, data
// entry 6/38, value - 8192) as SoundFont 2 generator values. All of them are
// real-time parameters: they change the notes that are sounding as well as
// the notes to come.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantel::vcard {

inline constexpr int AweNrpnMsb = 127;
inline constexpr int AweNrpnCount = 27;

// Replace: the value stands in for the preset's generator (its modulators
// still add to it). Add: the value is added to what the preset gives (the
// initial pitch, which must keep each zone's own tuning).
enum class NrpnApply { Replace, Add };

struct NrpnGenerator {
  int generator;  // SoundFont 2 generator number (FluidSynth's numbering)
  float value;    // in the generator's own unit, within its range
  NrpnApply apply;
};

// The deepest LFO 1 -> volume the chip gives (128 x 0.1875 dB, in
// centibels), above and below the note's level; deeper values are kept to it.
inline constexpr float DeepestLfoToVolumeCb = 240.0f;

// nullopt for a parameter outside 0..26. `value` is the data-entry value
// minus 8192 (-8192..8191).
std::optional<NrpnGenerator> TranslateAweNrpn(int parameter, int value);

// The parameter's name as the card's documentation gives it, e.g.
// "LFO1 delay"; empty for a parameter outside 0..26.
std::string_view AweNrpnName(int parameter);

}  // namespace vantel::vcard
