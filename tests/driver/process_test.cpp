// The program portula as users run it: --help and --configure with the real
// libportula.so, and, on the JACK test server, a run in which another process
// plays a reverb message to "AWE32 Special SysEx driver" and the driver
// writes the card's registers (into a file, through the test build of the
// library), then a clean stop on SIGTERM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "platform/io/recording_port_io.hpp"
#include "platform/mm/midi_devices.hpp"
#include "sysex/messages.hpp"
#include "tests/driver/driver_fixture.hpp"
#include "tests/driver/program.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"

namespace vantel::driver::testing {
namespace {

using ::testing::HasSubstr;

class PortulaProgramTest : public ::testing::Test {
 protected:
  // The real portula finds the real manager in its ../lib; should it open
  // it, the card it reaches (or starts) is the test's own.
  std::vector<std::string> Environment() const {
    return {"VANTEL_HOME=" + home_.Path().string(), "VANTEL_MIDI=jack", "VANTEL_PORTIO=test-file",
            "PORTULA_TEST_PORT_LOG=" + (home_.Path() / "ports.log").string(),
            "AWE32_SOCKET=" + (home_.Path() / "card" / "card.sock").string(), "AWE32_AUDIO=null"};
  }
  TemporaryHome home_;
  vcard::test::CardCleanup cards_{home_.Path()};
};

TEST_F(PortulaProgramTest, HelpExplainsBothUses) {
  Program program(PORTULA_PROGRAM, {"--help"}, Environment(), home_.Path());
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_THAT(program.Output(), HasSubstr("AWE32 Special SysEx driver"));
  EXPECT_THAT(program.Output(), HasSubstr("--configure"));

  Program wrong(PORTULA_PROGRAM, {"--frobnicate"}, Environment(), home_.Path());
  EXPECT_EQ(wrong.Wait(), 2);
  EXPECT_THAT(wrong.Errors(), HasSubstr("--help"));
}

TEST_F(PortulaProgramTest, ConfigurePrintsTheDriversBoxesOnTheConsole) {
  {
    Program missing(PORTULA_PROGRAM, {"--configure"}, Environment(), home_.Path());
    EXPECT_EQ(missing.Wait(), 0);
    const std::string errors = missing.Errors();
    const auto first = errors.find("Incorrect or missing PORTULA.INI in your windows dir");
    ASSERT_NE(first, std::string::npos) << errors;
    EXPECT_NE(errors.find("Incorrect or missing PORTULA.INI", first + 1), std::string::npos) << "once per key";
    EXPECT_THAT(errors, HasSubstr("SBPort=220h, EMUBase=620h"));
  }
  home_.WriteFile("WINDOWS/PORTULA.INI", "[Ports]\r\nSBPort=240\r\nEmuBase=640\r\n");
  Program configured(PORTULA_PROGRAM, {"--configure"}, Environment(), home_.Path());
  EXPECT_EQ(configured.Wait(), 0);
  EXPECT_THAT(configured.Errors(), HasSubstr("AWE32 Special SysEx driver version 1.2 beta"));
  EXPECT_THAT(configured.Errors(), HasSubstr("SBPort=240h, EMUBase=640h"));
  EXPECT_THAT(configured.Errors(), ::testing::Not(HasSubstr("Incorrect")));
}

// The lines the test backend writes for what a card writes in the operation.
template <typename Operation>
std::string ExpectedLog(Operation operation) {
  std::string lines;
  for (io::PortAccess access : ReferenceAccesses(operation)) {
    access.interrupts_disabled = false;
    lines += io::ToString(access) + "\n";
  }
  return lines;
}

TEST_F(PortulaProgramTest, OnJackAnotherProgramsMessagesReachTheCard) {
  if (std::getenv("VANTEL_TEST_JACK") == nullptr) GTEST_SKIP() << "needs the JACK test server (./test.sh)";
  ASSERT_EQ(mm::ActiveMidiBackend(), mm::MidiBackendKind::kJack);

  Program portula(PORTULA_TEST_HOST, {}, Environment(), home_.Path());
  ASSERT_TRUE(portula.Started());
  std::int32_t device = -1;
  ASSERT_TRUE(WaitFor([&] { return (device = OutputNamed("AWE32 Special SysEx driver")) >= 0; }))
      << portula.Output() << portula.Errors();
  EXPECT_THAT(portula.Output(), HasSubstr("is ready on jack"));

  mm::MidiOutHandle output = 0;
  ASSERT_EQ(mm::MidiOutOpen(&output, device), mm::MmResult::kNoError);
  EXPECT_EQ(mm::MidiOutShortMsg(output, 0x7F3C90), mm::MmResult::kNoError);  // dropped by the driver
  PlayLong(output, sysex::BuildReverbSysEx(card::ReverbPresets[7]));

  std::string expected = ExpectedLog([](card::Card& card) {
    card.CurrentReverb = card::ReverbPresets[7];
    card.ApplyReverb();
  });
  const auto log = home_.Path() / "ports.log";
  EXPECT_TRUE(WaitFor([&] { return ReadAll(log).size() >= expected.size(); })) << portula.Errors();
  EXPECT_EQ(ReadAll(log), expected) << "the 28 words, and nothing for the note";

  // SIGHUP has the running driver read PORTULA.INI; its next message uses
  // the bases found there.
  home_.WriteFile("WINDOWS/PORTULA.INI", "[Ports]\r\nSBPort=240\r\nEmuBase=640\r\n");
  portula.Signal(SIGHUP);
  EXPECT_TRUE(WaitFor([&] { return portula.Errors().find("SBPort=240h, EMUBase=640h") != std::string::npos; }))
      << portula.Errors();
  const card::ChorusBlock& chorus = card::ChorusPresets[1];
  PlayLong(output, sysex::BuildChorusSysEx({chorus.words, chorus.doublewords}));
  expected += ExpectedLog([&](card::Card& card) {
    card.EmuBase = 0x640;
    card.CurrentChorus = chorus;
    card.ApplyChorus();
  });
  EXPECT_TRUE(WaitFor([&] { return ReadAll(log).size() >= expected.size(); })) << portula.Errors();
  EXPECT_EQ(ReadAll(log), expected);
  mm::MidiOutClose(output);

  portula.Signal(SIGTERM);
  EXPECT_EQ(portula.Wait(), 0) << portula.Errors();
  EXPECT_THAT(portula.Output(), HasSubstr("portula: stopped"));
  EXPECT_THAT(portula.Errors(), ::testing::Not(HasSubstr("Error")));
  EXPECT_TRUE(WaitFor([] { return OutputNamed("AWE32 Special SysEx driver") < 0; })) << "the port is gone";
}

}  // namespace
}  // namespace vantel::driver::testing
