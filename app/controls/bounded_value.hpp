#pragma once
// A value kept within a minimum and a maximum: the common core of the knob
// and the slider.

#include <algorithm>

namespace vantel::controls {

class BoundedValue {
 public:
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  int Value() const { return value_; }
  long long Span() const { return (long long)maximum_ - minimum_; }
  int Clamp(int value) const { return std::clamp(value, minimum_, maximum_); }

  // A maximum below the minimum is raised to it. Returns true when the value
  // had to move into the new range.
  bool SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    return Set(value_);
  }
  // Stores the value clamped into the range; true when it changed.
  bool Set(int value) {
    const int clamped = Clamp(value);
    if (clamped == value_) return false;
    value_ = clamped;
    return true;
  }
  // Where the value lies in the range, 0..1 (0 for an empty range).
  double Fraction(int value) const {
    return Span() == 0 ? 0.0 : double((long long)Clamp(value) - minimum_) / double(Span());
  }
  double Fraction() const { return Fraction(value_); }
  // The value nearest to a fraction of the range.
  int AtFraction(double fraction) const {
    const double f = std::clamp(fraction, 0.0, 1.0);
    return int(minimum_ + (long long)(f * double(Span()) + 0.5));
  }

 private:
  int minimum_ = 0;
  int maximum_ = 100;
  int value_ = 0;
};

}  // namespace vantel::controls
