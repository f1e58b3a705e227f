// A MIDI keyboard and the NRPN page in the main window, in manager mode: the
// keyboard is an in-process loopback port that the window opens through
// "Use MIDI IN" as it would a real one, the engine's real input callback
// plays and posts what arrives, and the scripted card manager records every
// message that reaches the card.

#include <QTest>

#include "app/midi_in/midi_in_group.hpp"
#include "bridge/aweman_abi.h"
#include "tests/app/shell/scripted_manager.hpp"
#include "tests/app/shell/shell_fixture.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::uint32_t Cc(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
  return Short(0xB0 | channel, controller, value);
}
// AWE32DATAENTRY on the wire: value + 8192 as data entry MSB and LSB.
std::vector<std::uint32_t> DataEntry(std::uint8_t channel, int value) {
  const int wire = value + 8192;
  return {Cc(channel, 6, std::uint8_t(wire >> 7)), Cc(channel, 38, std::uint8_t(wire & 0x7F))};
}

class MidiKeyboardWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.Loaded()) << "the scripted manager is not on VANTEL_LIBRARY_PATH";
    manager_->set_version(1, 43);
  }

  // The window with the keyboard "Keys" saved as the MIDI IN device in use,
  // shown (its first showing opens the device), on the NRPN page.
  void Open(const std::string& midi_in_settings = {}) {
    TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nEmuBase=620\r\nLastPage=3\r\n[MIDI IN]\r\n"
                                                 "Driver=Keys\r\nUseIt=1\r\n" + midi_in_settings);
    Start(true);
    window_->show();
    ASSERT_TRUE(WaitUntil([&] { return window_->MidiIn().CurrentInput() >= 0; })) << "the keyboard was not opened";
    manager_->reset();
  }

  // What reached the card once `count` messages have (or the time is up).
  std::vector<std::uint32_t> CardReceives(std::size_t count) {
    WaitUntil([&] { return manager_.Sent().size() >= count; });
    // Nothing more is on its way.
    WaitUntil([] { return false; }, 50);
    return manager_.Sent();
  }

  midi_in::TMidiInGroup& Group() { return *window_->KeyboardPage->GMidiIn; }

  ScriptedManager manager_;
  mm::LoopbackInputPort keys_{"Keys"};
};

TEST_F(MidiKeyboardWindowTest, PitchBendDrivesTheChosenNrpnOnTheCurrentKeyboardsChannel) {
  ASSERT_NO_FATAL_FAILURE(Open());
  nrpn::TNrpnPage& page = *window_->NrpnPage;
  ASSERT_TRUE(page.cbConvert->isEnabled());
  page.cbNRPN->setCurrentIndex(16);
  emit page.cbNRPN->activated(16);  // "16: Initial pitch"
  page.cbConvert->click();
  EXPECT_EQ(page.LDErange->text(), "(-8192,8192)");

  struct Row {
    int bend;
    int value;
  };
  // The wheel's ends and centre meet the range's ends and centre; +8192
  // cannot be sent as data entry and goes out as the largest value.
  for (const Row row : {Row{0, -8192}, Row{8192, 0}, Row{16383, 8191}}) {
    SCOPED_TRACE(row.bend);
    manager_->reset();
    keys_.SendShort(Short(0xE4, std::uint8_t(row.bend & 0x7F), std::uint8_t(row.bend >> 7)));
    // The parameter is selected again before each value (the Keyboard page
    // selects RPN 0 on the same channel now and then); no bend reaches the
    // card.
    std::vector<std::uint32_t> expected{Cc(0, 99, 127), Cc(0, 98, 16)};
    for (const std::uint32_t message : DataEntry(0, row.value)) expected.push_back(message);
    EXPECT_THAT(CardReceives(expected.size()), ElementsAreArray(expected));
  }

  // Without the conversion the bend is the keyboard's bend again.
  page.cbConvert->click();
  manager_->reset();
  keys_.SendShort(Short(0xE4, 0x00, 0x40));
  EXPECT_THAT(CardReceives(1), ElementsAre(Short(0xE0, 0x00, 0x40)));
}

TEST_F(MidiKeyboardWindowTest, ASliderDragSelectsItsNrpnOnceAndThenSendsValuesOnly) {
  ASSERT_NO_FATAL_FAILURE(Open());
  controls::TNewSlider* slider = window_->NrpnPage->Slider(3);  // "03: LFO2 freq", 0..127
  ASSERT_TRUE(slider->isVisible());
  const int middle_y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->contentsRect().left() + 3, middle_y));
  QTest::mouseMove(slider, QPoint(slider->width() + 20, middle_y));
  QTest::mouseMove(slider, QPoint(slider->width() / 2, middle_y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, middle_y));

  const std::vector<std::uint32_t> sent = manager_.Sent();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_THAT(std::vector(sent.begin(), sent.begin() + 4),
              ElementsAre(Cc(0, 99, 127), Cc(0, 98, 3), Cc(0, 6, 64), Cc(0, 38, 127)));
  for (std::size_t i = 2; i < sent.size(); i += 2) {
    EXPECT_EQ(sent[i] & 0xFFFF, Cc(0, 6, 0) & 0xFFFF) << i;
    EXPECT_EQ(sent[i + 1] & 0xFFFF, Cc(0, 38, 0) & 0xFFFF) << i;
  }
  EXPECT_THAT(std::vector(sent.end() - 2, sent.end()), ElementsAreArray(DataEntry(0, slider->Value())));
}

TEST_F(MidiKeyboardWindowTest, AHeldNoteEndsWhereItPlayedWhileTheSplitMoves) {
  // Split at C5, lower keys (the lower keyboard, channel 2) an octave down.
  ASSERT_NO_FATAL_FAILURE(Open("KeybSplitLevel=60\r\nLowerShit=-1\r\n"));
  ASSERT_TRUE(Group().cbSplit->isChecked());
  keys_.SendShort(Short(0x90, 60, 100));
  EXPECT_THAT(CardReceives(1), ElementsAre(Short(0x91, 48, 100)));

  // The split moves below the held key, which now belongs to the upper
  // keys; its release still ends the note it started.
  Group().SSplit->SetValue(50);
  manager_->reset();
  keys_.SendShort(Short(0x80, 60, 64));
  EXPECT_THAT(CardReceives(1), ElementsAre(Short(0x81, 48, 64)));
  manager_->reset();
  keys_.SendShort(Short(0x90, 60, 100));
  EXPECT_THAT(CardReceives(1), ElementsAre(Short(0x90, 60, 100)));
}

TEST_F(MidiKeyboardWindowTest, UncheckingUseMidiInTurnsTheSplitOffClosesTheKeyboardAndIsSaved) {
  ASSERT_NO_FATAL_FAILURE(Open("KeybSplitLevel=60\r\n"));
  ASSERT_TRUE(Group().cbSplit->isChecked());
  Group().cbMIDIIN->click();
  EXPECT_FALSE(Group().cbSplit->isChecked());
  EXPECT_FALSE(Group().cmbMidiIN->isEnabled());
  EXPECT_FALSE(window_->NrpnPage->cbConvert->isEnabled());
  keys_.SendShort(Short(0x90, 60, 100));
  WaitUntil([] { return false; }, 300);
  EXPECT_THAT(manager_.Sent(), ::testing::IsEmpty());

  Stop();
  EXPECT_THAT(ProgramSettings(), HasSubstr("KeybSplitLevel=-1\r\n"));
  EXPECT_THAT(ProgramSettings(), HasSubstr("UseIt=0\r\n"));
}

}  // namespace
}  // namespace vantel::shell::testing
