// The note entry and how the three effects meet: the arpeggiator taking the
// chord effect's place, echoes of chord and arpeggio notes, the MIDI input
// callback leaving the arpeggiator's channel to it, and what the entry
// refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/message_numbers.hpp"
#include "tests/engine/effects_rig.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Router : public EffectsTest {
 protected:
  Router() {
    chords().SetupTable(1);
    chords().ParseEntry("Major", "4,3,5", 0);
    chords().Setup(0);
    chords().SetDelay(100);
    chords().SetNotesToAdd(1);
    arpeggiator().SetInterval(100);
    echo().SetRepeatCount(1);
    echo().SetDelay(50);
  }
};

TEST_F(Router, TheArpeggiatorTakesTheChordEffectsPlace) {
  chords().SetSourceChannel(2);
  chords().SetTargetChannel(2);
  arpeggiator().SetChannel(2);
  effects().SetChordOn(true);
  Press(2, 60, 90);  // a run: the played note's release at 80, E at 100 and its release at 180
  effects().SetArpeggiatorOn(true);
  EXPECT_FALSE(engine().Switches().chord_on.load());
  Press(2, 67, 100);  // the arpeggiator's now
  RunUntil(150);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, 2, 67, 100))) << "the chord queue waits";
  EXPECT_EQ(Queued(EventQueueId::Chord), 3u);
  effects().SetChordOn(false);  // as the program does next
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(150, 2, 60, 90), Off(150, 2, 64, 90)));
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1")) << "the arpeggiator still runs";
}

TEST_F(Router, ChordNotesOnTheEchoSourceAreEchoed) {
  chords().SetTargetChannel(3);
  chords().SetFixedLength(false);
  echo().SetSourceChannel(3);
  effects().SetChordOn(true);
  effects().SetEchoOn(true);
  Press(8, 60);  // the chord source, not echoed itself
  RunUntil(200);
  Release(8, 60);
  RunUntil(400);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, 3, 64, 100), On(150, 0, 64, 65), Off(300, 3, 64, 64),
                                       Off(350, 0, 64, 64)));
}

TEST_F(Router, ArpeggioNotesAreEchoedOnceTheyPlayOnTheEchoSource) {
  echo().SetSourceChannel(2);
  arpeggiator().SetChannel(3);
  effects().SetEchoOn(true);
  effects().SetArpeggiatorOn(true);
  Press(3, 60);
  RunUntil(150);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, 3, 60, 100)));
  arpeggiator().SetChannel(2);  // stops the arpeggio: its release at once
  Press(2, 64);
  RunUntil(295);
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(150, 3, 60, 64), On(200, 2, 64, 100), On(250, 0, 64, 65),
                                       Off(280, 2, 64, 64)));
  RunUntil(395);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(300, 2, 64, 100), Off(330, 0, 64, 64), On(350, 0, 64, 65),
                                       Off(380, 2, 64, 64)));
}

TEST_F(Router, MidiInputOnTheArpeggiatorsChannelPlaysOnlyTheArpeggio) {
  arpeggiator().SetChannel(2);
  effects().SetArpeggiatorOn(true);
  engine().Input().SetParams({2, 2, 2, -1, -1, -1, 0, 0});
  engine().Input().Handle(0, ToNumber(InputMessage::Data), 0, 0x643C90, 0);
  EXPECT_THAT(TakeHeard(), IsEmpty()) << "not sounded directly";
  Press(2, 60);  // what the main window does with the notification
  RunUntil(100);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, 2, 60, 100)));
}

TEST_F(Router, TheRecorderTakesNotesBeforeTheChordAndTheEcho) {
  effects().SetChordOn(true);
  effects().SetEchoOn(true);
  echo().SetSourceChannel(8);
  chords().StartRecording();
  Press(8, 60);
  Release(8, 60);
  RunUntil(500);
  EXPECT_THAT(TakeHeard(), IsEmpty());
}

TEST_F(Router, TheEntryTakesNotesOnly) {
  effects().SetEchoOn(true);
  echo().SetSourceChannel(0);
  for (const auto& [kind, channel, note, velocity] :
       std::vector<std::array<int, 4>>{{11, 0, 7, 100}, {9, 16, 60, 100}, {9, -1, 60, 100}, {9, 0, 128, 100},
                                       {9, 0, 60, 200}, {14, 0, 0, 64}}) {
    effects().NoteIn(kind, channel, note, velocity);
  }
  RunUntil(500);
  EXPECT_THAT(TakeHeard(), IsEmpty());
  effects().NoteIn(9, 0, 60, 0);  // a note-on of velocity 0 is a release
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(550, 0, 60, 64)));
}

TEST_F(Router, TheTimerRunsWhileAnyEffectIsOn) {
  effects().SetEchoOn(true);
  effects().SetChordOn(true);
  effects().SetArpeggiatorOn(true);  // switches the chord effect off
  effects().SetEchoOn(false);
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1"));
  effects().SetArpeggiatorOn(false);
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1", "stop 1"));
}

}  // namespace
}  // namespace vantel::engine::testing
