// The virtual card's costs: rendering with 32 sounding voices (reported as a
// multiple of real time), loading FluidR3_GM as a user bank, one port write.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/core/card.hpp"

namespace {

using namespace vantel;
using vcard::Card;
using vcard::CardConfig;

void SendNote(Card& card, int channel, int key) {
  card.SendMidi(static_cast<std::uint32_t>(0x90 | channel) | (static_cast<std::uint32_t>(key) << 8) | (100u << 16));
}

// Sustained notes (FluidR3's string ensemble, or the fixture's looped tone)
// on several channels, with reverb and chorus sends, until 32 voices sound
// (a stereo preset starts two per note, so it may be one more).
void StartVoices(Card& card, bool fluid_r3) {
  for (int channel = 0; channel < 4; ++channel) {
    card.SendMidi(static_cast<std::uint32_t>(0xC0 | channel) | ((fluid_r3 ? 48u : 0u) << 8));
    card.SendMidi(static_cast<std::uint32_t>(0xB0 | channel) | (91u << 8) | (64u << 16));
    card.SendMidi(static_cast<std::uint32_t>(0xB0 | channel) | (93u << 8) | (64u << 16));
  }
  for (int key = 36; card.Voices().size() < 32 && key < 100; ++key) SendNote(card, key % 4, key);
}

void RenderVoices(benchmark::State& state, bool fluid_r3) {
  test::TempDir dir;
  CardConfig config;
  if (fluid_r3) {
    if (!std::filesystem::exists(test::FluidR3Gm)) {
      state.SkipWithError("FluidR3_GM is not installed");
      return;
    }
    config.emulation_paths[0] = test::FluidR3Gm.string();
  } else {
    test::FixtureFont font;
    font.presets = {{"Tone", 0, 0, test::Waveform::Saw, 0.3, {}}};
    const auto path = dir / "tone.sf2";
    test::WriteFile(path, test::BuildSf2(font));
    config.emulation_paths[0] = path.string();
  }
  Card card(config);
  StartVoices(card, fluid_r3);
  constexpr std::size_t Period = 512;
  std::vector<float> left(Period), right(Period);
  std::size_t frames = 0;
  for (auto _ : state) {
    card.Render(left, right);
    benchmark::DoNotOptimize(left.data());
    frames += Period;
  }
  state.counters["voices"] = static_cast<double>(card.Voices().size());
  // Seconds of audio per second of work: the multiple of real time.
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(frames) / vcard::CardSampleRate,
                                                  benchmark::Counter::kIsRate);
}

void BM_Render32VoicesFluidR3(benchmark::State& state) { RenderVoices(state, true); }
void BM_Render32VoicesFixture(benchmark::State& state) { RenderVoices(state, false); }
BENCHMARK(BM_Render32VoicesFluidR3)->MinTime(2.0);
BENCHMARK(BM_Render32VoicesFixture)->MinTime(2.0);

void BM_LoadFluidR3AsUserBank(benchmark::State& state) {
  if (!std::filesystem::exists(test::FluidR3Gm)) {
    state.SkipWithError("FluidR3_GM is not installed");
    return;
  }
  CardConfig config;
  config.dram_megabytes = 256;
  Card card(config);
  for (auto _ : state) {
    if (card.LoadSbk(1, test::FluidR3Gm.string()) != vcard::Result::Ok) {
      state.SkipWithError("the bank did not load");
      return;
    }
    state.PauseTiming();
    card.ClearSbk(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadFluidR3AsUserBank)->Unit(benchmark::kMillisecond)->Iterations(5);

// One EMU8000 register write in process: pointer, then data.
void BM_EmuRegisterWrite(benchmark::State& state) {
  Card card;
  std::uint16_t value = 0;
  for (auto _ : state) {
    card.Out16(0xE22, 0x43);
    card.Out16(0xA20, ++value);
  }
}
BENCHMARK(BM_EmuRegisterWrite);

}  // namespace
