/*
 * Reads CLOCK_MONOTONIC and brackets one JACK clock reading between two such readings to find how
 * far apart the clocks stand.
 */
#include "platform/mm/jack_clock.hpp"

#include <jack/jack.h>
#include <time.h>

namespace vantel::mm::detail {
namespace {

// A pair of clock readings further apart than this was interrupted.
constexpr uint64_t kClockReadingLimitNs = 20'000;

}  // namespace

uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

bool MeasureJackMinusMonotonic(int64_t& difference) {
  const uint64_t before = MonotonicNanoseconds();
  const jack_time_t jack_us = jack_get_time();
  const uint64_t after = MonotonicNanoseconds();
  if (after - before > kClockReadingLimitNs) return false;
  // JACK's reading is set against the midpoint of the bracket: 1000 and 1400 ns around 5 us give
  // 5000 - 1200 = 3800.
  difference =
      static_cast<int64_t>(jack_us * 1000) - static_cast<int64_t>(before + (after - before) / 2);
  return true;
}

}  // namespace vantel::mm::detail
