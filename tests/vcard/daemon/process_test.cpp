// awe32d, awe32ctl and libaweman as the processes and library they are, on a
// private socket: one card per socket, malformed frames, the autostart, file
// names resolved in the caller's process, the port-I/O backend through the
// real card, the settings a card keeps across a restart, and (with the JACK
// dummy server) a note and a GM System On from another process on "AWE32
// MIDI Synth".

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "bridge/aweman_abi.h"
#include "card/card.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/io/port_io.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"
#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "vcard/awe32d/state_file.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"

namespace vantel::vcard::test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path Awe32d = AWE32D_PATH;
const std::filesystem::path Awe32ctl = AWE32CTL_PATH;
const std::filesystem::path Libaweman = LIBAWEMAN_PATH;

// Each test has its own socket, no sound device and no MIDI port other
// programs could see (only the JACK test asks for one).
class CardProcessTest : public testing::Test {
 protected:
  // The variables are set in the test process itself, so child processes inherit them and a
  // libaweman loaded here reads them too. SetUp runs after the fixture's members are built, so
  // dir_ and socket_ already hold their paths.
  void SetUp() override {
    setenv("AWE32_SOCKET", socket_.c_str(), 1);
    // StartCard passes --audio and --socket on the command line. A card started by libaweman gets
    // neither from the test, so the environment has to carry them.
    setenv("AWE32_AUDIO", "null", 1);
    setenv("VANTEL_MIDI", "loopback", 1);
    setenv("VANTEL_HOME", (dir_ / "home").c_str(), 1);
    // Every card of the test keeps its settings here, not in the user's own state.
    if (const char* old = std::getenv("XDG_STATE_HOME")) old_state_home_ = old;
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  // XDG_STATE_HOME is put back to its earlier value, or removed if it had none, so later tests do
  // not inherit a path into a deleted folder. TearDown runs before the members are destroyed, so
  // cards_ does its work after this.
  void TearDown() override {
    unsetenv("AWE32_SOCKET");
    old_state_home_ ? setenv("XDG_STATE_HOME", old_state_home_->c_str(), 1) : unsetenv("XDG_STATE_HOME");
  }

  // Returns once the card answers on socket_, so a caller can connect straight away. The caller
  // owns the process. A card that does not answer is recorded as a failure but still returned, so
  // the test goes on and its next steps may fail as well.
  std::unique_ptr<ChildProcess> StartCard(std::vector<std::string> extra = {},
                                          vantel::test::EnvironmentChanges environment = {},
                                          const std::filesystem::path& errors_file = {}) {
    std::vector<std::string> arguments{"--audio", "null", "--socket", socket_.string()};
    // The extra options follow the defaults, and the wave file test relies on that: its second
    // --audio has to win over the "null" given first.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto card = std::make_unique<ChildProcess>(Awe32d, arguments, false, std::move(environment), errors_file);
    if (!WaitUntilAnswering(socket_)) ADD_FAILURE() << "awe32d did not answer";
    return card;
  }

  // Waits for the exit, so the socket is free and the settings are written before the next card
  // starts. An empty result (no exit in 10 s) and a non-zero status both differ from optional 0
  // and fail the test.
  static void StopCard(ChildProcess& card) {
    card.Signal(SIGTERM);
    EXPECT_EQ(card.Wait(10s), std::optional<int>(0));
  }

  // What `awe32ctl regs` shows, as the card answers it.
  protocol::RegisterSnapshot Registers() const {
    // Each call opens a connection of its own and drops it at the end of the statement, so no
    // client stays behind when the card is stopped or restarted.
    return protocol::CardConnection::Open(socket_, protocol::Role::Control, "test")
        .CallFor<protocol::RegisterSnapshot>(protocol::RegistersRequest{});
  }

  // Runs awe32ctl to its end and returns what it printed. The caller's status gets the exit code,
  // or -1 if the program did not finish within 10 s. A caller that passes no status ignores
  // failures.
  std::string Ctl(const std::vector<std::string>& arguments, int* status = nullptr) {
    std::vector<std::string> words{"--socket", socket_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ChildProcess ctl(Awe32ctl, words, true);
    const std::optional<int> exit = ctl.Wait(10s);
    if (status != nullptr) *status = exit.value_or(-1);
    return ctl.Output();
  }

  // The order of these members matters. socket_ and cards_ are built from dir_, and destruction
  // runs backwards, so cards_ cleans up while the folder still exists.
  vantel::test::TempDir dir_;
  std::filesystem::path socket_ = dir_ / "card.sock";
  // The cards libaweman starts (detached, so no ChildProcess holds them).
  CardCleanup cards_{dir_.path()};
  // Empty when XDG_STATE_HOME was not set before the test, which tells TearDown to remove the
  // variable instead of restoring it.
  std::optional<std::string> old_state_home_;
};

// The second card has to give up by itself with status 1. The last check shows that its attempt
// neither removed nor took over the socket of the first.
TEST_F(CardProcessTest, ASecondCardRefusesToStartWhileTheFirstAnswers) {
  const auto first = StartCard();
  ChildProcess second(Awe32d, {"--audio", "null", "--socket", socket_.string()});
  EXPECT_EQ(second.Wait(10s), std::optional<int>(1));
  EXPECT_TRUE(WaitUntilAnswering(socket_, 1s));
}

TEST_F(CardProcessTest, AMalformedFrameGetsAnErrorAndTheCardGoesOnServing) {
  const auto card = StartCard();
  {
    RawConnection raw(socket_);
    raw.Send(HelloFrame());
    ASSERT_TRUE(raw.Next());
    // The header holds the version as two bytes, low byte first. The literal 0 after it in the
    // frame is the high byte, so this works for versions up to 255.
    const auto version = static_cast<std::uint8_t>(protocol::ProtocolVersion);
    // Only the 12-byte header is sent, with a length of 0xFFFFFFFF and no payload. The card has to
    // refuse on the announced length alone; if it waited for the payload, no answer would come.
    raw.Send({'A', 'W', 'E', 'C', version, 0, 0x02, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // a port batch of 4 GB
    const auto answer = raw.Next();
    ASSERT_TRUE(answer && std::holds_alternative<protocol::ErrorAnswer>(*answer));
    EXPECT_EQ(std::get<protocol::ErrorAnswer>(*answer).code, protocol::ErrorCode::FrameTooLong);
    EXPECT_TRUE(raw.ClosedByCard());
  }
  int status = -1;
  const std::string output = Ctl({"status"}, &status);
  EXPECT_EQ(status, 0);
  // A word is two bytes: 14680064 * 2 / 1024 = 28672 KB. This is the size without a --dram option.
  EXPECT_NE(output.find("memory total: 14680064 words (28672 KB)"), std::string::npos) << output;
}

TEST_F(CardProcessTest, StopsCleanlyOnSigtermAndRemovesItsSocket) {
  auto card = StartCard();
  ::kill(card->pid(), SIGTERM);
  // Wait returns after the process has ended, so the check for the socket file cannot run ahead of
  // the card's own cleanup.
  EXPECT_EQ(card->Wait(10s), std::optional<int>(0));
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

// No StartCard here: nothing listens on socket_ when the library opens, so the card that answers
// afterwards must be one the library started. That card is detached and outlives the close
// message, and cards_ ends it after the test.
TEST_F(CardProcessTest, LibawemanStartsTheCardOnOpenAndForwardsMessages) {
  void* library = dlopen(Libaweman.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto manager = reinterpret_cast<AWEManagerProc>(dlsym(library, AWEMAN_ENTRY_NAME));
  ASSERT_NE(manager, nullptr);

  AweManHandle handle = 0;
  // Open takes no handle (0) and gets the address of a variable as its first parameter, where the
  // manager stores the new handle. Later messages pass that handle first.
  ASSERT_EQ(manager(0, AWEMAN_OPEN, reinterpret_cast<std::uintptr_t>(&handle), 0), AWEMAN_OK);
  EXPECT_NE(handle, 0u);
  // One second is enough because open should not return before the card answers. A longer wait
  // would hide an open that returns too early.
  const auto card = WaitUntilAnswering(socket_, 1s);
  ASSERT_TRUE(card);
  EXPECT_NE(card->pid, static_cast<std::uint32_t>(getpid()));  // a process of its own

  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  EXPECT_EQ(manager(handle, AWEMAN_GET_VERSION, reinterpret_cast<std::uintptr_t>(&major),
                    reinterpret_cast<std::uintptr_t>(&minor)),
            AWEMAN_OK);
  // Major and minor come back through the two pointers. Version 1.43 gives 1 * 100 + 43 = 143.
  EXPECT_EQ(major * 100 + minor, 143);
  // A short MIDI message is packed with its status in the lowest byte: 0x90 is note on for channel
  // 1, 0x3C is key 60 and 0x64 is velocity 100.
  EXPECT_EQ(manager(handle, AWEMAN_SEND_MIDI, 0x00643C90, 0), AWEMAN_OK);
  // A handle that was not given out is refused, and so is the real one once it has been closed, as
  // the GET_VERSION call after the close shows.
  EXPECT_EQ(manager(handle + 1, AWEMAN_SEND_MIDI, 0x00643C90, 0), AWEMAN_ERR_BAD_HANDLE);
  EXPECT_EQ(manager(handle, AWEMAN_CLOSE, 0, 0), AWEMAN_OK);
  EXPECT_EQ(manager(handle, AWEMAN_GET_VERSION, reinterpret_cast<std::uintptr_t>(&major),
                    reinterpret_cast<std::uintptr_t>(&minor)),
            AWEMAN_ERR_BAD_HANDLE);

  // A second open finds the running card instead of starting another.
  ASSERT_EQ(manager(0, AWEMAN_OPEN, reinterpret_cast<std::uintptr_t>(&handle), 0), AWEMAN_OK);
  const auto again = WaitUntilAnswering(socket_, 1s);
  ASSERT_TRUE(again);
  // The same process id shows two things: the card stayed alive after the first close, and the
  // second open connected to it.
  EXPECT_EQ(again->pid, card->pid);
  EXPECT_EQ(manager(handle, AWEMAN_CLOSE, 0, 0), AWEMAN_OK);
  dlclose(library);
}

// libaweman.so loaded into this process and its manager opened.
class OpenedManager {
 public:
  // Throws if the library does not load or the manager does not open. The destructor does not run
  // after a throwing constructor, so it can count on an open handle.
  OpenedManager() : library_(dlopen(Libaweman.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    entry_ = reinterpret_cast<AWEManagerProc>(dlsym(library_, AWEMAN_ENTRY_NAME));
    if (entry_(0, AWEMAN_OPEN, reinterpret_cast<std::uintptr_t>(&handle_), 0) != AWEMAN_OK) {
      throw std::runtime_error("the manager did not open");
    }
  }
  // The close message has to come before dlclose, because entry_ points into the library's code.
  ~OpenedManager() {
    entry_(handle_, AWEMAN_CLOSE, 0, 0);
    dlclose(library_);
  }
  // A copy would close the same handle and unload the library a second time.
  OpenedManager(const OpenedManager&) = delete;
  OpenedManager& operator=(const OpenedManager&) = delete;

  // A message passing `name` as the bridge passes it.
  AweManResult PassName(std::uint16_t message, std::uint32_t number, std::string name, std::uint16_t index = 0) {
    // The name is taken by value, so the record points at a writable buffer that lives until the
    // call returns.
    ManagerText text{};
    // For AWEMAN_SET_SYNTH_PATH the size is a fixed 255, whatever the name's length. For the
    // others it is the length with the closing zero: "D:\BANKS\X.SF2" has 14 characters and gives
    // 15.
    text.size = static_cast<std::uint32_t>(message == AWEMAN_SET_SYNTH_PATH ? 255 : name.size() + 1);
    text.text = reinterpret_cast<std::uint8_t*>(name.data());
    text.index = index;
    const auto record = reinterpret_cast<std::uintptr_t>(&text);
    // The messages place the record differently. AWEMAN_SET_SYNTH_PATH takes it as the first
    // parameter and finds its slot in text.index, so `number` goes unused. The others take the
    // number first and the record second.
    return message == AWEMAN_SET_SYNTH_PATH ? entry_(handle_, message, record, 0)
                                            : entry_(handle_, message, number, record);
  }
  // A text the manager fills, as the bridge lets it; "(failed)" on failure.
  std::string Text(std::uint16_t message, std::uint32_t number, std::uint16_t index = 0) {
    // The buffer is zeroed and one byte longer than the size given to the manager, so a text that
    // fills all 255 bytes still ends in a zero.
    std::uint8_t buffer[256] = {};
    ManagerText text{};
    text.size = 255;
    text.text = buffer;
    text.index = index;
    const auto record = reinterpret_cast<std::uintptr_t>(&text);
    // AWEMAN_GET_SBK_INFO needs the bank number before the record. The other messages take the
    // record alone, and `number` is ignored.
    const AweManResult result = message == AWEMAN_GET_SBK_INFO ? entry_(handle_, message, number, record)
                                                               : entry_(handle_, message, record, 0);
    return result == AWEMAN_OK ? std::string(reinterpret_cast<char*>(buffer)) : "(failed)";
  }

 private:
  void* library_;
  AWEManagerProc entry_ = nullptr;
  AweManHandle handle_ = 0;
};

TEST_F(CardProcessTest, FileNamesAreResolvedThroughTheCallersDrivesNotTheCards) {
  // The card: a home folder of its own, and no drive D:.
  const auto card = StartCard({}, {{"VANTEL_HOME", (dir_ / "card-home").string()}, {"VANTEL_DRIVES", std::nullopt}});
  // The caller: drive D: is a folder the card's environment knows nothing of.
  const std::filesystem::path drive_d = dir_ / "caller-d";
  // The file is stored as Banks/X.sf2, while the messages below spell it in capitals and then in
  // small letters, so the lookup also has to ignore case.
  std::filesystem::create_directories(drive_d / "Banks");
  vantel::test::FixtureFont font;
  font.name = "The caller's bank";
  font.presets = {vantel::test::FixturePreset{}};
  vantel::test::WriteFile(drive_d / "Banks" / "X.sf2", vantel::test::BuildSf2(font));
  // The drive is defined only after the card has started, so the card cannot have inherited it. It
  // is set both in the environment and in this process's own drive map, before OpenedManager loads
  // the library.
  setenv("VANTEL_DRIVES", ("D=" + drive_d.string()).c_str(), 1);
  fs::SetDrives(fs::DriveMap::FromEnvironment());

  {
    OpenedManager manager;
    EXPECT_EQ(manager.PassName(AWEMAN_LOAD_SBK, 1, "D:\\BANKS\\X.SF2"), AWEMAN_OK);
    // The title is stored inside the SoundFont, so getting it back shows that the file itself was
    // found and read, and not just that its name was accepted.
    EXPECT_EQ(manager.Text(AWEMAN_GET_SBK_INFO, 1), "The caller's bank");
    EXPECT_EQ(manager.PassName(AWEMAN_SET_SYNTH_PATH, 0, "d:\\banks\\x.sf2", 3), AWEMAN_OK);
    EXPECT_EQ(manager.Text(AWEMAN_GET_SYNTH_PATH, 0, 3), "D:\\Banks\\X.sf2") << "in DOS form, as the file is spelt";
    EXPECT_EQ(manager.PassName(AWEMAN_LOAD_SBK, 2, "E:\\BANKS\\X.SF2"), AWEMAN_ERR_FILE) << "no drive E: here";
  }
  int status = -1;
  const std::string text = Ctl({"status"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find((drive_d / "Banks" / "X.sf2").string()), std::string::npos) << "the card holds native paths\n"
                                                                                    << text;
  // The environment and the drive map belong to the whole process. Both are cleared so that a
  // later test does not see drive D:.
  unsetenv("VANTEL_DRIVES");
  fs::SetDrives(fs::DriveMap{});
}

// The open message of a libaweman.so at `library`; the handle stays 0 on failure.
AweManResult OpenManagerFrom(const std::filesystem::path& library_path, AweManHandle& handle) {
  // Opens the manager once and closes it again at once, so the result is all that is left. After a
  // success the handle variable still holds a number, but one that is already closed.
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ADD_FAILURE() << dlerror();
    return AWEMAN_ERR_FAILED;
  }
  const auto manager = reinterpret_cast<AWEManagerProc>(dlsym(library, AWEMAN_ENTRY_NAME));
  const AweManResult result = manager(0, AWEMAN_OPEN, reinterpret_cast<std::uintptr_t>(&handle), 0);
  // Only a successful open has a handle to close, and the close has to come before the library is
  // unloaded.
  if (result == AWEMAN_OK) manager(handle, AWEMAN_CLOSE, 0, 0);
  dlclose(library);
  return result;
}

TEST_F(CardProcessTest, OpeningFailsWhenNoCardAnswersAndNoneCanBeStarted) {
  // A copy of the library with no card program beside it or on PATH.
  std::filesystem::create_directory(dir_ / "lib");
  std::filesystem::copy_file(Libaweman, dir_ / "lib" / "libaweman.so");
  // The value is copied into a string because the pointer from getenv may no longer be valid once
  // setenv changes the variable.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "", 1);
  AweManHandle handle = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenManagerFrom(dir_ / "lib" / "libaweman.so", handle), AWEMAN_ERR_NO_CARD);
  // With nothing to start, the library should report the missing card promptly; a long wait would
  // hold up the program that called it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_EQ(handle, 0u);
  setenv("PATH", path.c_str(), 1);
}

TEST_F(CardProcessTest, OpeningRefusesASocketFolderOthersCanReach) {
  std::filesystem::create_directory(dir_ / "open");
  // perms::all is mode 0777. The library has to refuse the folder before it starts anything, since
  // a card started there would leave its socket behind for the last check to find.
  std::filesystem::permissions(dir_ / "open", std::filesystem::perms::all);
  setenv("AWE32_SOCKET", (dir_ / "open" / "card.sock").c_str(), 1);
  AweManHandle handle = 0;
  // This is the same library file that can start a card in the other tests, so the folder is what
  // makes this open fail.
  EXPECT_EQ(OpenManagerFrom(Libaweman, handle), AWEMAN_ERR_NO_CARD);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "open" / "card.sock"));  // and no card was started there
}

TEST_F(CardProcessTest, ThePortIoBackendProgramsTheCardsRegisters) {
  const auto running = StartCard();
  // The card object works through a reference to `ports`, so `ports` is declared first and
  // destroyed last.
  VirtualCardPortIo ports(socket_);
  card::Card card(ports);
  ASSERT_TRUE(card.LoadReverbPreset(0));  // Room 1
  card.ApplyReverb();
  // The register is read back through the socket, so a match with the first word of preset 0 shows
  // that the write reached the card process and was not just remembered by this object.
  EXPECT_EQ(card.EmuRead16(card::ReverbRegisters[0].pointer, card::ReverbRegisters[0].port),
            card::ReverbPresets[0][0]);
  ASSERT_TRUE(card.MixerSetLevel(card::MixerChannel::Master, 20));
  EXPECT_EQ(card.MixerGetLevel(card::MixerChannel::Master), 20);

  int status = -1;
  const std::string regs = Ctl({"regs"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(regs.find("reverb: Room 1 (type 0)"), std::string::npos) << regs;
  // The mixer keeps a level in the upper five bits of its register: 20 << 3 = 160 = 0xA0, once for
  // the left side and once for the right.
  EXPECT_NE(regs.find("mixer master: left 20, right 20 (0x30 = 0xA0, 0x31 = 0xA0)"), std::string::npos) << regs;
}

// --- The card keeps its settings across a restart ------------------------------------------

constexpr auto Master = card::MixerChannel::Master;

TEST_F(CardProcessTest, ComesBackWithTheSettingsItWasLeftWith) {
  // The folder "kept" does not exist yet, so the card also has to create it when it first saves.
  const std::vector<std::string> state{"--state", (dir_ / "kept" / "card.state").string()};
  // One call is one whole life of a card: start, change, stop. The inner block ends the port
  // connection before the card is told to stop, and StopCard returns only after the card has
  // exited with its settings saved.
  const auto set = [&](const std::function<void(card::Card&)>& change) {
    const auto card = StartCard(state);
    {
      VirtualCardPortIo ports(socket_);
      card::Card program(ports);  // as Vantel writes them
      change(program);
    }
    StopCard(*card);
  };
  set([](card::Card& program) {
    program.ApplyEqualizer(9, 3);
    program.LoadReverbPreset(6);  // Delay
    program.ApplyReverb();
    ASSERT_TRUE(program.MixerSetLevel(Master, 20));
  });
  {
    const auto card = StartCard(state);
    const protocol::RegisterSnapshot regs = Registers();
    // levels[0] is the master channel as a left and right pair. Both sides are 20 because
    // MixerSetLevel was given one level for both.
    EXPECT_EQ(regs.levels[0], (std::array<std::uint8_t, 2>{20, 20}));
    EXPECT_EQ(regs.reverb_preset, 6);
    EXPECT_EQ(regs.bass, 9);
    EXPECT_EQ(regs.treble, 3);
    StopCard(*card);
  }
  set([](card::Card& program) {
    // This run leaves the equaliser alone. The bass 9 and treble 3 found below can therefore only
    // come from the first run, carried through the restore and the next save.
    program.LoadReverbPreset(4);  // Hall 2
    program.ApplyReverb();
    ASSERT_TRUE(program.MixerSetLevel(Master, 20));
  });
  {
    const auto card = StartCard(state);
    int status = -1;
    const std::string regs = Ctl({"regs"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(regs.find("reverb: Hall 2 (type 4)"), std::string::npos) << regs;
    EXPECT_NE(regs.find("mixer master: left 20, right 20 (0x30 = 0xA0, 0x31 = 0xA0)"), std::string::npos) << regs;
    // The decibels shown fit two per step from the middle value 5: (9 - 5) * 2 = +8 and (3 - 5) *
    // 2 = -4.
    EXPECT_NE(regs.find("equaliser: bass 9 (+8 dB), treble 3 (-4 dB)"), std::string::npos) << regs;
    StopCard(*card);
  }
  {
    std::vector<std::string> no_restore = state;
    // The state file is still named but must not be read. The card then shows its power-on values,
    // and stopping it must not write those over the saved ones, which the last start below checks.
    no_restore.push_back("--no-restore");
    const auto card = StartCard(no_restore);
    const protocol::RegisterSnapshot regs = Registers();
    EXPECT_EQ(regs.levels[0], (std::array<std::uint8_t, 2>{31, 31})) << "power-on values";
    EXPECT_EQ(regs.bass, 5);
    EXPECT_EQ(regs.treble, 5);
    StopCard(*card);
  }
  const auto card = StartCard(state);
  const protocol::RegisterSnapshot regs = Registers();
  EXPECT_EQ(regs.levels[0], (std::array<std::uint8_t, 2>{20, 20})) << "a card started and stopped unchanged keeps the file";
  EXPECT_EQ(regs.reverb_preset, 4);
  EXPECT_EQ(regs.bass, 9);
}

TEST_F(CardProcessTest, KeepsASettingAQuietSecondAfterItChanges) {
  const std::filesystem::path file = dir_ / "state" / "awe32" / "card.state";  // the default place
  {
    const auto card = StartCard();
    {
      VirtualCardPortIo ports(socket_);
      card::Card program(ports);
      ASSERT_TRUE(program.MixerSetLevel(Master, 12));
    }
    // Looks every 50 ms, up to 200 times, which makes 10 s. The file may not exist yet or may
    // still hold older settings; both simply lead to another look.
    bool saved = false;
    for (int attempt = 0; attempt < 200 && !saved; ++attempt) {
      std::this_thread::sleep_for(50ms);
      const daemon::StateFileReading reading = daemon::ReadStateFile(file);
      // mixer[0x30] is the raw register byte for the left master level, so level 12 is stored as
      // 12 << 3 = 96.
      saved = reading.state && reading.state->mixer[0x30] == (12 << 3);
    }
    ASSERT_TRUE(saved) << "no state file with master 12 within 10 s";
    struct stat folder {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &folder), 0);
    // Only the owner may enter the folder the card made for its state.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // SIGKILL cannot be caught, so the level found after the restart must come from the save made
    // while the card was running.
    card->Signal(SIGKILL);  // no chance to save on the way out
    // Only the end of the process is checked here; after a kill there is no exit status 0 to
    // expect.
    ASSERT_TRUE(card->Wait(10s));
  }
  // The killed card could not remove its socket file, so this start also shows that a leftover
  // socket does not block a new card.
  const auto card = StartCard();
  EXPECT_EQ(Registers().levels[0], (std::array<std::uint8_t, 2>{12, 12}));
}

TEST_F(CardProcessTest, ADamagedStateFileIsReportedAndLeftUntilThereIsSomethingNewToKeep) {
  const std::filesystem::path file = dir_ / "state" / "awe32" / "card.state";
  // A valid file is written first and then cut to 100 bytes, so its start is still good and only
  // the missing rest makes it unusable.
  daemon::WriteStateFile(file, CardState{});
  std::filesystem::resize_file(file, 100);
  const auto contents = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string damaged = contents();
  const std::filesystem::path errors = dir_ / "errors.txt";
  {
    // The card's error output goes to a file of its own, which is read after the card has stopped
    // and the text is complete.
    const auto card = StartCard({}, {}, errors);
    const protocol::RegisterSnapshot regs = Registers();
    EXPECT_EQ(regs.levels[0], (std::array<std::uint8_t, 2>{31, 31}));
    EXPECT_EQ(regs.reverb_preset, 4);
    StopCard(*card);
  }
  std::ifstream said(errors);
  std::vector<std::string> lines;
  for (std::string line; std::getline(said, line);) {
    // Other messages may share the error output, so only lines about the state file are counted.
    // Exactly one is expected: the damage is reported once, not again at the stop.
    if (line.find("card state file") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "awe32d: the card state file " + file.string() +
                          " is cut short (100 of 2842 bytes); the card starts from power-on values");
  EXPECT_EQ(contents(), damaged) << "not overwritten by a card that changed nothing";

  {
    const auto card = StartCard();
    {
      VirtualCardPortIo ports(socket_);
      card::Card program(ports);
      // This is the first real change, so the card now has something to keep and replaces the
      // damaged file with a complete one.
      ASSERT_TRUE(program.MixerSetLevel(Master, 7));
    }
    StopCard(*card);
  }
  const daemon::StateFileReading reading = daemon::ReadStateFile(file);
  ASSERT_TRUE(reading.state) << reading.why;
  EXPECT_EQ(reading.state->mixer[0x30], 7 << 3);
}

TEST_F(CardProcessTest, ThePortIoBackendReportsTheCardsBasePorts) {
  const auto running = StartCard();
  // Makes the name "card" known to OpenPortIo, so it has to come first. No socket path is passed
  // here; the backend gets it from the environment prepared in SetUp.
  RegisterVirtualCardPortIo();
  const std::unique_ptr<io::PortIo> ports = io::OpenPortIo("card");
  EXPECT_EQ(ports->CardAddresses(), std::optional(io::ReportedAddresses{0x220, 0x620}));
}

TEST_F(CardProcessTest, Awe32ctlShowsTheCardAndSendsToIt) {
  const auto running = StartCard({"--dram", "8"});
  int status = -1;
  // 0xC0 is a program change on channel 1 and takes a single data byte. Status numbers programs
  // from 0 but channels from 1, hence "channel 1" and "program 5" below.
  EXPECT_EQ(Ctl({"send", "0xC0", "5"}, &status), "sent: C0 05\n");
  EXPECT_EQ(status, 0);
  const std::string text = Ctl({"status"}, &status);
  EXPECT_EQ(status, 0);
  // --dram counts megabytes: 8 MB are 8192 KB, or 4194304 words of two bytes.
  EXPECT_NE(text.find("memory total: 4194304 words (8192 KB)"), std::string::npos) << text;
  EXPECT_NE(text.find("channel 1: bank 0, program 5,"), std::string::npos) << text;
  EXPECT_NE(text.find("midi messages: 1"), std::string::npos) << text;

  // Arguments out of range end with status 2, unlike status 1 for a card that does not answer. In
  // the second call 128 is one more than a MIDI data byte can hold.
  Ctl({"presets", "129"}, &status);
  EXPECT_EQ(status, 2);
  Ctl({"send", "0x90", "128"}, &status);
  EXPECT_EQ(status, 2);
}

TEST_F(CardProcessTest, RendersWhatItPlaysIntoAWaveFileInRealTime) {
  const std::filesystem::path wave = dir_ / "out.wav";
  auto card = StartCard({"--audio", "file:" + wave.string()});
  std::this_thread::sleep_for(300ms);  // silence first
  Ctl({"send", "0x90", "60", "100"});
  std::this_thread::sleep_for(700ms);
  ::kill(card->pid(), SIGTERM);
  // The file is read only after the card has exited, when it is complete.
  ASSERT_EQ(card->Wait(10s), std::optional<int>(0));

  const std::vector<std::int16_t> samples = ReadCardWave(wave);
  // The samples are left and right values in turn, so the count is halved before dividing by 44100
  // frames a second.
  const double seconds = static_cast<double>(samples.size()) / 2 / 44100;
  EXPECT_GT(seconds, 0.8);  // about as long as the card ran, no faster
  EXPECT_LT(seconds, 5.0);
  // Gives the loudest absolute value between two times in seconds. One second is 44100 * 2 = 88200
  // values, so 0.1 s ends at value 8820. An end beyond the recording is cut off at its last
  // sample.
  const auto peak = [&](double from, double to) {
    int loudest = 0;
    for (std::size_t i = static_cast<std::size_t>(from * 88200); i < samples.size() && i < to * 88200; ++i) {
      loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
    }
    return loudest;
  };
  EXPECT_LT(peak(0.0, 0.1), 50);           // before the note: silence
  // The card ran for at least 700 ms after the note was sent, so the last half second lies wholly
  // within that time.
  EXPECT_GT(peak(seconds - 0.5, seconds), 1000);  // the note sounds at the end
}

TEST_F(CardProcessTest, Awe32ctlSaysSoWhenNoCardAnswers) {
  // No card is started here, and awe32ctl must not start one itself as libaweman does. It ends
  // with status 1.
  int status = -1;
  Ctl({"status"}, &status);
  EXPECT_EQ(status, 1);
}

TEST_F(CardProcessTest, TheEmulationsPlayTheSoundFontsTheCardWasStartedWith) {
  vantel::test::FixtureFont gm;
  gm.name = "My GM";
  gm.presets = {vantel::test::FixturePreset{}};
  gm.presets[0].name = "My Piano";
  vantel::test::WriteFile(dir_ / "my gm.sf2", vantel::test::BuildSf2(gm));
  gm.name = "My GS";
  vantel::test::WriteFile(dir_ / "gs.sf2", vantel::test::BuildSf2(gm));
  // The two options are given in different forms, "--gm FILE" and "--gs=FILE", so both are
  // covered. The space in "my gm.sf2" stays within one argument.
  const auto running = StartCard({"--gm", (dir_ / "my gm.sf2").string(), "--gs=" + (dir_ / "gs.sf2").string()});

  int status = -1;
  const std::string text = Ctl({"status"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("emulation 0: GM, active, loaded, \"My GM\", " + (dir_ / "my gm.sf2").string() + "\n"),
            std::string::npos)
      << text;
  // The GS file is known by its path but not loaded while GS is inactive, so its title is still
  // empty.
  EXPECT_NE(text.find("emulation 1: GS, inactive, not loaded, \"\", " + (dir_ / "gs.sf2").string() + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("emulation files: the system's SoundFonts, outside the sample memory; start the card with "
                      "--gm FILE or --gs FILE to play others (awe32d --help)\n"),
            std::string::npos)
      << text;
  // This equals the total memory of a card without --dram, although the GM font is already loaded.
  EXPECT_NE(text.find("memory free: 14680064 words (28672 KB)"), std::string::npos) << "the emulation takes none\n"
                                                                                      << text;
  EXPECT_NE(Ctl({"presets", "0"}).find("preset 000: My Piano"), std::string::npos);
}

TEST_F(CardProcessTest, AnEmulationFileTheCardCannotReadStopsTheStartAndSaysWhy) {
  // /dev/zero can be opened and read without end, so the card has to refuse it by its kind. The
  // second case is a plain missing file.
  const struct {
    std::vector<std::string> options;
    const char* says;
  } cases[] = {
      {{"--gm", "/dev/zero"}, "--gm /dev/zero: /dev/zero is a device, not a file the card can read"},
      {{"--gs", (dir_ / "missing.sf2").string()}, "missing.sf2: No such file or directory"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.says);
    const std::filesystem::path errors = dir_ / ("errors" + each.options[0] + ".txt");
    std::vector<std::string> arguments{"--audio", "null", "--socket", socket_.string()};
    arguments.insert(arguments.end(), each.options.begin(), each.options.end());
    // Started directly and not through StartCard, which would report a failure because this card
    // is meant never to answer.
    ChildProcess card(Awe32d, arguments, false, {}, errors);
    EXPECT_EQ(card.Wait(10s), std::optional<int>(1));
    std::ifstream in(errors);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(each.says), std::string::npos) << said;
  }
}

// A monitor left watching a quiet card, with the card's idle limit at one
// second: the card closes a forgotten connection, never the monitor.
TEST_F(CardProcessTest, AMonitorOnAQuietCardStaysOpenWhileAForgottenConnectionIsClosed) {
  const auto running = StartCard({"--idle", "1"});
  RawConnection forgotten(socket_);
  forgotten.Send(HelloFrame());
  const auto greeting = forgotten.Next();
  ASSERT_TRUE(greeting && std::holds_alternative<protocol::HelloAnswer>(*greeting));
  // The limit given in seconds on the command line is announced to each client in milliseconds.
  EXPECT_EQ(std::get<protocol::HelloAnswer>(*greeting).idle_limit_ms, 1000u);
  ChildProcess monitor(Awe32ctl, {"--socket", socket_.string(), "monitor"}, true);

  const auto notice = forgotten.Next(5s);
  ASSERT_TRUE(notice && std::holds_alternative<protocol::ErrorAnswer>(*notice));
  EXPECT_EQ(std::get<protocol::ErrorAnswer>(*notice).code, protocol::ErrorCode::Idle);
  // The notice takes about 1 s and this adds 2.5 s, so the monitor has been silent for about 3.5 s
  // against a limit of 1 s.
  std::this_thread::sleep_for(2500ms);  // with the time it took: three idle limits and more

  Ctl({"send", "0x90", "60", "100"});
  const auto line = monitor.ReadLineContaining("90 3C 64", 5s);
  ASSERT_TRUE(line) << "the monitor no longer hears the card";
  // The note came through awe32ctl and not through a MIDI port, and the monitor names the source.
  EXPECT_NE(line->find("socket"), std::string::npos) << *line;
}

// The card's port as this process's output device on the JACK server, once
// the card has offered it.
std::optional<std::int32_t> FindCardPortOnJack() {
  // Looks through the output devices up to 50 times, 100 ms apart, so the card has about 5 s to
  // offer its port. The result is empty if JACK cannot be selected or the port does not appear;
  // otherwise it is the device number for MidiOutOpen.
  if (mm::SelectMidiBackend(mm::MidiBackendKind::kJack) != mm::MmResult::kNoError) return std::nullopt;
  for (int attempt = 0; attempt < 50; ++attempt) {
    for (std::uint32_t d = 0; d < mm::MidiOutGetNumDevs(); ++d) {
      mm::MidiOutCaps caps{};
      if (mm::MidiOutGetDevCaps(static_cast<std::int32_t>(d), caps) == mm::MmResult::kNoError &&
          caps.Name() == "AWE32 MIDI Synth") {
        return static_cast<std::int32_t>(d);
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

TEST_F(CardProcessTest, ANoteFromAnotherProcessOnTheJackPortReachesTheCard) {
  if (std::getenv("VANTEL_TEST_JACK") == nullptr) GTEST_SKIP() << "needs the JACK dummy server (VANTEL_TEST_JACK=1)";
  // Replaces the "loopback" from SetUp and has to come before StartCard, because the card inherits
  // the environment when it starts.
  setenv("VANTEL_MIDI", "jack", 1);
  const auto running = StartCard();
  ChildProcess monitor(Awe32ctl, {"--socket", socket_.string(), "monitor"}, true);
  std::this_thread::sleep_for(300ms);  // the monitor connects

  // This test process plays the part of a sequencer.
  const std::optional<std::int32_t> device = FindCardPortOnJack();
  ASSERT_TRUE(device) << "no \"AWE32 MIDI Synth\" port on the JACK server";
  mm::MidiOutHandle out = 0;
  ASSERT_EQ(mm::MidiOutOpen(&out, *device), mm::MmResult::kNoError);
  // A busy server may drop the first cycles of a new connection: the note
  // is played again until the card hears it.
  std::optional<std::string> line;
  // Each try waits up to 400 ms for the monitor's line, so 25 tries give the server about 10 s.
  for (int attempt = 0; attempt < 25 && !line; ++attempt) {
    ASSERT_EQ(mm::MidiOutShortMsg(out, 0x00643C90), mm::MmResult::kNoError);
    line = monitor.ReadLineContaining("90 3C 64", 400ms);
  }
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("port"), std::string::npos) << *line;
  EXPECT_NE(line->find("note on, channel 1, key 60, velocity 100"), std::string::npos) << *line;
  mm::MidiOutClose(out);
}

// A MIDI file's GM System On, played to the card's port by a sequencer,
// resets the channels: the program the sequencer chose before is gone.
TEST_F(CardProcessTest, AGmSystemOnOnTheJackPortResetsTheCardsChannels) {
  if (std::getenv("VANTEL_TEST_JACK") == nullptr) GTEST_SKIP() << "needs the JACK dummy server (VANTEL_TEST_JACK=1)";
  setenv("VANTEL_MIDI", "jack", 1);
  const auto running = StartCard();
  const std::optional<std::int32_t> device = FindCardPortOnJack();
  ASSERT_TRUE(device) << "no \"AWE32 MIDI Synth\" port on the JACK server";
  mm::MidiOutHandle out = 0;
  ASSERT_EQ(mm::MidiOutOpen(&out, *device), mm::MmResult::kNoError);
  // Asks the card through a fresh control connection each time. The channels are counted from 0,
  // so at(1) is MIDI channel 2.
  const auto program_on_channel_2 = [&] {
    return protocol::CardConnection::Open(socket_, protocol::Role::Control, "test")
        .CallFor<protocol::StatusSnapshot>(protocol::StatusRequest{})
        .channels.at(1)
        .program;
  };
  // Sent again until heard: a busy server may drop a new connection's first cycles.
  const auto until_program = [&](const std::function<void()>& send, int program) {
    // After each send the program is looked at 8 times, 50 ms apart, before sending again: 25 * 8
    // * 50 ms gives about 10 s in all.
    for (int attempt = 0; attempt < 25; ++attempt) {
      send();
      for (int look = 0; look < 8; ++look) {
        if (program_on_channel_2() == program) return true;
        std::this_thread::sleep_for(50ms);
      }
    }
    return false;
  };

  // 0xC1 is a program change on channel 2 and 05 the program. This has to be seen first: the
  // channel starts at program 0, so without it the reset would look successful before anything was
  // sent.
  ASSERT_TRUE(until_program([&] { mm::MidiOutShortMsg(out, 0x000005C1); }, 5));
  std::vector<std::uint8_t> gm_on{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  mm::MidiHeader header;
  header.data = gm_on.data();
  header.buffer_length = static_cast<std::uint32_t>(gm_on.size());
  // The header is prepared once, before the first long message, and used for each repeat. It and
  // gm_on have to stay alive until it is unprepared.
  ASSERT_EQ(mm::MidiOutPrepareHeader(out, &header), mm::MmResult::kNoError);
  mm::MmResult sent = mm::MmResult::kNoError;
  // `sent` keeps the result of the last try only.
  const bool reset = until_program([&] { sent = mm::MidiOutLongMsg(out, &header); }, 0);
  EXPECT_EQ(sent, mm::MmResult::kNoError);
  EXPECT_TRUE(reset) << "channel 2 kept its program after GM System On";
  EXPECT_EQ(mm::MidiOutUnprepareHeader(out, &header), mm::MmResult::kNoError);
  mm::MidiOutClose(out);
}

}  // namespace
}  // namespace vantel::vcard::test
