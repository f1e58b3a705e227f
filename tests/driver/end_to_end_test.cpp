// The whole road on the JACK test server: the virtual card awe32d and the
// driver host portula run as users start them; this test, as another
// program, plays a reverb .syx file and a user-bank message to "AWE32
// Special SysEx driver"; awe32ctl then shows the card holding them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "card/emu8000_tables.hpp"
#include "sysex/messages.hpp"
#include "sysex/syx_file.hpp"
#include "tests/driver/driver_fixture.hpp"
#include "tests/driver/program.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::driver::testing {
namespace {

using ::testing::HasSubstr;

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VANTEL_TEST_JACK") == nullptr) GTEST_SKIP() << "needs the JACK test server (./test.sh)";
    ASSERT_EQ(mm::ActiveMidiBackend(), mm::MidiBackendKind::kJack);
  }

  std::vector<std::string> Environment() const {
    return {"VANTEL_HOME=" + home_.Path().string(), "AWE32_SOCKET=" + (home_.Path() / "card" / "card.sock").string(),
            "VANTEL_MIDI=jack", "VANTEL_PORTIO=card"};
  }
  // awe32ctl's answer, once it exits with 0.
  std::optional<std::string> Ask(std::vector<std::string> arguments) const {
    Program control(AWE32CTL, std::move(arguments), Environment(), home_.Path());
    if (control.Wait() != 0) return std::nullopt;
    return control.Output();
  }

  TemporaryHome home_;
  // portula opens the manager for the user bank; had the test's card not
  // answered, the manager would have started one in the home folder.
  vcard::test::CardCleanup cards_{home_.Path()};
};

// "reverb 07: 0x57/data1 = 0x7204", as awe32ctl regs prints each word.
std::string ReverbLine(int index, std::uint16_t value) {
  const card::EmuRegister& reg = card::ReverbRegisters[static_cast<std::size_t>(index)];
  char line[64];
  std::snprintf(line, sizeof line, "reverb %02d: 0x%02X/data%d = 0x%04X", index, reg.pointer,
                reg.port == card::EmuData1 ? 1 : 2, value);
  return line;
}

TEST_F(EndToEndTest, ASequencersMessagesReachTheVirtualCard) {
  Program card(AWE32D, {"--audio", "null"}, Environment(), home_.Path());
  ASSERT_TRUE(WaitFor([&] { return Ask({"status"}).has_value(); })) << card.Errors();
  Program portula(PORTULA_PROGRAM, {}, Environment(), home_.Path());
  std::int32_t device = -1;
  ASSERT_TRUE(WaitFor([&] { return (device = OutputNamed("AWE32 Special SysEx driver")) >= 0; }))
      << portula.Errors();
  mm::MidiOutHandle output = 0;
  ASSERT_EQ(mm::MidiOutOpen(&output, device), mm::MmResult::kNoError);

  // A reverb .syx file as Vantel saves it, played as a sequencer would.
  const card::ReverbBlock& reverb = card::ReverbPresets[6];
  const auto syx = home_.Path() / "DELAY.SYX";
  ASSERT_FALSE(sysex::WriteSyxFile(syx, sysex::BuildReverbSysEx(reverb)));
  PlayLong(output, BytesOf(ReadAll(syx)));
  std::optional<std::string> registers;
  EXPECT_TRUE(WaitFor([&] {
    registers = Ask({"regs"});
    return registers && registers->find(ReverbLine(27, reverb[27])) != std::string::npos;
  })) << (registers ? *registers : "awe32ctl failed");
  for (int i = 0; i < 28; ++i) EXPECT_THAT(registers.value_or(""), HasSubstr(ReverbLine(i, reverb[i])));

  // A user bank from a small SoundFont in the home folder (C:\).
  test::FixtureFont font;
  font.name = "Driver test bank";
  test::FixturePreset sine;
  sine.name = "Driver sine";
  test::FixturePreset saw;
  saw.name = "Driver saw";
  saw.program = 5;
  saw.waveform = test::Waveform::Saw;
  font.presets = {sine, saw};
  test::WriteFile(home_.Path() / "TINY.SF2", test::BuildSf2(font));
  PlayLong(output, UserBankMessage(3, "C:\\TINY.SF2"));
  std::optional<std::string> presets;
  EXPECT_TRUE(WaitFor([&] {
    presets = Ask({"presets", "3"});
    return presets && presets->find("Driver saw") != std::string::npos;
  })) << portula.Errors();
  EXPECT_THAT(presets.value_or(""), HasSubstr("Driver sine"));
  EXPECT_THAT(Ask({"status"}).value_or(""), HasSubstr("\"Driver test bank\""));
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User03"), "C:\\TINY.SF2");
  mm::MidiOutClose(output);

  portula.Signal(SIGTERM);
  EXPECT_EQ(portula.Wait(), 0) << portula.Errors();
  EXPECT_EQ(portula.Errors(), "") << "no failure on the way";
  card.Signal(SIGTERM);
  EXPECT_EQ(card.Wait(), 0) << card.Errors();
}

// What a sequencer's user reads on portula's console when a user bank does
// not fit into the card's sample memory: the driver's text, then the card's
// reason, as the card gave it.
TEST_F(EndToEndTest, ABankTooLargeForTheCardIsRefusedWithTheCardsReason) {
  Program card(AWE32D, {"--audio", "null", "--dram", "1"}, Environment(), home_.Path());
  ASSERT_TRUE(WaitFor([&] { return Ask({"status"}).has_value(); })) << card.Errors();
  Program portula(PORTULA_PROGRAM, {}, Environment(), home_.Path());
  std::int32_t device = -1;
  ASSERT_TRUE(WaitFor([&] { return (device = OutputNamed("AWE32 Special SysEx driver")) >= 0; }))
      << portula.Errors();
  mm::MidiOutHandle output = 0;
  ASSERT_EQ(mm::MidiOutOpen(&output, device), mm::MmResult::kNoError);

  test::FixtureFont font;  // three presets of 1.2 MB each
  font.name = "Big bank";
  for (const char* name : {"One", "Two", "Three"}) {
    test::FixturePreset preset;
    preset.name = name;
    preset.program = static_cast<std::uint16_t>(font.presets.size());
    font.presets.push_back(preset);
  }
  font.sample_frames = 600000;
  test::WriteFile(home_.Path() / "BIG.SF2", test::BuildSf2(font));
  PlayLong(output, UserBankMessage(3, "C:\\BIG.SF2"));
  const std::string reason = "not enough sample memory: needs 3.4 MB, 1.0 MB free \u2014 start the card with --dram 4";
  EXPECT_TRUE(WaitFor([&] { return portula.Errors().find(reason) != std::string::npos; })) << portula.Errors();
  EXPECT_THAT(portula.Errors(), HasSubstr("Cannot load C:\\BIG.SF2\n" + reason));
  EXPECT_THAT(Ask({"status"}).value_or(""), HasSubstr("banks: 0"));
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User03"), std::nullopt) << "a failed load is not recorded";
  mm::MidiOutClose(output);

  portula.Signal(SIGTERM);
  EXPECT_EQ(portula.Wait(), 0) << portula.Errors();
  card.Signal(SIGTERM);
  EXPECT_EQ(card.Wait(), 0) << card.Errors();
}

}  // namespace
}  // namespace vantel::driver::testing
