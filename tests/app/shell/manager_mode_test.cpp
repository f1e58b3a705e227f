// Start-up and shutdown with the card manager: the scripted libaweman.so of
// the bridge tests stands in for the real one.

#include "bridge/aweman_abi.h"
#include "tests/app/shell/scripted_manager.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "tests/bridge/fake_aweman.h"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The settings files are written in SetUp, but the window is started by each test, so a test can
// still change the manager's version or queue a failure before start-up reads them.
class ManagerModeTest : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.Loaded()) << "the scripted manager is not on VANTEL_LIBRARY_PATH";
    // 1.43 is accepted as new drivers; 1.42, used further down, is not.
    manager_->set_version(1, 43);
    TempHome::Write(home_.Home() / "VANTEL.INI", std::string(kSettings));
    TempHome::Write(home_.Windows() / "SYSTEM.INI", std::string(kSystem));
  }

  // The port values are hexadecimal without a prefix: 620 is read as 0x620 and 240 as 0x240.
  static constexpr std::string_view kSettings = "[General]\r\nEmuBase=620\r\nLastPage=5\r\n";
  static constexpr std::string_view kSystem = "[sndblst.drv]\r\nPort=240\r\nMasterVolume=20,20\r\n";

  ScriptedManager manager_;
  // The order of these three members sets the device numbers: 0, 1 and 2. Tests below rely on it,
  // so a port added in front would shift their expected indexes.
  mm::LoopbackOutputPort through_{"Midi Through"};
  mm::LoopbackOutputPort card_{"SB AWE32 Synth", 2};
  mm::LoopbackOutputPort second_card_{"AWE32 MIDI Synth", 2};
};

TEST_F(ManagerModeTest, AllPagesAndTheManagerRoute) {
  TfrmPiano& window = Start(true);
  const ApplicationState& state = window.State();
  EXPECT_TRUE(state.flags.manager_present);
  EXPECT_TRUE(state.new_drivers);
  EXPECT_EQ(state.manager_version_text, "Using AWEMAN.DLL version 1.43");
  EXPECT_TRUE(messages_.Shown().empty());
  for (int page = 0; page < TfrmPiano::kPageCount; ++page) EXPECT_TRUE(window.AWEBook->isTabVisible(page));
  EXPECT_NE(window.RAMGauge, nullptr);
  EXPECT_EQ(window.AWEBook->currentIndex(), 5);  // [General] LastPage
  EXPECT_EQ(window.HelpContext(), 15);
  EXPECT_TRUE(notevia::UseAweMan());
  // The start state went to the manager, not to a device.
  EXPECT_THAT(manager_.Sent(), ::testing::Contains(Short(0xB0, 91, 64)));
  // The card's own MIDI port stays silent, because with the manager route in use the messages
  // bypass it.
  EXPECT_TRUE(card_.Take().empty());
}

TEST_F(ManagerModeTest, BaseAddressesFromSystemIniReachPortulaOnly) {
  TfrmPiano& window = Start(true);
  // The two addresses have different sources: the SB port comes from SYSTEM.INI and the EMU base
  // from VANTEL.INI.
  EXPECT_EQ(window.State().ports.sb_port, 0x240);
  EXPECT_EQ(window.State().ports.emu_base, 0x620);
  // Start-up must leave the program's own settings file exactly as it was; the combined addresses
  // are written to PORTULA.INI.
  EXPECT_EQ(ProgramSettings(), kSettings);
  const settings::SettingsFile portula(home_.Windows() / "PORTULA.INI");
  EXPECT_EQ(portula.ReadText("Ports", "SBPort"), "240");
  EXPECT_EQ(portula.ReadText("Ports", "EmuBase"), "620");
}

TEST_F(ManagerModeTest, TheFirstCardDeviceWins) {
  TfrmPiano& window = Start(true);
  // This is a device number, not a list row. The manager entry takes row 0, so device 1 stands in
  // row 2 and three devices make four rows.
  EXPECT_EQ(window.State().flags.awe_out_device, 1);
  ASSERT_EQ(window.LMidiDevs->count(), 4);
  EXPECT_EQ(window.LMidiDevs->itemText(0), "-- AWE Manager method --");
  EXPECT_EQ(window.LMidiDevs->itemText(2), "SB AWE32 Synth");
  EXPECT_EQ(window.LMidiDevs->currentIndex(), 0);
}

TEST_F(ManagerModeTest, OldManagerIsWarnedAboutOnce) {
  // Replaces the version from SetUp; it must come before Start, which asks for it.
  manager_->set_version(1, 42);
  TfrmPiano& window = Start(true);
  EXPECT_FALSE(window.State().new_drivers);
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.Shown()[0].kind, dialogs::MessageKind::Warning);
  EXPECT_THAT(messages_.Shown()[0].text, HasSubstr("Warning: you have too old AWE32 drivers installed.\r"));
}

TEST_F(ManagerModeTest, AManagerThatWillNotOpenMeansReducedMode) {
  // Makes the manager's open call fail although its library loads, which is a different path from
  // having no manager at all.
  manager_->queue_result(AWEMAN_OPEN, AWEMAN_ERR_NO_CARD);
  TSplashScreen splash;
  // A Qt child counts as visible only while its parents are shown, so the splash must be up for
  // the label checks to mean anything.
  splash.ShowNow();
  EXPECT_FALSE(splash.LNotAWE32()->isVisible());
  TfrmPiano& window = Start(true, &splash);
  EXPECT_TRUE(splash.LNotAWE32()->isVisible());
  EXPECT_EQ(splash.LNotAWE32()->text(), "Cannot open AWEMAN.DLL");
  EXPECT_FALSE(window.State().flags.manager_present);
  EXPECT_FALSE(window.AWEBook->isTabVisible(2));
  // Without the manager entry the devices move up one row, and device 0 is first again.
  EXPECT_EQ(window.LMidiDevs->itemText(0), "Midi Through");
}

TEST_F(ManagerModeTest, SwitchingAwayHandsTheCardDeviceBack) {
  TfrmPiano& window = Start(true);
  // Row 2 is device 1, the card's port.
  window.LMidiDevs->setCurrentIndex(2);  // what the user's choice leaves...
  window.Keyboard().LMidiDevsChange();    // ...and its handler
  EXPECT_TRUE(notevia::MidiOpen());
  // Reading also empties the port, so the last check of this test sees only what came after this
  // point.
  EXPECT_THAT(ShortMessages(card_), ::testing::Contains(Short(0xC0, 0)));

  // Losing the focus closes the port and falls back to the manager route. The chosen row is kept,
  // which is how activation knows what to reopen.
  window.ApplicationDeactivate();
  EXPECT_FALSE(notevia::MidiOpen());
  EXPECT_TRUE(notevia::UseAweMan());

  window.ApplicationActivate();
  EXPECT_TRUE(notevia::MidiOpen());
  EXPECT_FALSE(notevia::UseAweMan());
  EXPECT_EQ(window.LMidiDevs->currentIndex(), 2);
  EXPECT_TRUE(ShortMessages(card_).empty());  // reopened without resending the keyboards
}

TEST_F(ManagerModeTest, ShutdownSilencesEveryChannelThenClosesTheManager) {
  ::setenv("VANTEL_SYSTEM_VERSION", "4.0", 1);
  Start(true);
  EXPECT_TRUE(window_->State().windows_not_3);
  // Forgets the start-up traffic, so the comparison below can demand the exact shutdown sequence.
  manager_->reset();
  Stop();
  std::vector<std::uint32_t> expected;
  // For each of the 16 channels, controller 123 ends the sounding notes and 121 then resets the
  // controllers, making 32 messages in this order.
  for (std::uint8_t channel = 0; channel < 16; ++channel) {
    expected.push_back(Short(0xB0 | channel, 123, 0));
    expected.push_back(Short(0xB0 | channel, 121, 0));
  }
  EXPECT_EQ(manager_.Sent(), expected);
  // Guards the call to back(), which is undefined on an empty list.
  ASSERT_FALSE(manager_.Calls().empty());
  EXPECT_EQ(manager_.Calls().back().message, AWEMAN_CLOSE);
  // SYSTEM.INI is read for the port but must not be changed by a whole run.
  EXPECT_EQ(TempHome::Read(home_.Windows() / "SYSTEM.INI"), kSystem);
  // The Mixer page's digital tone, the FX Manager's variations and the
  // Sounds page's browser folder too (it started on C:\).
  EXPECT_THAT(ProgramSettings(), HasSubstr("[General]\r\nEmuBase=620\r\nLastPage=5\r\nTreble=6\r\nBass=6\r\n"
                                           "Reverb=0\r\nChorus=0\r\nSBKPath=C:\\\r\nUsePCKeyb=1\r\n"));
}

}  // namespace
}  // namespace vantel::shell::testing
