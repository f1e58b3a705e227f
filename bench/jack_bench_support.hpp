#pragma once
// What the JACK benchmarks share: plain libjack clients of their own (named
// for this process, quiet without a server), the monotonic clock and its
// distance to JACK's, and the percentile their counters report.

#include <jack/jack.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantel::bench::jack_support {

inline std::uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// JACK's clock minus the monotonic one, in nanoseconds (jackd2 reads
// CLOCK_MONOTONIC_RAW, which drifts from CLOCK_MONOTONIC).
inline std::int64_t JackMinusMonotonicNs() {
  const std::uint64_t before = MonotonicNs();
  const auto jack = static_cast<std::int64_t>(jack_get_time()) * 1000;
  const std::uint64_t after = MonotonicNs();
  return jack - static_cast<std::int64_t>(before + (after - before) / 2);
}

struct ClientCloser {
  void operator()(jack_client_t* client) const noexcept {
    jack_deactivate(client);
    jack_client_close(client);
  }
};
using ClientHandle = std::unique_ptr<jack_client_t, ClientCloser>;

// A client "vantel-bench-ROLE-PID"; null without a server. With no server
// libjack would print its attempts; the benchmarks say so themselves.
inline ClientHandle OpenClient(const char* role) {
  const auto quiet = [](const char*) {};
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  const std::string name = std::string("vantel-bench-") + role + "-" + std::to_string(getpid());
  return ClientHandle(jack_client_open(name.c_str(), JackNoStartServer, nullptr));
}

// The value at `fraction` of the sorted values (nearest rank).
inline double Percentile(std::vector<std::int64_t> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return static_cast<double>(values[std::clamp<std::size_t>(rank, 1, values.size()) - 1]);
}

}  // namespace vantel::bench::jack_support
