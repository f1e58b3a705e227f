// The "Use MIDI IN" group's real controls, driven with mouse and keys: the
// logic behind them opens a loopback port with the engine's input callback,
// what the port plays comes back to a recording main window as MidiInNotify
// and goes on through the handler, as in the program.

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/midi_in/midi_in_group.hpp"
#include "app/midi_in/midi_in_logic.hpp"
#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/engine/window_recorder.hpp"

namespace vantel::midi_in {
namespace {

using keyboard::InputParams;
using keyboard::MessageKind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Joins the values with single spaces, so {9, 0, 60, 100} gives "9 0 60 100"; the separator is
// left out while the text is still empty.
std::string Numbers(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

// Records the calls the MIDI IN part makes; the rest must not happen.
class RecordingEngine final : public keyboard::KeyboardEngine {
 public:
  std::vector<std::string> calls;

  void MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1, std::int16_t data2) override {
    // The kind is the upper half of the MIDI status byte in decimal: a controller message, 0xB0,
    // is logged as 11, and channels count from 0.
    calls.push_back("msg " + Numbers({static_cast<int>(kind), channel, data1, data2}));
  }
  void FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note, std::int16_t velocity) override {
    calls.push_back("fx " + Numbers({static_cast<int>(kind), channel, note, velocity}));
  }
  void SetMidiInParams(const InputParams& p) override {
    // Also into the real callback, which plays what arrives.
    SETMIDIINPARAMS(p.output_channel, p.upper_channel, p.lower_channel, p.split_point, p.upper_velocity,
                    p.lower_velocity, p.upper_shift, p.lower_shift);
    calls.push_back("inparams " + Numbers({p.output_channel, p.upper_channel, p.lower_channel, p.split_point,
                                           p.upper_velocity, p.lower_velocity, p.upper_shift, p.lower_shift}));
  }
  bool StartMidi(std::int16_t) override { return false; }
  void EndMidi() override {}
  void SetUseAweMan(bool) override {}
  void MidiSetPatch(std::int16_t, std::int16_t) override {}
  void MidiPitchBend(std::int16_t, std::int16_t) override {}
  void Awe32Nrpn(std::int16_t, std::int16_t, std::int16_t) override {}
  void KeyWasUsed(bool) override {}
  void AweClearWav(std::int16_t, std::int16_t) override {}
  void ClearInstr(std::int16_t, std::int16_t) override {}
};

// Converts nothing, so pitch bends and controllers go on to the engine as they came. Error texts
// are kept, so that a test can show there were none.
class QuietLinks final : public NrpnConversions, public ProgramSelector, public MidiInDialogs {
 public:
  std::vector<std::string> errors;
  bool PitchBendConversionOn() const override { return false; }
  void ConvertPitchBend(int) override {}
  bool ConvertController(int, int, int) override { return false; }
  void EnableMidiInControls(bool) override {}
  void SelectProgramLine(int) override {}
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
};

class MidiInGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mm::SelectMidiBackend(mm::MidiBackendKind::kLoopback), mm::MmResult::kNoError);
    // The input callback posts to this window; with the handle set, what the port plays ends up in
    // the recorder.
    SETMAINHANDLE(main_window_.Handle());
    // The controls are connected before the setup is shown and applied, so the group already has
    // its controller when values change.
    group_.Connect(controller_);
    controller_.ShowMidiInSetup();
    controller_.ApplyMidiInSetup();
    controller_.CreateMidiInputs();
    group_.show();
    // The mouse and key events of the test need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group_));
    // Drops the calls of the start-up above, so the test compares only what the user's actions
    // cause.
    engine_.calls.clear();
  }
  // The handle and the parameters belong to the engine's callback, not to this fixture, so they
  // are put back for whatever runs next in the process.
  void TearDown() override {
    SETMAINHANDLE(0);
    SETMIDIINPARAMS(0, 0, 0, 0, 0, 0, 0, 0);
  }

  // What the main window does with message 2044.
  void DeliverNotifications() {
    // The recorder's list keeps growing, and seen_ remembers how far it was handled. A second call
    // therefore passes on only the new messages.
    const std::vector<win::Message>& delivered = main_window_.Pump();
    for (; seen_ < delivered.size(); ++seen_) {
      if (delivered[seen_].message == engine::ToNumber(engine::WindowMessage::MidiInNotify)) {
        controller_.MidiInNotify(static_cast<std::uint32_t>(delivered[seen_].lParam));
      }
    }
  }
  // Clicks 8 pixels from the left edge, on the box itself. The middle of a wide check box may lie
  // past its text, where Qt does not take the click.
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2)); }

  mm::LoopbackInputPort keys_{"Group Keys"};
  engine::testing::WindowRecorder main_window_;
  std::size_t seen_ = 0;
  keyboard::KeyboardState keyboards_;
  lifecycle::MidiInSetup setup_;
  keyboard::ApplicationFlags flags_;
  RecordingEngine engine_;
  QuietLinks links_;
  TMidiInGroup group_;
  // Declared last because it is built from the members above; it is also destroyed first, while
  // they still exist. The links object fills three roles and is passed three times.
  MidiInController controller_{
      MidiInParts{group_, engine_, keyboards_, setup_, flags_, links_, links_, links_, MidiInputOptions{}}};
};

TEST_F(MidiInGroupTest, UserTurnsTheInputOnPlaysThroughItAndTurnsItOff) {
  EXPECT_EQ(group_.objectName(), "GMidiIn");
  // The port of the fixture is the only one on loopback, and no device was saved, so the list has
  // one entry and none is selected.
  EXPECT_EQ(group_.cmbMidiIN->count(), 1);
  EXPECT_EQ(group_.cmbMidiIN->currentIndex(), -1);
  EXPECT_FALSE(group_.cmbMidiIN->isEnabled());
  EXPECT_FALSE(group_.cbSplit->isEnabled());
  EXPECT_FALSE(group_.SSplit->isEnabled());
  EXPECT_EQ(group_.LSplit->text(), "C5");

  Click(group_.cbMIDIIN);
  EXPECT_TRUE(group_.cbMIDIIN->isChecked());
  EXPECT_TRUE(group_.cmbMidiIN->isEnabled());
  EXPECT_TRUE(group_.ckNoteVel->isEnabled());
  EXPECT_TRUE(group_.cbSplit->isEnabled());

  // The device is chosen from the list with the keyboard.
  group_.cmbMidiIN->setFocus();
  // Down moves from no selection (-1) to the first entry, and the change handler opens that
  // device.
  QTest::keyClick(group_.cmbMidiIN, Qt::Key_Down);
  ASSERT_EQ(group_.cmbMidiIN->currentIndex(), 0);
  ASSERT_EQ(controller_.CurrentInput(), 0);
  EXPECT_EQ(setup_.driver, "Group Keys");

  // The status is the lowest byte: 0x90, then 0x3C = 60, then 0x64 = 100.
  keys_.SendShort(0x643C90);  // note on 60, velocity 100, channel 1
  keys_.SendShort(0x0107B0);  // volume 1
  DeliverNotifications();
  // The note reaches the engine only through the effects call, since the callback itself plays it;
  // the volume message goes through MidiMsg.
  EXPECT_THAT(engine_.calls, ElementsAre("fx 9 0 60 100", "msg 11 0 7 1"));
  engine_.calls.clear();

  Click(group_.cbSplit);
  EXPECT_TRUE(group_.SSplit->isEnabled());
  EXPECT_TRUE(group_.UpOct->isEnabled());
  group_.SSplit->setFocus();
  QTest::keyClick(group_.SSplit, Qt::Key_Right);
  EXPECT_EQ(group_.LSplit->text(), "C#5");
  QTest::keyClick(group_.UpOct, Qt::Key_Up);
  // Each action sends one call with a single place of its own. Checking the split sends 60, one
  // step right sends 61 in the same place, and the upper octave goes into place 7.
  EXPECT_THAT(engine_.calls, ElementsAre("inparams 130 130 130 60 130 130 130 130",
                                         "inparams 130 130 130 61 130 130 130 130",
                                         "inparams 130 130 130 130 130 130 1 130"));
  engine_.calls.clear();

  // Split at 61, upper shift +1: note 62 plays an octave up.
  keys_.SendShort(0x403E90);
  DeliverNotifications();
  // 0x3E is 62, which is not below 61 and so belongs to the upper part: 62 + 12 = 74. The velocity
  // 0x40 = 64 is unchanged. The split still holds although the later octave call carried 130 in
  // its place.
  EXPECT_THAT(engine_.calls, ElementsAre("fx 9 0 74 64"));
  engine_.calls.clear();

  Click(group_.cbMIDIIN);
  EXPECT_FALSE(group_.cbMIDIIN->isChecked());
  EXPECT_FALSE(group_.cbSplit->isChecked());
  EXPECT_FALSE(group_.SSplit->isEnabled());
  EXPECT_FALSE(group_.cmbMidiIN->isEnabled());
  EXPECT_EQ(controller_.CurrentInput(), -1);
  EXPECT_FALSE(controller_.MidiInputs().front()->IsOpen());
  // -1 in the fourth place switches the split off. Turning the input off has to send it, or the
  // callback would go on splitting by 61.
  EXPECT_THAT(engine_.calls, Contains("inparams 130 130 130 -1 130 130 130 130"));
  EXPECT_THAT(links_.errors, IsEmpty());
}

}  // namespace
}  // namespace vantel::midi_in
