#pragma once
// Inside the JACK backend: JACK's clock against CLOCK_MONOTONIC. jackd2's
// jack_get_time reads CLOCK_MONOTONIC_RAW, which stands apart from
// CLOCK_MONOTONIC by an offset of its own and, while NTP slews the clock,
// drifts by up to half a millisecond a second, so every timed port measures
// the difference afresh in each cycle.

#include <cstdint>

namespace vantel::mm::detail {

// CLOCK_MONOTONIC in nanoseconds: the time base of every timed message.
uint64_t MonotonicNanoseconds();

// JACK's clock minus the monotonic clock, in nanoseconds, from one reading
// of jack_get_time between two monotonic readings. False (and `difference`
// untouched) when the thread was interrupted in the middle of the reading.
// No allocation, no lock: for the process thread.
bool MeasureJackMinusMonotonic(int64_t& difference);

}  // namespace vantel::mm::detail
