/*
 * Plays one clip by adding it to the caller's stereo buffers, resampled to the output rate. The
 * position, shared by Play, Seek and MixInto, counts clip frames with fractions, and a null clip
 * means nothing is playing.
 */
#include "vcard/core/wave_voice.hpp"

#include <algorithm>
#include <cmath>

namespace vantel::vcard {

void WaveVoice::Play(std::shared_ptr<const WaveClip> clip) {
  // An empty clip counts as none, so a held clip has at least one channel and one frame.
  clip_ = clip && clip->FrameCount() > 0 ? std::move(clip) : nullptr;
  position_ = 0.0;
  paused_ = false;
}

double WaveVoice::Position() const { return clip_ ? position_ / clip_->sample_rate : 0.0; }

double WaveVoice::Length() const {
  return clip_ ? static_cast<double>(clip_->FrameCount()) / clip_->sample_rate : 0.0;
}

void WaveVoice::Seek(double seconds) {
  if (clip_) position_ = std::clamp(seconds * clip_->sample_rate, 0.0, static_cast<double>(clip_->FrameCount()));
}

void WaveVoice::MixInto(float* left, float* right, std::size_t frames) {
  if (!clip_ || paused_) return;
  const WaveClip& clip = *clip_;
  const std::size_t count = clip.FrameCount();
  const std::size_t channels = clip.channels;
  const std::size_t right_channel = channels > 1 ? 1 : 0;
  // A 22050 Hz clip at 44100 Hz output moves 0.5 clip frames per output frame.
  const double step = clip.sample_rate / output_rate_;
  // Linear interpolation between neighbouring frames of the clip.
  const auto point = [&](std::size_t frame, std::size_t channel) {
    // Past the end reads as silence, so the last frame is interpolated towards 0.
    return frame < count ? clip.frames[frame * channels + channel] : 0.0f;
  };
  for (std::size_t i = 0; i < frames; ++i) {
    const auto frame = static_cast<std::size_t>(position_);
    if (frame >= count) {
      // The return must follow at once, as clip may dangle after the reset; the rest of the
      // buffers stays as it was.
      clip_.reset();
      return;
    }
    const auto t = static_cast<float>(position_ - static_cast<double>(frame));
    left[i] += point(frame, 0) + t * (point(frame + 1, 0) - point(frame, 0));
    right[i] += point(frame, right_channel) + t * (point(frame + 1, right_channel) - point(frame, right_channel));
    position_ += step;
  }
}

}  // namespace vantel::vcard
