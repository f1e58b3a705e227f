// Showing a bank in the SoundFont information window reads only its preset
// headers. Against it, FluidSynth loading the same bank whole (what a
// synthesizer must do before it can list the presets), in the same run, so
// the ratio of the two times is measured on one machine at one moment.

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <filesystem>
#include <memory>

#include "app/sounds/info/sound_file_headers.hpp"

namespace {

const std::filesystem::path kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

void ListPresetHeaders(benchmark::State& state) {
  if (!std::filesystem::exists(kBank)) {
    state.SkipWithError("FluidR3_GM.sf2 is not installed");
    return;
  }
  std::size_t presets = 0;
  for (auto _ : state) {
    const auto headers = vantel::sounds::info::ReadPresetHeaders(kBank);
    if (!headers) {
      state.SkipWithError("the bank's preset headers cannot be read");
      return;
    }
    presets = headers->size() - 1;
    benchmark::DoNotOptimize(headers->data());
  }
  state.counters["presets"] = double(presets);
}

struct SettingsDeleter {
  void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};

void FluidSynthLoad(benchmark::State& state) {
  if (!std::filesystem::exists(kBank)) {
    state.SkipWithError("FluidR3_GM.sf2 is not installed");
    return;
  }
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  for (auto _ : state) {
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    const int id = fluid_synth_sfload(synth.get(), kBank.c_str(), 0);
    if (id == FLUID_FAILED) {
      state.SkipWithError("FluidSynth cannot load the bank");
      return;
    }
    benchmark::DoNotOptimize(id);
  }
}

BENCHMARK(ListPresetHeaders)->Unit(benchmark::kMicrosecond);
BENCHMARK(FluidSynthLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
