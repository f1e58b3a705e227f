/*
 * Lets tests drive the echo controller without a synthesizer or a window. The controller's calls
 * to its engine land in one ordered list of short texts, its calls to its view become plain
 * fields, and each question it asks is answered from a queue the test fills beforehand. StartUp
 * brings the keyboards and the controller to a known state and then empties the call list, so a
 * test sees just what its own steps send. Channels count from 0 in the engine texts and the table,
 * but from 1 in the chord target, the channel dialog and the source label.
 */
#pragma once

// The Pseudo-Echo page's logic over a recording engine and a recording view,
// with the other pages' links, TfrmCTarget and the dialogs answering from
// scripts, and PSECHO.DAT in a folder of the test through the real record
// store.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fxpages/echo/echo_logic.hpp"
#include "tests/app/fxpages/shared/fx_fakes.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::fxpages::echo::testing {

using fxpages::testing::MadeUpPrograms;
using fxpages::testing::ScriptedFxDialogs;
using fxpages::testing::ScriptedNames;
using fxpages::testing::VectorSavedList;

// Each engine call as a short text: "fx 1", "first 35", "next 10",
// "delay 110", "panned 1", "src 15", "nr 6", "table", "init", "arpstop",
// "cc 2 0 5" (channel, controller, value), "patch 2 40".
class RecordingEngine final : public EchoEngine {
 public:
  // to_string turns the bool into an int, so the text ends in 0 or 1, not in false or true.
  void SetFxEcho(bool on) override { Add("fx " + std::to_string(on)); }
  void SetEchoFirstDecay(int amount) override { Add("first " + std::to_string(amount)); }
  void SetEchoDecay(int amount) override { Add("next " + std::to_string(amount)); }
  void SetEchoDelay(int milliseconds) override { Add("delay " + std::to_string(milliseconds)); }
  void SetEchoPanned(bool on) override { Add("panned " + std::to_string(on)); }
  void SetEchoSrcChannel(int channel) override { Add("src " + std::to_string(channel)); }
  void SetEchoNrChannels(int count) override { Add("nr " + std::to_string(count)); }
  void EchoChanTable(std::span<const EchoEntry, kTableEntries> table) override {
    // The span only refers to the caller's table, so its entries are copied here; later changes by
    // the controller do not alter what was recorded.
    Add("table");
    tables.emplace_back(table.begin(), table.end());
  }
  void EchoInit(std::span<std::uint8_t, keyboard::kChannelTableBytes>) override { Add("init"); }
  void ArpeggStop() override { Add("arpstop"); }
  void Controller(int channel, int controller, int value) override {
    Add("cc " + std::to_string(channel) + " " + std::to_string(controller) + " " + std::to_string(value));
  }
  void SetPatch(int channel, int program) override {
    Add("patch " + std::to_string(channel) + " " + std::to_string(program));
  }

  // Empties the recorded tables together with the calls. A test that wants to look at a table has
  // to read the calls through Calls(), or look at the table before it calls Take().
  std::vector<std::string> Take() {
    tables.clear();
    return std::exchange(calls_, {});
  }
  const std::vector<std::string>& Calls() const { return calls_; }
  // What each ECHOCHANTABLE handed over.
  std::vector<std::vector<EchoEntry>> tables;

 private:
  void Add(std::string call) { calls_.push_back(std::move(call)); }
  std::vector<std::string> calls_;
};

class RecordingView final : public EchoView {
 public:
  void SetLEchoSrc(std::string_view text) override { source_label = text; }
  void SetSpeedButton3Visible(bool visible) override { speed_button3_visible = visible; }
  void ShowSlider(EchoSlider slider, int value, std::string_view label) override {
    sliders[std::size_t(slider)] = {value, std::string(label)};
  }
  void ShowCbPanned(bool checked) override { panned = checked; }
  void ShowEchochs(int value) override { echoes = value; }
  void ShowCkTable(bool checked) override { use_table = checked; }
  void SetEchoOptionsEnabled(bool enabled) override { options_enabled = enabled; }
  void SetChnListEnabled(bool enabled) override { list_enabled = enabled; }
  void SetChnListLines(const std::vector<std::string>& new_lines) override {
    lines = new_lines;
    // New lines drop the selection, so the controller has to select the line again after it
    // rewrites the list.
    selected = -1;
  }
  int ChnListIndex() const override { return selected; }
  // An index past the last line becomes -1, no selection; a negative one is kept as it is.
  void SetChnListIndex(int index) override { selected = index < int(lines.size()) ? index : -1; }

  struct Slider {
    // Stands until the first ShowSlider for this slider.
    int value = -999;
    std::string label;
  };
  std::string source_label;
  bool speed_button3_visible = false;
  std::array<Slider, 3> sliders{};
  bool panned = true;
  int echoes = kInitialEchoes;
  bool use_table = false;
  bool options_enabled = false;
  bool list_enabled = false;
  std::vector<std::string> lines;
  int selected = -1;
};

class FakeChords final : public ChordLink {
 public:
  int ChordTargetChannel() const override { return target; }
  void StopLooping() override { ++stop_looping; }
  void UncheckChords() override {}
  void SetChordsEnabled(bool) override {}
  // Counted from 1: a target of 11 makes the controller silence channel 10.
  int target = 1;
  int stop_looping = 0;
};

class FakeArpeggio final : public ArpeggioLink {
 public:
  bool ArpeggiatorChecked() const override { return checked; }
  bool checked = false;
};

// TfrmCTarget: keeps what it was opened with, answers from a script (then
// Cancel).
class ScriptedTarget final : public ChannelTargetDialog {
 public:
  std::optional<ChannelTarget> AskChannelTarget(TargetRole role, const ChannelTarget& start) override {
    opened.push_back({role, start});
    // The opening is recorded before this point, so a cancelled dialog counts in `opened` too. An
    // empty optional in the script also means Cancel, which allows a Cancel between two answers.
    if (script.empty()) return std::nullopt;
    const std::optional<ChannelTarget> next = script.front();
    script.pop_front();
    return next;
  }
  std::vector<std::pair<TargetRole, ChannelTarget>> opened;
  std::deque<std::optional<ChannelTarget>> script;
};

class EchoTest : public ::testing::Test {
 protected:
  // The links come through setters instead of EchoParts, so a test can take them away again with
  // nullptr.
  EchoTest() {
    controller_.SetChordLink(&chords_);
    controller_.SetArpeggioLink(&arpeggio_);
  }

  // The keyboards on `upper` and `lower`, the main window's start-up steps,
  // and nothing recorded yet.
  void StartUp(int upper = 0, int lower = 1) {
    keyboards_[keyboard::KeyboardId::Upper].channel = std::uint8_t(upper);
    keyboards_[keyboard::KeyboardId::Lower].channel = std::uint8_t(lower);
    // The chord target counts from 1, so it starts on the upper keyboard's own channel. A test
    // that wants another target has to set it after StartUp.
    chords_.target = upper + 1;
    controller_.FillSavedList();
    controller_.FollowUpperKeyboard();
    controller_.StartEchoTable();
    // Drops what the steps above sent. The controller itself is not rebuilt: a second StartUp in
    // the same test keeps, for example, the number of echoes set earlier.
    engine_.Take();
  }

  // Covers the entries in use, as many as the echoes setting says, not the whole table.
  std::vector<int> EchoChannels() const {
    std::vector<int> channels;
    for (int i = 0; i < controller_.Settings().echoes; ++i) channels.push_back(controller_.Table()[std::size_t(i)].channel);
    return channels;
  }

  vantel::test::TempDir folder_;
  keyboard::KeyboardState keyboards_;
  RecordingEngine engine_;
  RecordingView view_;
  VectorSavedList saved_list_;
  MadeUpPrograms programs_;
  ScriptedTarget target_;
  ScriptedNames names_;
  ScriptedFxDialogs dialogs_;
  FakeChords chords_;
  FakeArpeggio arpeggio_;
  // Declared last: members are built in order of declaration and destroyed in reverse, so
  // everything handed over here exists before the controller and outlives it.
  EchoController controller_{EchoParts{view_, saved_list_, engine_, keyboards_, programs_, target_, names_, dialogs_,
                                       folder_.path()}};
};

}  // namespace vantel::fxpages::echo::testing
