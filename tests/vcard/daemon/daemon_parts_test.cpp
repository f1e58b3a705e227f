// The daemon's parts on their own: the socket claim, the port-section gate,
// the monitor ring and the command line.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/awe32d/daemon_options.hpp"
#include "vcard/awe32d/monitor_hub.hpp"
#include "vcard/awe32d/port_section_gate.hpp"
#include "vcard/awe32d/socket_claim.hpp"
#include "vcard/protocol/socket_path.hpp"

namespace vantel::vcard::daemon {
namespace {

using namespace std::chrono_literals;
using vantel::test::TempDir;

// --- Socket claim ------------------------------------------------------------------

TEST(SocketClaim, ASecondCardAtTheSameSocketIsRefused) {
  TempDir dir;
  // The claim needs a name to live to the end of the test; a temporary would give the socket up
  // before the second attempt.
  const SocketClaim first(dir / "card.sock");
  EXPECT_THROW(SocketClaim(dir / "card.sock"), AlreadyRunning);
}

TEST(SocketClaim, ReplacesTheSocketFileOfACardThatHasGone) {
  TempDir dir;
  const auto socket = dir / "card.sock";
  {
    // A socket file with nobody listening, as a killed card leaves it.
    protocol::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // Closing a bound socket leaves its file behind. Without this check the test could pass with
  // nothing there to replace.
  ASSERT_TRUE(std::filesystem::exists(socket));
  SocketClaim claim(socket);
  EXPECT_TRUE(claim.TakeListener());
}

TEST(SocketClaim, LeavesAFileThatIsNoSocketAlone) {
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // claim looks at the file.
  std::ofstream(dir / "card.sock") << "mine";
  EXPECT_THROW(SocketClaim(dir / "card.sock"), std::runtime_error);
  std::ifstream kept(dir / "card.sock");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");
}

TEST(SocketClaim, CreatesAMissingFolderForTheUserAlone) {
  TempDir dir;
  { const SocketClaim claim(dir / "awe32" / "card.sock"); }
  // The word struct is needed because stat also names the function.
  struct stat info {};
  ASSERT_EQ(::stat((dir / "awe32").c_str(), &info), 0);
  // st_mode holds the file type as well; the mask keeps the permission bits. The claim is already
  // gone here, so the folder outlives it while the socket file does not.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(dir / "awe32" / "card.sock"));  // removed on the way out
}

TEST(SocketClaim, RefusesAFolderOthersCanReachOrALink) {
  TempDir dir;
  // The mode is set with chmod because the umask could strip the group bits from a newly created
  // folder.
  std::filesystem::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0770);
  EXPECT_THROW(SocketClaim(dir / "open" / "card.sock"), protocol::SocketPathError);
  // The check refuses the folder by itself too, with no claim being made.
  EXPECT_THROW(protocol::CheckSocketFolder(dir / "open" / "card.sock"), protocol::SocketPathError);

  // The link leads to the test's own folder, where other tests claim a socket directly, so it is
  // the link that is refused.
  std::filesystem::create_directory_symlink(dir.path(), dir / "link");
  EXPECT_THROW(SocketClaim(dir / "link" / "card.sock"), protocol::SocketPathError);
}

TEST(SocketPath, FollowsTheSettingsInOrder) {
  // Copies the value, since later setenv and unsetenv calls may invalidate the pointer from
  // getenv.
  const auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto socket_setting = keep("AWE32_SOCKET");
  const auto runtime = keep("XDG_RUNTIME_DIR");
  setenv("AWE32_SOCKET", "/somewhere/x.sock", 1);
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  // Both variables are set, so this shows that AWE32_SOCKET wins. Each step below removes the
  // setting that won and expects the next choice.
  EXPECT_EQ(protocol::DefaultSocketPath(), "/somewhere/x.sock");
  unsetenv("AWE32_SOCKET");
  EXPECT_EQ(protocol::DefaultSocketPath(), "/run/user/1000/awe32/card.sock");
  unsetenv("XDG_RUNTIME_DIR");
  // The user id in the name keeps the folders of different users apart under the shared /tmp.
  EXPECT_EQ(protocol::DefaultSocketPath(), "/tmp/awe32-" + std::to_string(geteuid()) + "/card.sock");
  // Both variables are unset by now, so one that was absent at the start needs no restoring.
  if (socket_setting) setenv("AWE32_SOCKET", socket_setting->c_str(), 1);
  if (runtime) setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
}

// --- Port-section gate ---------------------------------------------------------------

TEST(PortSectionGate, AnotherOwnerWaitsUntilTheSectionEnds) {
  // The hold limit is far longer than the test, so owner 2 can only get in through the owner's own
  // Leave.
  PortSectionGate gate(10s);
  gate.Enter(1);
  gate.Leave(1, true);  // section open between batches
  std::atomic<bool> entered{false};
  std::thread other([&] {
    gate.Enter(2);
    entered.store(true);
    gate.Leave(2, false);
  });
  // Gives the other thread time to reach Enter; checked at once, entered could be false only
  // because the thread had not started.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(entered.load());
  gate.Enter(1);  // the owner itself goes on without waiting
  gate.Leave(1, false);
  // Joining first makes sure that the store has happened before the flag is read.
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(PortSectionGate, AnIdleSectionIsTakenAfterTheHoldLimitAndItsOwnerCannotReleaseTheNewOne) {
  PortSectionGate gate(50ms);
  gate.Enter(1);
  gate.Leave(1, true);
  const auto started = std::chrono::steady_clock::now();
  gate.Enter(2);
  // The section is left just before the time is taken, so the wait measured here can be a little
  // under 50 ms; 40 leaves room for that.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 40ms);
  // Owner 1 lost the gate when its limit ran out. If this call freed the gate regardless of owner,
  // a third party could enter in the middle of owner 2's section.
  gate.Leave(1, false);  // too late: it no longer holds the gate
  EXPECT_TRUE(gate.HeldBy(2));
  gate.Leave(2, false);
}

TEST(PortSectionGate, ForgettingAnOwnerFreesTheGate) {
  PortSectionGate gate(10s);
  gate.Enter(1);
  gate.Leave(1, true);
  // The section is still open and its limit is ten seconds, so it is Forget that frees the gate,
  // as for an owner that will not come back to leave it.
  gate.Forget(1);
  EXPECT_FALSE(gate.HeldBy(1));
  gate.Enter(2);
  EXPECT_TRUE(gate.HeldBy(2));
}

// --- Monitor ring ---------------------------------------------------------------------

TEST(MonitorHub, AReaderThatFellAWholeRingBehindIsToldHowManyItLost) {
  MonitorHub hub;
  // The reader is made before the first message, so what is overwritten counts as its loss.
  MonitorHub::Reader reader(hub);
  const std::size_t sent = MonitorHub::Capacity + 10;
  for (std::uint32_t i = 0; i < sent; ++i) hub.Publish(protocol::MidiSource::Port, i);
  std::vector<protocol::MonitorEvent> events;
  // The limit is twice the ring's size, so the ring and not the limit decides how many events come
  // back.
  ASSERT_TRUE(reader.Wait(events, MonitorHub::Capacity * 2, 1s));
  ASSERT_EQ(events.size(), MonitorHub::Capacity);
  // Messages 0 to 9 were overwritten, so the oldest one left is number 10 and carries the count of
  // 10 lost before it.
  EXPECT_EQ(events.front().dropped_before, 10u);
  EXPECT_EQ(events.front().message, 10u);
  EXPECT_EQ(events.back().message, sent - 1);
  // The count covers everything published, including what the ring no longer holds.
  EXPECT_EQ(hub.Count(), sent);
}

TEST(MonitorHub, StoppingWakesAWaitingReader) {
  MonitorHub hub;
  MonitorHub::Reader reader(hub);
  std::thread stopper([&] {
    // The pause lets the reader be inside Wait when Stop comes, which is the case under test.
    std::this_thread::sleep_for(20ms);
    hub.Stop();
  });
  std::vector<protocol::MonitorEvent> events;
  // Nothing is published, so events stays empty and the loop ends only when Wait returns false.
  bool running = true;
  while (running) running = reader.Wait(events, 10, 100ms);
  // The thread holds a reference to the hub and has to finish before the hub goes.
  stopper.join();
  EXPECT_TRUE(events.empty());
}

// --- Command line --------------------------------------------------------------------------

struct OptionCase {
  // The views point at string literals, which live as long as the program, so the cases can be
  // copied freely.
  std::vector<std::string_view> arguments;
  // The audio choice from outside the command line, or nullptr for none. It counts only when
  // --audio is not given.
  const char* audio_setting;
  bool valid;
  // The expected values default to what an empty command line gives, so a case names only what
  // differs.
  AudioChoice::Kind audio = AudioChoice::Kind::Desktop;
  unsigned dram = DefaultDramMegabytes;
};

class DaemonOptionsTest : public testing::TestWithParam<OptionCase> {};

TEST_P(DaemonOptionsTest, Parses) {
  const OptionCase& c = GetParam();
  const ParsedOptions parsed = ParseDaemonOptions(c.arguments, c.audio_setting);
  ASSERT_EQ(parsed.options.has_value(), c.valid) << parsed.error;
  // A refused command line has no options to look at, but it must say why.
  if (!c.valid) {
    EXPECT_FALSE(parsed.error.empty());
    return;
  }
  EXPECT_EQ(parsed.options->audio.kind, c.audio);
  EXPECT_EQ(parsed.options->dram_megabytes, c.dram);
}

// Values may follow as a separate word or after an equals sign. A setting of null gives way to
// --audio sdl2, while a bad setting is refused even with no arguments. For memory, 0 is valid, but
// 2048, a negative number and a number with a unit are not.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DaemonOptionsTest,
    testing::Values(OptionCase{{}, nullptr, true},
                    OptionCase{{"--audio", "null"}, nullptr, true, AudioChoice::Kind::Null},
                    OptionCase{{"--audio=jack", "--dram", "8"}, nullptr, true, AudioChoice::Kind::Driver, 8},
                    OptionCase{{"--audio", "file:/tmp/out.wav"}, nullptr, true, AudioChoice::Kind::File},
                    OptionCase{{}, "null", true, AudioChoice::Kind::Null},
                    OptionCase{{"--audio", "sdl2"}, "null", true, AudioChoice::Kind::Driver},
                    OptionCase{{"--dram=0"}, nullptr, true, AudioChoice::Kind::Desktop, 0},
                    OptionCase{{"--audio", "oss"}, nullptr, false},
                    OptionCase{{"--audio", "file:"}, nullptr, false},
                    OptionCase{{"--audio"}, nullptr, false},
                    OptionCase{{"--dram", "2048"}, nullptr, false},
                    OptionCase{{"--dram", "12MB"}, nullptr, false},
                    OptionCase{{"--dram", "-1"}, nullptr, false},
                    OptionCase{{"--socket="}, nullptr, false},
                    OptionCase{{"--state="}, nullptr, false},
                    OptionCase{{"--state"}, nullptr, false},
                    OptionCase{{"--no-restore=yes"}, nullptr, false},
                    OptionCase{{"--verbose"}, nullptr, false},
                    OptionCase{{}, "speakers", false}));

struct IdleCase {
  std::vector<std::string_view> arguments;
  std::optional<std::chrono::seconds> idle;  // nullopt: refused
};

class IdleOptionTest : public testing::TestWithParam<IdleCase> {};

TEST_P(IdleOptionTest, TakesWholeSecondsFromOneToADay) {
  const IdleCase& c = GetParam();
  const ParsedOptions parsed = ParseDaemonOptions(c.arguments, nullptr);
  // Stops here on a mismatch, so the options are not read when there are none.
  ASSERT_EQ(parsed.options.has_value(), c.idle.has_value()) << parsed.error;
  if (c.idle) {
    EXPECT_EQ(parsed.options->idle, *c.idle);
  } else {
    // Zero, too large, fractional, negative and empty values all get the same message, which
    // states the range.
    EXPECT_NE(parsed.error.find("--idle takes a whole number of seconds from 1 to 86400"), std::string::npos)
        << parsed.error;
  }
}

// Both ends of the range are tried with their outside neighbours: 1 and 0, 86400 and 86401. A day
// is 24 * 60 * 60 = 86400 seconds, and without the option the limit is 60.
INSTANTIATE_TEST_SUITE_P(CommandLines, IdleOptionTest,
                         testing::Values(IdleCase{{}, std::chrono::seconds(60)},
                                         IdleCase{{"--idle", "1"}, std::chrono::seconds(1)},
                                         IdleCase{{"--idle=86400"}, std::chrono::seconds(86400)},
                                         IdleCase{{"--idle", "0"}, std::nullopt},
                                         IdleCase{{"--idle", "86401"}, std::nullopt},
                                         IdleCase{{"--idle", "1.5"}, std::nullopt},
                                         IdleCase{{"--idle", "-5"}, std::nullopt},
                                         IdleCase{{"--idle="}, std::nullopt}));

TEST(DaemonOptions, TakesTheEmulationsSoundFonts) {
  const std::vector<std::string_view> none;
  const ParsedOptions defaults = ParseDaemonOptions(none, nullptr);
  ASSERT_TRUE(defaults.options);
  EXPECT_TRUE(defaults.options->gm.empty());
  EXPECT_TRUE(defaults.options->gs.empty());
  const std::vector<std::string_view> arguments{"--gm", "banks/My GM.sf2", "--gs=/opt/gs.sf2"};
  const ParsedOptions parsed = ParseDaemonOptions(arguments, nullptr);
  ASSERT_TRUE(parsed.options) << parsed.error;
  // The path comes through as given: the space does not split it, and it stays relative.
  EXPECT_EQ(parsed.options->gm, "banks/My GM.sf2");
  EXPECT_EQ(parsed.options->gs, "/opt/gs.sf2");
  // A missing value and an empty one are both refused; neither counts as leaving the option out.
  for (const std::vector<std::string_view>& wrong :
       {std::vector<std::string_view>{"--gm"}, std::vector<std::string_view>{"--gs="}}) {
    EXPECT_FALSE(ParseDaemonOptions(wrong, nullptr).options) << wrong[0];
  }
}

// What users read to learn the idle limit and how to pick the emulations'
// SoundFonts.
TEST(DaemonOptions, HelpStatesTheIdleLimitAndTheEmulationsFiles) {
  // The texts are matched exactly, so a change to the default, the range or the wording of the
  // help has to be made here too.
  const std::string usage = DaemonUsage();
  for (const char* text : {"--idle SECONDS", "(default 60, 1 to 86400)", "--gm FILE", "--gs FILE",
                           "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/FluidR3_GS.sf2",
                           "take none of the sample memory", "--dram 256", "awe32ctl status"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
}

TEST(DaemonOptions, TakesTheSocketAndHelp) {
  const std::vector<std::string_view> arguments{"--socket", "/tmp/x/card.sock", "--help"};
  const ParsedOptions parsed = ParseDaemonOptions(arguments, nullptr);
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->socket, "/tmp/x/card.sock");
  // Asking for help neither makes the command line invalid nor drops the options given before it.
  EXPECT_TRUE(parsed.options->help);
}

TEST(DaemonOptions, TakesTheStateFileAndNoRestore) {
  const std::vector<std::string_view> none;
  const ParsedOptions defaults = ParseDaemonOptions(none, nullptr);
  ASSERT_TRUE(defaults.options);
  // With no --state the parser leaves the path empty and does not fill in a default itself.
  EXPECT_TRUE(defaults.options->state.empty());
  EXPECT_FALSE(defaults.options->no_restore);
  const std::vector<std::string_view> arguments{"--state=/tmp/x/card.state", "--no-restore"};
  const ParsedOptions parsed = ParseDaemonOptions(arguments, nullptr);
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->state, "/tmp/x/card.state");
  EXPECT_TRUE(parsed.options->no_restore);
  // The help has to name both options, so one cannot be accepted and stay undocumented.
  EXPECT_NE(DaemonUsage().find("--state FILE"), std::string::npos);
  EXPECT_NE(DaemonUsage().find("--no-restore"), std::string::npos);
}

}  // namespace
}  // namespace vantel::vcard::daemon
