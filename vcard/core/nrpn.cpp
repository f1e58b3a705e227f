#include "vcard/core/nrpn.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantel::vcard {

namespace {

// SoundFont 2 generators the NRPNs reach.
enum Gen : int {
  ModLfoToPitch = 5,
  VibLfoToPitch = 6,
  ModEnvToPitch = 7,
  FilterFc = 8,
  FilterQ = 9,
  ModLfoToFilterFc = 10,
  ModEnvToFilterFc = 11,
  ModLfoToVolume = 13,
  ChorusSend = 15,
  ReverbSend = 16,
  ModLfoDelay = 21,
  ModLfoFreq = 22,
  VibLfoDelay = 23,
  VibLfoFreq = 24,
  ModEnvDelay = 25,
  ModEnvAttack = 26,
  ModEnvHold = 27,
  ModEnvDecay = 28,
  ModEnvSustain = 29,
  ModEnvRelease = 30,
  VolEnvDelay = 33,
  VolEnvAttack = 34,
  VolEnvHold = 35,
  VolEnvDecay = 36,
  VolEnvSustain = 37,
  VolEnvRelease = 38,
  FineTune = 52,
};

enum class Unit {
  Milliseconds4,   // n x 4 ms -> timecents
  Milliseconds,    // n ms -> timecents
  LfoHertz,        // n x 0.084 Hz -> absolute cents
  ModSustain,      // n x 0.75 dB -> per mille of the envelope's range
  VolSustain,      // n x 0.75 dB -> centibels
  Cents,           // n cents
  PitchDepth,      // n x 9.375 cents
  VolumeDepth,     // n x 0.1875 dB -> centibels
  CutoffHertz,     // 100 Hz + n x 62 Hz -> absolute cents
  Resonance,       // n / 8 on the card's 0..15 scale (0..18 dB) -> centibels
  FilterDepth,     // n x 56.25 cents
  Send,            // n / 255 -> per mille
};

struct Entry {
  std::string_view name;
  int generator;
  Unit unit;
  float low;   // the generator's range
  float high;
};

// Envelope 1 is the chip's modulation envelope and LFO 1 its modulation LFO;
// envelope 2 and LFO 2 are the volume envelope and the vibrato LFO.
constexpr std::array<Entry, AweNrpnCount> Table{{
    {"LFO1 delay", ModLfoDelay, Unit::Milliseconds4, -12000, 5000},
    {"LFO1 freq", ModLfoFreq, Unit::LfoHertz, -16000, 4500},
    {"LFO2 delay", VibLfoDelay, Unit::Milliseconds4, -12000, 5000},
    {"LFO2 freq", VibLfoFreq, Unit::LfoHertz, -16000, 4500},
    {"Env1 delay", ModEnvDelay, Unit::Milliseconds4, -12000, 5000},
    {"Env1 attack", ModEnvAttack, Unit::Milliseconds, -12000, 8000},
    {"Env1 hold", ModEnvHold, Unit::Milliseconds, -12000, 5000},
    {"Env1 decay", ModEnvDecay, Unit::Milliseconds4, -12000, 8000},
    {"Env1 sustain", ModEnvSustain, Unit::ModSustain, 0, 1000},
    {"Env1 release", ModEnvRelease, Unit::Milliseconds4, -12000, 8000},
    {"Env2 delay", VolEnvDelay, Unit::Milliseconds4, -12000, 5000},
    {"Env2 attack", VolEnvAttack, Unit::Milliseconds, -12000, 8000},
    {"Env2 hold", VolEnvHold, Unit::Milliseconds, -12000, 5000},
    {"Env2 decay", VolEnvDecay, Unit::Milliseconds4, -12000, 8000},
    {"Env2 sustain", VolEnvSustain, Unit::VolSustain, 0, 1440},
    {"Env2 release", VolEnvRelease, Unit::Milliseconds4, -12000, 8000},
    {"Initial pitch", FineTune, Unit::Cents, -8192, 8192},
    {"LFO1 to pitch", ModLfoToPitch, Unit::PitchDepth, -12000, 12000},
    {"LFO2 to pitch", VibLfoToPitch, Unit::PitchDepth, -12000, 12000},
    {"Env1 to pitch", ModEnvToPitch, Unit::PitchDepth, -12000, 12000},
    {"LFO1 to volume", ModLfoToVolume, Unit::VolumeDepth, -DeepestLfoToVolumeCb, DeepestLfoToVolumeCb},
    {"Initial Filter", FilterFc, Unit::CutoffHertz, 1500, 13500},
    {"Initial Resonance", FilterQ, Unit::Resonance, 0, 960},
    {"LFO1 to Filter", ModLfoToFilterFc, Unit::FilterDepth, -12000, 12000},
    {"Env1 to Filter", ModEnvToFilterFc, Unit::FilterDepth, -12000, 12000},
    {"Chorus", ChorusSend, Unit::Send, 0, 1000},
    {"Reverb", ReverbSend, Unit::Send, 0, 1000},
}};

// 1200 x log2(seconds); an envelope stage of 0 s gets the shortest time the
// generator can express.
double Timecents(double seconds) { return seconds <= 0.0 ? -12000.0 : 1200.0 * std::log2(seconds); }

// Absolute cents: 0 is 8.176 Hz (MIDI key 0).
double AbsoluteCents(double hertz) { return hertz <= 0.0 ? -16000.0 : 1200.0 * std::log2(hertz / 8.176); }

// The chip's resonance runs 0..15 for 0 .. about 18 dB above the passband.
constexpr double ResonanceDbPerStep = 18.0 / 15.0;
// FluidSynth's filter stands 3.01 dB lower at its cutoff than the Q
// generator says (its Q of 0 is a plain Butterworth filter), so each height
// is asked that much higher.
constexpr double FilterQShortfallCb = 30.1;
// The volume envelope's 96 dB range, over which the modulation envelope's
// sustain (a fraction of its peak, not a level in dB) is spread.
constexpr double EnvelopeRangeDb = 96.0;

double Convert(Unit unit, int n) {
  const double v = n;
  switch (unit) {
    case Unit::Milliseconds4: return Timecents(v * 0.004);
    case Unit::Milliseconds: return Timecents(v * 0.001);
    case Unit::LfoHertz: return AbsoluteCents(v * 0.084);
    case Unit::ModSustain: return 1000.0 * (v * 0.75) / EnvelopeRangeDb;
    case Unit::VolSustain: return v * 7.5;
    case Unit::Cents: return v;
    case Unit::PitchDepth: return v * 9.375;
    case Unit::VolumeDepth: return v * 1.875;
    case Unit::CutoffHertz: return AbsoluteCents(100.0 + v * 62.0);
    case Unit::Resonance: return (v / 8.0) * ResonanceDbPerStep * 10.0 + FilterQShortfallCb;
    case Unit::FilterDepth: return v * 56.25;
    case Unit::Send: return 1000.0 * v / 255.0;
  }
  return 0.0;
}

}  // namespace

std::optional<NrpnGenerator> TranslateAweNrpn(int parameter, int value) {
  if (parameter < 0 || parameter >= AweNrpnCount) return std::nullopt;
  const Entry& e = Table[static_cast<std::size_t>(parameter)];
  const double converted = std::clamp(Convert(e.unit, value), static_cast<double>(e.low), static_cast<double>(e.high));
  const NrpnApply apply = e.unit == Unit::Cents ? NrpnApply::Add : NrpnApply::Replace;
  return NrpnGenerator{e.generator, static_cast<float>(converted), apply};
}

std::string_view AweNrpnName(int parameter) {
  if (parameter < 0 || parameter >= AweNrpnCount) return {};
  return Table[static_cast<std::size_t>(parameter)].name;
}

}  // namespace vantel::vcard
