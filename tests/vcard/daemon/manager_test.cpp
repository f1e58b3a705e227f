// Every manager message the bridge sends, through libaweman.so and the card
// server to the real card (vcard/core), with records in this process's memory
// as the bridge keeps them: what comes back into the records and texts. File
// names are DOS paths on this process's drive D:, the test's folder.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "bridge/aweman_abi.h"
#include "platform/fs/dos_path.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "vcard/awe32d/core_card_service.hpp"

namespace vantel::vcard::test {
namespace {

using vantel::test::BuildSf2;
using vantel::test::BuildWave;
using vantel::test::FixtureFont;
using vantel::test::SinePoints;
using vantel::test::WriteFile;

std::uintptr_t Address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

vantel::test::FixturePreset Preset(const char* name, std::uint16_t bank, std::uint16_t program) {
  vantel::test::FixturePreset preset;
  preset.name = name;
  preset.bank = bank;
  preset.program = program;
  return preset;
}

class ManagerThroughTheSocket : public testing::Test {
 protected:
  explicit ManagerThroughTheSocket(daemon::ServerOptions options = {}) {
    FixtureFont emulation;
    emulation.name = "Test GM";
    emulation.presets = {Preset("Test Piano", 0, 0), Preset("Test Organ", 0, 16), Preset("Test Kit", 128, 0)};
    WriteFile(files_ / "gm.sf2", BuildSf2(emulation));
    FixtureFont user;
    user.name = "User bank";
    user.presets = {Preset("Lead", 0, 80), Preset("Pad", 0, 88), Preset("Bass", 8, 3)};
    WriteFile(files_ / "user.sf2", BuildSf2(user));
    WriteFile(files_ / "ding.wav", BuildWave(SinePoints(440, 22050, 2205, 0.5), 22050));

    fs::DriveMap drives;
    drives.Map('D', files_.path());
    drives.Map('Z', "/");
    fs::SetDrives(std::move(drives));

    CardConfig config;
    config.dram_megabytes = 1;
    config.emulation_paths = {(files_ / "gm.sf2").string(), "", "", ""};
    config.resolve_path = &daemon::ResolveRequestPath;
    card_ = std::make_unique<Card>(config);
    service_ = std::make_unique<daemon::CoreCardService>(*card_);
    served_ = std::make_unique<ServedCard>(*service_, options);
    setenv("AWE32_SOCKET", served_->Socket().c_str(), 1);

    library_ = dlopen(LIBAWEMAN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    manager_ = reinterpret_cast<AWEManagerProc>(dlsym(library_, AWEMAN_ENTRY_NAME));
    if (manager_(0, AWEMAN_OPEN, Address(&handle_), 0) != AWEMAN_OK) throw std::runtime_error("open failed");
  }

  ~ManagerThroughTheSocket() override {
    manager_(handle_, AWEMAN_CLOSE, 0, 0);
    dlclose(library_);
    unsetenv("AWE32_SOCKET");
    fs::SetDrives(fs::DriveMap{});
  }

  AweManResult Send(std::uint16_t message, std::uintptr_t p1, std::uintptr_t p2 = 0) {
    return manager_(handle_, message, p1, p2);
  }

  // Why the manager says this thread's last message failed.
  std::string Reason() {
    char buffer[256] = {};
    ManagerText text{};
    text.size = sizeof buffer;
    text.text = reinterpret_cast<std::uint8_t*>(buffer);
    EXPECT_EQ(manager_(handle_, AWEMAN_GET_LAST_ERROR, Address(&text), 0), AWEMAN_OK);
    return buffer;
  }

  // Lets the manager fill a text as the bridge does: `room` bytes at most.
  std::pair<AweManResult, std::string> ReceiveText(std::uint16_t message, std::uintptr_t number, std::uint32_t room,
                                                   std::uint16_t index = 0, ManagerParams* params = nullptr) {
    std::uint8_t buffer[256];
    std::memset(buffer, 0xEE, sizeof buffer);
    text_.size = room;
    text_.text = buffer;
    text_.index = index;
    text_.returned_length = 0;
    AweManResult result;
    if (params != nullptr) {
      result = Send(message, Address(params), Address(&text_));
    } else if (message == AWEMAN_GET_SBK_INFO) {
      result = Send(message, number, Address(&text_));
    } else {
      result = Send(message, Address(&text_));
    }
    if (result != AWEMAN_OK) return {result, {}};
    EXPECT_LE(text_.returned_length, room);
    EXPECT_EQ(buffer[text_.returned_length - 1], 0);
    if (text_.returned_length < sizeof buffer) {
      EXPECT_EQ(buffer[text_.returned_length], 0xEE);  // nothing beyond the text
    }
    return {result, std::string(reinterpret_cast<char*>(buffer), text_.returned_length - 1)};
  }

  // Passes a text as the bridge does.
  ManagerText& Pass(const std::string& text) {
    passed_ = text;
    text_.size = static_cast<std::uint32_t>(passed_.size() + 1);
    text_.text = reinterpret_cast<std::uint8_t*>(passed_.data());
    text_.index = 0;
    return text_;
  }

  // The DOS name of a file in the test's folder, upper-cased as DOS names
  // usually are; the file itself has a lower-case name.
  static std::string File(const char* name) {
    std::string dos = std::string("D:\\") + name;
    for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dos;
  }
  // How the manager names that file in its answers: the native spelling.
  static std::string Reported(const char* name) { return std::string("D:\\") + name; }

  vantel::test::TempDir files_;
  std::unique_ptr<Card> card_;
  std::unique_ptr<daemon::CoreCardService> service_;
  std::unique_ptr<ServedCard> served_;
  void* library_ = nullptr;
  AWEManagerProc manager_ = nullptr;
  AweManHandle handle_ = 0;
  ManagerText text_{};
  std::string passed_;
};

TEST_F(ManagerThroughTheSocket, VersionAndMemory) {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  ASSERT_EQ(Send(AWEMAN_GET_VERSION, Address(&major), Address(&minor)), AWEMAN_OK);
  EXPECT_EQ(major * 100 + minor, 143);

  std::int32_t total = 0;
  std::int32_t free_words = 0;
  ASSERT_EQ(Send(AWEMAN_GET_DRAM_INFO, Address(&total), Address(&free_words)), AWEMAN_OK);
  EXPECT_EQ(total, 512 * 1024);  // one megabyte in 16-bit words
  EXPECT_EQ(free_words, total);  // the emulation takes no sample memory

  ASSERT_EQ(Send(AWEMAN_LOAD_SBK, 1, Address(&Pass(File("user.sf2")))), AWEMAN_OK);
  ASSERT_EQ(Send(AWEMAN_GET_DRAM_INFO, Address(&total), Address(&free_words)), AWEMAN_OK);
  EXPECT_LT(free_words, total);
}

TEST_F(ManagerThroughTheSocket, EffectsRoundTripThroughTheRecord) {
  ManagerParams params{};
  params.reverb_type = 3;
  params.chorus_type = 6;
  params.bass = 11;
  params.treble = 0;
  ASSERT_EQ(Send(AWEMAN_SET_EFFECTS_EQ, Address(&params)), AWEMAN_OK);
  ManagerParams read{};
  read.word9 = 0x5A5A;  // words the manager does not use come back as they were
  ASSERT_EQ(Send(AWEMAN_GET_EFFECTS, Address(&read)), AWEMAN_OK);
  EXPECT_EQ(read.reverb_type, 3);
  EXPECT_EQ(read.chorus_type, 6);
  EXPECT_EQ(read.bass, 11);
  EXPECT_EQ(read.treble, 0);
  EXPECT_EQ(read.word9, 0x5A5A);

  read.reverb_type = 0;
  read.chorus_type = 1;
  ASSERT_EQ(Send(AWEMAN_SET_EFFECTS, Address(&read)), AWEMAN_OK);
  ASSERT_EQ(Send(AWEMAN_GET_EFFECTS, Address(&params)), AWEMAN_OK);
  EXPECT_EQ(params.reverb_type, 0);
  EXPECT_EQ(params.bass, 11);  // kept by the effect-only message

  params.reverb_type = 9;
  EXPECT_NE(Send(AWEMAN_SET_EFFECTS, Address(&params)), AWEMAN_OK);
}

TEST_F(ManagerThroughTheSocket, EmulationsAndTheirPaths) {
  const auto [bank_result, name] = ReceiveText(AWEMAN_GET_SYNTH_BANK, 0, 128);
  ASSERT_EQ(bank_result, AWEMAN_OK);
  EXPECT_EQ(text_.index, 0);
  EXPECT_EQ(name, "GM");

  EXPECT_EQ(ReceiveText(AWEMAN_GET_SYNTH_PATH, 0, 255, 0).second, Reported("gm.sf2"));
  // A path longer than the room is cut, with its zero.
  EXPECT_EQ(ReceiveText(AWEMAN_GET_SYNTH_PATH, 0, 6, 0).second, Reported("gm.sf2").substr(0, 5));

  ManagerText& path = Pass(File("user.sf2"));
  path.size = 255;
  path.index = 3;
  ASSERT_EQ(Send(AWEMAN_SET_SYNTH_PATH, Address(&path)), AWEMAN_OK);
  ASSERT_EQ(Send(AWEMAN_SELECT_SYNTH_BANK, 3), AWEMAN_OK);
  EXPECT_EQ(ReceiveText(AWEMAN_GET_SYNTH_BANK, 0, 128).first, AWEMAN_OK);
  EXPECT_EQ(text_.index, 3);
  EXPECT_EQ(ReceiveText(AWEMAN_GET_SYNTH_PATH, 0, 255, 3).second, Reported("user.sf2"));
  EXPECT_NE(Send(AWEMAN_SELECT_SYNTH_BANK, 0xFFFFFFFF), AWEMAN_OK);  // -1 from a 16-bit argument
}

TEST_F(ManagerThroughTheSocket, UserBanksLoadDescribeAndClear) {
  ASSERT_EQ(Send(AWEMAN_LOAD_SBK, 5, Address(&Pass(File("user.sf2")))), AWEMAN_OK);
  EXPECT_EQ(ReceiveText(AWEMAN_GET_SBK_INFO, 5, 200), std::make_pair(AweManResult{AWEMAN_OK}, std::string("User bank")));
  EXPECT_EQ(ReceiveText(AWEMAN_GET_SBK_INFO, 0, 200).second, "Test GM");
  ASSERT_EQ(Send(AWEMAN_CLEAR_SBK, 5), AWEMAN_OK);
  EXPECT_EQ(ReceiveText(AWEMAN_GET_SBK_INFO, 5, 200).second, "");

  EXPECT_EQ(Send(AWEMAN_LOAD_SBK, 5, Address(&Pass(File("missing.sf2")))), AWEMAN_ERR_FILE);
  EXPECT_EQ(Send(AWEMAN_LOAD_SBK, 5, Address(&Pass("Q:\\USER.SF2"))), AWEMAN_ERR_FILE) << "no drive Q: here";
}

TEST_F(ManagerThroughTheSocket, SingleInstrumentsComeFromTheirSourcePresetAndBank) {
  ManagerParams params{};
  params.bank = 128;  // what the bridge sends for bank 0
  params.program = 5;
  ManagerText& file = Pass(File("user.sf2"));
  file.source = AWEMAN_SOURCE(3, 8);  // preset 3 of bank 8: "Bass"
  ASSERT_EQ(Send(AWEMAN_LOAD_INSTRUMENT, Address(&params), Address(&file)), AWEMAN_OK);

  ManagerParams which{};
  which.bank = 128;
  which.program = 5;
  EXPECT_EQ(ReceiveText(AWEMAN_GET_INSTRUMENT_INFO, 0, 255, 0, &which).second, "Bass");
  which.bank = 0;
  which.program = 16;
  EXPECT_EQ(ReceiveText(AWEMAN_GET_INSTRUMENT_INFO, 0, 255, 0, &which).second, "Test Organ");

  ASSERT_EQ(Send(AWEMAN_CLEAR_INSTRUMENT, 128, 5), AWEMAN_OK);
  which.bank = 128;
  which.program = 5;
  EXPECT_EQ(ReceiveText(AWEMAN_GET_INSTRUMENT_INFO, 0, 255, 0, &which).second, "");
}

TEST_F(ManagerThroughTheSocket, WaveFilesAreInstrumentsWithTheirPaths) {
  ASSERT_EQ(Send(AWEMAN_LOAD_WAVE, AWEMAN_BANK_PROGRAM(2, 7), Address(&Pass(File("ding.wav")))), AWEMAN_OK);
  EXPECT_EQ(ReceiveText(AWEMAN_GET_WAVE_INFO, 0, 255, 7).second, Reported("ding.wav"));
  EXPECT_EQ(ReceiveText(AWEMAN_GET_WAVE_INFO, 0, 255, 8).second, "");
  ASSERT_EQ(Send(AWEMAN_CLEAR_INSTRUMENT, 2, 7), AWEMAN_OK);
  EXPECT_EQ(ReceiveText(AWEMAN_GET_WAVE_INFO, 0, 255, 7).second, "");
}

TEST_F(ManagerThroughTheSocket, ShortMidiReachesTheCardsChannels) {
  ASSERT_EQ(Send(AWEMAN_SEND_MIDI, 0x000010C2), AWEMAN_OK);  // program 16 on channel 3
  for (int i = 0; i < 200 && card_->Channels()[2].program != 16; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(card_->Channels()[2].program, 16);
  EXPECT_EQ(card_->Channels()[2].preset_name, "Test Organ");
}

TEST_F(ManagerThroughTheSocket, MessagesTheManagerDoesNotKnowOrWithNullRecordsFail) {
  EXPECT_EQ(Send(903, 0), AWEMAN_ERR_UNKNOWN_MESSAGE);
  EXPECT_EQ(Send(AWEMAN_GET_EFFECTS, 0), AWEMAN_ERR_BAD_PARAMETER);
  EXPECT_EQ(manager_(handle_ ^ 0x100, AWEMAN_GET_EFFECTS, 0, 0), AWEMAN_ERR_BAD_HANDLE);
}

TEST_F(ManagerThroughTheSocket, AFailedLoadSaysWhyInTheCallersTerms) {
  // Three presets of 1.2 MB each, against the card's 1 MB.
  FixtureFont big;
  big.name = "Big";
  big.presets = {Preset("One", 0, 0), Preset("Two", 0, 1), Preset("Three", 0, 2)};
  big.sample_frames = 600000;
  WriteFile(files_ / "big.sf2", BuildSf2(big));
  EXPECT_EQ(Send(AWEMAN_LOAD_SBK, 1, Address(&Pass(File("big.sf2")))), AWEMAN_ERR_NO_MEMORY);
  EXPECT_EQ(Reason(), "not enough sample memory: needs 3.4 MB, 1.0 MB free \x97 start the card with --dram 4");

  EXPECT_EQ(Send(AWEMAN_LOAD_WAVE, AWEMAN_BANK_PROGRAM(1, 3), Address(&Pass("Z:\\DEV\\ZERO"))), AWEMAN_ERR_FILE);
  EXPECT_EQ(Reason(), "Z:\\DEV\\ZERO is a device, not a file the card can read");

  EXPECT_EQ(Send(AWEMAN_LOAD_SBK, 1, Address(&Pass(File("missing.sf2")))), AWEMAN_ERR_FILE);
  EXPECT_EQ(Reason(), "cannot open D:\\MISSING.SF2: No such file or directory");

  EXPECT_EQ(Send(AWEMAN_SELECT_SYNTH_BANK, 2), AWEMAN_ERR_FAILED);
  EXPECT_EQ(Reason(), "no bank file for the MT32 emulation");

  ASSERT_EQ(Send(AWEMAN_LOAD_SBK, 1, Address(&Pass(File("user.sf2")))), AWEMAN_OK);
  EXPECT_EQ(Reason(), "");
}

// A card whose connections may be silent for 300 ms only: a program that
// left its manager handle alone for hours, compressed.
class QuietManager : public ManagerThroughTheSocket {
 protected:
  QuietManager() : ManagerThroughTheSocket({.idle_limit = std::chrono::milliseconds(300)}) {}

  // Waits until the card serves `count` connections.
  bool ConnectionsBecome(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (served_->Server().ConnectionCount() != count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(QuietManager, BothConnectionsOfAnIdleHandleStillWork) {
  // The card closes the quiet control connection; the MIDI one stays.
  ASSERT_TRUE(ConnectionsBecome(1)) << "the control connection was not closed";
  for (int i = 0; i < 10; ++i) {  // five idle limits
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(served_->Server().ConnectionCount(), 1u) << "the MIDI connection was closed";
  }

  // A note at once, on the connection that was kept open...
  ASSERT_EQ(Send(AWEMAN_SEND_MIDI, 0x000010C2), AWEMAN_OK);  // program 16 on channel 3
  for (int i = 0; i < 200 && card_->Channels()[2].program != 16; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(card_->Channels()[2].preset_name, "Test Organ");
  // ...and any other message on a new control connection.
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  ASSERT_EQ(Send(AWEMAN_GET_VERSION, Address(&major), Address(&minor)), AWEMAN_OK);
  EXPECT_EQ(major * 100 + minor, 143);
  EXPECT_EQ(served_->Server().ConnectionCount(), 2u);
  ASSERT_EQ(Send(AWEMAN_LOAD_SBK, 4, Address(&Pass(File("user.sf2")))), AWEMAN_OK);
  EXPECT_EQ(card_->UserBanks().size(), 1u) << "the load was carried out once";
}

}  // namespace
}  // namespace vantel::vcard::test
