/*
 * Checks that messages written to files come back unchanged and that foreign or damaged contents
 * do no harm to the caller's blocks. A reader is given both a reverb and a chorus block, changes
 * the one that the type letter selects and reports which it was. Each test works in its own
 * temporary folder, created before it and removed after it. Where a test expects no change, the
 * blocks hold marker values beforehand. The last test also sets the drive map, which is shared by
 * the process, and puts an empty one back at its end.
 */
#include "sysex/syx_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/dos_path.hpp"
#include "sysex/messages.hpp"

namespace vantel::sysex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Bytes kHeader{0xF0, 0x41, 0x57, 0x45, 0x33, 0x32};

// Gives each test an empty folder. The test's name and the process id are part of the folder name,
// so tests running at the same time in separate processes stay apart.
class SyxFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("vantel-sysex-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // A folder left by an earlier run under the same name would spoil the tests that list the
    // folder's entries.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path File(const std::string& name) const { return folder_ / name; }

  static void WriteRaw(const fs::path& file, const Bytes& bytes) {
    // Binary mode keeps the bytes as they are on platforms that would translate line ends.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes ReadRaw(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<fs::path> Entries() const {
    // The default-constructed iterator marks the end. The order of directory entries is
    // unspecified, so comparing the list by position works here because one entry is expected.
    return {fs::directory_iterator(folder_), fs::directory_iterator()};
  }

  fs::path folder_;
};

ReverbBlock Sample() {
  ReverbBlock reverb{};
  // Both halves of the word grow with the index, by 2 in the high byte and 3 in the low one, so
  // each word is different and misplaced ones are noticed. Word 27 is 0x8000 + 0x3651 = 0xB651.
  for (std::size_t i = 0; i < reverb.size(); ++i) reverb[i] = static_cast<std::uint16_t>(0x8000 + 0x0203 * i);
  return reverb;
}

ReverbBlock Filled(std::uint16_t value) {
  ReverbBlock block;
  block.fill(value);
  return block;
}

const ChorusBlock kChorusBefore{{1, 2, 3}, {4, 5, 6, 7}};

TEST_F(SyxFileTest, WrittenReverbAndChorusFilesReadBack) {
  const ChorusBlock chorus1{{0xE600, 0x03F6, 0xBC2C}, {0, 0x6D, 0x8000, 0}};
  // The writer's result is false on success and true on failure, hence the ASSERT_FALSE.
  ASSERT_FALSE(WriteSyxFile(File("ROOM.SYX"), BuildReverbSysEx(Sample())));
  ASSERT_FALSE(WriteSyxFile(File("CHORUS1.SYX"), BuildChorusSysEx(chorus1)));
  EXPECT_EQ(fs::file_size(File("ROOM.SYX")), 72u);
  EXPECT_EQ(fs::file_size(File("CHORUS1.SYX")), 24u);

  ReverbBlock reverb{};
  ChorusBlock chorus = kChorusBefore;
  EXPECT_EQ(ReadEffectSyxFile(File("ROOM.SYX"), reverb, chorus), SyxReadStatus::Reverb);
  EXPECT_EQ(reverb, Sample());
  EXPECT_EQ(chorus, kChorusBefore);

  // A new fill value makes sure that reading the chorus file does not touch the reverb block.
  reverb = Filled(0x4444);
  EXPECT_EQ(ReadEffectSyxFile(File("CHORUS1.SYX"), reverb, chorus), SyxReadStatus::Chorus);
  EXPECT_EQ(chorus, chorus1);
  EXPECT_EQ(reverb, Filled(0x4444));
}

TEST_F(SyxFileTest, WriteReplacesTheWholeFileAndLeavesNothingElse) {
  // The old file is far longer than the 16-byte message, so a write without truncation would leave
  // a tail of 0x11.
  WriteRaw(File("MIX.SYX"), Bytes(500, 0x11));
  const auto mixer = BuildMixerSysEx({24, 8, 8, 20, 26, 6, 6, 2});
  ASSERT_TRUE(mixer);
  ASSERT_FALSE(WriteSyxFile(File("MIX.SYX"), mixer.message));
  EXPECT_EQ(ReadRaw(File("MIX.SYX")), mixer.message);
  // The target must be the sole entry, so a helper file used while writing may not stay behind.
  EXPECT_THAT(Entries(), ::testing::ElementsAre(File("MIX.SYX")));
}

TEST_F(SyxFileTest, WriteFailureIsReportedAndLeavesNothing) {
  EXPECT_TRUE(WriteSyxFile(File("NOFOLDER") / "A.SYX", BuildReverbSysEx(ReverbBlock{})));
  fs::create_directory(File("ADIR"));
  // The target is an existing folder. The write has to fail without replacing it, and no other
  // entry may appear beside it.
  EXPECT_TRUE(WriteSyxFile(File("ADIR"), BuildReverbSysEx(ReverbBlock{})));
  EXPECT_TRUE(fs::is_directory(File("ADIR")));
  EXPECT_THAT(Entries(), ::testing::ElementsAre(File("ADIR")));
}

TEST_F(SyxFileTest, MissingFileOrFolderCannotBeOpened) {
  ReverbBlock reverb = Filled(7);
  ChorusBlock chorus = kChorusBefore;
  EXPECT_EQ(ReadEffectSyxFile(File("NONE.SYX"), reverb, chorus), SyxReadStatus::CannotOpen);
  // A folder counts as something that cannot be opened, not as an empty file.
  EXPECT_EQ(ReadEffectSyxFile(folder_, reverb, chorus), SyxReadStatus::CannotOpen);
  EXPECT_EQ(reverb, Filled(7));
  EXPECT_EQ(chorus, kChorusBefore);
}

// Each case is read from memory and from a file; both must agree.
TEST_F(SyxFileTest, ShortLongAndForeignContents) {
  const Bytes full = BuildReverbSysEx(Sample());
  // Words 14 to 27 keep the fill value, because the cut message gives 28 bytes, or 14 words.
  ReverbBlock first_14 = Filled(0xAAAA);
  std::copy_n(Sample().begin(), 14, first_14.begin());
  // Status bytes inside the body are not dropped here, unlike in the collector. Each 0xFF gives
  // its lower seven bits, and 64 of them make 56 bytes of 0xFF.
  ReverbBlock all_ones = Filled(0xFFFF);

  struct Case {
    const char* what;
    Bytes contents;
    SyxReadStatus status;
    ReverbBlock reverb;  // expected, starting from all 0xAAAA
  };
  // Eight bytes, with an empty body, are enough for a reverb message that changes nothing, while
  // seven are refused. After a whole message the rest is ignored, however long it is. The type
  // letter has to be upper case.
  const Case cases[] = {
      {"whole message", full, SyxReadStatus::Reverb, Sample()},
      // 41 bytes: the last one, a body byte, is taken for the F7; 33 packed
      // bytes give 28 payload bytes (34 would give 29).
      {"cut after 41 bytes", Bytes(full.begin(), full.begin() + 41), SyxReadStatus::Reverb, first_14},
      {"more messages after it", Concat({full, BuildReverbSysEx(ReverbBlock{}), Bytes(100000, 0x55)}),
       SyxReadStatus::Reverb, Sample()},
      {"empty body", Concat({kHeader, {'R', 0xF7}}), SyxReadStatus::Reverb, Filled(0xAAAA)},
      {"status bytes in the body", Concat({kHeader, {'R'}, Bytes(64, 0xFF), {0xF7}}), SyxReadStatus::Reverb,
       all_ones},
      {"header without end byte", Concat({kHeader, {'R'}}), SyxReadStatus::NotEffectFile, Filled(0xAAAA)},
      {"empty file", {}, SyxReadStatus::NotEffectFile, Filled(0xAAAA)},
      {"three bytes", {0xF0, 0x41, 0x57}, SyxReadStatus::NotEffectFile, Filled(0xAAAA)},
      {"mixer message", BuildMixerSysEx({24, 8, 8, 20, 26, 6, 6, 2}).message, SyxReadStatus::NotEffectFile,
       Filled(0xAAAA)},
      {"FXWorkShop reverb", Concat({Bytes{'A', 'W', 'E', 'F', 'X', 'R', 'P', 0}, Bytes(56, 1)}),
       SyxReadStatus::NotEffectFile, Filled(0xAAAA)},
      {"lower-case type", Concat({kHeader, {'r'}, Bytes(64, 0), {0xF7}}), SyxReadStatus::NotEffectFile,
       Filled(0xAAAA)},
  };
  for (const Case& c : cases) {
    // The block is filled afresh for both ways of reading, so the second cannot pass on what the
    // first one wrote.
    ReverbBlock in_memory = Filled(0xAAAA);
    ChorusBlock chorus = kChorusBefore;
    EXPECT_EQ(ReadEffectSyx(c.contents, in_memory, chorus), c.status) << c.what;
    EXPECT_EQ(in_memory, c.reverb) << c.what;
    EXPECT_EQ(chorus, kChorusBefore) << c.what;

    WriteRaw(File("CASE.SYX"), c.contents);
    ReverbBlock from_file = Filled(0xAAAA);
    EXPECT_EQ(ReadEffectSyxFile(File("CASE.SYX"), from_file, chorus), c.status) << c.what;
    EXPECT_EQ(from_file, c.reverb) << c.what;
    EXPECT_EQ(chorus, kChorusBefore) << c.what;
  }
}

TEST_F(SyxFileTest, ShortChorusFileKeepsWhatItDoesNotCover) {
  const ChorusBlock sent{{0xE600, 0x03F6, 0xBC2C}, {0x01020304, 0x6D, 0x8000, 0}};
  const Bytes full = BuildChorusSysEx(sent);
  // 9 bytes: header and two body bytes, one dropped as the end byte; 1 packed
  // byte gives no payload byte, so only doublewords 2 and 3 are set.
  const Bytes cut(full.begin(), full.begin() + 9);
  ReverbBlock reverb{};
  ChorusBlock chorus = kChorusBefore;
  EXPECT_EQ(ReadEffectSyx(cut, reverb, chorus), SyxReadStatus::Chorus);
  // The short message still counts as chorus. Words and doublewords 0 and 1 keep their earlier
  // values.
  EXPECT_EQ(chorus, (ChorusBlock{{1, 2, 3}, {4, 5, 0x8000, 0}}));
}

TEST_F(SyxFileTest, ADosPathIsWrittenThroughTheDriveMapAndANameThatNamesNoFileSaysWhy) {
  vantel::fs::DriveMap drives;
  drives.Map('D', folder_);
  // WriteSyxFileAt takes no drive map. It finds the folder for D: through this shared setting.
  vantel::fs::SetDrives(drives);
  const Bytes message = Concat({kHeader, {0x55, 0x03}, {0xF7}});

  // An empty optional means success, and a failure carries a text that must not be empty.
  EXPECT_EQ(WriteSyxFileAt("D:\\BANK.SYX", message), std::nullopt);
  std::ifstream in(folder_ / "BANK.SYX", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), message);

  const auto unmapped = WriteSyxFileAt("Q:\\BANK.SYX", message);
  ASSERT_TRUE(unmapped.has_value());
  EXPECT_FALSE(unmapped->empty());
  // The drive is known here but the folder below it does not exist, so the failure comes from a
  // different cause than with Q:.
  const auto missing_folder = WriteSyxFileAt("D:\\NO\\BANK.SYX", message);
  ASSERT_TRUE(missing_folder.has_value());
  EXPECT_FALSE(missing_folder->empty());
  vantel::fs::SetDrives(vantel::fs::DriveMap{});
}

}  // namespace
}  // namespace vantel::sysex
