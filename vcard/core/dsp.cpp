/*
 * Computes shelving filter coefficients and runs two kinds of delay line over blocks of samples.
 * Each Set turns seconds, hertz and decibels into per-sample values and clamps delays to the
 * buffer made by the constructor, so the processing loops need no bounds checks. Both lines are
 * rings that read their echoes before writing the current sample, then step the write position.
 * Contents and position carry over from one block to the next, and a Set in between leaves them in
 * place.
 */
#include "vcard/core/dsp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantel::vcard {

// The shelving filters of the audio-EQ cookbook (R. Bristow-Johnson), with
// the shelf slope S = 1.
void ShelvingFilter::Set(Kind kind, double corner_hz, double gain_db, double sample_rate) {
  // Half the gain in decibels as a factor, since the shelf reaches a squared: 12 dB gives a of
  // about 2 and a shelf gain of about 4. At 0 dB a is 1 and the b and a coefficients become equal.
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w0 = 2.0 * std::numbers::pi * corner_hz / sample_rate;
  const double cosw = std::cos(w0);
  const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
  const double sqa = 2.0 * std::sqrt(a) * alpha;
  double b0, b1, b2, a0, a1, a2;
  if (kind == Kind::Low) {
    b0 = a * ((a + 1) - (a - 1) * cosw + sqa);
    b1 = 2 * a * ((a - 1) - (a + 1) * cosw);
    b2 = a * ((a + 1) - (a - 1) * cosw - sqa);
    a0 = (a + 1) + (a - 1) * cosw + sqa;
    a1 = -2 * ((a - 1) + (a + 1) * cosw);
    a2 = (a + 1) + (a - 1) * cosw - sqa;
  } else {
    b0 = a * ((a + 1) + (a - 1) * cosw + sqa);
    b1 = -2 * a * ((a - 1) + (a + 1) * cosw);
    b2 = a * ((a + 1) + (a - 1) * cosw - sqa);
    a0 = (a + 1) - (a - 1) * cosw + sqa;
    a1 = 2 * ((a - 1) - (a + 1) * cosw);
    a2 = (a + 1) - (a - 1) * cosw - sqa;
  }
  // Dividing by a0 here spares Process a division per sample. The filter's history is not touched.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

StereoEcho::StereoEcho(double max_seconds, double sample_rate)
    : sample_rate_(sample_rate),
      left_(static_cast<std::size_t>(max_seconds * sample_rate) + 1, 0.0f),
      right_(left_.size(), 0.0f) {}

void StereoEcho::Set(double left_seconds, double right_seconds, double feedback, bool ping_pong) {
  const auto samples = [this](double seconds) {
    const auto n = static_cast<std::size_t>(std::lround(std::max(seconds, 0.0) * sample_rate_));
    // A delay of 0 would read the slot about to be overwritten, the oldest sample, so 1 is the
    // least; the ring's one extra slot lets the longest delay fit.
    return std::clamp<std::size_t>(n, 1, left_.size() - 1);
  };
  left_delay_ = samples(left_seconds);
  right_delay_ = samples(right_seconds);
  feedback_ = static_cast<float>(std::clamp(feedback, 0.0, 0.95));
  ping_pong_ = ping_pong;
}

void StereoEcho::Clear() {
  std::fill(left_.begin(), left_.end(), 0.0f);
  std::fill(right_.begin(), right_.end(), 0.0f);
}

void StereoEcho::Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                         std::size_t frames) {
  const std::size_t size = left_.size();
  for (std::size_t i = 0; i < frames; ++i) {
    // Adding size first keeps the unsigned subtraction from wrapping: position 3, delay 5 and size
    // 10 give slot 8.
    const float echo_left = left_[(position_ + size - left_delay_) % size];
    const float echo_right = right_[(position_ + size - right_delay_) % size];
    if (ping_pong_) {
      // The input enters on the left only. Its echo leaves after the left delay, crosses to the
      // right line, and returns from there, losing the feedback factor at each crossing.
      left_[position_] = in_left[i] + in_right[i] + feedback_ * echo_right;
      right_[position_] = feedback_ * echo_left;
    } else {
      left_[position_] = in_left[i] + feedback_ * echo_left;
      right_[position_] = in_right[i] + feedback_ * echo_right;
    }
    out_left[i] = echo_left;
    out_right[i] = echo_right;
    position_ = (position_ + 1) % size;
  }
}

SweptDelayLine::SweptDelayLine(double max_seconds, double sample_rate)
    : sample_rate_(sample_rate), line_(static_cast<std::size_t>(max_seconds * sample_rate) + 2, 0.0f) {}

void SweptDelayLine::Set(const Settings& s) {
  // The limits are handed out in turn: the right side's extra first, then the delay, then the
  // sweep gets what is left. With longest 1000, extra 100 and delay 800, half the depth can be 100
  // at most, so the farthest read stays within the line.
  const double longest = static_cast<double>(line_.size() - 2);
  right_extra_ = std::clamp(s.right_extra_seconds * sample_rate_, 0.0, longest - 1.0);
  delay_ = std::clamp(s.delay_seconds * sample_rate_, 1.0, longest - right_extra_);
  half_depth_ = std::clamp(s.depth_seconds * sample_rate_ / 2, 0.0, longest - right_extra_ - delay_);
  phase_step_ = std::max(s.speed_hz, 0.0) / sample_rate_;
  feedback_ = static_cast<float>(std::clamp(s.feedback, 0.0, 0.95));
  input_level_ = static_cast<float>(s.input_level);
  taps_ = std::max(s.taps, 1);
  tap_gain_ = static_cast<float>(1.0 / std::sqrt(static_cast<double>(taps_)));
}

float SweptDelayLine::Read(double delay) const {
  const double size = static_cast<double>(line_.size());
  // A sweep deeper than the delay would reach the unwritten slot, hence the floor of 1. At
  // position 2, delay 3.25 and size 10, where becomes 8.75: a quarter of slot 8 plus three
  // quarters of slot 9.
  double where = static_cast<double>(position_) - std::max(delay, 1.0);
  if (where < 0) where += size;
  const auto before = static_cast<std::size_t>(where);
  const auto fraction = static_cast<float>(where - static_cast<double>(before));
  const float a = line_[before];
  const float b = line_[before + 1 == line_.size() ? 0 : before + 1];
  return a + fraction * (b - a);
}

void SweptDelayLine::Process(const float* in, float* out_left, float* out_right, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    float left = 0.0f, right = 0.0f, first = 0.0f;
    for (int tap = 0; tap < taps_; ++tap) {
      const double phase = phase_ + static_cast<double>(tap) / taps_;
      const double delay = delay_ + half_depth_ * std::sin(2.0 * std::numbers::pi * phase);
      const float here = Read(delay);
      if (tap == 0) first = here;
      left += here;
      right += right_extra_ > 0.0 ? Read(delay + right_extra_) : here;
    }
    // What has died away is let go before it turns denormal and slow.
    const float written = input_level_ * in[i] + feedback_ * first;
    line_[position_] = std::fabs(written) < 1e-20f ? 0.0f : written;
    position_ = position_ + 1 == line_.size() ? 0 : position_ + 1;
    phase_ += phase_step_;
    // One subtraction is enough while the sweep speed stays below the sample rate.
    if (phase_ >= 1.0) phase_ -= 1.0;
    out_left[i] = tap_gain_ * left;
    out_right[i] = tap_gain_ * right;
  }
}

}  // namespace vantel::vcard
