/*
 * Runs the .VSF loading calls of the bridge against a scripted manager and captured message boxes.
 * A test writes small files into a temporary folder mapped as drive C:, queues the result codes
 * the manager is to hand back, and starts the load. It then compares the recorded manager calls,
 * the boxes shown and the last error. Results are queued before the load because each instrument
 * load consumes one. The drive map set through fs::SetDrives outlives a test object, so the
 * fixture replaces it before and after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/dos_path.hpp"
#include "tests/bridge/test_support.hpp"

namespace vantel::bridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Differs from the 6 queued for the last line of the first test, so the last result can be told
// from an earlier failure.
constexpr AweManResult kFailure = 5;

// C: is a fresh folder of the test's own.
class VsfLoadTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("vantel-bridge-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    fs::DriveMap drives;
    drives.Map('C', folder_);
    fs::SetDrives(std::move(drives));
  }
  void TearDown() override {
    // The mapping goes before the folder does, so C: does not point at a deleted path.
    fs::SetDrives(fs::DriveMap{});
    std::filesystem::remove_all(folder_);
  }
  // Writes the file under its native (lower-case) name.
  void Write(const std::string& native_name, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are on disk before a load opens the file.
    std::ofstream(folder_ / native_name, std::ios::binary) << bytes;
  }
  static std::size_t OpenDescriptors() {
    // Listing the folder opens a descriptor that is counted too. It adds the same amount to each
    // call, so only the difference between two counts means anything.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
  }

  std::filesystem::path folder_;
};

TEST_F(VsfLoadTest, ThreeFailingLinesShowOneMessageForTheFirst) {
  Write("bank.vsf",
        "*My bank\r\n"
        "000:005=008:003-C:\\SF\\A.SF2/Piano\r\n"
        "001:001=000:001-C:\\SF\\B.SF2/Organ\r\n"
        "*between\r\n"
        "001:002=000:002-C:\\SF\\C.SF2/Harp\r\n"
        "001:003=000:003-C:\\SF\\D.SF2/Flute\r\n"
        "001:004=000:004-C:\\SF\\E.SF2/Drum");  // the last line has no line end
  Open();
  // One result for each instrument line, in file order: A loads, B and C fail, D loads and E
  // returns 6. The two comment lines consume none.
  for (AweManResult result : {0, kFailure, kFailure, 0, 6}) manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, result);

  bridge_.LOADVSF(Bytes("C:\\BANK.VSF"));

  const auto loads = manager_.CallsOf(AWEMAN_LOAD_INSTRUMENT);
  // Five loads from seven lines: the failure on B does not stop the rest, and the last line counts
  // without a line end.
  ASSERT_EQ(loads.size(), 5u);
  // In 000:005=008:003 the left pair is the target, where bank 0 is sent as 128. The right pair
  // goes into AWEMAN_SOURCE with its second number first, giving (3, 8).
  EXPECT_EQ(loads[0].params.bank, 128);
  EXPECT_EQ(loads[0].params.program, 5);
  EXPECT_EQ(loads[0].text_source, AWEMAN_SOURCE(3, 8));
  EXPECT_STREQ(loads[0].text, "C:\\SF\\A.SF2");
  EXPECT_STREQ(loads[4].text, "C:\\SF\\E.SF2");
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text,
            "Error loading 001:001=000:001-C:\\SF\\B.SF2/Organ\r"
            "Subsequent errors will not be displayed for this .VSF.");
  EXPECT_EQ(boxes_.Shown()[0].caption, "Error");
  EXPECT_EQ(bridge_.AWEMANERROR(), 6) << "the result of the last line loaded";
  EXPECT_FALSE(bridge_.InstrumentErrorsSuppressed());

  // The suppression must end with the file, so a single load that fails afterwards shows its own
  // box again.
  boxes_.Clear();
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  bridge_.SLOADINSTR(1, 1, Bytes("X.SF2"), 0, 0);
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot Load instrument !"));
}

TEST_F(VsfLoadTest, EachFileReportsItsOwnFirstError) {
  Write("a.vsf", "001:001=000:001-C:\\A.SF2/A\r\n");
  Open();
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  bridge_.LOADVSF(Bytes("C:\\A.VSF"));
  bridge_.LOADVSF(Bytes("C:\\A.VSF"));
  EXPECT_EQ(boxes_.Shown().size(), 2u);
}

TEST_F(VsfLoadTest, CommentAndBlankLinesNeverReportAnError) {
  Write("notes.vsf", "*only\r\n\r\n   \r\n*comments and blank lines\r\n");
  Open();
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  // With a failure left over, a loader that looked at the last result after a skipped line would
  // show a box here.
  bridge_.SLOADINSTR(1, 1, Bytes("X.SF2"), 0, 0);  // leaves a failure as the last result
  boxes_.Clear();
  const std::size_t calls = manager_->call_count();

  bridge_.LOADVSF(Bytes("C:\\NOTES.VSF"));

  EXPECT_THAT(boxes_.Shown(), IsEmpty());
  EXPECT_EQ(manager_->call_count(), calls);
  EXPECT_EQ(bridge_.AWEMANERROR(), kFailure);
}

TEST_F(VsfLoadTest, AMalformedLineEndsTheFileWithTheConversionError) {
  Write("bad.vsf",
        "001:001=000:001-C:\\A.SF2/A\r\n"
        "00x:002=000:002-C:\\B.SF2/B\r\n"
        "001:003=000:003-C:\\C.SF2/C\r\n");
  Open();
  // Counted after Open(), so descriptors the bridge holds from then on are in both counts.
  const std::size_t descriptors = OpenDescriptors();

  try {
    bridge_.LOADVSF(Bytes("C:\\BAD.VSF"));
    ADD_FAILURE() << "no conversion error";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "'00x' is not a valid integer value");
  }

  EXPECT_EQ(manager_.CallsOf(AWEMAN_LOAD_INSTRUMENT).size(), 1u) << "lines already loaded stay, none after";
  // The exception leaves LOADVSF early, yet the flag must be reset on that path as well; otherwise
  // the SLOADINSTR failure below would stay silent.
  EXPECT_FALSE(bridge_.InstrumentErrorsSuppressed());
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the file is closed";
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  bridge_.SLOADINSTR(1, 1, Bytes("X.SF2"), 0, 0);
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot Load instrument !"));
}

TEST_F(VsfLoadTest, TheDosEndOfFileMarkEndsTheFile) {
  Write("dos.vsf", "001:001=000:001-C:\\A.SF2/A\r\n\x1A");
  // Here the mark cuts a line: the text before it still loads, while the well-formed line for bank
  // 2 behind it must not.
  Write("dos2.vsf", "001:001=000:001-C:\\A.SF2/A\x1A\r\n002:002=000:001-C:\\A.SF2/A\r\n");
  Open();
  bridge_.LOADVSF(Bytes("C:\\DOS.VSF"));
  bridge_.LOADVSF(Bytes("C:\\DOS2.VSF"));
  const auto loads = manager_.CallsOf(AWEMAN_LOAD_INSTRUMENT);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].params.bank, 1);
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
}

TEST_F(VsfLoadTest, AFileThatCannotBeReadLoadsNothingAndSaysNothing) {
  std::filesystem::create_directory(folder_ / "folder.vsf");
  Open();
  const std::size_t calls = manager_->call_count();
  for (const char* path : {"C:\\MISSING.VSF", "Q:\\UNMAPPED.VSF", "C:\\FOLDER.VSF", "C:\\BAD|NAME.VSF", ""}) {
    SCOPED_TRACE(path);
    bridge_.LOADVSF(Bytes(path));
    EXPECT_EQ(manager_->call_count(), calls);
    EXPECT_THAT(boxes_.Shown(), IsEmpty());
    EXPECT_FALSE(bridge_.InstrumentErrorsSuppressed());
  }
}

// A device or a FIFO has no end (and a FIFO nobody writes to never opens):
// read as a file, it would hang the program or fill its memory.
TEST_F(VsfLoadTest, WhatIsNoFileReadsAsAnEmptyFileAtOnce) {
  ASSERT_EQ(::mkfifo((folder_ / "pipe.vsf").c_str(), 0600), 0);
  fs::DriveMap drives;
  drives.Map('C', folder_);
  // With Z: on the root, Z:\DEV\ZERO leads to /dev/zero. SetDrives replaces the whole map, which
  // is why C: is mapped again above.
  drives.Map('Z', "/");
  fs::SetDrives(std::move(drives));
  Open();
  const std::size_t calls = manager_->call_count();
  for (const char* path : {"C:\\PIPE.VSF", "Z:\\DEV\\ZERO", "Z:\\DEV\\URANDOM"}) {
    SCOPED_TRACE(path);
    bridge_.LOADVSF(Bytes(path));
    EXPECT_EQ(manager_->call_count(), calls);
    EXPECT_THAT(boxes_.Shown(), IsEmpty());
  }
}

TEST_F(VsfLoadTest, TheFirstFailingLineShowsTheManagersReasonToo) {
  Write("bank.vsf", "000:005=008:003-C:\\SF\\A.SF2/Piano\r\n001:001=000:001-C:\\SF\\B.SF2/Organ\r\n");
  Open();
  manager_->set_reason("cannot open C:\\SF\\A.SF2: No such file or directory");
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  // The second failure is queued so that the single box below proves it was suppressed, reason
  // included.
  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  bridge_.LOADVSF(Bytes("C:\\BANK.VSF"));
  EXPECT_THAT(boxes_.Texts(),
              ElementsAre("Error loading 000:005=008:003-C:\\SF\\A.SF2/Piano\rSubsequent errors will not be displayed "
                          "for this .VSF.\rcannot open C:\\SF\\A.SF2: No such file or directory"));
}

TEST_F(VsfLoadTest, OneLineLoadsThroughTheSameRules) {
  Open();
  bridge_.LOADVSFINSTR(Bytes("*000:001=000:001-C:\\A.SF2/A"));
  // The one call counted was made before the comment line was passed in.
  EXPECT_EQ(manager_->call_count(), 1u) << "a comment sends nothing";

  manager_->queue_result(AWEMAN_LOAD_INSTRUMENT, kFailure);
  bridge_.LOADVSFINSTR(Bytes("000:001=002:003-C:\\A.SF2/A"));
  EXPECT_EQ(manager_.Last().params.bank, 128);
  EXPECT_EQ(manager_.Last().text_source, AWEMAN_SOURCE(3, 2));
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot Load instrument !")) << "a single line reports its failure";
  EXPECT_THROW(bridge_.LOADVSFINSTR(Bytes("0:1")), ConversionError);
}

}  // namespace
}  // namespace vantel::bridge::testing
