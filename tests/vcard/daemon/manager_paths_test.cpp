// File names through libaweman.so, in front of the fake card: the DOS paths
// the caller gives are resolved through this process's drive map before
// anything reaches the card, which sees absolute native paths only; the
// native paths the card answers with come back in DOS form, cut to the
// caller's room only then.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/aweman_abi.h"
#include "platform/fs/dos_path.hpp"
#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "tests/vcard/daemon/fake_card_service.hpp"
#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::test {
namespace {

// Loads the manager library with dlopen and calls it through its single entry point, while a fake
// card behind a socket records each request and answers as the test tells it. The fixture maps the
// drives and points AWE32_SOCKET at the fake before it opens a handle. Tests then compare what the
// fake recorded with what ended up in the caller's own records and buffers. Pass sends names out,
// Receive takes paths back, and Reason reads the text kept for the last failure. The drive map and
// the environment variable belong to the whole process, so the fixture clears both when a test
// ends.
std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A folder whose name alone is longer than a frame's text.
std::filesystem::path TooLongForTheWire() {
  // The first pass gives 201 characters and each later one adds a slash and 200 more, until the
  // length exceeds MaxTextBytes. Nothing is created on disk, since only the length matters.
  std::filesystem::path root = "/";
  while (root.string().size() <= protocol::MaxTextBytes) root /= std::string(200, 'r');
  return root;
}

class ManagerPaths : public testing::Test {
 protected:
  ManagerPaths() {
    std::filesystem::create_directories(drive_d_ / "banks");
    // The mixed case matters: a test asks for this file in capitals and expects the spelling on
    // disk.
    std::ofstream(drive_d_ / "banks" / "Piano.sf2") << "not read here";
    // D: lies below Z: as well, so a path in its folder has two possible DOS names. L: serves only
    // the length check.
    UseDrives({{'C', drive_c_.path()}, {'D', drive_d_.path()}, {'L', TooLongForTheWire()}, {'Z', "/"}});
    setenv("AWE32_SOCKET", served_.Socket().c_str(), 1);
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test.
    library_ = dlopen(LIBAWEMAN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    manager_ = reinterpret_cast<AWEManagerProc>(dlsym(library_, AWEMAN_ENTRY_NAME));
    // No handle exists yet, so 0 is passed in its place and the manager writes the new one through
    // the address.
    if (manager_(0, AWEMAN_OPEN, Address(&handle_), 0) != AWEMAN_OK) throw std::runtime_error("open failed");
  }
  // The handle is closed while the library is still loaded, because manager_ points into it. The
  // fake card is a member and outlives this body, so it is still there for the close.
  ~ManagerPaths() override {
    manager_(handle_, AWEMAN_CLOSE, 0, 0);
    dlclose(library_);
    unsetenv("AWE32_SOCKET");
    fs::SetDrives(fs::DriveMap{});
  }

  // Replaces the whole map instead of adding to it, so a test can also take drives away.
  static void UseDrives(const std::vector<std::pair<char, std::filesystem::path>>& roots) {
    fs::DriveMap drives;
    for (const auto& [letter, root] : roots) drives.Map(letter, root);
    fs::SetDrives(std::move(drives));
  }

  // Sends a path-carrying message as the bridge does: the name and its
  // zero, the size the bridge gives for it.
  AweManResult Pass(std::uint16_t message, const std::string& name, std::uint32_t size) {
    // The record holds only a pointer, so the bytes are kept in a member. A std::string's data
    // ends in a zero, which gives the name its terminator.
    passed_ = name;
    ManagerText text{};
    text.size = size;
    text.text = reinterpret_cast<std::uint8_t*>(passed_.data());
    ManagerParams params{};
    params.bank = 2;
    params.program = 4;
    // The messages differ in where the record goes: alone in the first parameter, after a params
    // record, or after a number that packs bank and program. The default branch serves
    // AWEMAN_LOAD_SBK, with 1 as the bank.
    switch (message) {
      case AWEMAN_SET_SYNTH_PATH: return manager_(handle_, message, Address(&text), 0);
      case AWEMAN_LOAD_INSTRUMENT: return manager_(handle_, message, Address(&params), Address(&text));
      case AWEMAN_LOAD_WAVE: return manager_(handle_, message, AWEMAN_BANK_PROGRAM(2, 4), Address(&text));
      default: return manager_(handle_, message, 1, Address(&text));
    }
  }

  // Lets the manager fill `room` bytes, as the bridge does; the text it wrote.
  std::string Receive(std::uint16_t message, std::uint32_t room) {
    // Callers must not give a room above 256. The 0xEE fill makes bytes the manager counted but
    // did not write show up in the comparison.
    std::uint8_t buffer[256];
    std::memset(buffer, 0xEE, sizeof buffer);
    ManagerText text{};
    text.size = room;
    text.text = buffer;
    text.index = 3;
    if (manager_(handle_, message, Address(&text), 0) != AWEMAN_OK) return "(failed)";
    EXPECT_LE(text.returned_length, room);
    // The returned length counts the ending zero, so an empty text has length 1 and a room of 8
    // yields at most seven characters.
    return std::string(reinterpret_cast<char*>(buffer), text.returned_length - 1);
  }

  // What AWEMAN_GET_LAST_ERROR tells this thread; nullopt when it fails.
  std::optional<std::string> Reason(std::uint32_t room = 256) {
    // The buffer is exactly as large as the room announced. Even an empty reason needs one byte
    // for its zero, hence the lower bound of 1 below.
    std::vector<std::uint8_t> buffer(room, 0xEE);
    ManagerText text{};
    text.size = room;
    text.text = buffer.data();
    if (manager_(handle_, AWEMAN_GET_LAST_ERROR, Address(&text), 0) != AWEMAN_OK) return std::nullopt;
    EXPECT_GE(text.returned_length, 1u);
    EXPECT_LE(text.returned_length, room);
    EXPECT_EQ(buffer[text.returned_length - 1], 0);
    return std::string(reinterpret_cast<char*>(buffer.data()), text.returned_length - 1);
  }

  // Sets only the text; the result keeps its default, which is success.
  void AnswerWith(const std::string& text) {
    protocol::ManagerAnswer answer;
    answer.text = protocol::ManagerTextOut{3, text};
    fake_.SetManagerAnswer(answer);
  }

  vantel::test::TempDir drive_d_;
  vantel::test::TempDir drive_c_;
  FakeCardService fake_;
  // Declared after fake_ because it is built on it; members are destroyed in reverse order, so the
  // server goes first.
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
  // Selects the root of the expected path: 'D' means drive_d_, any other letter drive_c_.
  char drive;
};

// Only a name that exists takes the spelling on disk, so BANKS\PIANO.SF2 turns into
// banks/Piano.sf2 while New\A.SF2 keeps its capitals. In the Windows-1252 row one byte becomes
// two: 0xC4 is sent as 0xC3 0x84.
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
    // The fake's list grows over all the cases, so each one checks that it added exactly one
    // request.
    const std::size_t before = fake_.ManagerRequests().size();
    ASSERT_EQ(Pass(each.message, each.dos, size), AWEMAN_OK);
    const auto requests = fake_.ManagerRequests();
    ASSERT_EQ(requests.size(), before + 1);
    const protocol::ManagerRequest& sent = requests.back();
    EXPECT_EQ(sent.message, each.message);
    ASSERT_TRUE(sent.text);
    const std::string native = ((each.drive == 'D' ? drive_d_.path() : drive_c_.path()) / each.native_tail).string();
    EXPECT_EQ(sent.text->text, native);
    // The size must be recomputed after the conversion: the 255 given with an emulation's path, or
    // the DOS name's length, would not fit the native text.
    EXPECT_EQ(sent.text->size, native.size() + 1) << "the native text's own size";
  }
}

// Two results are told apart: a name that cannot be resolved is a file error, while one that
// resolves but is too long to send is a bad parameter.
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
    // Each message passes its name in a different way, so each has to refuse it by itself.
    for (const std::uint16_t message : {AWEMAN_LOAD_SBK, AWEMAN_LOAD_INSTRUMENT, AWEMAN_SET_SYNTH_PATH, AWEMAN_LOAD_WAVE}) {
      EXPECT_EQ(Pass(message, each.dos, static_cast<std::uint32_t>(each.dos.size() + 1)), each.result) << message;
    }
  }
  // Opening the handle leaves no entry in this list either, so it stays empty unless one of the
  // refused names got through.
  EXPECT_TRUE(fake_.ManagerRequests().empty());
}

// The leading slash means the root of C:, not that of the file system. The 13 is the name's twelve
// characters and its zero, and the file need not exist.
TEST_F(ManagerPaths, ANativeNameFromTheCallerIsTakenAsADosNameOnTheHomeDrive) {
  // Callers name files in DOS form only; "/" separates DOS names too.
  ASSERT_EQ(Pass(AWEMAN_LOAD_SBK, "/banks/x.sf2", 13), AWEMAN_OK);
  EXPECT_EQ(fake_.ManagerRequests().at(0).text->text, (drive_c_.path() / "banks/x.sf2").string());
}

struct ReturnedPath {
  const char* name;
  std::uint16_t message;
  std::string native;  // as the card answers, UTF-8
  // Includes the ending zero.
  std::uint32_t room;
  std::string dos;  // what the caller gets, Windows-1252
};

// The cut has to follow the conversion. D:\banks\Piano.sf2 in a room of 8 gives D:\bank, whereas
// cutting the native path first would leave only a piece of the drive's folder. A path with a
// character that Windows-1252 lacks is returned whole in UTF-8, not with a replacement mark.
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
    // The room sent to the card is larger than the caller's, even when the caller has only 8
    // bytes.
    const protocol::ManagerRequest asked = fake_.ManagerRequests().back();
    ASSERT_TRUE(asked.text);
    EXPECT_GT(asked.text->size, d.size() + 255) << "the card may answer with the whole native path";
  }
}

// Without Z: in the map the file has no DOS name at all.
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
  // The caller's own size goes to the card here, unlike the enlarged one for path messages.
  EXPECT_EQ(fake_.ManagerRequests().back().text->size, sizeof buffer);
}

struct CardReason {
  const char* name;
  AweManResult result;
  std::string reason;    // as the card gives it: UTF-8, native paths
  std::string expected;  // as the caller reads it: Windows-1252, its own names
};

// A native path inside a reason is replaced by the name exactly as the caller passed it, in
// capitals here, not by the spelling on disk that a returned path would have. Unlike in a returned
// path, a character without a Windows-1252 form becomes a question mark.
TEST_F(ManagerPaths, TheCardsReasonReachesTheCallerInItsOwnTerms) {
  const std::string native = (drive_d_.path() / "banks/Piano.sf2").string();
  const std::vector<CardReason> cases = {
      {"the file as the caller named it", AWEMAN_ERR_FILE, "cannot open " + native + ": No such file or directory",
       "cannot open D:\\BANKS\\PIANO.SF2: No such file or directory"},
      {"UTF-8 becomes Windows-1252", AWEMAN_ERR_NO_MEMORY,
       "not enough sample memory: needs 141 MB, 28 MB free \u2014 start the card with --dram 256",
       "not enough sample memory: needs 141 MB, 28 MB free \x97 start the card with --dram 256"},
      {"the path each time it comes", AWEMAN_ERR_FAILED, native + ": " + native + " is broken",
       "D:\\BANKS\\PIANO.SF2: D:\\BANKS\\PIANO.SF2 is broken"},
      {"a character Windows-1252 lacks", AWEMAN_ERR_FAILED, "\xE6\x97\xA5 refused", "? refused"},
      {"a failure without words", AWEMAN_ERR_FAILED, "", ""},
  };
  for (const CardReason& each : cases) {
    SCOPED_TRACE(each.name);
    protocol::ManagerAnswer answer;
    answer.result = each.result;
    answer.reason = each.reason;
    fake_.SetManagerAnswer(answer);
    ASSERT_EQ(Pass(AWEMAN_LOAD_SBK, "D:\\BANKS\\PIANO.SF2", 19), each.result);
    // A failure without words still gives an empty text, not a failed query, so the optional holds
    // a value in each case.
    EXPECT_EQ(Reason(), std::optional(each.expected));
    EXPECT_EQ(Reason(), std::optional(each.expected)) << "asking does not change it";
  }
}

// The reason belongs to the thread, not to the handle, and a later success empties it.
TEST_F(ManagerPaths, TheReasonIsTheCallingThreadsOwnAndGoesWithASuccess) {
  protocol::ManagerAnswer refused;
  refused.result = AWEMAN_ERR_FILE;
  refused.reason = "cannot open the bank";
  fake_.SetManagerAnswer(refused);
  ASSERT_EQ(Pass(AWEMAN_LOAD_SBK, "D:\\A.SF2", 9), AWEMAN_ERR_FILE);
  EXPECT_EQ(Reason(10), std::optional<std::string>("cannot op")) << "cut to the caller's room";

  // Another thread's failure and success leave this thread's reason alone.
  std::thread other([&] {
    // A new thread starts without a reason, although the main thread has one at this moment.
    EXPECT_EQ(Reason(), std::optional<std::string>(""));
    // Flipping one bit gives a handle that is not the open one. The failure is then read back
    // through the valid handle.
    EXPECT_EQ(manager_(handle_ ^ 0x100, AWEMAN_CLEAR_SBK, 1, 0), AWEMAN_ERR_BAD_HANDLE);
    EXPECT_EQ(Reason(), std::optional<std::string>("the manager is not open with this handle"));
  });
  other.join();
  // The full text is still there, so the room of 10 above shortened only the copy.
  EXPECT_EQ(Reason(), std::optional<std::string>("cannot open the bank"));

  // Refused here, before the card: the manager says why itself.
  EXPECT_EQ(Pass(AWEMAN_LOAD_SBK, "E:\\BANKS\\PIANO.SF2", 19), AWEMAN_ERR_FILE);
  EXPECT_EQ(Reason(), std::optional<std::string>(
                          "E:\\BANKS\\PIANO.SF2 names no file here (no such drive, or a name no file can have)"));

  // A default answer is a success.
  fake_.SetManagerAnswer(protocol::ManagerAnswer{});
  ASSERT_EQ(Pass(AWEMAN_LOAD_SBK, "D:\\A.SF2", 9), AWEMAN_OK);
  EXPECT_EQ(Reason(), std::optional<std::string>(""));
  // With size 0 there is no room even for the ending zero, so the query is refused instead of
  // returning an empty text.
  ManagerText no_room{};
  EXPECT_EQ(manager_(handle_, AWEMAN_GET_LAST_ERROR, Address(&no_room), 0), AWEMAN_ERR_BAD_PARAMETER);
  EXPECT_EQ(manager_(handle_, AWEMAN_GET_LAST_ERROR, 0, 0), AWEMAN_ERR_BAD_PARAMETER);
}

}  // namespace
}  // namespace vantel::vcard::test
