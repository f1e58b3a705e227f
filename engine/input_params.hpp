#pragma once
// The input callback's settings as SETMIDIINPARAMS hands them over.

#include <cstdint>

namespace vantel::engine {

// An argument whose low 8 bits are 130 leaves its setting as it is; of the
// others only the low 8 bits count, read as a signed byte.
struct InputParams {
  static constexpr std::int16_t kUnchanged = 130;
  std::int16_t output_channel = kUnchanged;  // given to every input message
  std::int16_t upper_channel = kUnchanged;   // notes above the split point
  std::int16_t lower_channel = kUnchanged;   // notes at or below it
  std::int16_t split_point = kUnchanged;     // negative: no split
  std::int16_t upper_velocity = kUnchanged;  // negative: keep the played velocity
  std::int16_t lower_velocity = kUnchanged;
  std::int16_t upper_shift = kUnchanged;     // octaves
  std::int16_t lower_shift = kUnchanged;
};

}  // namespace vantel::engine
