// Packing and unpacking the largest payload the driver can collect, and the
// driver's collection of one reverb message.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "sysex/collector.hpp"
#include "sysex/messages.hpp"
#include "sysex/packing.hpp"

namespace vantel::sysex {
namespace {

// Each benchmark prepares its input before the loop, so only the conversion or collection itself
// is timed, and hands results to DoNotOptimize so the work is not discarded.
constexpr std::size_t kPayload = 255;

std::array<std::uint8_t, kPayload> Payload() {
  // Counts 0, 1, 2 up to 254, so the values from 128 on have the top bit set, which a MIDI data
  // byte cannot carry.
  std::array<std::uint8_t, kPayload> payload{};
  std::iota(payload.begin(), payload.end(), std::uint8_t{0});
  return payload;
}

void BM_Pack255(benchmark::State& state) {
  const auto payload = Payload();
  // Sized at compile time, so the output buffer needs no allocation inside the loop.
  std::array<std::uint8_t, PackedSize(kPayload)> body{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(payload.data());
    benchmark::DoNotOptimize(PackSysExData(payload, body));
    benchmark::ClobberMemory();
  }
  // Counts the 255 unpacked bytes per iteration, not the packed size, which keeps this rate
  // comparable with BM_Unpack255.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_Pack255);

void BM_Unpack255(benchmark::State& state) {
  const std::vector<std::uint8_t> body = PackSysExData(Payload());
  std::array<std::uint8_t, kPayload> payload{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(body.data());
    benchmark::DoNotOptimize(UnpackSysExData(body, payload));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_Unpack255);

void BM_CollectAndApplyReverb(benchmark::State& state) {
  ReverbBlock reverb{};
  std::iota(reverb.begin(), reverb.end(), std::uint16_t{0x1000});
  // Built once from words 0x1000, 0x1001 and so on; the same message and collector serve every
  // iteration.
  const Message message = BuildReverbSysEx(reverb);
  SpecialSysExCollector collector;
  ReverbBlock target{};
  for (auto _ : state) {
    const auto collected = CollectSpecialSysEx(collector, message);
    benchmark::DoNotOptimize(UpdateReverbFromBody(collected->body, target));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CollectAndApplyReverb);

}  // namespace
}  // namespace vantel::sysex
