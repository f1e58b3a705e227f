#include "vcard/core/dsp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantel::vcard {

// The shelving filters of the audio-EQ cookbook (R. Bristow-Johnson), with
// the shelf slope S = 1.
void ShelvingFilter::Set(Kind kind, double corner_hz, double gain_db, double sample_rate) {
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
    const float echo_left = left_[(position_ + size - left_delay_) % size];
    const float echo_right = right_[(position_ + size - right_delay_) % size];
    if (ping_pong_) {
      left_[position_] = 0.5f * (in_left[i] + in_right[i]) + feedback_ * echo_right;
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

}  // namespace vantel::vcard
