#include "vcard/core/output_stage.hpp"

#include <algorithm>

namespace vantel::vcard {

namespace {

// Corner frequencies: the effects engine's equaliser works on the low bass
// and the upper treble of the synthesizer; the mixer's analogue tone
// controls sit further out, as on the SB16's mixer chip.
constexpr double EqualizerBassHz = 150.0;
constexpr double EqualizerTrebleHz = 5000.0;
constexpr double ToneBassHz = 100.0;
constexpr double ToneTrebleHz = 10000.0;
constexpr double LongestEcho = 2.0;
// The chorus line holds its longest delay, sweep and right-side extra.
constexpr double LongestChorusLine = 2.5;
// Where the plate's shelf lifts the reverb's return.
constexpr double BrightnessHz = 3000.0;
// The chorus returns on each side 1 dB below the level a centre-panned note
// has there (the pan law's -3 dB, and 1 dB more): at full send the chorus
// is about as loud as the note, and the two together at most about 3 dB
// louder than the note alone, even where the chorus falls in phase with it.
constexpr float ChorusReturn = 0.70710678f * 0.89125094f;

}  // namespace

OutputStage::OutputStage(double sample_rate)
    : sample_rate_(sample_rate),
      reverb_echo_(LongestEcho, sample_rate),
      chorus_line_(LongestChorusLine, sample_rate),
      echo_left_(MaxBlock),
      echo_right_(MaxBlock) {
  SetEffects(reverb_, ChorusSettings{}, EqualizerSettings{});
  SetMixer(gains_);
}

void OutputStage::SetEffects(const ReverbSettings& reverb, const ChorusSettings& chorus,
                             const EqualizerSettings& eq) {
  if (reverb.echo && (!reverb_.echo || reverb.ping_pong != reverb_.ping_pong)) reverb_echo_.Clear();
  if (reverb.brightness_db != reverb_.brightness_db) {
    for (ShelvingFilter& shelf : reverb_brightness_) shelf.Reset();
  }
  reverb_ = reverb;
  reverb_echo_.Set(reverb.echo_seconds, reverb.echo_seconds, reverb.echo_feedback, reverb.ping_pong);
  SweptDelayLine::Settings line;
  line.delay_seconds = chorus.delay_seconds;
  line.depth_seconds = chorus.depth_ms / 1000.0;
  line.speed_hz = chorus.speed_hz;
  line.feedback = chorus.feedback;
  line.right_extra_seconds = chorus.right_extra_seconds;
  line.input_level = chorus.level;
  line.taps = chorus.voices;
  chorus_line_.Set(line);
  for (std::size_t side = 0; side < 2; ++side) {
    reverb_brightness_[side].Set(ShelvingFilter::Kind::High, BrightnessHz, reverb.brightness_db, sample_rate_);
    eq_bass_[side].Set(ShelvingFilter::Kind::Low, EqualizerBassHz, eq.bass_db, sample_rate_);
    eq_treble_[side].Set(ShelvingFilter::Kind::High, EqualizerTrebleHz, eq.treble_db, sample_rate_);
  }
}

void OutputStage::SetMixer(const MixerGains& gains) {
  gains_ = gains;
  for (std::size_t side = 0; side < 2; ++side) {
    tone_bass_[side].Set(ShelvingFilter::Kind::Low, ToneBassHz, gains.bass_db[side], sample_rate_);
    tone_treble_[side].Set(ShelvingFilter::Kind::High, ToneTrebleHz, gains.treble_db[side], sample_rate_);
  }
}

void OutputStage::Process(std::size_t frames, const std::array<float*, 6>& synth, const float* voice_left,
                          const float* voice_right, float* out_left, float* out_right) {
  frames = std::min(frames, MaxBlock);
  float* reverb_left = synth[2];
  float* reverb_right = synth[3];
  float* chorus_left = synth[4];
  float* chorus_right = synth[5];
  if (reverb_.echo) {
    reverb_echo_.Process(reverb_left, reverb_right, echo_left_.data(), echo_right_.data(), frames);
    std::copy_n(echo_left_.data(), frames, reverb_left);
    std::copy_n(echo_right_.data(), frames, reverb_right);
  }
  if (reverb_.brightness_db != 0.0) {
    for (std::size_t i = 0; i < frames; ++i) {
      reverb_left[i] = reverb_brightness_[0].Process(reverb_left[i]);
      reverb_right[i] = reverb_brightness_[1].Process(reverb_right[i]);
    }
  }
  chorus_line_.Process(chorus_left, echo_left_.data(), echo_right_.data(), frames);
  for (std::size_t i = 0; i < frames; ++i) {
    chorus_left[i] = ChorusReturn * echo_left_[i];
    chorus_right[i] = ChorusReturn * echo_right_[i];
  }
  const std::array<const float*, 2> dry{synth[0], synth[1]};
  const std::array<const float*, 2> reverb{reverb_left, reverb_right};
  const std::array<const float*, 2> chorus{chorus_left, chorus_right};
  const std::array<const float*, 2> voice{voice_left, voice_right};
  const std::array<float*, 2> out{out_left, out_right};
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < frames; ++i) {
      float synthesizer = dry[side][i] + reverb[side][i] + chorus[side][i];
      synthesizer = eq_treble_[side].Process(eq_bass_[side].Process(synthesizer));
      float mixed = synthesizer * gains_.midi[side] + voice[side][i] * gains_.voice[side];
      mixed = tone_treble_[side].Process(tone_bass_[side].Process(mixed));
      out[side][i] = std::clamp(mixed * gains_.master[side] * gains_.output[side], -1.0f, 1.0f);
    }
  }
}

}  // namespace vantel::vcard
