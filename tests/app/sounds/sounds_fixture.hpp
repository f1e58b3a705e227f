/*
 * Replaces the card manager, the page, the program list and the page's outside links with
 * in-memory doubles and wires them to a real SoundsController. A test fills public fields, calls a
 * controller method, then compares recorded calls, labels and messages. Manager calls that change
 * the card log a line, calls that read it are counted, and both take their result from queues
 * keyed by call name. The manager sees the view's hourglass count through a pointer, so its log
 * can mark changes made under the hourglass. The host can also write into the manager's log when
 * the order between them matters.
 */
#pragma once

// The Sounds page's logic over a scripted card manager and recording views
// and services. The manager holds what the test says the card holds (preset
// names, waves, descriptions, emulation paths, memory) and answers from it;
// every call that changes the card is written as one short line ("loadsbk 5
// C:\SBK\PIANO.SF2"), with " [busy]" when the hourglass was showing, so a
// test compares whole sequences and a failure shows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/sounds/sounds_logic.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::sounds::testing {

class RecordingView;

// Overrides record the call first and touch the stored contents afterwards, and only if the
// scripted result was 0. A scripted failure therefore leaves the card as it was, which the tests
// of failed changes rely on.
class ScriptedManager final : public SoundsManager {
 public:
  // What the card holds.
  std::map<std::pair<int, int>, std::string> instruments;  // (bank, program) -> name
  // Keyed by program alone, so a wave answers for its program whatever bank the caller has in
  // mind.
  std::map<int, std::string> waves;                        // program -> path
  std::map<int, std::string> descriptions;                 // bank -> GETSBK text
  std::array<std::string, kEmulationCount> synth_paths;
  int active_emulation = 0;
  SampleMemory memory{28672, 20000};

  // Results of the next calls by name ("loadsbk", "select", ...); 0 once
  // they are used up.
  std::map<std::string, std::deque<std::int32_t>> results;
  std::vector<std::string> calls;
  int queries = 0;       // GETINSTRDESC, AWEGETWAV, GETSBK, GETSYNTHPATH, GETSYNBANK, GETAWE32RAM
  int wave_queries = 0;  // AWEGETWAV alone
  // Points at the view's count of live hourglasses. While it is null, no line gets the " [busy]"
  // mark.
  const int* busy_depth = nullptr;

  // Hands over the log and leaves it empty, so the next comparison in the same test covers just
  // the calls made since.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  // Loading adds nothing to instruments or descriptions. A test that expects presets after a load
  // puts them in the maps beforehand.
  void LoadSbk(int bank, std::string_view path) override { Change("loadsbk " + N(bank) + " " + S(path)); }
  void LoadVsf(std::string_view path) override { Change("loadvsf " + S(path)); }
  void LoadWav(int bank, int program, std::string_view path) override {
    Change("loadwav " + N(bank) + " " + N(program) + " " + S(path));
  }
  void ClearSbk(int bank) override { Change("clearsbk " + N(bank)); }
  void ClearInstr(int bank, int preset) override {
    Change("clearinstr " + N(bank) + " " + N(preset));
    // Bank 0 stands for the single instruments stored under 128: clearing 0:12 erases {128, 12}
    // and leaves the emulation's own {0, 12} alone. The log line keeps the bank as it was passed.
    if (last_ == 0) instruments.erase({bank == 0 ? 128 : bank, preset});
  }
  // A scripted error does not blank the answer, here or in the other queries. The caller has to
  // read AweManError to learn that the value doesn't count.
  std::string GetSbk(int bank) override {
    Query("getsbk");
    const auto found = descriptions.find(bank);
    return found == descriptions.end() ? std::string() : found->second;
  }
  std::string GetInstrDesc(int bank, int preset) override {
    Query("getinstrdesc");
    const auto found = instruments.find({bank, preset});
    return found == instruments.end() ? std::string() : found->second;
  }
  std::string GetWav(int program) override {
    Query("getwav");
    ++wave_queries;
    const auto found = waves.find(program);
    return found == waves.end() ? std::string() : found->second;
  }
  SampleMemory GetAwe32Ram() override {
    Query("getram");
    return memory;
  }
  void SelectSynBank(int emulation) override {
    Change("select " + N(emulation));
    if (last_ == 0) active_emulation = emulation;
  }
  int GetSynBank() override {
    Query("getsynbank");
    return active_emulation;
  }
  // An emulation outside 0 to kEmulationCount - 1 gives an empty path, the same answer as an
  // emulation with no file.
  std::string GetSynthPath(int emulation) override {
    Query("getsynthpath");
    return emulation >= 0 && emulation < kEmulationCount ? synth_paths[std::size_t(emulation)] : std::string();
  }
  // The emulation indexes the array directly after a successful result, so it must lie between 0
  // and kEmulationCount - 1.
  void SetSynthPath(int emulation, std::string_view path) override {
    Change("setpath " + N(emulation) + " " + S(path));
    if (last_ == 0) synth_paths[std::size_t(emulation)] = std::string(path);
  }
  // Reports the result of the latest change or query. Reading it neither resets it nor counts as a
  // query, but any further manager call overwrites it.
  std::int32_t AweManError() override { return last_; }

 private:
  static std::string N(int value) { return std::to_string(value); }
  static std::string S(std::string_view text) { return std::string(text); }
  // Uses up one queued result per call. With {0, 0, 1} queued, the first two calls of that name
  // succeed, the third fails with 1, and later ones succeed again.
  std::int32_t Next(const std::string& name) {
    auto& queued = results[name];
    if (queued.empty()) return 0;
    const std::int32_t result = queued.front();
    queued.pop_front();
    return result;
  }
  void Change(std::string line) {
    // The first word of the line is the key into results: "loadsbk 5 C:\A.SF2" looks up "loadsbk".
    // It is taken before the busy mark is appended.
    const std::string name = line.substr(0, line.find(' '));
    last_ = Next(name);
    // The count is sampled at the moment of the call, so the mark proves the hourglass was up
    // during it, not just at some time in the test. Failed changes are logged as well.
    if (busy_depth != nullptr && *busy_depth > 0) line += " [busy]";
    calls.push_back(std::move(line));
  }
  void Query(const std::string& name) {
    ++queries;
    last_ = Next(name);
  }

  std::int32_t last_ = 0;
};

class RecordingView final : public SoundsView {
 public:
  std::vector<std::string> select_syn_items;
  int select_syn_index = -1;
  std::string lsynth = "from ";
  // Tests assign this directly to imitate the user's spin. Values that come from the controller
  // pass through SetSpinBank and are clamped to the user banks.
  int spin_bank = 1;
  std::string lsbkfile, lsbkdescr, lnrinstr;
  std::string mask;
  std::string folder = "C:\\";
  // Folders must match these strings exactly, including case and the trailing backslash.
  std::vector<std::string> existing_folders{"C:\\", "C:\\SBK\\"};
  std::string selected;
  int reloads = 0;
  std::vector<MenuRules> menu_rules;
  std::vector<ButtonRules> button_rules;
  ScreenPoint origin{100, 50};
  std::vector<ScreenPoint> popups;
  // Counts live Hourglass objects. A value of 0 after a controller call shows that the cursor was
  // restored on that path.
  int busy_depth = 0;
  int busy_shown = 0;  // how many times the hourglass was asked for

  void SetSelectSynItems(const std::vector<std::string>& items) override { select_syn_items = items; }
  void SetSelectSynItemText(int index, std::string_view text) override {
    if (index >= 0 && index < int(select_syn_items.size())) select_syn_items[std::size_t(index)] = text;
  }
  int SelectSynIndex() const override { return select_syn_index; }
  // An index outside the current items becomes -1, meaning no selection. The items therefore have
  // to be set before the index; with an empty list, even 0 turns into -1.
  void SetSelectSynIndex(int index) override {
    select_syn_index = index >= 0 && index < int(select_syn_items.size()) ? index : -1;
  }
  void SetLSynth(std::string_view text) override { lsynth = text; }
  int SpinBankValue() const override { return spin_bank; }
  void SetSpinBank(int bank) override { spin_bank = std::clamp(bank, kFirstUserBank, kLastUserBank); }
  void SetLSBKFile(std::string_view text) override { lsbkfile = text; }
  void SetLSBKdescr(std::string_view text) override { lsbkdescr = text; }
  void SetLNrInstr(std::string_view text) override { lnrinstr = text; }
  void SetFileMask(std::string_view text) override { mask = text; }
  // A folder that is not listed returns false and leaves the current one in place.
  bool SetFolder(std::string_view dos_folder) override {
    for (const std::string& existing : existing_folders) {
      if (existing == dos_folder) {
        folder = existing;
        return true;
      }
    }
    return false;
  }
  std::string Folder() const override { return folder; }
  std::string SelectedPath() const override { return selected; }
  void ReloadFiles() override { ++reloads; }
  void ShowMenuRules(const MenuRules& rules) override { menu_rules.push_back(rules); }
  void ShowButtonRules(const ButtonRules& rules) override { button_rules.push_back(rules); }
  ScreenPoint MainWindowOrigin() const override { return origin; }
  void PopUpSBKPopup(ScreenPoint where) override { popups.push_back(where); }

  // Raises the count while it lives and lowers it when destroyed, so early returns restore it too.
  // Copying is deleted because a copy would lower the count a second time for a single raise. It
  // refers to the view's counter and must not outlive the view.
  class Hourglass final : public BusyCursor {
   public:
    explicit Hourglass(int& depth) : depth_(depth) { ++depth_; }
    ~Hourglass() override { --depth_; }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

   private:
    int& depth_;
  };
  std::unique_ptr<BusyCursor> ShowBusyCursor() override {
    ++busy_shown;
    return std::make_unique<Hourglass>(busy_depth);
  }
};

class RecordingPrograms final : public ProgramListView {
 public:
  std::vector<std::string> lines;
  int selection = -1;
  bool clear_enabled = false;
  int su_bank = 0;
  // -1 means the gauge was never set, which lets a test tell an untouched gauge from one set to 0.
  int gauge_maximum = -1, gauge_value = -1;
  // Counts list replacements, so a test can notice a needless refill that would leave identical
  // lines.
  int fills = 0;

  bool ProgramListEmpty() const override { return lines.empty(); }
  void SetProgramList(const std::vector<std::string>& new_lines) override {
    lines = new_lines;
    ++fills;
  }
  int UInstrIndex() const override { return selection; }
  void SetUInstrSelection(int line) override { selection = line; }
  void SetBInstClearEnabled(bool enabled) override { clear_enabled = enabled; }
  int SUBankValue() const override { return su_bank; }
  void SetRAMGauge(int maximum, int value) override {
    gauge_maximum = maximum;
    gauge_value = value;
  }
};

// Keyboards, output, dialogs, files, wave player and other windows, each
// logging into one sequence so their order shows.
class RecordingHost final : public KeyboardLink,
                            public OutputLink,
                            public SoundsDialogs,
                            public SoundFiles,
                            public WavePlayer,
                            public SoundsCollaborators {
 public:
  keyboard::KeyboardState keyboards;
  // Entry 0 is the route through the manager. Tests use another entry for a device that has to be
  // released around a load.
  int output_entry = 0;
  bool midi_open = false;
  std::vector<sysex::Message> sysex_sent;
  std::vector<dialogs::Message> messages;
  // Replies to the coming message boxes, used from the front. Once none are left, a box is
  // answered with its first button.
  std::deque<dialogs::Answer> answers;
  std::vector<dialogs::FileRequest> file_requests;
  // An empty queue acts as a cancelled file dialog.
  std::deque<std::optional<std::string>> chosen_files;
  std::map<std::string, sysex::Message> written;
  std::optional<std::string> write_error;
  bool delete_succeeds = true;
  bool info_visible = false;
  std::vector<std::string> log;
  std::vector<std::string>* shared_log = nullptr;  // the manager's calls, to interleave

  std::vector<std::string> Take() { return std::exchange(log, {}); }

  const keyboard::KeyboardState& Keyboards() const override { return keyboards; }
  void SendKeyboardPrograms(bool with_bank_select) override {
    Log(with_bank_select ? "programs with bank" : "programs");
  }
  int SelectedOutputEntry() const override { return output_entry; }
  void EndMidi() override { Log("endmidi"); }
  void LMidiDevsChange() override { Log("output change"); }
  bool MidiOpen() const override { return midi_open; }
  void MidiSysEx(std::span<const std::uint8_t> message) override {
    sysex_sent.emplace_back(message.begin(), message.end());
    Log("sysex");
  }
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    // Boxes are kept here and not in the log, so they do not appear in compared call sequences.
    messages.push_back({std::string(text), {}, kind, buttons, 0});
    if (answers.empty()) return dialogs::FirstButton(buttons);
    const dialogs::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
    file_requests.push_back(request);
    if (chosen_files.empty()) return std::nullopt;
    std::optional<std::string> chosen = chosen_files.front();
    chosen_files.pop_front();
    return chosen;
  }
  bool Delete(std::string_view dos_path) override {
    Log("delete " + std::string(dos_path));
    return delete_succeeds;
  }
  std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) override {
    // A set error returns before anything is stored, so written holds successful writes alone. On
    // success the result is nullopt.
    if (write_error) return write_error;
    written[std::string(dos_path)] = sysex::Message(message.begin(), message.end());
    return std::nullopt;
  }
  void Play(std::string_view dos_path) override { Log("play " + std::string(dos_path)); }
  bool InfoWindowVisible() const override { return info_visible; }
  void ShowInInfoWindow(std::string_view dos_path) override { Log("info " + std::string(dos_path)); }
  void ShowVsfWindow() override { Log("vsf window"); }
  void OpenVsfForEditing(std::string_view dos_path) override { Log("vsf edit " + std::string(dos_path)); }
  void EditExternally(std::string_view dos_path) override { Log("editor " + std::string(dos_path)); }
  void ShowPlayScriptEditor() override { Log("script editor"); }

 private:
  void Log(std::string line) {
    // The shared log gets its copy first, because the next line moves the string away.
    if (shared_log != nullptr) shared_log->push_back(line);
    log.push_back(std::move(line));
  }
};

// The controller is declared last since it is built from the members above it, and the folder
// first so that it outlives the settings file kept inside it.
class SoundsLogicTest : public ::testing::Test {
 protected:
  SoundsLogicTest() {
    manager_.busy_depth = &view_.busy_depth;
    // The controller already exists when this body runs, yet it works with the settings made here,
    // the flags set below and later changes by a test. It must therefore keep referring to these
    // members and not to their values at construction.
    driver_settings_.emplace(folder_ / "SBWIN.INI");
    flags_.manager_present = true;
    manager_.synth_paths = {"Z:\\usr\\share\\sounds\\sf2\\FluidR3_GM.sf2", "", "", ""};
  }

  // The whole SBWIN.INI as written.
  std::string DriverIni() const {
    // Binary mode keeps the \r\n line ends visible to the tests. A file that was never written
    // reads as an empty string, which is how tests check that nothing was recorded.
    std::ifstream in(folder_ / "SBWIN.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempDir folder_;
  ScriptedManager manager_;
  RecordingView view_;
  RecordingPrograms programs_;
  RecordingHost host_;
  keyboard::ApplicationFlags flags_;
  bool new_drivers_ = true;
  std::optional<settings::SettingsFile> driver_settings_;
  // The host is passed six times, once for each interface it implements.
  SoundsController sounds_{SoundsParts{manager_, view_, programs_, host_, host_, host_, host_, host_, host_, flags_,
                                       new_drivers_, driver_settings_}};
};

}  // namespace vantel::sounds::testing
