// The C exports: the library's one bridge, reached by name with the C types
// the program and the driver use.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "bridge/notevia_bridge.h"
#include "tests/bridge/test_support.hpp"

namespace vantel::bridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Points $VANTEL_LIBRARY_PATH somewhere else for one test.
class LibraryPathOverride {
 public:
  explicit LibraryPathOverride(const std::string& folder) {
    // Copied at once, because setenv may invalidate the pointer from getenv. The optional keeps a
    // variable that was not set apart from one set to an empty text.
    if (const char* old = std::getenv("VANTEL_LIBRARY_PATH")) old_ = old;
    ::setenv("VANTEL_LIBRARY_PATH", folder.c_str(), 1);
  }
  ~LibraryPathOverride() {
    // A variable that did not exist is removed again and not left behind empty.
    if (old_) {
      ::setenv("VANTEL_LIBRARY_PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("VANTEL_LIBRARY_PATH");
    }
  }
  // A copy would restore the variable a second time, at the wrong moment.
  LibraryPathOverride(const LibraryPathOverride&) = delete;
  LibraryPathOverride& operator=(const LibraryPathOverride&) = delete;

 private:
  std::optional<std::string> old_;
};

class ExportsTest : public BridgeTest {
 protected:
  // The open manager belongs to the library and not to the test object, so it would otherwise stay
  // open for the next test.
  void TearDown() override { CLOSEAWEMAN(); }
};

TEST_F(ExportsTest, StringsCrossAsLengthPrefixedBytes) {
  ASSERT_EQ(OPENAWEMAN(), 1);
  const auto name = Prefixed("C:\\SF\\A.SF2");
  LOADSBK(3, name.data());
  EXPECT_EQ(manager_.Last().message, AWEMAN_LOAD_SBK);
  EXPECT_STREQ(manager_.Last().text, "C:\\SF\\A.SF2");

  manager_->set_text(AWEMAN_GET_SBK_INFO, "Strings");
  ResultBuffer text{};
  GETSBK(text.data(), 3);
  // The first byte is the length: 7 for the letters of "Strings".
  EXPECT_EQ(text[0], 7);
  EXPECT_EQ(Unprefixed(text), "Strings");

  // A queued result serves one call. The buffer still holds "Strings" from the call before, so the
  // zero length shows that a failure empties it.
  manager_->queue_result(AWEMAN_GET_SBK_INFO, 5);
  GETSBK(text.data(), 3);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(AWEMANERROR(), 5);
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot get SBK info !"));

  // The longest string argument: all 255 characters and the terminating zero.
  boxes_.Clear();
  // 255 is the most a one-byte length can state; the size passed on is 256 because it counts the
  // terminating zero. The load is made to fail so that the name also has to come through whole in
  // the message.
  const std::string longest(255, 'N');
  manager_->queue_result(AWEMAN_LOAD_SBK, 5);
  LOADSBK(3, Prefixed(longest).data());
  EXPECT_EQ(std::string_view(manager_.Last().text), longest);
  EXPECT_EQ(manager_.Last().text_size, 256u);
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot load " + longest));
}

TEST_F(ExportsTest, NumbersAndOutputVariablesCrossAsTheirCTypes) {
  ASSERT_EQ(OPENAWEMAN(), 1);
  // Major times 100 plus minor: 1 and 43 give 143.
  manager_->set_version(1, 43);
  EXPECT_EQ(AWEGETVER(), 143);
  // The manager counts 16-bit words and the export gives kilobytes: 1048576 words * 2 / 1024 =
  // 2048, and 524288 words make 1024.
  manager_->set_dram(1048576, 524288);
  int32_t total = 0, free_memory = 0;
  GETAWE32RAM(&total, &free_memory);
  EXPECT_EQ(total, 2048);
  EXPECT_EQ(free_memory, 1024);
  // Cleared so that the value checked next can only come from the second call.
  free_memory = 0;
  GETAWE32RAM(nullptr, &free_memory);  // a missing variable is skipped, not written through
  EXPECT_EQ(free_memory, 1024);

  // The first argument becomes the high word and the second the low one: 0x40 and 0x3C90 make
  // 0x403C90. Read as a short MIDI message from the low byte up, that is note on 0x90, note 0x3C,
  // velocity 0x40.
  AWESENDMIDI(0x0040, 0x3C90);
  EXPECT_EQ(manager_.Last().message, AWEMAN_SEND_MIDI);
  EXPECT_EQ(manager_.Last().param1, 0x403C90u);
  SLOADINSTR(0, 5, Prefixed("X.SF2").data(), 3, 8);
  EXPECT_EQ(manager_.Last().params.bank, 128);
  // The last two arguments share one number, 3 in the low word and 8 in the high word, which makes
  // 524291.
  EXPECT_EQ(manager_.Last().text_source, 3u + 8u * 65536u);

  CLOSEAWEMAN();
  EXPECT_EQ(manager_.Last().message, AWEMAN_CLOSE);
  EXPECT_EQ(OPENAWEMAN(), 1) << "opens again after a close";
}

TEST_F(ExportsTest, AMalformedLineShowsTheConversionErrorInsteadOfThrowing) {
  ASSERT_EQ(OPENAWEMAN(), 1);
  // The first three characters should be a number and are not. The line is rejected before the
  // manager is called, as the count of zero loads below confirms.
  LOADVSFINSTR(Prefixed("00x:001=000:001-C:\\A.SF2/A").data());
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, "'00x' is not a valid integer value");
  EXPECT_EQ(boxes_.Shown()[0].kind, dialogs::MessageKind::Error);
  EXPECT_EQ(manager_.CallsOf(AWEMAN_LOAD_INSTRUMENT).size(), 0u);
}

TEST_F(ExportsTest, AWEMANERRORGivesTheCallingThreadsLastResultWhileNotesAreSent) {
  ASSERT_EQ(OPENAWEMAN(), 1);
  const auto name = Prefixed("C:\\SF\\BROKEN.SF2");
  {
    // Successful notes keep arriving while loads fail. If the last result were shared between
    // threads, a note between a load and its AWEMANERROR would hide the failure.
    Flood notes([] { AWESENDMIDI(0x0040, 0x3C90); });
    // Load and query sit in one callable because both must run on the same thread.
    const FloodedLoads loads = LoadUnderFlood(manager_, boxes_, AWEMAN_LOAD_SBK, AWEMAN_ERR_FILE, [&name] {
      LOADSBK(3, name.data());
      return AWEMANERROR();
    });
    EXPECT_EQ(loads.not_seen_failing, 0) << "of " << kLoadsUnderFlood << " failed loads, with " << notes.Sent()
                                         << " notes between";
  }

  // Queued only after the block above has ended the flood, since a flooding note would otherwise
  // use up this result.
  manager_->queue_result(AWEMAN_SEND_MIDI, AWEMAN_ERR_NO_CARD);
  int32_t sender_saw = -1;
  std::thread([&] {
    AWESENDMIDI(0x0040, 0x3C90);
    sender_saw = AWEMANERROR();
  }).join();
  EXPECT_EQ(sender_saw, AWEMAN_ERR_NO_CARD) << "a thread that only sends sees its own send's result";
  // This thread still sees its own last failed load, although another thread has failed
  // differently since.
  EXPECT_EQ(AWEMANERROR(), AWEMAN_ERR_FILE);
}

// Every routine but OPENAWEMAN, AWEMANERROR and LOADVSFINSTR does nothing
// and shows nothing; the results are empty or 0.
void ExpectEverythingDoesNothing(const ScriptedBoxes& boxes) {
  // Four different values that no routine would produce here, so a write to any of them, or a
  // mix-up, shows in the comparison below.
  int16_t a = 77, b = 78;
  int32_t total = 79, free_memory = 80;
  ResultBuffer text{};
  // Set to 9 before each call, so a 0 afterwards must have been written: text results are emptied,
  // while number variables are left untouched.
  text[0] = 9;
  GETSBK(text.data(), 1);
  EXPECT_EQ(text[0], 0);
  text[0] = 9;
  GETSYNTHPATH(text.data(), 1);
  EXPECT_EQ(text[0], 0);
  text[0] = 9;
  GETINSTRDESC(text.data(), 1, 1);
  EXPECT_EQ(text[0], 0);
  text[0] = 9;
  AWEGETWAV(text.data(), 1);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(AWEGETVER(), 0);
  EXPECT_EQ(GETSYNBANK(), 0);
  GETAWE32RAM(&total, &free_memory);
  GETEFX(&a, &b);
  GETEQ(&a, &b);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_THAT((std::vector<int>{a, b, total, free_memory}), ElementsAre(77, 78, 79, 80));
  const auto name = Prefixed("C:\\A.SF2");
  AWESENDMIDI(0, 0x90);
  SETREVERB(1);
  SETCHORUS(1);
  SETEFX(1, 1);
  SETFXEQ(1, 1, 1, 1);
  SELECTSYNBANK(1);
  SETSYNTHPATH(1, name.data());
  LOADSBK(1, name.data());
  CLEARSBK(1);
  LOADINSTR(1, 1, name.data(), 1);
  SLOADINSTR(1, 1, name.data(), 1, 1);
  CLEARINSTR(1, 1);
  AWECLEARWAV(1, 1);
  AWELOADWAV(1, 1, name.data());
  LOADVSF(name.data());
  CLOSEAWEMAN();
  EXPECT_THAT(boxes.Shown(), IsEmpty());
}

TEST(ExportsWithoutManager, AnAbsentLibraryLeavesEveryRoutineDoingNothing) {
  ScriptedBoxes boxes;
  // The process number keeps test programs that run at the same time out of each other's folder.
  const auto empty = std::filesystem::temp_directory_path() / ("vantel-no-aweman-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  LibraryPathOverride path(empty.string());

  EXPECT_EQ(OPENAWEMAN(), 0);
  // The failed open itself leaves no error number.
  EXPECT_EQ(AWEMANERROR(), 0);
  ExpectEverythingDoesNothing(boxes);
  LOADVSFINSTR(Prefixed("001:001=000:001-C:\\A.SF2/A").data());
  EXPECT_THAT(boxes.Texts(), ElementsAre("AWEMAN Not OPEN!"));
  EXPECT_EQ(boxes.Shown()[0].caption, "Error!");
  std::filesystem::remove_all(empty);
}

TEST(ExportsWithoutManager, ALibraryWithoutTheManagerEntryDoesNotOpen) {
  ScriptedBoxes boxes;
  LibraryPathOverride path(NO_ENTRY_AWEMAN_DIR);
  // Makes sure the library can be found, so that the refusal below comes from the missing entry
  // and not from a missing file.
  ASSERT_TRUE(module::FindLibrary(AWEMAN_LIBRARY_NAME).has_value());
  EXPECT_EQ(OPENAWEMAN(), 0);
  ExpectEverythingDoesNothing(boxes);
}

}  // namespace
}  // namespace vantel::bridge::testing
