// Start-up and shutdown without the card manager.

#include <QTabBar>

#include "app/shell/keyboard/gm_names.hpp"
#include "tests/app/shell/shell_fixture.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Two output devices are present and there is no manager. The first one declared is device 0, the
// one the program opens by itself.
class ReducedModeTest : public ShellTest {
 protected:
  mm::LoopbackOutputPort through_{"Midi Through"};
  mm::LoopbackOutputPort synth_{"AWE32 MIDI Synth", 2};
};

TEST_F(ReducedModeTest, StartsWithTheDefaultsOfAnEmptySettingsFile) {
  // No VANTEL.INI has been written at this point, so each value checked here is a built-in
  // default.
  TfrmPiano& window = Start(false);
  const ApplicationState& state = window.State();
  const keyboard::KeyboardRecord& upper = state.keyboards[keyboard::KeyboardId::Upper];
  const keyboard::KeyboardRecord& lower = state.keyboards[keyboard::KeyboardId::Lower];
  EXPECT_FALSE(state.flags.manager_present);
  // Channels are stored from 0 and shown from 1: the upper keyboard's 0 appears as 1 in the
  // channel control and in the label.
  EXPECT_EQ(upper.channel, 0);
  EXPECT_EQ(upper.octave, 5);
  EXPECT_EQ(lower.channel, 1);
  EXPECT_EQ(lower.octave, 3);
  EXPECT_EQ(upper.bank, 0);
  EXPECT_EQ(upper.program, 0);
  EXPECT_EQ(lower.program, 0);
  EXPECT_TRUE(window.CheckBox1->isChecked());
  EXPECT_TRUE(state.flags.capture_keys);
  EXPECT_TRUE(state.show_hints);
  EXPECT_EQ(window.KeyboardPage->SpinChan->Value(), 1);
  EXPECT_EQ(window.KeyboardPage->SpinOctave->Value(), 5);
  EXPECT_EQ(window.LCChanText(), "for MIDI channel 1 -");
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(ReducedModeTest, OnlyKeyboardAndMidiFxAndTheGeneralMidiList) {
  TfrmPiano& window = Start(false);
  // The memory gauge is not created at all in this mode, rather than hidden. Code that uses the
  // pointer has to allow for null.
  EXPECT_EQ(window.RAMGauge, nullptr);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("RAMGauge")), nullptr);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("LAWERam")), nullptr);
  for (int page = 0; page < TfrmPiano::kPageCount; ++page) {
    // Pages 0 and 1 are the visible ones; from page 2 on the tabs are hidden.
    EXPECT_EQ(window.AWEBook->isTabVisible(page), page < 2) << page;
  }
  EXPECT_EQ(window.AWEBook->tabText(0), "Keyboard");
  EXPECT_EQ(window.AWEBook->tabText(1), "MIDI fx");
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("PanelSounds")), nullptr);

  QListWidget* programs = window.KeyboardPage->UInstr;
  // The list has one row per MIDI program, 0 to 127, so a row number can serve directly as the
  // program number.
  ASSERT_EQ(programs->count(), 128);
  EXPECT_EQ(programs->item(0)->text(), "000:Acoustic Grand Piano");
  EXPECT_EQ(programs->item(127)->text(), "127:Gunshot");
  EXPECT_EQ(programs->currentRow(), 0);

  // The output list holds the devices only; the first one is open.
  ASSERT_EQ(window.LMidiDevs->count(), 2);
  EXPECT_EQ(window.LMidiDevs->itemText(0), "Midi Through");
  EXPECT_EQ(window.LMidiDevs->itemText(1), "AWE32 MIDI Synth");
  // Stays at -1 although a device with AWE32 in its name is listed. In manager mode the same field
  // holds the number of such a device.
  EXPECT_EQ(window.State().flags.awe_out_device, -1);
  EXPECT_TRUE(notevia::MidiOpen());
  EXPECT_FALSE(notevia::UseAweMan());
}

// Pages are refused at three levels: the window's own page selection, the notebook's change
// handler, and a direct index change that goes round both. The handler looks at which notebook it
// is given, so the inner one may still go to its page 2.
TEST_F(ReducedModeTest, PagesFromSoundsOnAreRefused) {
  TfrmPiano& window = Start(false);
  EXPECT_TRUE(window.SelectPage(1));
  EXPECT_EQ(window.AWEBook->currentIndex(), 1);
  for (int page = 2; page < TfrmPiano::kPageCount; ++page) {
    EXPECT_FALSE(window.SelectPage(page)) << page;
    EXPECT_FALSE(window.AWEBookChange(window.AWEBook, page)) << page;
  }
  // The notebook accepts the call and then has to return to the last allowed page, which the loop
  // above left at 1.
  window.AWEBook->setCurrentIndex(4);  // not through the page change
  EXPECT_EQ(window.AWEBook->currentIndex(), 1);
  // The inner notebook is free.
  EXPECT_TRUE(window.AWEBookChange(window.TabMIDIFx, 2));
}

TEST_F(ReducedModeTest, StartSendsBothKeyboardsAndReverbDepth) {
  Start(false);
  // Start-up is over when Start returns, so the port holds the complete start sequence here.
  const std::vector<std::uint32_t> sent = ShortMessages(through_);
  // Bank and program of both keyboards, the lower (not current) first...
  EXPECT_THAT(sent, ::testing::IsSupersetOf({Short(0xB1, 0, 0), Short(0xC1, 0), Short(0xB0, 0, 0), Short(0xC0, 0)}));
  // ...and reverb depth 64 on both channels, last.
  ASSERT_GE(sent.size(), 2u);
  // These two are checked by position at the end of the list. The size check before them keeps
  // end() - 2 inside the vector.
  EXPECT_THAT(std::vector<std::uint32_t>(sent.end() - 2, sent.end()),
              ElementsAre(Short(0xB0, 91, 64), Short(0xB1, 91, 64)));
  // Only the opened device receives anything; the second port in the list must stay untouched.
  EXPECT_TRUE(synth_.Take().empty());
  // The reverb control has to agree with the depth that was sent.
  EXPECT_EQ(window_->KeyboardPage->Tuner(5)->Value(), 64);
}

TEST_F(ReducedModeTest, ShutdownWritesOnlyTheEntriesOfThisMode) {
  Start(false);
  // Both values differ from the defaults 1 and 5, so finding them in the file proves that the
  // controls' state was saved.
  window_->KeyboardPage->SpinChan->SetValue(16);
  window_->KeyboardPage->SpinOctave->SetValue(7);
  Stop();
  const std::string written = ProgramSettings();
  // Each fragment runs over several lines, so it fixes the order of the entries within a section
  // as well as their values. The lower keyboard was not touched and is written with its defaults,
  // channel 2 and octave 3.
  for (const char* expected : {"[Form positions]\r\nMain=", "[MIDI IN]\r\nKeybSplitLevel=36\r\n",
                               "[UpperKeyb]\r\nChan=16\r\nOctave=7\r\nBank=0\r\nInstr=0\r\n",
                               "[LowerKeyb]\r\nChan=2\r\nOctave=3\r\n", "[General]\r\nLastPage=0\r\nUsePCKeyb=1\r\n",
                               "LowerShit=0\r\n"}) {
    EXPECT_THAT(written, HasSubstr(expected));
  }
  // The names are searched for in the whole text, so a new entry of this mode whose name merely
  // contains one of them, such as Bass, would fail here too.
  for (const char* absent : {"SBPort", "EmuBase", "Treble", "Bass", "Reverb", "Chorus", "SBKPath", "[NRPNs]"}) {
    EXPECT_THAT(written, Not(HasSubstr(absent))) << absent;
  }
  // The files in the Windows folder must not even be created when there is no manager.
  EXPECT_FALSE(std::filesystem::exists(home_.Windows() / "PORTULA.INI"));
  EXPECT_FALSE(std::filesystem::exists(home_.Windows() / "SYSTEM.INI"));
  EXPECT_FALSE(std::filesystem::exists(home_.Windows() / "SBWIN.INI"));
}

TEST_F(ReducedModeTest, SavedKeyboardsAndPageComeBack) {
  // The values are chosen to test the reading: Chan=0x3 has a hexadecimal prefix, Instr=200 is
  // above the highest program, 127, and LastPage=3 names a page this mode does not show.
  TempHome::Write(home_.Home() / "VANTEL.INI",
                  "[UpperKeyb]\r\nChan=16\r\nOctave=2\r\nBank=8\r\nInstr=41\r\n"
                  "[LowerKeyb]\r\nChan=0x3\r\nInstr=200\r\n[General]\r\nUsePCKeyb=0\r\nShowHints=0\r\nLastPage=3\r\n");
  TfrmPiano& window = Start(false);
  const keyboard::KeyboardState& keyboards = window.State().keyboards;
  // The file counts channels from 1, so 16 is held as 15.
  EXPECT_EQ(keyboards[keyboard::KeyboardId::Upper].channel, 15);
  EXPECT_EQ(keyboards[keyboard::KeyboardId::Upper].program, 41);
  EXPECT_EQ(keyboards[keyboard::KeyboardId::Lower].channel, 2);
  EXPECT_EQ(keyboards[keyboard::KeyboardId::Lower].program, 127);  // kept within its range
  EXPECT_EQ(window.KeyboardPage->UInstr->currentRow(), 41);
  EXPECT_EQ(window.KeyboardPage->SUBank->Value(), 8);
  EXPECT_FALSE(window.CheckBox1->isChecked());
  EXPECT_FALSE(window.State().flags.capture_keys);
  EXPECT_FALSE(window.State().show_hints);
  EXPECT_EQ(window.AWEBook->currentIndex(), 0);  // no saved page in reduced mode
  // 0xCF is a program change on the sixteenth channel, so the saved channel and program were used
  // for the start-up messages and not just shown in the controls.
  EXPECT_THAT(ShortMessages(through_), ::testing::Contains(Short(0xCF, 41)));
  Stop();
  // Unchanged values go back as they came: the channel is turned from 15 into 16 again on writing.
  EXPECT_THAT(ProgramSettings(), HasSubstr("[UpperKeyb]\r\nChan=16\r\nOctave=2\r\nBank=8\r\nInstr=41\r\n"));
}

TEST_F(ReducedModeTest, SessionEndSavesWithoutHandingTheOutputBack) {
  TfrmPiano& window = Start(false);
  window.KeyboardPage->SpinOctave->SetValue(2);
  // Saves while the window lives on, unlike Stop. The file must be complete after this call, yet
  // the output stays open and the window is not torn down.
  window.SaveSettingsNow();
  EXPECT_THAT(ProgramSettings(), HasSubstr("[UpperKeyb]\r\nChan=1\r\nOctave=2\r\n"));
  EXPECT_TRUE(notevia::MidiOpen());
  EXPECT_FALSE(window.IsDestroyed());
}

// Declares no loopback ports, so the program finds an empty device list.
class NoOutputDeviceTest : public ShellTest {};

TEST_F(NoOutputDeviceTest, AnEmptyListShowsTheDeviceMessage) {
  TfrmPiano& window = Start(false);
  EXPECT_EQ(window.LMidiDevs->count(), 0);
  // Must stop the test when nothing was shown, since front() below needs at least one message.
  ASSERT_FALSE(messages_.Shown().empty());
  EXPECT_EQ(messages_.Shown().front().text, "Can't open this MIDI device. Choose another one.");
  EXPECT_EQ(messages_.Shown().front().kind, dialogs::MessageKind::Error);
}

}  // namespace
}  // namespace vantel::shell::testing
