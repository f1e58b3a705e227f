#pragma once
// The few signal blocks the card's output needs beside the synthesizer:
// shelving filters for the equaliser and the mixer's tone controls, a
// stereo echo line for the delay-type reverb variations and the chorus's
// swept delay line.

#include <cstddef>
#include <vector>

namespace vantel::vcard {

// A second-order shelving filter (slope 1), direct form I.
class ShelvingFilter {
 public:
  enum class Kind { Low, High };

  // gain_db 0 makes the filter pass the signal unchanged.
  void Set(Kind kind, double corner_hz, double gain_db, double sample_rate);
  float Process(float x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
  }
  void Reset() { x1_ = x2_ = y1_ = y2_ = 0.0; }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Echoes of a stereo input: each channel repeats after its delay, decaying
// by the feedback factor; ping-pong sends the repeats from side to side,
// the first on the left, each with the power of both input sides.
class StereoEcho {
 public:
  // Room for delays up to max_seconds; the buffers are made here, never
  // while processing.
  StereoEcho(double max_seconds, double sample_rate);

  void Set(double left_seconds, double right_seconds, double feedback, bool ping_pong);
  // Only the echoes are written to the outputs (no dry signal).
  void Process(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t frames);
  void Clear();

 private:
  double sample_rate_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::size_t position_ = 0;
  std::size_t left_delay_ = 1;
  std::size_t right_delay_ = 1;
  float feedback_ = 0.0f;
  bool ping_pong_ = false;
};

// One delay line with feedback whose delay an LFO (a sine) sweeps; `taps`
// read it at phases spread over the LFO's cycle and the right output reads
// each of them a fixed time later. The feedback comes from the first tap.
class SweptDelayLine {
 public:
  struct Settings {
    double delay_seconds = 0.02;
    double depth_seconds = 0.0;  // the sweep, from shortest to longest delay
    double speed_hz = 0.5;
    double feedback = 0.0;  // kept below 1
    double right_extra_seconds = 0.0;
    double input_level = 1.0;
    int taps = 1;
  };

  // Room for delays (with the sweep and the right side's extra) up to
  // max_seconds; the buffer is made here, never while processing.
  SweptDelayLine(double max_seconds, double sample_rate);

  void Set(const Settings& settings);
  // Only the line's output is written (no dry signal); the taps are summed
  // at equal power.
  void Process(const float* in, float* out_left, float* out_right, std::size_t frames);

 private:
  // The line `delay` samples (at least 1) before the sample written next.
  float Read(double delay) const;

  double sample_rate_;
  std::vector<float> line_;
  std::size_t position_ = 0;
  double phase_ = 0.0;  // of the LFO, in cycles
  double phase_step_ = 0.0;
  double delay_ = 1.0;  // samples
  double half_depth_ = 0.0;
  double right_extra_ = 0.0;
  float feedback_ = 0.0f;
  float input_level_ = 1.0f;
  int taps_ = 1;
  float tap_gain_ = 1.0f;
};

}  // namespace vantel::vcard
