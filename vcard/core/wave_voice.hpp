#pragma once
// The card's wave output ("voice" channel): plays one wave clip at a time,
// resampled to the card's rate, mixed with the synthesizer by the mixer's
// voice level.

#include <cstddef>
#include <memory>

#include "vcard/core/wave_file.hpp"

namespace vantel::vcard {

class WaveVoice {
 public:
  explicit WaveVoice(double output_rate) : output_rate_(output_rate) {}

  // Starts the clip from its beginning, replacing what was playing.
  void Play(std::shared_ptr<const WaveClip> clip);
  void Stop() { clip_.reset(); }
  void Pause(bool paused) { paused_ = paused; }
  bool Playing() const { return clip_ != nullptr && !paused_; }
  bool Paused() const { return clip_ != nullptr && paused_; }
  // Position and length in seconds of the clip.
  double Position() const;
  double Length() const;
  // Moves to a position (seconds, clamped to the clip).
  void Seek(double seconds);

  // Adds the next frames to the outputs; ends the clip at its end.
  void MixInto(float* left, float* right, std::size_t frames);

 private:
  double output_rate_;
  std::shared_ptr<const WaveClip> clip_;
  double position_ = 0.0;  // in the clip's frames
  bool paused_ = false;
};

}  // namespace vantel::vcard
