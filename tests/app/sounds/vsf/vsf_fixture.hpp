/*
 * Sets up a real VsfEditor whose surroundings are all under the test's control. The view, the card
 * and the program share one Log by reference, so what the editor does to any of them lands in a
 * single sequence that a test can compare as a whole. Dialog answers come from scripts filled
 * before the editor is driven, and the view's fields are read afterwards. The drive map is global
 * to the process: the fixture sets it for each test and empties it again.
 */
#pragma once

// The Virtual SoundFont editor over recording collaborators: a view that
// keeps what it was last told to show, the platform's scripted message box
// and file dialog behind the editor's dialogs, a card, keyboards, output
// and preset tester that write what reached them as short lines ("load
// 001:002=...", "endmidi", "test upper D:\A.SF2 3 0 bank 5"), with " [busy]"
// while the hourglass shows. Drive D: is a fresh folder of the test.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/sounds/vsf/vsf_editor.hpp"
#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/fs/dos_path.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::sounds::testing {

class Log {
 public:
  // The busy mark is settled when the line is added, so a later change of the cursor does not
  // touch lines already logged.
  void Add(std::string line) { lines_.push_back(std::move(line) + (busy_depth > 0 ? " [busy]" : "")); }
  // Hands over the lines and leaves the log empty, so each call returns just what came since the
  // one before.
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }
  // A depth and not a flag: after two calls to show the hourglass and one to hide it, lines are
  // still marked busy.
  int busy_depth = 0;

 private:
  std::vector<std::string> lines_;
};

class RecordingVsfView final : public VsfView {
 public:
  explicit RecordingVsfView(Log& log) : log_(log) {}
  void ShowLines(const std::vector<std::string>& shown, const std::vector<bool>& chosen, int item) override {
    lines = shown;
    selected = chosen;
    item_index = item;
  }
  void ShowFileLabel(std::string_view name) override { label = name; }
  void ShowIndexes(int bank, int instrument) override { indexes = {bank, instrument}; }
  void ShowWindow() override { log_.Add("show window"); }
  // Calls have to come in pairs; a missing false would mark every later line of the test as busy.
  void SetBusyCursor(bool busy) override { log_.busy_depth += busy ? 1 : -1; }

  std::vector<std::string> lines;
  std::vector<bool> selected;
  int item_index = -1;
  std::string label;
  // Empty until the editor first shows indexes, which tells "not shown yet" from a shown 0 and 0.
  std::optional<std::pair<int, int>> indexes;

 private:
  Log& log_;
};

class ScriptedVsfDialogs final : public VsfDialogs {
 public:
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    // Repacks the arguments as the platform's message record, so that the scripted box both keeps
    // the text and supplies the answer.
    dialogs::Message message;
    message.text = text;
    message.kind = kind;
    message.buttons = buttons;
    return messages.Show(message);
  }
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override { return files.Choose(request); }
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view, int max_length) override {
    // Kept as caption, prompt and length joined by bars, such as "Save|Name|8"; the third argument
    // is left out of the record.
    asked.push_back(std::string(caption) + "|" + std::string(prompt) + "|" + std::to_string(max_length));
    // With no name queued the answer is an empty string rather than a test failure.
    if (names.empty()) return {};
    std::string name = names.front();
    names.pop_front();
    return name;
  }

  // The texts of the messages shown so far, cleared.
  std::vector<std::string> TakeTexts() {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages.Shown()) texts.push_back(message.text);
    messages.Clear();
    return texts;
  }

  dialogs::ScriptedMessageBox messages;
  dialogs::ScriptedFileDialog files;
  std::deque<std::string> names;
  std::vector<std::string> asked;
};

// Two interfaces in one object, so loads and display refreshes are logged in the order they
// happen.
class RecordingCard final : public VsfCard, public BankDisplay {
 public:
  explicit RecordingCard(Log& log) : log_(log) {}
  void LoadVsfInstr(std::string_view line) override { log_.Add("load " + std::string(line)); }
  void RefreshBankDisplay() override { log_.Add("refresh"); }

 private:
  Log& log_;
};

class RecordingProgram final : public KeyboardLink, public OutputLink, public PresetTester {
 public:
  explicit RecordingProgram(Log& log) : log_(log) {}
  const keyboard::KeyboardState& Keyboards() const override { return keyboards; }
  void SendKeyboardPrograms(bool with_bank_select) override {
    log_.Add(with_bank_select ? "programs with bank" : "programs");
  }
  int SelectedOutputEntry() const override { return output_entry; }
  void EndMidi() override { log_.Add("endmidi"); }
  void LMidiDevsChange() override { log_.Add("reopen"); }
  bool MidiOpen() const override { return output_entry >= 0; }
  // Only the fact of the message is logged, not its bytes.
  void MidiSysEx(std::span<const std::uint8_t>) override { log_.Add("sysex"); }
  void LoadPresetForKeyboard(keyboard::KeyboardId k, std::string_view path, int preset, int bank,
                             int bank_shown) override {
    // The numbers are preset, bank and, after the word "bank", the bank shown: preset 3, bank 0
    // and bank 5 give "3 0 bank 5".
    log_.Add(std::string("test ") + (k == keyboard::KeyboardId::Upper ? "upper " : "lower ") + std::string(path) + " " +
             std::to_string(preset) + " " + std::to_string(bank) + " bank " + std::to_string(bank_shown));
  }

  keyboard::KeyboardState keyboards;
  // Also decides MidiOpen: zero or above counts as open, and a test sets a negative entry to close
  // the output.
  int output_entry = 0;

 private:
  Log& log_;
};

class VsfEditorTest : public ::testing::Test {
 protected:
  VsfEditorTest() {
    // The body runs once the members exist, so the editor is constructed before D: is mapped and
    // before it has a view.
    fs::DriveMap drives;
    drives.Map('D', folder_.path());
    fs::SetDrives(drives);
    editor_.SetView(&view_);
  }
  // Runs before the members are destroyed, so no drive points at the folder when it goes.
  ~VsfEditorTest() override { fs::SetDrives(fs::DriveMap{}); }

  std::string ReadNative(const std::string& name) const {
    // Binary mode keeps CR LF visible. A file that cannot be opened reads as an empty string, so
    // test for existence separately where that matters.
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteNative(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((folder_ / name).parent_path());
    // The stream is a temporary and closes at the end of this statement, so the bytes are written
    // out before the helper returns.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // Lines appended as the information window would, then the log cleared.
  void Fill(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) editor_.AppendVsfLine(line);
    log_.Take();
  }
  // Back to a new, empty list, the old one discarded.
  void Restart() {
    // The No is scripted for a modified list only, the case in which a question about discarding
    // it is expected.
    if (editor_.Modified()) dialogs_.messages.Answer(dialogs::Answer::No);
    editor_.vsfNewClick();
    dialogs_.messages.Clear();
    dialogs_.files.Clear();
  }
  void Select(std::vector<bool> selected, int item_index = -1) {
    editor_.SetSelection(std::move(selected), item_index);
  }

  test::TempDir folder_;
  Log log_;
  RecordingVsfView view_{log_};
  ScriptedVsfDialogs dialogs_;
  RecordingCard card_{log_};
  RecordingProgram program_{log_};
  settings::SettingsFile settings_{folder_ / "VANTEL.INI"};
  // Declared last because it takes references to the members above, which must be built before it
  // and destroyed after it. The card fills two of the parts and the program three.
  VsfEditor editor_{VsfEditorParts{dialogs_, card_, card_, program_, program_, program_, settings_}};
};

}  // namespace vantel::sounds::testing
