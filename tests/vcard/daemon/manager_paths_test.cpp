// File names through libaweman.so, in front of the fake card: the DOS paths
// the caller gives are resolved through this process's drive map before
// anything reaches the card, which sees absolute native paths only; the
// native paths the card answers with come back in DOS form, cut to the
// caller's room only then.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/aweman_abi.h"
#include "platform/fs/dos_path.hpp"
#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "tests/vcard/daemon/fake_card_service.hpp"
#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::test {
namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A folder whose name alone is longer than a frame's text.
std::filesystem::path TooLongForTheWire() {
  std::filesystem::path root = "/";
  while (root.string().size() <= protocol::MaxTextBytes) root /= std::string(200, 'r');
  return root;
}

class ManagerPaths : public testing::Test {
 protected:
  ManagerPaths() {
    std::filesystem::create_directories(drive_d_ / "banks");
    std::ofstream(drive_d_ / "banks" / "Piano.sf2") << "not read here";
    UseDrives({{'C', drive_c_.path()}, {'D', drive_d_.path()}, {'L', TooLongForTheWire()}, {'Z', "/"}});
    setenv("AWE32_SOCKET", served_.Socket().c_str(), 1);
    library_ = dlopen(LIBAWEMAN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    manager_ = reinterpret_cast<AWEManagerProc>(dlsym(library_, AWEMAN_ENTRY_NAME));
    if (manager_(0, AWEMAN_OPEN, Address(&handle_), 0) != AWEMAN_OK) throw std::runtime_error("open failed");
  }
  ~ManagerPaths() override {
    manager_(handle_, AWEMAN_CLOSE, 0, 0);
    dlclose(library_);
    unsetenv("AWE32_SOCKET");
    fs::SetDrives(fs::DriveMap{});
  }

  static void UseDrives(const std::vector<std::pair<char, std::filesystem::path>>& roots) {
    fs::DriveMap drives;
    for (const auto& [letter, root] : roots) drives.Map(letter, root);
    fs::SetDrives(std::move(drives));
  }

  // Sends a path-carrying message as the bridge does: the name and its
  // zero, the size the bridge gives for it.
  AweManResult Pass(std::uint16_t message, const std::string& name, std::uint32_t size) {
    passed_ = name;
    ManagerText text{};
    text.size = size;
    text.text = reinterpret_cast<std::uint8_t*>(passed_.data());
    ManagerParams params{};
    params.bank = 2;
    params.program = 4;
    switch (message) {
      case AWEMAN_SET_SYNTH_PATH: return manager_(handle_, message, Address(&text), 0);
      case AWEMAN_LOAD_INSTRUMENT: return manager_(handle_, message, Address(&params), Address(&text));
      case AWEMAN_LOAD_WAVE: return manager_(handle_, message, AWEMAN_BANK_PROGRAM(2, 4), Address(&text));
      default: return manager_(handle_, message, 1, Address(&text));
    }
  }

  // Lets the manager fill `room` bytes, as the bridge does; the text it wrote.
  std::string Receive(std::uint16_t message, std::uint32_t room) {
    std::uint8_t buffer[256];
    std::memset(buffer, 0xEE, sizeof buffer);
    ManagerText text{};
    text.size = room;
    text.text = buffer;
    text.index = 3;
    if (manager_(handle_, message, Address(&text), 0) != AWEMAN_OK) return "(failed)";
    EXPECT_LE(text.returned_length, room);
    return std::string(reinterpret_cast<char*>(buffer), text.returned_length - 1);
  }

  void AnswerWith(const std::string& text) {
    protocol::ManagerAnswer answer;
    answer.text = protocol::ManagerTextOut{3, text};
    fake_.SetManagerAnswer(answer);
  }

  vantel::test::TempDir drive_d_;
  vantel::test::TempDir drive_c_;
  FakeCardService fake_;
  ServedCard served_{fake_};
  void* library_ = nullptr;
  AWEManagerProc manager_ = nullptr;
  AweManHandle handle_ = 0;
  std::string passed_;
};

struct PassedName {
  const char* name;
  std::uint16_t message;
  std::string dos;          // Windows-1252
  std::string native_tail;  // below the drive's root, UTF-8
  char drive;
};

TEST_F(ManagerPaths, EveryFileNameReachesTheCardAsTheNativePathOfThisProcess) {
  const std::vector<PassedName> cases = {
      {"existing names in any case", AWEMAN_LOAD_SBK, "D:\\BANKS\\PIANO.SF2", "banks/Piano.sf2", 'D'},
      {"a name not there keeps its spelling", AWEMAN_LOAD_INSTRUMENT, "d:\\New\\A.SF2", "New/A.SF2", 'D'},
      {"Windows-1252 becomes UTF-8", AWEMAN_LOAD_WAVE, "D:\\KL\xC4NGE\\FL\xD6TE.WAV",
       "KL\xC3\x84NGE/FL\xC3\x96TE.WAV", 'D'},
      {"no drive: the home folder C:", AWEMAN_SET_SYNTH_PATH, "\\SOUNDS\\GS.SF2", "SOUNDS/GS.SF2", 'C'},
  };
  for (const PassedName& each : cases) {
    SCOPED_TRACE(each.name);
    // The bridge gives the name's length + 1, or 255 for an emulation's path.
    const auto size = static_cast<std::uint32_t>(each.message == AWEMAN_SET_SYNTH_PATH ? 255 : each.dos.size() + 1);
    const std::size_t before = fake_.ManagerRequests().size();
    ASSERT_EQ(Pass(each.message, each.dos, size), AWEMAN_OK);
    const auto requests = fake_.ManagerRequests();
    ASSERT_EQ(requests.size(), before + 1);
    const protocol::ManagerRequest& sent = requests.back();
    EXPECT_EQ(sent.message, each.message);
    ASSERT_TRUE(sent.text);
    const std::string native = ((each.drive == 'D' ? drive_d_.path() : drive_c_.path()) / each.native_tail).string();
    EXPECT_EQ(sent.text->text, native);
    EXPECT_EQ(sent.text->size, native.size() + 1) << "the native text's own size";
  }
}

TEST_F(ManagerPaths, ANameThatNamesNoFileHereIsRefusedWithoutAskingTheCard) {
  const struct {
    const char* name;
    std::string dos;
    AweManResult result;
  } cases[] = {
      {"a drive this process does not have", "E:\\BANKS\\PIANO.SF2", AWEMAN_ERR_FILE},
      {"no name at all", "", AWEMAN_ERR_FILE},
      {"a character no DOS name holds", "D:\\A|B.SF2", AWEMAN_ERR_FILE},
      {"above the drive's root", "D:\\..\\..\\ETC\\PASSWD", AWEMAN_ERR_FILE},
      {"a native path longer than the wire carries", "L:\\A.SF2", AWEMAN_ERR_BAD_PARAMETER},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::uint16_t message : {AWEMAN_LOAD_SBK, AWEMAN_LOAD_INSTRUMENT, AWEMAN_SET_SYNTH_PATH, AWEMAN_LOAD_WAVE}) {
      EXPECT_EQ(Pass(message, each.dos, static_cast<std::uint32_t>(each.dos.size() + 1)), each.result) << message;
    }
  }
  EXPECT_TRUE(fake_.ManagerRequests().empty());
}

TEST_F(ManagerPaths, ANativeNameFromTheCallerIsTakenAsADosNameOnTheHomeDrive) {
  // Callers name files in DOS form only; "/" separates DOS names too.
  ASSERT_EQ(Pass(AWEMAN_LOAD_SBK, "/banks/x.sf2", 13), AWEMAN_OK);
  EXPECT_EQ(fake_.ManagerRequests().at(0).text->text, (drive_c_.path() / "banks/x.sf2").string());
}

struct ReturnedPath {
  const char* name;
  std::uint16_t message;
  std::string native;  // as the card answers, UTF-8
  std::uint32_t room;
  std::string dos;  // what the caller gets, Windows-1252
};

TEST_F(ManagerPaths, PathsTheCardAnswersWithComeBackInDosFormCutToTheCallersRoom) {
  const std::string d = drive_d_.path().string();
  const std::vector<ReturnedPath> cases = {
      {"on the deepest drive, not Z:", AWEMAN_GET_SYNTH_PATH, d + "/banks/Piano.sf2", 255, "D:\\banks\\Piano.sf2"},
      {"UTF-8 becomes Windows-1252", AWEMAN_GET_WAVE_INFO, d + "/Fl\xC3\xB6te.wav", 255, "D:\\Fl\xF6te.wav"},
      {"cut to the caller's room once in DOS form", AWEMAN_GET_SYNTH_PATH, d + "/banks/Piano.sf2", 8, "D:\\bank"},
      {"outside the other drives: on Z:", AWEMAN_GET_SYNTH_PATH, "/usr/share/sounds/sf2/FluidR3_GM.sf2", 255,
       "Z:\\usr\\share\\sounds\\sf2\\FluidR3_GM.sf2"},
      {"a name Windows-1252 cannot write stays native", AWEMAN_GET_WAVE_INFO, d + "/\xE6\x97\xA5.wav", 255,
       d + "/\xE6\x97\xA5.wav"},
      {"no file", AWEMAN_GET_WAVE_INFO, "", 255, ""},
  };
  for (const ReturnedPath& each : cases) {
    SCOPED_TRACE(each.name);
    AnswerWith(each.native);
    EXPECT_EQ(Receive(each.message, each.room), each.dos);
    const protocol::ManagerRequest asked = fake_.ManagerRequests().back();
    ASSERT_TRUE(asked.text);
    EXPECT_GT(asked.text->size, d.size() + 255) << "the card may answer with the whole native path";
  }
}

TEST_F(ManagerPaths, APathOutsideEveryDriveComesBackNative) {
  UseDrives({{'D', drive_d_.path()}});
  AnswerWith("/usr/share/sounds/sf2/FluidR3_GM.sf2");
  EXPECT_EQ(Receive(AWEMAN_GET_SYNTH_PATH, 255), "/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

TEST_F(ManagerPaths, OtherTextsAreLeftAsTheCardGaveThem) {
  AnswerWith(drive_d_.path().string() + "/banks/Piano.sf2");
  std::uint8_t buffer[200];
  ManagerText text{};
  text.size = sizeof buffer;
  text.text = buffer;
  ASSERT_EQ(manager_(handle_, AWEMAN_GET_SBK_INFO, 1, Address(&text)), AWEMAN_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), drive_d_.path().string() + "/banks/Piano.sf2")
      << "a bank's description is no path, even when it looks like one";
  EXPECT_EQ(fake_.ManagerRequests().back().text->size, sizeof buffer);
}

}  // namespace
}  // namespace vantel::vcard::test
