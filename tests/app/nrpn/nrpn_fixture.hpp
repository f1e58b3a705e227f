/*
 * Sets up an NRPN page that tests drive through its event handlers and then check by what it sent,
 * showed, asked and stored. A test usually calls StartWith, which writes the settings, sets up the
 * sliders and drops whatever that sent, then calls handlers and compares the output's Take with a
 * list built from Cc, Nrpn and De. The view holds only the latest state, and tests write to it to
 * play the user's selection. The host takes its scripted answers from the front of its queues and
 * has a default for when a queue is empty.
 */
#pragma once

// The NRPN page's logic over a recording output, a recording view and a
// host that answers the dialogs, the name dialog, the chooser and TCCForm
// from scripts. NRPN.DAT and VANTEL.INI live in a folder of the test and
// go through the real record store and settings file.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/nrpn/cc_form.hpp"
#include "app/nrpn/nrpn_logic.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::nrpn::testing {

// One call on the output, as the engine would be asked.
struct Sent {
  // Nrpn is a complete NRPN sent in one call. A drag instead selects the parameter with
  // controllers 99 and 98 and then sends data entries, so tests can tell the two ways apart.
  enum class Kind { Controller, Nrpn, DataEntry };
  Kind kind;
  int channel;
  int first;   // controller or parameter; 0 for a data entry
  int value;
  // Compares all four fields, so a right value on a wrong channel still fails.
  friend bool operator==(const Sent&, const Sent&) = default;
};

inline Sent Cc(int channel, int controller, int value) { return {Sent::Kind::Controller, channel, controller, value}; }
inline Sent Nrpn(int channel, int parameter, int value) { return {Sent::Kind::Nrpn, channel, parameter, value}; }
inline Sent De(int channel, int value) { return {Sent::Kind::DataEntry, channel, 0, value}; }

// GoogleTest finds this by argument lookup and prints it when lists differ: Nrpn(3, 16, 64) reads
// "ch3 nrpn16=64" and De(0, 10) reads "ch0 de=10".
inline std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  switch (sent.kind) {
    case Sent::Kind::Controller:
      return out << "ch" << sent.channel << " cc" << sent.first << "=" << sent.value;
    case Sent::Kind::Nrpn:
      return out << "ch" << sent.channel << " nrpn" << sent.first << "=" << sent.value;
    case Sent::Kind::DataEntry:
      return out << "ch" << sent.channel << " de=" << sent.value;
  }
  // Reached only by a kind outside the enumerators; it gives each path a return value.
  return out;
}

using SentList = std::vector<Sent>;

class RecordingOutput final : public NrpnOutput {
 public:
  void Controller(int channel, int controller, int value) override { sent_.push_back(Cc(channel, controller, value)); }
  void Nrpn(int channel, int parameter, int value) override {
    // Needs the namespace: inside this class plain Nrpn names the member function, which hides the
    // free function that builds a Sent.
    sent_.push_back(testing::Nrpn(channel, parameter, value));
  }
  void DataEntry(int channel, int value) override { sent_.push_back(De(channel, value)); }

  // Returns what was sent since the last Take and leaves the list empty, so each comparison covers
  // one step of a test. All looks without clearing.
  SentList Take() { return std::exchange(sent_, {}); }
  const SentList& All() const { return sent_; }

 private:
  SentList sent_;
};

// The page reads the set names and index back from here, so sets and set_index are input as well
// as output. Setting them by hand calls no handler; a test has to do that itself.
class RecordingView final : public NrpnView {
 public:
  struct SliderShown {
    std::string name;
    int minimum = 0;
    int maximum = 0;
    // No test expects this position, so a 0 found later must have come from a call to
    // ShowSliderValue.
    int position = -99999;
    std::string label;
  };
  std::array<SliderShown, kSliderCount> sliders{};
  std::vector<std::string> sets;
  int set_index = -1;
  std::vector<std::string> conversion_list;
  std::string de_range;
  bool convert_enabled = false;
  bool cc_table_enabled = false;
  bool cc_table_checked = false;
  bool bconv_enabled = false;

  const SliderShown& Slider(int i) const { return sliders.at(std::size_t(i)); }

  void ShowSliderParameter(int slider, std::string_view name, int minimum, int maximum) override {
    // A negative slider turns into a huge index, so at() throws for it just as for one that is too
    // large.
    SliderShown& shown = sliders.at(std::size_t(slider));
    shown.name = name;
    shown.minimum = minimum;
    shown.maximum = maximum;
  }
  void ShowSliderValue(int slider, int position, std::string_view label) override {
    SliderShown& shown = sliders.at(std::size_t(slider));
    shown.position = position;
    shown.label = label;
  }
  std::vector<std::string> SetNames() const override { return sets; }
  void SetSetNames(const std::vector<std::string>& names) override { sets = names; }
  int SetIndex() const override { return set_index; }
  // An index outside the list deselects: with three names, 3 gives -1 just as -1 does.
  void SetSetIndex(int index) override { set_index = index >= 0 && index < int(sets.size()) ? index : -1; }
  void AddSet(std::string_view name) override { sets.emplace_back(name); }
  void SetSetText(int index, std::string_view name) override { sets.at(std::size_t(index)) = name; }
  // Leaves set_index alone, so the page has to set the selection after removing an entry. The
  // index must be that of an existing entry.
  void RemoveSet(int index) override { sets.erase(sets.begin() + index); }
  void FillConversionList(const std::vector<std::string>& names) override { conversion_list = names; }
  void ShowDeRange(std::string_view text) override { de_range = text; }
  void SetConvertControlsEnabled(bool enabled) override { convert_enabled = enabled; }
  void SetCkCCTableEnabled(bool enabled) override { cc_table_enabled = enabled; }
  void SetCkCCTableChecked(bool checked) override { cc_table_checked = checked; }
  void SetBConvEnabled(bool enabled) override { bconv_enabled = enabled; }
};

// The dialogs, the name dialog and the keyboard reset, answering from
// scripts and keeping what they were asked.
class RecordingHost final : public NrpnDialogs, public effects::NameAsker, public KeyboardReset {
 public:
  struct NameQuestion {
    std::string caption, prompt, default_text;
    int max_length = 0;
  };

  std::vector<dialogs::Message> messages;          // MessageBoxNoCapture
  std::vector<dialogs::Message> capturing_questions;  // AskKeepingCapture
  std::deque<dialogs::Answer> answers;             // for both, in order
  std::vector<std::vector<std::string>> offered;   // what the chooser listed
  std::deque<std::optional<std::size_t>> choices;  // empty: Cancel
  std::function<bool(CcForm&)> edit_conversions;   // unset: Cancel
  std::vector<NameQuestion> name_questions;
  std::deque<std::string> names;
  int keyboard_resets = 0;

  // Covers MessageBoxNoCapture only; questions asked through AskKeepingCapture stay in their own
  // list, so a test can tell which way was used.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages) texts.push_back(message.text);
    return texts;
  }

  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    messages.push_back({std::string(text), {}, kind, buttons, 0});
    return NextAnswer(buttons);
  }
  dialogs::Answer AskKeepingCapture(std::string_view text, dialogs::MessageKind kind,
                                    dialogs::Buttons buttons) override {
    capturing_questions.push_back({std::string(text), {}, kind, buttons, 0});
    return NextAnswer(buttons);
  }
  std::optional<std::size_t> ChooseNrpn(const std::vector<std::string>& list) override {
    offered.push_back(list);
    // An empty queue means Cancel. A nullopt put in the queue does the same, which lets a script
    // cancel between two choices.
    if (choices.empty()) return std::nullopt;
    const std::optional<std::size_t> choice = choices.front();
    choices.pop_front();
    return choice;
  }
  bool EditConversions(CcForm& form) override { return edit_conversions ? edit_conversions(form) : false; }
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                      int max_length) override {
    name_questions.push_back({std::string(caption), std::string(prompt), std::string(default_text), max_length});
    // An empty name stands for a cancelled dialog. The maximum length is recorded but not applied,
    // so a script can return a longer name than the dialog would allow.
    if (names.empty()) return {};
    std::string name = names.front();
    names.pop_front();
    return name;
  }
  void ResetKeyboard() override { ++keyboard_resets; }

 private:
  dialogs::Answer NextAnswer(dialogs::Buttons buttons) {
    // Without a script the first button is taken, so plain messages need no queued answer. A
    // queued answer is returned as it is, whether or not the buttons include it.
    if (answers.empty()) return dialogs::FirstButton(buttons);
    const dialogs::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class NrpnLogicTest : public ::testing::Test {
 protected:
  // page_ is built before this body runs and is handed settings_ while it is still empty, so the
  // page may use the settings only after construction.
  NrpnLogicTest() { settings_.emplace(folder_ / "VANTEL.INI"); }

  std::filesystem::path NrpnDat() const { return folder_.path() / "NRPN.DAT"; }
  std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened gives
    // an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::filesystem::path& path, const std::string& bytes) const {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) const {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  // An NRPN.DAT record written by hand: name, then the 27 values (all not
  // set except those given) as signed 16-bit little-endian.
  static std::vector<std::uint8_t> SetRecord(const std::string& name,
                                             std::initializer_list<std::pair<int, int>> values) {
    // 70 bytes: one for the name's length, 15 for its characters, then 27 values of two bytes each
    // from offset 16 on.
    std::vector<std::uint8_t> record(70, 0);
    // The name may have 15 characters at most, as longer ones would run into the values. Tests of
    // cut names pass the cut form.
    record[0] = std::uint8_t(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 1);
    for (int n = 0; n < 27; ++n) {
      // 0xFF, 0x7F is 32767 in little-endian order, the mark for a value that is not set.
      record[std::size_t(16 + 2 * n)] = 0xFF;
      record[std::size_t(17 + 2 * n)] = 0x7F;
    }
    for (const auto& [n, value] : values) {
      // Going through 16 bits gives two's complement: -8192 becomes 0xE000, stored as 0x00, 0xE0.
      // For NRPN 16 that is at offsets 48 and 49.
      const auto raw = std::uint16_t(std::int16_t(value));
      record[std::size_t(16 + 2 * n)] = std::uint8_t(raw & 0xFF);
      record[std::size_t(17 + 2 * n)] = std::uint8_t(raw >> 8);
    }
    return record;
  }
  static std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> records) {
    std::vector<std::uint8_t> bytes;
    for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
  }
  // VANTEL.INI as given, then the page set up from it.
  void StartWith(const std::string& ini) {
    // Replaces the whole file, so a test can call StartWith again for its next case.
    WriteFile(folder_ / "VANTEL.INI", ini);
    page_.SetupSliders(*settings_);
    // Drops anything sent during setup, so tests see only what their own steps send.
    output_.Take();
  }
  keyboard::KeyboardRecord& Current() { return keyboards_.Current(); }
  int Channel() { return Current().channel; }

  // Declared first, so the folder exists before the members that use its path and outlives them.
  vantel::test::TempDir folder_;
  std::optional<settings::SettingsFile> settings_;
  keyboard::KeyboardState keyboards_;
  RecordingOutput output_;
  RecordingView view_;
  RecordingHost host_;
  // The one host is passed three times, for the dialogs, the name dialog and the keyboard reset.
  // Standing last, page_ is built after all it is given.
  NrpnController page_{NrpnParts{view_, output_, host_, host_, host_, keyboards_, settings_, folder_.path()}};
};

}  // namespace vantel::nrpn::testing
