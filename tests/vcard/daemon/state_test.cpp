// Keeping the card's state: where the file lives, reading and writing it,
// and when the keeper saves (on a clock the tests move themselves).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "card/card.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "tests/vcard/core/card_test_support.hpp"
#include "vcard/awe32d/state_file.hpp"
#include "vcard/awe32d/state_keeper.hpp"

namespace vantel::vcard::daemon {
namespace {

using namespace std::chrono_literals;
using vantel::test::TempDir;

// Sets an environment variable (or removes it) for one test.
class ScopedVariable {
 public:
  // The old value is copied into a string before the variable changes, because setenv or unsetenv
  // may invalidate the pointer getenv returned. A null value removes the variable. The name is
  // kept as a bare pointer, so it must outlive the object, as the literals in the tests do.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // An empty optional means the variable was unset and is removed again. A variable that was set
  // to an empty string comes back as an empty string.
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps only the nine permission bits, so a folder made for its owner alone gives 0700. A path
// that stat cannot reach gives 0, which matches none of the modes expected here.
unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// --- Where and how the file is kept -------------------------------------------------

TEST(StateFile, LivesInTheUsersStateFolder) {
  {
    // The inner block restores XDG_STATE_HOME before the fallback cases below set it themselves.
    const ScopedVariable state("XDG_STATE_HOME", "/x/state");
    EXPECT_EQ(DefaultStatePath(), std::filesystem::path("/x/state/awe32/card.state"));
  }
  const ScopedVariable home("HOME", "/home/someone");
  // Unset, empty and relative values must all fall back to the folder under HOME. The cast gives
  // the null entry the same type as the literals; a bare nullptr would keep the list's type from
  // being deduced.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/state"}) {
    const ScopedVariable state("XDG_STATE_HOME", unusable);
    EXPECT_EQ(DefaultStatePath(), std::filesystem::path("/home/someone/.local/state/awe32/card.state"))
        << (unusable ? unusable : "(unset)");
  }
}

TEST(StateFile, IsWrittenWholeIntoFoldersMadeForTheUserAlone) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0750);
  // Neither "state" nor "awe32" exists yet, so the write has to make both levels. The folder above
  // them was given 0750, which differs from 0700, so a write that also changed existing folders
  // would show.
  const auto file = dir / "state" / "awe32" / "card.state";
  CardState state;
  state.mixer[0x30] = 0xA0;
  WriteStateFile(file, state);
  EXPECT_EQ(ModeOf(dir / "state"), 0700u);
  EXPECT_EQ(ModeOf(dir / "state" / "awe32"), 0700u);
  EXPECT_EQ(ModeOf(dir.path()), 0750u) << "a folder that was there keeps its mode";
  StateFileReading reading = ReadStateFile(file);
  ASSERT_EQ(reading.outcome, StateFileReading::Outcome::Read) << reading.why;
  EXPECT_EQ(reading.state, state);

  // The second write goes over an existing file with another value, so the reading cannot pass on
  // the first write's contents.
  state.mixer[0x30] = 0x50;
  WriteStateFile(file, state);
  EXPECT_EQ(ReadStateFile(file).state, state);
  // Counts what the two writes left in the folder; a forgotten temporary file would make it two.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "state" / "awe32")) ++entries;
  EXPECT_EQ(entries, 1u) << "nothing is left beside the file";
}

TEST(StateFile, AWriteThatCannotBeMadeSaysWhyAndLeavesTheOldFile) {
  TempDir dir;
  // A plain file stands where a folder is needed, so the write cannot succeed whatever the user's
  // rights are. The message has to name that path.
  std::ofstream(dir / "plain") << "a file, not a folder";
  try {
    WriteStateFile(dir / "plain" / "card.state", CardState{});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find((dir / "plain").string()), std::string::npos) << failure.what();
  }

  const auto file = dir / "card.state";
  CardState kept;
  kept.mixer[0x30] = 0xA0;
  WriteStateFile(file, kept);
  ::chmod(file.c_str(), 0400);
  // The file is read-only but its folder is still writable. Renaming a new file over it would not
  // be stopped by the file's own mode, so the refusal has to be deliberate.
  EXPECT_THROW(WriteStateFile(file, CardState{}), std::runtime_error);
  EXPECT_EQ(ReadStateFile(file).state, kept);
}

TEST(StateFile, ReadingTellsMissingFromUnusable) {
  TempDir dir;
  // Both an absent file and an absent folder count as missing, the normal state before a first
  // save, not as damage.
  EXPECT_EQ(ReadStateFile(dir / "none").outcome, StateFileReading::Outcome::Missing);
  EXPECT_EQ(ReadStateFile(dir / "none" / "card.state").outcome, StateFileReading::Outcome::Missing);

  std::filesystem::create_directory(dir / "folder");
  StateFileReading folder = ReadStateFile(dir / "folder");
  EXPECT_EQ(folder.outcome, StateFileReading::Outcome::Unusable);
  EXPECT_EQ(folder.why, "is a folder");

  // The temporary stream closes at the end of this statement, so the text is in the file before it
  // is read.
  std::ofstream(dir / "text") << "master=20\n";
  StateFileReading text = ReadStateFile(dir / "text");
  EXPECT_EQ(text.outcome, StateFileReading::Outcome::Unusable);
  EXPECT_EQ(text.why, "is not a card state file");

  // A valid state is written first, so only the missing read permission can make the file
  // unusable.
  WriteStateFile(dir / "locked", CardState{});
  ::chmod((dir / "locked").c_str(), 0);
  if (::access((dir / "locked").c_str(), R_OK) != 0) {  // root reads it anyway
    StateFileReading locked = ReadStateFile(dir / "locked");
    EXPECT_EQ(locked.outcome, StateFileReading::Outcome::Unusable);
    EXPECT_EQ(locked.why, "cannot be read: Permission denied");
  }
}

// --- When the keeper saves -------------------------------------------------------------

class StateSaving : public testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  // Leaving out the argument means that the file's contents are unknown, which is not the same as
  // passing a state. The saver's output lands in written_ and said_, so the tests need no disk.
  StateSaver MakeSaver(std::optional<CardState> in_file = std::nullopt) {
    return StateSaver(
        card_,
        [this](const CardState& state) {
          // Throwing before the push means that a failed attempt leaves no entry in written_.
          if (failing_) throw std::runtime_error("cannot write \"card.state\": No space left on device");
          written_.push_back(state);
        },
        [this](const std::string& line) { said_.push_back(line); }, std::move(in_file), timing_);
  }
  // Polls every 100 ms of the test's clock for `span`.
  void PollFor(StateSaver& saver, std::chrono::milliseconds span) {
    // The time moves before each poll, so a span of 200 ms gives two polls. now_ carries on from
    // call to call, which makes successive spans add up.
    for (const auto end = now_ + span; now_ < end;) {
      now_ += 100ms;
      saver.Poll(now_);
    }
  }
  void SetMaster(int level) { program_.MixerSetLevel(card::MixerChannel::Master, level); }
  // The level sits in the upper five bits of mixer register 0x30: 0xA0 >> 3 is 20. at() throws if
  // that write never happened.
  int SavedMaster(std::size_t write) const { return written_.at(write).mixer[0x30] >> 3; }

  // The order matters: ports_ is built on card_ and program_ on ports_, so each must exist before
  // the next.
  Card card_;
  vcard::test::CardPorts ports_{card_};
  card::Card program_{ports_};
  StateTiming timing_{1000ms, 5000ms, 100ms};
  Clock::time_point now_ = Clock::time_point{} + 1h;
  bool failing_ = false;
  std::vector<CardState> written_;
  std::vector<std::string> said_;
};

// Level 19 is set at 1800 ms and first seen by the poll at 1900 ms. The polls up to 2800 ms are
// therefore only 900 ms into the quiet time, and the save falls due at 2900 ms.
TEST_F(StateSaving, ABurstOfWritesIsSavedOnceAfterAQuietSecond) {
  StateSaver saver = MakeSaver();
  for (int level = 10; level <= 19; ++level) {
    SetMaster(level);
    PollFor(saver, 200ms);
  }
  PollFor(saver, 800ms);
  EXPECT_TRUE(written_.empty()) << "not before a whole second without a change";
  PollFor(saver, 200ms);
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(SavedMaster(0), 19);
  PollFor(saver, 10s);
  saver.Flush();
  EXPECT_EQ(written_.size(), 1u) << "nothing new to save";
}

// A new level every 500 ms never leaves a quiet second, so only the five-second limit can cause a
// save. The 24 steps last 12 seconds, too short for a third one, and Flush writes the remainder.
TEST_F(StateSaving, ChangesThatNeverPauseAreSavedEveryFewSeconds) {
  StateSaver saver = MakeSaver();
  for (int step = 0; step < 24; ++step) {
    SetMaster(step);
    PollFor(saver, 500ms);
  }
  EXPECT_EQ(written_.size(), 2u);  // after 5 and 10 seconds of changes
  saver.Flush();
  EXPECT_EQ(written_.size(), 3u);
}

TEST_F(StateSaving, StoppingSavesWhatIsUnsaved) {
  StateSaver saver = MakeSaver();
  SetMaster(20);
  // 300 ms is well short of the quiet second, so the one write must come from Flush.
  PollFor(saver, 300ms);
  saver.Flush();
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(SavedMaster(0), 20);
}

TEST_F(StateSaving, ACardLeftUnchangedLeavesTheFileAlone) {
  // Started with --no-restore or after a damaged file: what the file holds is
  // unknown, and nothing new was set.
  StateSaver saver = MakeSaver();
  // Reading a level through the program's card code must not count as a change.
  program_.MixerGetLevel(card::MixerChannel::Master);
  PollFor(saver, 3s);
  saver.Flush();
  EXPECT_TRUE(written_.empty());
}

TEST_F(StateSaving, WritesThatLeaveTheRestoredStateAsItWasSaveNothing) {
  SetMaster(20);
  // The saver is told that the file already holds the card's present state, so it can compare with
  // that.
  StateSaver saver = MakeSaver(card_.KeptState());
  SetMaster(20);  // as a program writes its settings again at start-up
  PollFor(saver, 2s);
  saver.Flush();
  EXPECT_TRUE(written_.empty());
  // No poll runs between the two writes. Flush must judge the state it finds, not the number of
  // writes made.
  SetMaster(21);
  SetMaster(20);
  saver.Flush();
  EXPECT_TRUE(written_.empty()) << "back where the file is";
}

TEST_F(StateSaving, SettingThePowerOnValuesAgainIsSavedWhenTheFileIsUnknown) {
  StateSaver saver = MakeSaver();  // --no-restore: the file may hold anything
  // The value equals what the card starts with, so comparing states would show no change. With the
  // file unknown, the write itself has to be enough for a save.
  SetMaster(31);
  saver.Flush();
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(SavedMaster(0), 31);
}

TEST_F(StateSaving, AFailedSaveIsSaidOnceAndTriedAgain) {
  StateSaver saver = MakeSaver();
  failing_ = true;
  SetMaster(20);
  PollFor(saver, 2s);
  // A further change gives a fresh reason to save, and the same error must still not be reported a
  // second time.
  SetMaster(21);
  PollFor(saver, 2s);
  ASSERT_EQ(said_.size(), 1u) << "the same failure is not repeated";
  EXPECT_NE(said_[0].find("No space left on device"), std::string::npos) << said_[0];
  EXPECT_NE(said_[0].find("not saved"), std::string::npos) << said_[0];
  failing_ = false;
  // The failed attempts must not have marked the state as saved, or Flush would have nothing to
  // write. It stores the latest level, 21, not the 20 that failed first.
  saver.Flush();
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(SavedMaster(0), 21);
}

TEST(StateKeeper, SavesToItsFileWhenStopped) {
  TempDir dir;
  const auto file = dir / "card.state";
  Card card;
  {
    // The block ends right after the port writes, so the save has to come from the keeper's
    // destructor.
    StateKeeper keeper(card, file, [](const std::string&) {}, std::nullopt);
    // The first port selects the mixer register and the second writes its value, without going
    // through the program's card code.
    card.Out8(card::DefaultSbPort + 4, 0x30);
    card.Out8(card::DefaultSbPort + 5, 0xA0);
  }
  const StateFileReading reading = ReadStateFile(file);
  ASSERT_TRUE(reading.state) << reading.why;
  EXPECT_EQ(reading.state->mixer[0x30], 0xA0);
  EXPECT_EQ(*reading.state, card.KeptState());
}

}  // namespace
}  // namespace vantel::vcard::daemon
