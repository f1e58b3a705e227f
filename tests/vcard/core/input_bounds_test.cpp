// What the card reads when a request names a file: only regular files, and
// only as much as its sample memory could hold; a load that does not fit
// says what it needs, what is free and how to start a card it fits into.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

using ::testing::HasSubstr;

constexpr std::uint32_t OneMegabyteWords = 1024 * 512;

void PutLe(std::vector<std::byte>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

void PutId(std::vector<std::byte>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(id[i]));
}

// A PCM wave file of silence: `frames` frames of `channels` × `bits`, its
// sound a hole in the file, so that a wave of a gigabyte takes no disk space
// and costs nothing to write (only reading it would).
void WriteSilentWave(const std::filesystem::path& path, std::uint64_t frames, std::uint16_t channels,
                     std::uint16_t bits) {
  const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
  const std::uint64_t data = frames * block;
  if (data > 0xFFFFFFF0u) throw std::invalid_argument("more than a wave file holds");
  std::vector<std::byte> header;
  PutId(header, "RIFF");
  PutLe(header, static_cast<std::uint32_t>(36 + data), 4);
  PutId(header, "WAVE");
  PutId(header, "fmt ");
  PutLe(header, 16, 4);
  PutLe(header, 1, 2);  // PCM
  PutLe(header, channels, 2);
  PutLe(header, 22050, 4);
  PutLe(header, 22050u * block, 4);
  PutLe(header, block, 2);
  PutLe(header, bits, 2);
  PutId(header, "data");
  PutLe(header, static_cast<std::uint32_t>(data), 4);
  WriteFile(path, header);
  std::filesystem::resize_file(path, header.size() + data);
}

std::uint32_t LeAt(const std::vector<std::byte>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

void SetLeAt(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

std::size_t Find(const std::vector<std::byte>& b, const char* id) {
  for (std::size_t at = 0; at + 4 <= b.size(); ++at) {
    if (std::memcmp(&b[at], id, 4) == 0) return at;
  }
  throw std::runtime_error(std::string("no ") + id);
}

// A small SoundFont whose sample data is grown to `sample_bytes` by a hole
// after its own samples: a bank as large as any, written in no time.
void WriteHugeBank(const std::filesystem::path& path, std::uint64_t sample_bytes) {
  FixtureFont font;
  font.name = "Huge";
  font.presets = {FixturePreset{}};
  font.presets[0].name = "Huge Piano";
  std::vector<std::byte> bytes = BuildSf2(font);
  const std::size_t sdta = Find(bytes, "sdta") - 8;  // its LIST header
  const std::size_t smpl = Find(bytes, "smpl");
  const std::uint32_t old_size = LeAt(bytes, smpl + 4);
  const auto grow = static_cast<std::uint32_t>(sample_bytes - old_size);
  SetLeAt(bytes, 4, LeAt(bytes, 4) + grow);
  SetLeAt(bytes, sdta + 4, LeAt(bytes, sdta + 4) + grow);
  SetLeAt(bytes, smpl + 4, static_cast<std::uint32_t>(sample_bytes));
  const std::size_t split = smpl + 8 + old_size;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), split, 0), static_cast<ssize_t>(split));
  ASSERT_EQ(::pwrite(fd, bytes.data() + split, bytes.size() - split, static_cast<off_t>(split + grow)),
            static_cast<ssize_t>(bytes.size() - split));
  ::close(fd);
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

FixtureFont SmallGm() {
  FixtureFont font;
  font.name = "Small GM";
  font.presets = {FixturePreset{}};
  font.presets[0].name = "Small Piano";
  return font;
}

// Files that are no regular files: none of them may be opened for reading
// in a way that waits, nor read at all.
struct Unreadable {
  const char* name;
  std::function<std::filesystem::path(const TempDir&)> make;
  const char* kind;  // as the reason names it
};

void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class NotAFile : public ::testing::TestWithParam<Unreadable> {
 protected:
  NotAFile() : gm_(WriteSf2(dir_, "gm.sf2", SmallGm())) {
    CardConfig config;
    config.dram_megabytes = 1;
    config.emulation_paths = {gm_, "", "", ""};
    card_.emplace(config);
  }

  // Each load refuses the file as one that cannot be read, says what it is,
  // and leaves the card as it was.
  void ExpectRefused(const char* what, Result result) {
    SCOPED_TRACE(what);
    EXPECT_EQ(result, Result::File);
    EXPECT_THAT(card_->LastError(), HasSubstr(GetParam().kind));
    EXPECT_EQ(card_->GetDramInfo().free_words, OneMegabyteWords);
    EXPECT_TRUE(card_->UserBanks().empty());
    EXPECT_TRUE(card_->Instruments().empty());
    EXPECT_FALSE(card_->WavePlaying());
    EXPECT_EQ(card_->GetSynthPath(0).text, gm_);
  }

  TempDir dir_;
  std::string gm_;
  std::optional<Card> card_;
};

TEST_P(NotAFile, IsRefusedByEveryLoadWithoutBeingRead) {
  const std::string path = GetParam().make(dir_).string();
  ExpectRefused("play wave", card_->PlayWave(path));
  ExpectRefused("load wave", card_->LoadWave(1, 5, path));
  ExpectRefused("load bank", card_->LoadSbk(1, path));
  ExpectRefused("load instrument", card_->LoadInstrument(1, 5, path, 0, 0));
  ExpectRefused("active emulation file", card_->SetSynthPath(0, path));
  ExpectRefused("other emulation file", card_->SetSynthPath(1, path));
  EXPECT_EQ(card_->GetSynthPath(1).text, "");
}

INSTANTIATE_TEST_SUITE_P(
    CardInputs, NotAFile,
    ::testing::Values(
        Unreadable{"DevZero", [](const TempDir&) { return std::filesystem::path("/dev/zero"); }, "a device"},
        Unreadable{"DevUrandom", [](const TempDir&) { return std::filesystem::path("/dev/urandom"); }, "a device"},
        // Nobody writes into it: opening it the usual way would wait for ever.
        Unreadable{"Fifo",
                   [](const TempDir& dir) {
                     const std::filesystem::path fifo = dir / "pipe.wav";
                     if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
                     return fifo;
                   },
                   "a FIFO"},
        Unreadable{"Folder",
                   [](const TempDir& dir) {
                     std::filesystem::create_directory(dir / "folder.sf2");
                     return dir / "folder.sf2";
                   },
                   "a folder"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CardInputs, AnEmulationFileThatIsNoFileLeavesTheEmulationSilentAndSaysWhy) {
  CardConfig config;
  config.emulation_paths = {"/dev/zero", "", "", ""};
  Card card(config);
  EXPECT_THAT(card.LastError(), HasSubstr("/dev/zero is a device"));
  EXPECT_TRUE(card.Presets(0).empty());
}

// A gigabyte of wave sound against a card of 1 MB: refused from the wave's
// header. Read, it would have taken gigabytes of memory.
TEST(CardInputs, AWaveLargerThanTheSampleMemoryIsRefusedFromItsHeader) {
  TempDir dir;
  const auto wave = dir / "huge.wav";
  WriteSilentWave(wave, std::uint64_t{1} << 29, 1, 16);  // 1 GiB of sound
  CardConfig config;
  config.dram_megabytes = 1;
  Card card(config);
  const long peak_before = PeakResidentKilobytes();

  EXPECT_EQ(card.LoadWave(1, 5, wave.string()), Result::NoMemory);
  EXPECT_EQ(card.LastError(),
            "not enough sample memory: needs 1024 MB, 1.0 MB free \u2014 start the card with --dram 1024");
  EXPECT_EQ(card.PlayWave(wave.string()), Result::NoMemory);
  EXPECT_EQ(card.LastError(),
            "not enough sample memory to play it: needs 1024 MB, the card has 1.0 MB \u2014 "
            "start the card with --dram 1024");

  EXPECT_FALSE(card.WavePlaying());
  EXPECT_TRUE(card.Instruments().empty());
  EXPECT_LT(PeakResidentKilobytes() - peak_before, 64 * 1024) << "kilobytes more at the peak";
}

// A wave takes one word of sample memory per frame, whatever its channels
// and point size: one that fills the free memory exactly loads, one frame
// more does not.
struct WaveShape {
  std::uint16_t channels;
  std::uint16_t bits;
};

class WaveMemory : public ::testing::TestWithParam<WaveShape> {};

TEST_P(WaveMemory, IsCountedInFramesUpToTheLastFreeWord) {
  TempDir dir;
  const WaveShape shape = GetParam();
  WriteSilentWave(dir / "fits.wav", OneMegabyteWords, shape.channels, shape.bits);
  WriteSilentWave(dir / "over.wav", OneMegabyteWords + 1, shape.channels, shape.bits);
  CardConfig config;
  config.dram_megabytes = 1;
  Card card(config);

  EXPECT_EQ(card.LoadWave(1, 7, (dir / "over.wav").string()), Result::NoMemory);
  EXPECT_EQ(card.LastError(), "not enough sample memory: needs 1.1 MB, 1.0 MB free \u2014 start the card with --dram 2");
  ASSERT_EQ(card.LoadWave(1, 7, (dir / "fits.wav").string()), Result::Ok) << card.LastError();
  EXPECT_EQ(card.GetDramInfo().free_words, 0u);
  EXPECT_EQ(card.LastError(), "");
  // Replacing it frees its own words first.
  EXPECT_EQ(card.LoadWave(1, 7, (dir / "fits.wav").string()), Result::Ok);
  EXPECT_EQ(card.LoadWave(1, 8, (dir / "fits.wav").string()), Result::NoMemory);
  EXPECT_EQ(card.LastError(), "not enough sample memory: needs 1.0 MB, 0.0 MB free \u2014 start the card with --dram 2");
  // Playing counts against the whole memory, not what is free.
  EXPECT_EQ(card.PlayWave((dir / "fits.wav").string()), Result::Ok);
  EXPECT_EQ(card.PlayWave((dir / "over.wav").string()), Result::NoMemory);
}

INSTANTIATE_TEST_SUITE_P(CardInputs, WaveMemory,
                         ::testing::Values(WaveShape{1, 8}, WaveShape{1, 16}, WaveShape{2, 16}, WaveShape{2, 24}),
                         [](const auto& param) {
                           return std::to_string(param.param.channels) + "x" + std::to_string(param.param.bits) + "bit";
                         });

struct BankCase {
  const char* name;
  unsigned dram_megabytes;
  std::uint64_t sample_megabytes;
  const char* reason;
};

class BankMemory : public ::testing::TestWithParam<BankCase> {};

TEST_P(BankMemory, ABankThatDoesNotFitSaysWhatItNeedsAndWhatIsFree) {
  TempDir dir;
  const BankCase c = GetParam();
  const auto bank = dir / "huge.sf2";
  WriteHugeBank(bank, c.sample_megabytes << 20);
  CardConfig config;
  config.dram_megabytes = c.dram_megabytes;
  Card card(config);
  EXPECT_EQ(card.LoadSbk(1, bank.string()), Result::NoMemory);
  EXPECT_EQ(card.LastError(), c.reason);
  EXPECT_TRUE(card.UserBanks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    CardInputs, BankMemory,
    ::testing::Values(
        // FluidR3_GM on a card as a real AWE32 with 28 MB would be.
        BankCase{"GeneralMidiOnTheDefaultCard", 28, 141,
                 "not enough sample memory: needs 141 MB, 28 MB free \u2014 start the card with --dram 256"},
        BankCase{"JustOverAPowerOfTwo", 64, 65,
                 "not enough sample memory: needs 65 MB, 64 MB free \u2014 start the card with --dram 128"},
        BankCase{"MoreThanAnyCard", 28, 3000,
                 "not enough sample memory: needs 3000 MB, 28 MB free \u2014 more than the card can have (2047 MB)"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CardInputs, ASinglePresetTakesOnlyItsOwnSamplesAndIsRefusedBeforeTheyAreRead) {
  TempDir dir;
  FixtureFont font = SmallGm();
  font.sample_frames = 600000;  // 1.1 MB
  const std::string big = WriteSf2(dir, "big.sf2", font);
  const auto old = dir / "OLD.SBK";
  WriteFile(old, BuildSbk(SmallGm()));
  CardConfig config;
  config.dram_megabytes = 1;
  Card card(config);
  EXPECT_EQ(card.LoadInstrument(1, 0, big, 0, 0), Result::NoMemory);
  EXPECT_EQ(card.LastError(), "not enough sample memory: needs 1.1 MB, 1.0 MB free \u2014 start the card with --dram 2");

  // A SoundFont 1 preset's samples come from the file as well, and sound.
  ASSERT_EQ(card.LoadInstrument(7, 2, old.string(), 0, 0), Result::Ok) << card.LastError();
  Program(card, 0, 7, 2);
  NoteOn(card, 0, 60);
  EXPECT_GT(Rms(Render(card, 0.2).left), 1e-3);
}

// The General MIDI SoundFont users meet first, on a card as large as a real
// AWE32's could be.
TEST(CardInputs, FluidR3AsAUserBankSaysWhatItNeeds) {
  if (!std::filesystem::exists(FluidR3Gm)) GTEST_SKIP() << "FluidR3_GM is not installed";
  Card card(CardConfig{});
  EXPECT_EQ(card.LoadSbk(1, FluidR3Gm.string()), Result::NoMemory);
  EXPECT_EQ(card.LastError(), "not enough sample memory: needs 141 MB, 28 MB free \u2014 start the card with --dram 256");
}

TEST(CardInputs, WhatOtherBanksHoldIsCountedInTheAdvice) {
  TempDir dir;
  FixtureFont font = SmallGm();
  font.sample_frames = 6 * OneMegabyteWords;  // 6 MB
  const std::string six = WriteSf2(dir, "six.sf2", font);
  const auto huge = dir / "huge.sf2";
  WriteHugeBank(huge, std::uint64_t{30} << 20);
  CardConfig config;
  config.dram_megabytes = 32;
  Card card(config);
  ASSERT_EQ(card.LoadSbk(1, six), Result::Ok) << card.LastError();
  EXPECT_EQ(card.LoadSbk(2, huge.string()), Result::NoMemory);
  // 6 MB stay in bank 1 and 30 MB more are needed: 36 MB, a card of 64.
  EXPECT_EQ(card.LastError(), "not enough sample memory: needs 30 MB, 25 MB free \u2014 start the card with --dram 64");
  // In bank 1's place the bank's own words are free as well.
  EXPECT_EQ(card.LoadSbk(1, huge.string()), Result::Ok) << card.LastError();
}

// Each server thread serves one client: the reason it reads must be the one
// of its own request, whatever another thread asked in between.
TEST(CardInputs, EachThreadReadsTheReasonOfItsOwnFailure) {
  Card card(CardConfig{});
  std::promise<void> failed;
  std::promise<void> others_done;
  std::string seen_by_first;
  std::thread first([&] {
    EXPECT_EQ(card.LoadSbk(1, "/dev/zero"), Result::File);
    failed.set_value();
    others_done.get_future().wait();
    seen_by_first = card.LastError();
  });
  failed.get_future().wait();
  EXPECT_EQ(card.LoadSbk(200, "/dev/zero"), Result::BadParameter);
  EXPECT_EQ(card.LastError(), "user bank out of range");
  EXPECT_EQ(card.ClearSbk(1), Result::Ok);
  EXPECT_EQ(card.LastError(), "");
  others_done.set_value();
  first.join();
  EXPECT_THAT(seen_by_first, HasSubstr("/dev/zero is a device"));

  Card other(CardConfig{});  // fails on this thread: it has no GM file
  EXPECT_THAT(other.LastError(), HasSubstr("GM"));
  EXPECT_EQ(card.LastError(), "") << "a card never reports another card's reason";
}

}  // namespace
}  // namespace vantel::vcard::test
