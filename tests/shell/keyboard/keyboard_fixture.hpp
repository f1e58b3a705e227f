/*
 * Test doubles that note down what the page does, a fixture that joins them to a real controller,
 * and helpers that build key messages. A test sets state, flags or view fields, calls a handler on
 * the controller, then reads what came out. The engine and the collaborators keep separate lists,
 * so order can be checked within either list but not between the two. The view mostly keeps the
 * last value set and also answers the controller's questions, so fields such as the pedal and the
 * output entry must be set before the handler runs.
 */
#pragma once

// A Keyboard page over a recording engine and a recording view. The engine
// writes each call as one short line ("cc 1 7 90" is controller 7 = 90 on
// channel 1), so a test compares whole sequences and a failure shows them.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/shell/keyboard/gm_names.hpp"
#include "app/shell/keyboard/keyboard_logic.hpp"

namespace vantel::keyboard::testing {

class RecordingEngine final : public KeyboardEngine {
 public:
  std::vector<std::string> calls;
  // StartMidi logs the attempt before returning this, so a refused device still leaves its "start"
  // line.
  bool start_succeeds = true;

  // Empties the log as it returns it, so the next expectation sees only later calls. Tests also
  // call it just to drop the traffic of their setup.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  bool StartMidi(std::int16_t device) override {
    Log("start " + std::to_string(device));
    return start_succeeds;
  }
  void EndMidi() override { Log("end"); }
  void SetUseAweMan(bool on) override { Log(on ? "aweman 1" : "aweman 0"); }
  void MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1, std::int16_t data2) override {
    Log(KindName(kind) + " " + Numbers({channel, data1, data2}));
  }
  void MidiSetPatch(std::int16_t channel, std::int16_t program) override {
    Log("patch " + Numbers({channel, program}));
  }
  void MidiPitchBend(std::int16_t channel, std::int16_t value) override { Log("bend " + Numbers({channel, value})); }
  void Awe32Nrpn(std::int16_t channel, std::int16_t parameter, std::int16_t value) override {
    Log("nrpn " + Numbers({channel, parameter, value}));
  }
  void FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note, std::int16_t velocity) override {
    Log("fx " + KindName(kind) + " " + Numbers({channel, note, velocity}));
  }
  void KeyWasUsed(bool used) override { Log(used ? "used 1" : "used 0"); }
  // The order of the eight numbers is fixed here and tests rely on it: in "inparams 130 130 130
  // 130 64 130 130 130" the 64 stands fifth, so it is the upper velocity.
  void SetMidiInParams(const InputParams& p) override {
    Log("inparams " + Numbers({p.output_channel, p.upper_channel, p.lower_channel, p.split_point,
                               p.upper_velocity, p.lower_velocity, p.upper_shift, p.lower_shift}));
  }
  void AweClearWav(std::int16_t bank, std::int16_t program) override { Log("clearwav " + Numbers({bank, program})); }
  void ClearInstr(std::int16_t bank, std::int16_t preset) override { Log("clearinstr " + Numbers({bank, preset})); }

 private:
  void Log(std::string line) { calls.push_back(std::move(line)); }
  static std::string KindName(MessageKind kind) {
    switch (kind) {
      case MessageKind::NoteOn: return "on";
      case MessageKind::NoteOff: return "off";
      case MessageKind::Controller: return "cc";
      default: return "kind" + std::to_string(static_cast<int>(kind));
    }
  }
  // A separator goes in only once there is text, so {1, 7, 90} gives "1 7 90" with no space at
  // either end.
  static std::string Numbers(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
  }
};

class RecordingView final : public KeyboardView {
 public:
  // No control is set to -1 by the values the tests use, so a -1 left here shows that the handler
  // did not touch that control.
  int octave = -1, pb_senz = -1, bend = -1, velocity = -1, spin_chan = -1, bank = -1, instr = -1;
  std::string nvel, lkeys, lkeys2, lcchan, lredir, glyph, glyph2;
  std::vector<std::string> program_lines = GeneralMidiProgramList();
  bool instr_clear_enabled = false;
  std::array<int, kControllerCount> knobs{-1, -1, -1, -1, -1, -1, -1};
  bool pedal = false;
  // Works both ways: the test picks the entry the controller will read, and ClearOutputSelection
  // turns it into -1.
  int output_entry = 0;
  // Keeps each call instead of the last one, so a test can tell one update from several or none.
  std::vector<NrpnValues> nrpn_shown;
  int cnrpns_cleared = 0;
  std::vector<std::string> errors;

  void SetSpinOctave(int v) override { octave = v; }
  void SetSpinPbSenz(int v) override { pb_senz = v; }
  void SetSLBend(int v) override { bend = v; }
  void SetSNVel(int v) override { velocity = v; }
  void SetNVel(std::string_view text) override { nvel = text; }
  void SetSpinChan(int v) override { spin_chan = v; }
  void SetSUBank(int v) override { bank = v; }
  void SetUInstrSelection(int line) override { instr = line; }
  // The lower bound is checked before the cast, because -1 as std::size_t would index far past the
  // end.
  std::string UInstrLine(int line) const override {
    return line >= 0 && line < static_cast<int>(program_lines.size()) ? program_lines[static_cast<std::size_t>(line)]
                                                                      : std::string();
  }
  void SetBInstClearEnabled(bool enabled) override { instr_clear_enabled = enabled; }
  void SetKnob(int index, int value) override {
    // ASSERT_TRUE returns from this function when it fails, so a bad index is reported and never
    // reaches the array.
    ASSERT_TRUE(HasKnob(index)) << index;
    knobs[static_cast<std::size_t>(index)] = value;
  }
  bool CPedalChecked() const override { return pedal; }
  void SetCPedal(bool checked) override { pedal = checked; }
  void SetLKeys(std::string_view text) override { lkeys = text; }
  void SetLKeys2(std::string_view text) override { lkeys2 = text; }
  void SetLCChan(std::string_view text) override { lcchan = text; }
  void SetLRedir(std::string_view text) override { lredir = text; }
  void SetSeleKeybGlyph(std::string_view resource) override { glyph = resource; }
  void SetSeleKeyb2Glyph(std::string_view resource) override { glyph2 = resource; }
  int SelectedOutputEntry() const override { return output_entry; }
  void ClearOutputSelection() override { output_entry = -1; }
  void ShowNrpnSliders(const NrpnValues& values) override { nrpn_shown.push_back(values); }
  void ClearCNRPNSSelection() override { ++cnrpns_cleared; }
  void ShowOutputDeviceError(std::string_view text) override { errors.emplace_back(text); }
};

class RecordingCollaborators final : public KeyboardCollaborators {
 public:
  std::vector<std::string> calls;
  bool use_midi_in = false;

  void RefreshBankDisplay() override { calls.push_back("refresh"); }
  void EffectsFollowChannel(KeyboardId keyboard, int old_channel, int new_channel) override {
    calls.push_back("follow " + std::to_string(IndexOf(keyboard)) + " " + std::to_string(old_channel) + " " +
                    std::to_string(new_channel));
  }
  void RebuildEchoTableIfSource(int channel) override { calls.push_back("echo " + std::to_string(channel)); }
  bool MidiInUseIt() const override { return use_midi_in; }
  void ShowVelocityOverride(bool on) override { calls.push_back(on ? "override 1" : "override 0"); }
};

class KeyboardPage : public ::testing::Test {
 protected:
  KeyboardPage() { flags.capture_keys = true; }

  KeyboardState state;
  ApplicationFlags flags;
  RecordingEngine engine;
  RecordingView view;
  RecordingCollaborators others;
  // Declared last because it is built from references to the members above; they must exist before
  // it and outlive it.
  KeyboardController page{state, flags, engine, view, others};
};

// The key data is the same for each key, so only the key argument tells two messages apart. Repeat
// adds just the previous-state bit to it.
inline KeyMessage Press(std::uint16_t key, KeyModifiers modifiers = {}) {
  return {KeyEvent::Down, key, 0x001E0001u, modifiers};
}
inline KeyMessage Repeat(std::uint16_t key) { return {KeyEvent::Down, key, 0x001E0001u | kKeyDataPreviousState, {}}; }
inline KeyMessage Release(std::uint16_t key, KeyModifiers modifiers = {}) {
  return {KeyEvent::Up, key, 0xC01E0001u, modifiers};
}

}  // namespace vantel::keyboard::testing
