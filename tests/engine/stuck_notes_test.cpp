// No note the effects start is left sounding: the ways a note could lose its
// note-off, each played through libnotevia's exports on a loopback port and
// the real timer, and checked by reading back everything that reached the
// port: every note-on must have been followed by its note-off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/library_binding.hpp"
#include "engine/notevia.h"
#include "engine/notevia.hpp"
#include "platform/mm/loopback.hpp"
#include "tests/engine/sounding_check.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;

constexpr std::int16_t kChordSource = 6;
constexpr std::int16_t kChordTarget = 12;
constexpr std::int16_t kPlainChannel = 9;  // neither chord channel
constexpr std::int16_t kArpeggioChannel = 13;
constexpr std::array<std::uint8_t, 2> kRepeatChannels{10, 11};

bool Drained() { return WaitUntilDrained(LibraryEngine().Scheduler()); }

void Press(std::int16_t channel, std::int16_t note) { FXNOTEIN(9, channel, note, 100); }
void Release(std::int16_t channel, std::int16_t note) { FXNOTEIN(8, channel, note, 64); }

// The coupled configuration: chord notes go to the echo's source channel,
// so they are echoed; runs are short and quick.
void SetUpEffects() {
  notevia::SetupChords(2);
  notevia::ParseChord("Major", "4,3,5", 0);
  notevia::ParseChord("Wide", "7,5", 1);
  CHORDSETUP(0);
  SETCHORDSRCCHANNEL(kChordSource);
  SETCHORDTARGETCHANNEL(kChordTarget);
  SETCHORDDELAY(20);
  SETCHORDNOTES(3);
  SETCHORDFIXLEN(0);
  SETARPEGGNOTELEN(300);

  std::array<notevia::EchoChannelEntry, notevia::kEchoRepeatsMax> table{};
  for (std::size_t i = 0; i < kRepeatChannels.size(); ++i) table[i].channel = kRepeatChannels[i];
  SETECHONRCHANNELS(static_cast<std::int16_t>(kRepeatChannels.size()));
  notevia::EchoChanTable(table, false);
  SETECHODELAY(20);
  SETECHOSRCCHANNEL(kChordTarget);
}

// The library's settings as it was loaded, for the tests after these.
void RestoreDefaults() {
  SETFXARPEGG(0);
  SETFXCHORD(0);
  SETFXECHO(0);
  KILLMIDITIMER();
  std::array<notevia::EchoChannelEntry, notevia::kEchoRepeatsMax> table{};
  for (std::uint8_t i = 0; i < table.size(); ++i) table[i].channel = i < 6 ? i : 0;
  SETECHONRCHANNELS(static_cast<std::int16_t>(table.size()));
  notevia::EchoChanTable(table, false);
  SETECHONRCHANNELS(6);
  SETECHOSRCCHANNEL(14);
  SETECHODELAY(110);
  SETCHORDSRCCHANNEL(8);
  SETCHORDTARGETCHANNEL(8);
  SETCHORDDELAY(120);
  SETCHORDNOTES(8);
  SETCHORDFIXLEN(1);
  SETCHORDSTOPONNEW(0);
  SETCHORDLOOPING(0);
  SETCHORDINVERTED(0);
  SETARPEGGCHANNEL(0);
  SETARPEGGINTERVAL(100);
  SETARPEGGNOTELEN(80);
  FREECHORDS();
}

struct StuckCase {
  std::string name;
  // Plays the case; the check follows at once, with the effects as the
  // case left them (the timer still running unless the case stopped it).
  std::function<void()> play;
};

void PrintTo(const StuckCase& one, std::ostream* out) { *out << one.name; }

class StuckNotes : public ::testing::TestWithParam<StuckCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(MIDIOUTDEVS(), 1);
    ASSERT_TRUE(STARTMIDI(0));
    SetUpEffects();
  }
  void TearDown() override {
    RestoreDefaults();
    ENDMIDI();
  }
  mm::LoopbackOutputPort synth_{"Synth"};
};

TEST_P(StuckNotes, EveryNoteOnSentGetsItsNoteOff) {
  GetParam().play();
  const Sounding sounding = SoundingOn(synth_.Messages());
  EXPECT_GT(sounding.note_ons, 0) << "the case played nothing";
  EXPECT_THAT(sounding.left, IsEmpty());
}

// A chord note has sounded and been echoed; its release is 300 ms away.
void ChordNoteEchoedAndHeld() {
  SETCHORDFIXLEN(1);
  SETFXECHO(1);
  SETFXCHORD(1);
  Press(kChordSource, 60);
  std::this_thread::sleep_for(120ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StuckNotes,
    ::testing::Values(
        StuckCase{"EchoedChordNotesFlushedBySwitchingChordsOff",
                  [] {
                    ChordNoteEchoedAndHeld();
                    SETFXCHORD(0);
                    ASSERT_TRUE(Drained());
                  }},
        StuckCase{"EchoedChordNotesFlushedByAStopOnNewNoteOn",
                  [] {
                    SETCHORDSTOPONNEW(1);
                    ChordNoteEchoedAndHeld();
                    Press(kChordSource, 72);
                    ASSERT_TRUE(Drained());
                  }},
        StuckCase{"EchoedChordNotesFlushedByKillingTheTimer",
                  [] {
                    ChordNoteEchoedAndHeld();
                    KILLMIDITIMER();
                  }},
        StuckCase{"EchoSwitchedOffWhileAnEchoedKeyIsHeld",
                  [] {
                    SETECHOSRCCHANNEL(kPlainChannel);
                    SETFXECHO(1);
                    Press(kPlainChannel, 60);
                    std::this_thread::sleep_for(80ms);
                    SETFXECHO(0);
                  }},
        StuckCase{"EchoOfAKeyPressedAndReleasedInOneMillisecond",
                  [] {
                    SETECHOSRCCHANNEL(kPlainChannel);
                    SETFXECHO(1);
                    for (std::int16_t note = 60; note < 64; ++note) {
                      Press(kPlainChannel, note);
                      Release(kPlainChannel, note);
                    }
                    ASSERT_TRUE(Drained());
                  }},
        StuckCase{"ChordOfAKeyPressedAndReleasedInOneMillisecond",
                  [] {
                    SETFXCHORD(1);
                    for (std::int16_t note = 60; note < 64; ++note) {
                      Press(kChordSource, note);
                      Release(kChordSource, note);
                    }
                    ASSERT_TRUE(Drained());
                  }},
        StuckCase{"SecondReleaseAfterAPendingPatternChange",
                  [] {
                    SETFXCHORD(1);
                    Press(kChordSource, 48);
                    Press(kChordSource, 60);
                    SETCHORDINDEX(1);  // waits: the runs are queued
                    std::this_thread::sleep_for(120ms);
                    Release(kChordSource, 48);
                    std::this_thread::sleep_for(40ms);  // the tick sets the new pattern up
                    Release(kChordSource, 60);
                    ASSERT_TRUE(Drained());
                  }},
        StuckCase{"ChordsSwitchedOffWhileAKeyIsHeld",
                  [] {
                    SETFXCHORD(1);
                    Press(kChordSource, 60);
                    std::this_thread::sleep_for(100ms);
                    SETFXCHORD(0);
                  }},
        StuckCase{"EchoToggledWhileEchoedChordNotesPlay",
                  [] {
                    // Off while the first repeats sound, and back on once
                    // their chord notes' releases have gone by unechoed.
                    SETFXECHO(1);
                    SETFXCHORD(1);
                    for (std::int16_t note = 50; note < 53; ++note) {
                      Press(kChordSource, note);
                      std::this_thread::sleep_for(45ms);
                      SETFXECHO(0);
                      Release(kChordSource, note);
                      std::this_thread::sleep_for(100ms);
                      SETFXECHO(1);
                    }
                    ASSERT_TRUE(Drained());
                  }},
        StuckCase{"ArpeggioStoppedWithItsNotesEchoed",
                  [] {
                    SETARPEGGCHANNEL(kArpeggioChannel);
                    SETARPEGGINTERVAL(20);
                    SETECHOSRCCHANNEL(kArpeggioChannel);
                    SETFXECHO(1);
                    SETFXARPEGG(1);
                    Press(kArpeggioChannel, 60);
                    Press(kArpeggioChannel, 64);
                    std::this_thread::sleep_for(150ms);
                    ARPEGGSTOP();
                    ASSERT_TRUE(Drained());
                  }}),
    [](const ::testing::TestParamInfo<StuckCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace vantel::engine::testing
