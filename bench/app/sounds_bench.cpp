// The Sounds page's bank switch (SBanknoUpClick) as the program makes it:
// the page's own logic over NoteviaSoundsManager, NOTEVIA's bridge,
// libaweman.so, the card's socket and a private awe32d (audio null) in a
// process of its own, with views that only keep what they are given.
//
// The upper keyboard sits on user bank 1, which holds four presets, so the
// program list asks nearly every program three times after its wave: the
// most a refresh asks for. SpinBank alternates between banks 1 and 2.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sounds/sounds_logic.hpp"
#include "bridge/notevia_bridge.h"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/protocol/daemon_launcher.hpp"

namespace {

using namespace vantel;

// Stands in for the page's controls. The benchmark sets spin_bank directly, as a user's turn of
// the control would, and Setup reads presets to see that the bank loaded. The other setters drop
// what they get, and the getters beside SpinBankValue return fixed answers.
class NullView final : public sounds::SoundsView {
 public:
  int spin_bank = 1;
  void SetSelectSynItems(const std::vector<std::string>&) override {}
  void SetSelectSynItemText(int, std::string_view) override {}
  int SelectSynIndex() const override { return 0; }
  void SetSelectSynIndex(int) override {}
  void SetLSynth(std::string_view) override {}
  int SpinBankValue() const override { return spin_bank; }
  void SetSpinBank(int bank) override { spin_bank = bank; }
  void SetLSBKFile(std::string_view) override {}
  void SetLSBKdescr(std::string_view) override {}
  void SetLNrInstr(std::string_view text) override { presets = text; }
  void SetFileMask(std::string_view) override {}
  bool SetFolder(std::string_view) override { return false; }
  std::string Folder() const override { return "C:\\"; }
  std::string SelectedPath() const override { return {}; }
  void ReloadFiles() override {}
  void ShowMenuRules(const sounds::MenuRules&) override {}
  void ShowButtonRules(const sounds::ButtonRules&) override {}
  sounds::ScreenPoint MainWindowOrigin() const override { return {}; }
  void PopUpSBKPopup(sounds::ScreenPoint) override {}
  std::unique_ptr<sounds::BusyCursor> ShowBusyCursor() override { return std::make_unique<sounds::BusyCursor>(); }

  std::string presets;
};

// ProgramListEmpty answers from the list last set, so the page's logic sees a filled list once it
// has filled it.
class NullPrograms final : public sounds::ProgramListView {
 public:
  bool ProgramListEmpty() const override { return lines.empty(); }
  void SetProgramList(const std::vector<std::string>& new_lines) override { lines = new_lines; }
  int UInstrIndex() const override { return 0; }
  void SetUInstrSelection(int) override {}
  void SetBInstClearEnabled(bool) override {}
  int SUBankValue() const override { return 1; }
  void SetRAMGauge(int, int value) override { free_memory = value; }

  std::vector<std::string> lines;
  int free_memory = 0;
};

// One object plays five roles, which is why Setup passes host_ five times in a row to SoundsParts.
class NullHost final : public sounds::KeyboardLink,
                       public sounds::OutputLink,
                       public sounds::SoundsDialogs,
                       public sounds::SoundFiles,
                       public sounds::WavePlayer {
 public:
  keyboard::KeyboardState keyboards;
  int messages = 0;

  const keyboard::KeyboardState& Keyboards() const override { return keyboards; }
  void SendKeyboardPrograms(bool) override {}
  int SelectedOutputEntry() const override { return 0; }
  void EndMidi() override {}
  void LMidiDevsChange() override {}
  bool MidiOpen() const override { return false; }
  void MidiSysEx(std::span<const std::uint8_t>) override {}
  // Answers Ok at once, as a real box would stop the run. The count lets the benchmark notice that
  // something was reported.
  dialogs::Answer MessageBoxNoCapture(std::string_view, dialogs::MessageKind, dialogs::Buttons) override {
    ++messages;
    return dialogs::Answer::Ok;
  }
  std::optional<std::string> ChooseFile(const dialogs::FileRequest&) override { return std::nullopt; }
  bool Delete(std::string_view) override { return false; }
  std::optional<std::string> WriteSyx(std::string_view, std::span<const std::uint8_t>) override { return {}; }
  void Play(std::string_view) override {}
};

// The card, the manager and the page for the whole run.
class Setup {
 public:
  // The body runs after all members are built, sounds_ included. From there the order matters:
  // environment, card process, wait for the card, font file, then the manager.
  Setup() : socket_(home_ / "card" / "card.sock") {
    // Set before OPENAWEMAN, which runs in this process. The final 1 overwrites values inherited
    // from the shell, so an exported socket path does not win over the private one.
    setenv("VANTEL_HOME", home_.path().c_str(), 1);
    setenv("AWE32_SOCKET", socket_.c_str(), 1);
    setenv("VANTEL_LIBRARY_PATH", AWEMAN_DIR, 1);
    test::ChildOptions options;
    options.environment = {{"VANTEL_MIDI", "loopback"}};
    options.input = test::ChildStream::Null;
    options.output = test::ChildStream::Null;
    card_ = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{AWE32D_PATH, "--audio", "null", "--socket", socket_.string()}, options);
    // Starting the process does not mean its socket answers yet, so the manager is opened only
    // after this wait of up to 60 seconds.
    vcard::protocol::WaitForCard(socket_, vcard::protocol::Role::Control, "bench", std::chrono::seconds(60));

    test::FixtureFont font;
    font.name = "Bench bank";
    // The number of programs here must agree with the "4 presets defined" text compared below;
    // adding a fifth would make Problem report a failed load.
    for (const std::uint16_t program : {0, 5, 40, 80}) {
      test::FixturePreset preset;
      preset.name = "Preset " + std::to_string(program);
      preset.program = program;
      font.presets.push_back(preset);
    }
    test::WriteFile(home_ / "BENCH.SF2", test::BuildSf2(font));
    driver_settings_.emplace(home_ / "SBWIN.INI");

    opened_ = OPENAWEMAN() == 1;
    // Leaves loaded_ false as well; Problem tests opened_ first and so names the real cause.
    if (!opened_) return;
    host_.keyboards[keyboard::KeyboardId::Upper].bank = 1;
    // Both must hold: the call reports success, and the text the page showed counts the four
    // presets of the font.
    loaded_ = bool(sounds_.LoadFileIntoBank(1, "C:\\BENCH.SF2")) && view_.presets == "4 presets defined";
  }
  // The body runs before any member is destroyed, so the manager closes while card_ still exists.
  ~Setup() {
    if (opened_) CLOSEAWEMAN();
  }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  std::string Problem() const {
    if (!opened_) return "the manager did not open";
    if (!loaded_) return "the user bank did not load";
    return {};
  }
  sounds::SoundsController& Sounds() { return sounds_; }
  NullView& View() { return view_; }
  const NullHost& Host() const { return host_; }

 private:
  test::TempDir home_;
  std::filesystem::path socket_;
  std::unique_ptr<test::ChildProcess> card_;
  sounds::NoteviaSoundsManager manager_;
  NullView view_;
  NullPrograms programs_;
  NullHost host_;
  sounds::SoundsCollaborators windows_;
  keyboard::ApplicationFlags flags_;
  bool new_drivers_ = true;
  std::optional<settings::SettingsFile> driver_settings_;
  // Declared after everything its initializer names, because members are built in declaration
  // order; moved higher, it would be handed objects not yet constructed.
  sounds::SoundsController sounds_{sounds::SoundsParts{manager_, view_, programs_, host_, host_, host_, host_, host_,
                                                       windows_, flags_, new_drivers_, driver_settings_}};
  bool opened_ = false;
  bool loaded_ = false;
};

// Built on the first call and then shared. The library may call the benchmark function several
// times while it looks for an iteration count, and the card should start only once.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_SpinBankSwitch(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (const std::string problem = setup.Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  int bank = 1;
  for (auto _ : state) {
    // The first pass selects bank 2, the next bank 1, and so on, so within a run no two passes in
    // a row ask for the same bank. The reported time is the mean over both directions.
    bank = bank == 1 ? 2 : 1;
    setup.View().spin_bank = bank;
    setup.Sounds().SBanknoUpClick();
  }
  // Checked outside the timed loop. The count is never reset, so a message from the setup or an
  // earlier run also marks the result as failed.
  if (setup.Host().messages != 0) state.SkipWithError("the manager reported failures");
}
// Wall-clock time is used because the card works in another process, whose share this process's
// CPU time would leave out. MinTime is in seconds.
BENCHMARK(BM_SpinBankSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
