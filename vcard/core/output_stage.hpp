#pragma once
// From the synthesizer's buses to the card's output: the chorus line, the
// echo lines of the delay-type reverb variations and the plate's brightness,
// the effects engine's two-band equaliser on the synthesizer, and the mixer
// (MIDI and voice levels, analogue tone, master level, output gain).

#include <array>
#include <cstddef>
#include <vector>

#include "vcard/core/dsp.hpp"
#include "vcard/core/effects.hpp"

namespace vantel::vcard {

// The mixer's settings as gains, left and right.
struct MixerGains {
  std::array<float, 2> master{1.0f, 1.0f};
  std::array<float, 2> voice{1.0f, 1.0f};
  std::array<float, 2> midi{1.0f, 1.0f};
  std::array<float, 2> output{1.0f, 1.0f};  // x1, x2, x4, x8
  std::array<double, 2> treble_db{0.0, 0.0};
  std::array<double, 2> bass_db{0.0, 0.0};
  friend bool operator==(const MixerGains&, const MixerGains&) = default;
};

class OutputStage {
 public:
  // The most frames one Process call takes.
  static constexpr std::size_t MaxBlock = 256;

  explicit OutputStage(double sample_rate);

  void SetEffects(const ReverbSettings& reverb, const ChorusSettings& chorus, const EqualizerSettings& eq);
  void SetMixer(const MixerGains& gains);

  // synth: dry L/R, reverb L/R, chorus send (left; the right one is not
  // read) from the synthesizer (the reverb and chorus buffers are used as
  // scratch); voice: the wave output.
  void Process(std::size_t frames, const std::array<float*, 6>& synth, const float* voice_left,
               const float* voice_right, float* out_left, float* out_right);

 private:
  double sample_rate_;
  ReverbSettings reverb_;
  MixerGains gains_;
  StereoEcho reverb_echo_;
  SweptDelayLine chorus_line_;
  std::array<ShelvingFilter, 2> reverb_brightness_;
  std::array<ShelvingFilter, 2> eq_bass_;
  std::array<ShelvingFilter, 2> eq_treble_;
  std::array<ShelvingFilter, 2> tone_bass_;
  std::array<ShelvingFilter, 2> tone_treble_;
  std::vector<float> echo_left_;
  std::vector<float> echo_right_;
};

}  // namespace vantel::vcard
