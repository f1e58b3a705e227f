// One refresh of the Sounds page's bank display, as the program makes it
// after a bank switch, on the program's own road: NOTEVIA's bridge exports,
// libaweman.so, the card's socket, a private awe32d (audio null) in a
// process of its own.
//
// The calls, for bank b: for each program p = 0..127 AWEGETWAV(p) and then
// GETINSTRDESC(b, p), GETINSTRDESC(128, p), GETINSTRDESC(0, p) until one has
// a name; 128 GETINSTRDESC(b, p) to count the bank's presets; one
// GETAWE32RAM; one GETSBK(b). Bank 1 holds a user bank of four presets and
// bank 128 nothing, so almost every program takes all three lookups: the
// most a refresh asks for.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/notevia_bridge.h"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/protocol/daemon_launcher.hpp"

namespace {

using namespace vantel;

constexpr std::int16_t kUserBank = 1;

std::vector<std::uint8_t> Prefixed(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() + 1);
  bytes[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

// The card and the program's side of it for the whole run: a home folder
// (C:) holding the user bank's file, a card on a socket inside it, the
// manager opened through NOTEVIA.
class Setup {
 public:
  Setup() : socket_(home_ / "card" / "card.sock") {
    setenv("VANTEL_HOME", home_.path().c_str(), 1);
    setenv("AWE32_SOCKET", socket_.c_str(), 1);
    setenv("VANTEL_LIBRARY_PATH", AWEMAN_DIR, 1);
    test::ChildOptions options;
    options.environment = {{"VANTEL_MIDI", "loopback"}};
    options.input = test::ChildStream::Null;
    options.output = test::ChildStream::Null;
    card_ = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{AWE32D_PATH, "--audio", "null", "--socket", socket_.string()}, options);
    // The card answers once its emulation bank is loaded.
    vcard::protocol::WaitForCard(socket_, vcard::protocol::Role::Control, "bench", std::chrono::seconds(60));

    test::FixtureFont font;
    font.name = "Bench bank";
    for (const std::uint16_t program : {0, 5, 40, 80}) {
      test::FixturePreset preset;
      preset.name = "Preset " + std::to_string(program);
      preset.program = program;
      font.presets.push_back(preset);
    }
    test::WriteFile(home_ / "BENCH.SF2", test::BuildSf2(font));

    opened_ = OPENAWEMAN() == 1;
    if (!opened_) return;
    LOADSBK(kUserBank, Prefixed("C:\\BENCH.SF2").data());
    loaded_ = AWEMANERROR() == 0;
  }
  ~Setup() {
    if (opened_) CLOSEAWEMAN();
  }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  // Why the run cannot go on; empty when it can.
  std::string Problem() const {
    if (!opened_) return "the manager did not open";
    if (!loaded_) return "the user bank did not load";
    return {};
  }

 private:
  test::TempDir home_;
  std::filesystem::path socket_;
  std::unique_ptr<test::ChildProcess> card_;
  bool opened_ = false;
  bool loaded_ = false;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Counts the calls and the failed ones, as AWEMANERROR reports them.
struct Calls {
  std::int64_t made = 0;
  std::int64_t failed = 0;
  void Made() {
    ++made;
    if (AWEMANERROR() != 0) ++failed;
  }
};

using Text = std::array<std::uint8_t, 256>;

bool Named(const Text& text) { return text[0] != 0; }

// One program line: the wave loaded for it, else the first bank that names it.
void LookUpProgram(std::int16_t bank, std::int16_t program, Text& text, Calls& calls) {
  AWEGETWAV(text.data(), program);
  calls.Made();
  if (Named(text)) return;
  for (const std::int16_t from : {bank, std::int16_t{128}, std::int16_t{0}}) {
    GETINSTRDESC(text.data(), from, program);
    calls.Made();
    if (Named(text)) return;
  }
}

void RefreshBankDisplay(std::int16_t bank, Calls& calls) {
  Text text{};
  for (std::int16_t program = 0; program < 128; ++program) LookUpProgram(bank, program, text, calls);
  std::int32_t total = 0;
  std::int32_t free_memory = 0;
  GETAWE32RAM(&total, &free_memory);
  calls.Made();
  int presets = 0;
  for (std::int16_t program = 0; program < 128; ++program) {
    GETINSTRDESC(text.data(), bank, program);
    calls.Made();
    if (Named(text)) ++presets;
  }
  benchmark::DoNotOptimize(presets);
  GETSBK(text.data(), bank);
  calls.Made();
}

void BM_BankDisplayRefresh(benchmark::State& state) {
  if (const std::string problem = TheSetup().Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  Calls calls;
  for (auto _ : state) RefreshBankDisplay(kUserBank, calls);
  state.counters["calls"] = benchmark::Counter(static_cast<double>(calls.made), benchmark::Counter::kAvgIterations);
  state.counters["failed"] = benchmark::Counter(static_cast<double>(calls.failed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BankDisplayRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
