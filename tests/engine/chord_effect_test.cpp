// The chord effect tick by tick: the four play types, the run's limits,
// inversion, tonal transpose, fixed note length, fresh start, looping fed
// back through the note entry, pattern changes, the pattern table and the
// recorder; and the pattern text itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/message_numbers.hpp"
#include "engine/pattern.hpp"
#include "tests/engine/effects_rig.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Keys pressed here start runs, heard on the same channel unless SetTargetChannel moves them.
// Expected times below are in milliseconds and fall on the 5 ms ticks of the effect timer, which
// is why an event pushed back by one tick shows up as 105 or 205.
constexpr std::uint8_t kSource = 8;  // the chord effect's source and target at load

// Widened to int so that a failed expectation prints numbers; std::int8_t is a character type, and
// gMock would print it as one.
std::vector<int> Intervals(std::span<const std::int8_t> intervals) { return {intervals.begin(), intervals.end()}; }

// ---- The pattern text -------------------------------------------------------

struct TextCase {
  std::string text;
  std::vector<int> intervals;
  std::string saved;  // the intervals written back
};

class PatternText : public ::testing::TestWithParam<TextCase> {};

// The saved text may differ from the text read: it is written from the parsed intervals, so
// whatever parsing cut, wrapped or set to zero stays that way.
TEST_P(PatternText, ReadsAndWritesBack) {
  const auto intervals = ParsePatternText(GetParam().text);
  EXPECT_EQ(Intervals(intervals), GetParam().intervals);
  EXPECT_EQ(FormatPatternText(intervals), GetParam().saved);
}

// An empty item counts as 0 at the start or in the middle, but not after the last comma. 200 does
// not fit eight signed bits and becomes 200 - 256 = -56; 7a gives 0, not 7.
INSTANTIATE_TEST_SUITE_P(Cases, PatternText,
                         ::testing::Values(TextCase{"4,3,5", {4, 3, 5}, "4,3,5"},
                                           TextCase{"4,3,5,", {4, 3, 5}, "4,3,5"},  // a trailing comma adds none
                                           TextCase{",4", {0, 4}, "0,4"},
                                           TextCase{"-100", {-10}, "-10"},  // three characters an item
                                           TextCase{"-5,-3,-4", {-5, -3, -4}, "-5,-3,-4"},
                                           TextCase{"200,x,7a", {-56, 0, 0}, "-56,0,0"},  // low 8 bits; not numbers
                                           TextCase{"4,,3", {4, 0, 3}, "4,0,3"},
                                           TextCase{"", {}, ""}));  // an empty pattern, playing nothing

// Sixty-three items of four characters and a last one without its comma make 63 * 4 + 3 = 255. A
// 65th interval would need 259, so it is left out whole instead of being cut in the middle.
TEST(PatternTextLimit, WritesWholeIntervalsUpTo255Characters) {
  const std::vector<std::int8_t> intervals(100, -12);  // "-12," is four characters
  const std::string text = FormatPatternText(intervals);
  EXPECT_EQ(text.size(), 255u);  // 64 intervals
  EXPECT_EQ(ParsePatternText(text).size(), 64u);
}

// The key counts semitones up from C, so 0 is C and 2 is D; the intervals are those expected in
// place of 4,3,5 from that note.
struct TonalCase {
  std::string name;
  int key;
  int note;
  std::vector<int> intervals;
};

class Tonal : public ::testing::TestWithParam<TonalCase> {};

TEST_P(Tonal, MakesTheMajorPatternDiatonic) {
  const TonalCase& c = GetParam();
  const std::vector<std::int8_t> pattern{4, 3, 5};
  WorkingPattern out;
  TonalTranspose(pattern, c.note, c.key, out);
  EXPECT_EQ(Intervals(out.Intervals()), c.intervals);
}

// D in C shows the idea: 62 + 4 would be F sharp, outside the key, so the steps become 3, 4, 5 and
// reach 65, 69 and 74. Each expected set still adds up to 12. Note 1 in D lies at 1 - 2 = -1 from
// the tonic and has to count as the seventh degree, giving the same 3, 3, 6 as B in C.
INSTANTIATE_TEST_SUITE_P(Cases, Tonal,
                         ::testing::Values(TonalCase{"CInC", 0, 60, {4, 3, 5}}, TonalCase{"DInC", 0, 62, {3, 4, 5}},
                                           TonalCase{"EInC", 0, 64, {3, 4, 5}}, TonalCase{"BInC", 0, 71, {3, 3, 6}},
                                           TonalCase{"CSharpInC", 0, 61, {4, 4, 4}},
                                           // Below the key's tonic in the lowest octave: C sharp of D major.
                                           TonalCase{"BelowTheTonicInD", 2, 1, {3, 3, 6}},
                                           TonalCase{"FSharpInD", 2, 6, {3, 4, 5}}),
                         [](const auto& case_info) { return case_info.param.name; });

// ---- Runs -------------------------------------------------------------------

class Chords : public EffectsTest {
 protected:
  // The table needs its size before an entry is parsed, and the entry has to be there before Setup
  // makes it the pattern that plays. With the fixed length off, note-offs come only from a key's
  // release, a flush or a fresh start. Pressing 60 thus gives 64, 67, 72 and 76, the fourth note
  // starting the pattern over.
  Chords() {
    chords().SetupTable(1);
    chords().ParseEntry("Major", "4,3,5", 0);
    chords().Setup(0);
    chords().SetDelay(100);
    chords().SetNotesToAdd(4);
    chords().SetFixedLength(false);
    effects().SetChordOn(true);
  }
  void UsePattern(std::string_view text) {
    chords().ParseEntry("Pattern", text, 0);
    chords().Setup(0);
  }
};

struct RunCase {
  std::string name;
  ChordPlayType type;
  std::string pattern;
  std::uint8_t note;
  bool inverted;
  std::vector<int> notes;  // one every 100 ms from 100 on
};

class ChordRuns : public Chords, public ::testing::WithParamInterface<RunCase> {};

// The key stays down and the length is free, so no note-off is expected, and the pressed note
// itself is not played by the effect. The longest case ends at 800 ms; running on to 1500 ms
// catches any note too many.
TEST_P(ChordRuns, PlayOneNoteEveryDelay) {
  const RunCase& c = GetParam();
  chords().SetPlayType(static_cast<int>(c.type));
  chords().SetInverted(c.inverted);
  UsePattern(c.pattern);
  Press(kSource, c.note, 90);
  RunUntil(1500);
  std::vector<Heard> expected;
  for (std::size_t i = 0; i < c.notes.size(); ++i) {
    expected.push_back(On(static_cast<std::uint32_t>(100 * (i + 1)), kSource, static_cast<std::uint8_t>(c.notes[i]), 90));
  }
  EXPECT_THAT(TakeHeard(), ElementsAreArray(expected));
}

// Forth and back turns without repeating the top note, so four notes become 2 * 4 - 1 = 7.
// Progression1 groups as 64 67, 64 67 72, 67 72 76, and Progression2 as 64 67 72, 64 67 72 76.
// Inverted reads the pattern from its end and downwards: 72 - 5 = 67, - 3 = 64, - 4 = 60, then - 5
// = 55. From 100 in steps of 12 the run ends at 124, since 136 is no note.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChordRuns,
    ::testing::Values(RunCase{"Normal", ChordPlayType::Normal, "4,3,5", 60, false, {64, 67, 72, 76}},
                      RunCase{"ForthAndBack", ChordPlayType::ForthAndBack, "4,3,5", 60, false,
                              {64, 67, 72, 76, 72, 67, 64}},
                      RunCase{"Progression1", ChordPlayType::Progression1, "4,3,5", 60, false,
                              {64, 67, 64, 67, 72, 67, 72, 76}},
                      RunCase{"Progression2", ChordPlayType::Progression2, "4,3,5", 60, false,
                              {64, 67, 72, 64, 67, 72, 76}},
                      RunCase{"ProgressionLongerThanTheRunPlaysNormal", ChordPlayType::Progression1, "2,2,1,2,2", 60,
                              false, {62, 64, 65, 67}},
                      RunCase{"Inverted", ChordPlayType::Normal, "4,3,5", 72, true, {67, 64, 60, 55}},
                      RunCase{"StopsBeforeReaching127", ChordPlayType::Normal, "12", 100, false, {112, 124}},
                      RunCase{"StopsBeforeReaching0", ChordPlayType::Normal, "-12", 30, false, {18, 6}}),
    [](const auto& case_info) { return case_info.param.name; });

// Two notes forth and back make three: 64, 67, 64. The release at 250 repeats their spacing, 250 +
// 100 = 350, then 450 and 550, and its velocity of 30 goes to the note-offs. The last note-on is
// still queued when the key comes up, and it plays all the same.
TEST_F(Chords, ForthAndBackReleasesEachNoteAtTheSameOffsetFromTheKeysRelease) {
  chords().SetPlayType(static_cast<int>(ChordPlayType::ForthAndBack));
  chords().SetNotesToAdd(2);
  Press(kSource, 60, 90);
  RunUntil(250);
  Release(kSource, 60, 30);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 90), On(200, kSource, 67, 90), On(300, kSource, 64, 90),
                                       Off(350, kSource, 64, 30), Off(450, kSource, 67, 30), Off(550, kSource, 64, 30)));
}

// Each note-off comes 80 ms after its note-on and carries the note-on's velocity, 90. The pressed
// key gets one too, at 80, although the effect did not play its note-on; the real release at 50
// adds nothing.
TEST_F(Chords, FixedNoteLengthReleasesEveryNoteAndIgnoresTheKey) {
  chords().SetFixedLength(true);
  chords().SetNotesToAdd(2);
  engine().Switches().note_length_ms = 80;
  Press(kSource, 60, 90);
  RunUntil(50);
  Release(kSource, 60);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(80, kSource, 60, 90), On(100, kSource, 64, 90), Off(180, kSource, 64, 90),
                                       On(200, kSource, 67, 90), Off(280, kSource, 67, 90)));
}

TEST_F(Chords, RunsGoToTheTargetChannel) {
  chords().SetTargetChannel(3);
  chords().SetNotesToAdd(1);
  Press(kSource, 60);
  RunUntil(500);
  Press(3, 60);  // the target channel is no source
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, 3, 64, 100)));
}

// The release at 120 puts note-offs at 220, 320, 420 and 520, and only the first has been played
// when the new key arrives at 250. The other three are sent then, even those of 72 and 76, whose
// note-ons were due at 300 and 400 and never sound.
TEST_F(Chords, FreshStartCutsThePendingRun) {
  chords().SetStopOnNew(true);
  Press(kSource, 60);
  RunUntil(120);
  Release(kSource, 60);
  RunUntil(250);
  Press(kSource, 50);
  RunUntil(450);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 100), On(200, kSource, 67, 100), Off(220, kSource, 64, 64),
                                       // the second key: the first run's note-offs at once, its notes dropped
                                       Off(250, kSource, 67, 64), Off(250, kSource, 72, 64), Off(250, kSource, 76, 64),
                                       On(350, kSource, 54, 100), On(450, kSource, 57, 100)));
}

// The run takes 2 * 100 ms and the loop's note follows at 300. Unlike the first key press, that
// note is heard itself. It ends twice at 380: once as a loop event and once through the note
// entry, which gives it a fixed-length note-off as it did the key at 80.
TEST_F(Chords, LoopingFeedsTheNoteBackUntilSwitchedOff) {
  chords().SetNotesToAdd(2);
  chords().SetFixedLength(true);
  chords().SetLooping(true);
  engine().Switches().note_length_ms = 80;
  Press(kSource, 60, 90);
  RunUntil(50);
  Release(kSource, 60);  // plays no part with a fixed length
  RunUntil(640);
  EXPECT_THAT(TakeHeard(),
              ElementsAre(Off(80, kSource, 60, 90), On(100, kSource, 64, 90), Off(180, kSource, 64, 90),
                          On(200, kSource, 67, 90), Off(280, kSource, 67, 90),
                          // one delay after the run: the note again, and its run
                          On(300, kSource, 60, 90), Off(380, kSource, 60, 90), Off(380, kSource, 60, 90),
                          On(400, kSource, 64, 90), Off(480, kSource, 64, 90), On(500, kSource, 67, 90),
                          Off(580, kSource, 67, 90), On(600, kSource, 60, 90)));
  chords().SetLooping(false);
  RunUntil(700);  // the loop waits, undrained, for a note-off
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(680, kSource, 60, 90), On(700, kSource, 64, 90)));
  EXPECT_EQ(Queued(EventQueueId::Loop), 3u);
  // This release lets the next tick empty the loop queue. Of its three events two come out as
  // note-offs of 60; the third makes no sound.
  Release(kSource, 60);
  RunUntil(705);
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(705, kSource, 60, 90), Off(705, kSource, 60, 90)));
  EXPECT_EQ(Queued(EventQueueId::Loop), 0u);
}

// Two ways to have no intervals: an empty entry, and a freed table followed by Setup(-1). Neither
// may leave anything behind, not even the key's own fixed-length note-off or a loop event, which
// would otherwise repeat a note without a run.
TEST_F(Chords, AnEmptyTableOrPatternPlaysNothing) {
  chords().SetFixedLength(true);
  chords().SetLooping(true);
  UsePattern("");
  Press(kSource, 60);
  chords().FreeTable();
  chords().Setup(-1);
  Press(kSource, 62);
  RunUntil(2000);
  EXPECT_THAT(TakeHeard(), IsEmpty());
  EXPECT_EQ(chords().WorkingLength(), 0);
}

// The key was released before the switch, so note-offs for the whole run were queued, and all go
// out at once, including those of notes that never started. The last one, for 60, belongs to the
// loop.
TEST_F(Chords, SwitchedOffItFlushesItsQueuesAndStopsTheTimer) {
  chords().SetLooping(true);
  Press(kSource, 60);
  RunUntil(150);
  Release(kSource, 60);
  effects().SetChordOn(false);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 100), Off(150, kSource, 64, 64), Off(150, kSource, 67, 64),
                                       Off(150, kSource, 72, 64), Off(150, kSource, 76, 64), Off(150, kSource, 60, 64)));
  EXPECT_EQ(Queued(EventQueueId::Loop), 0u);
  EXPECT_THAT(rig_.timer.calls, ElementsAre("start 5/5 -> 1", "stop 1"));
}

// ---- Pattern changes and the table ------------------------------------------

class Patterns : public Chords {
 protected:
  // The base constructor has already set up a table of one entry, which this one replaces. With a
  // single added note the first interval tells which pattern played: from 60, Major gives 64,
  // Minor 63 and Fifths 67.
  Patterns() {
    chords().SetupTable(3);
    chords().ParseEntry("Major", "4,3,5", 0);
    chords().ParseEntry("Minor", "3,4,5", 1);
    chords().ParseEntry("Fifths", "7", 2);
    chords().Setup(0);
    chords().SetNotesToAdd(1);
  }
};

// At 200 the queues are empty but no key has come up, so 62 still plays Major, 62 + 4 = 66. The
// release at 400 allows the change and the tick at 405 carries it out; only then does 60 give 63.
TEST_F(Patterns, ChangeWaitsForTheQueuesAndANoteOff) {
  Press(kSource, 60);
  chords().SelectIndex(1);
  RunUntil(200);
  Press(kSource, 62);  // the change waits for a note-off
  RunUntil(400);
  Release(kSource, 62);
  RunUntil(405);
  Press(kSource, 60);
  RunUntil(600);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(64, 66, 63));
  EXPECT_EQ(chords().CurrentIndex(), 1);
}

// The release would let Minor in, so a second 64 instead of 63 shows that choosing the current
// entry dropped the waiting one.
TEST_F(Patterns, ChoosingTheCurrentPatternAgainCancelsAWaitingChange) {
  Press(kSource, 60);
  chords().SelectIndex(1);
  chords().SelectIndex(0);
  Release(kSource, 60);
  RunUntil(200);
  Press(kSource, 60);
  RunUntil(400);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(64, 64));
  EXPECT_EQ(chords().CurrentIndex(), 0);
}

// Neither inverting nor Setup(-1) may put the current index 0 in place of the waiting 2. The
// queued run still plays Major's 64, and the next key gets the new entry and the new direction
// together: 60 - 7 = 53.
TEST_F(Patterns, InvertingKeepsAWaitingChange) {
  Press(kSource, 60);
  chords().SelectIndex(2);  // waits: a run is queued
  chords().SetInverted(true);
  chords().Setup(-1);  // as the program does after inverting
  Release(kSource, 60);
  RunUntil(200);
  Press(kSource, 60);
  RunUntil(400);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(64, 53));  // Fifths upside down
  EXPECT_EQ(chords().CurrentIndex(), 2);
}

TEST_F(Patterns, ChangeWithNothingQueuedIsAtOnce) {
  chords().SelectIndex(2);
  Press(kSource, 60);
  RunUntil(200);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(67));
}

// Without the transpose, Major from 62 would give 66, 69, 74.
TEST_F(Patterns, TonalTransposeFollowsThePlayedNote) {
  chords().SetTonalTranspose(true);
  chords().SetNotesToAdd(3);
  Press(kSource, 62);  // D in C: D F A
  RunUntil(400);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(65, 69, 74));
}

// The table holds entries 0 to 2, so 3 is the first index past its end. -1 is not among these
// values because Setup gives it a use of its own.
TEST_F(Patterns, WrongIndexesTouchNothing) {
  for (const int index : {-5, 3, 32767}) {
    chords().ParseEntry("Bad", "1,1", index);
    chords().Setup(index);
    chords().SelectIndex(index);
    chords().ReplaceWithRecording(index);
    EXPECT_EQ(chords().EntryLength(index), 0) << index;
    EXPECT_EQ(chords().EntryText(index), "") << index;
  }
  EXPECT_EQ(chords().CurrentIndex(), 0);
  EXPECT_EQ(chords().EntryText(0), "4,3,5");
  EXPECT_EQ(chords().EntryText(2), "7");
}

TEST_F(Patterns, DeletingMovesTheFollowingEntriesDown) {
  chords().DeleteEntry("Major");
  EXPECT_EQ(chords().EntryText(0), "3,4,5");
  EXPECT_EQ(chords().EntryText(1), "7");
  EXPECT_EQ(chords().EntryLength(2), 0);
  chords().DeleteEntry("Nothing of that name");
  EXPECT_EQ(chords().EntryText(1), "7");
}

// The name has 20 characters, and the two that differ are the 19th and 20th, so the delete finds
// the entry. A recording added to a table of three lands at index 3 and becomes the current
// pattern.
TEST_F(Patterns, LongNamesAreKeptAndFoundByTheirFirst18Characters) {
  chords().StartRecording();
  for (const int note : {60, 67}) effects().NoteIn(9, kSource, note, 100);
  chords().StopRecording();
  chords().AddRecording("A Twenty-Char Name!!");
  EXPECT_EQ(chords().CurrentIndex(), 3);
  EXPECT_EQ(chords().EntryText(3), "7,7");
  chords().DeleteEntry("A Twenty-Char Name??");  // differs only after 18
  EXPECT_EQ(chords().EntryLength(3), 0);
}

// ---- The recorder -----------------------------------------------------------

struct RecordCase {
  std::vector<int> notes;
  std::string saved;
};

class Recorder : public Patterns, public ::testing::WithParamInterface<RecordCase> {};

// The notes come in on channel 0, which is not the chord source, and are recorded all the same.
// The recorder's window is told of each note-on and of no release. A single note yields no
// interval and saves an empty text.
TEST_P(Recorder, ClosesThePatternOnTheOctave) {
  rig_.engine.Windows().recorder = 77;
  chords().StartRecording();
  for (const int note : GetParam().notes) {
    Press(0, static_cast<std::uint8_t>(note));
    Release(0, static_cast<std::uint8_t>(note));
  }
  chords().StopRecording();
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), IsEmpty()) << "recording plays nothing";
  std::vector<Posted> expected;
  for (const int note : GetParam().notes) {
    expected.push_back({77, ToNumber(WindowMessage::RecordNoteNotify), static_cast<std::uint16_t>(note), 0});
  }
  EXPECT_EQ(rig_.windows.posted, expected);
  chords().AddRecording("Recorded");
  EXPECT_EQ(chords().EntryText(3), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, Recorder,
                         ::testing::Values(RecordCase{{60, 64, 67, 72}, "4,3,5"}, RecordCase{{60, 64, 67}, "4,3,7"},
                                           RecordCase{{72, 67, 64}, "-5,-3,-8"}, RecordCase{{60}, ""}));

// The recording becomes the working pattern as soon as it stops, and the waiting change to Minor
// must not overwrite it: Minor would play 63, 67, 72 here. TakeHeard throws away the first key's
// run.
TEST_F(Patterns, TheRecordingPlaysAtOnceAndSurvivesAnEarlierPendingChange) {
  Press(kSource, 60);
  chords().SelectIndex(1);  // queued notes: the change waits
  chords().StartRecording();
  for (const int note : {60, 62, 64}) Press(kSource, static_cast<std::uint8_t>(note));
  chords().StopRecording();
  RunUntil(200);
  TakeHeard();
  chords().SetNotesToAdd(3);
  Press(kSource, 60);
  Release(kSource, 60);
  RunUntil(500);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(62, 64, 68));
  chords().ReplaceWithRecording(2);
  EXPECT_EQ(chords().EntryText(2), "2,2,4");
}

// 300 notes make 299 intervals, of which the first 250 are kept. That number is even, so the ups
// and downs cancel out and no closing interval is added.
TEST_F(Patterns, RecordingKeeps250Intervals) {
  chords().StartRecording();
  for (int i = 0; i < 300; ++i) Press(kSource, i % 2 ? 61 : 60);
  chords().StopRecording();
  EXPECT_EQ(chords().WorkingLength(), 250);  // 125 times +1 -1: on the octave already
}

// ---- A release ends what its note-on played ---------------------------------

// Free length: the key's release plays the note-offs of the very notes its
// note-on played, and none before its note-on.
TEST_F(Chords, AReleaseInTheSameMillisecondEndsEachNoteAfterIt) {
  // With press and release both at 0, each note-off would fall due together with its note-on, at
  // 100 and 200. It goes out one tick later, since a note-off sent first would leave the note
  // sounding.
  chords().SetNotesToAdd(2);
  Press(kSource, 60, 90);
  Release(kSource, 60, 30);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 90), Off(105, kSource, 64, 30), On(200, kSource, 67, 90),
                                       Off(205, kSource, 67, 30)));
}

// The release uses the delay in force when it arrives: 150 + 10 = 160 for the first note. The
// second would be due at 170, before its note-on at 200, so it is held back until the tick after
// that, 205.
TEST_F(Chords, AReleaseWithAShortenedDelayWaitsForItsNoteOns) {
  chords().SetNotesToAdd(2);
  Press(kSource, 60, 90);
  RunUntil(150);
  chords().SetDelay(10);
  Release(kSource, 60, 30);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 90), Off(160, kSource, 64, 30), On(200, kSource, 67, 90),
                                       Off(205, kSource, 67, 30)));
}

// A length of zero makes every note-off due at its note-on's own time; each is moved on by one
// tick, the pressed key's to 5.
TEST_F(Chords, FixedLengthZeroStillEndsEveryNoteAfterIt) {
  chords().SetFixedLength(true);
  chords().SetNotesToAdd(2);
  engine().Switches().note_length_ms = 0;
  Press(kSource, 60, 90);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(Off(5, kSource, 60, 90), On(100, kSource, 64, 90), Off(105, kSource, 64, 90),
                                       On(200, kSource, 67, 90), Off(205, kSource, 67, 90)));
}

// With the key still down no note-offs are queued, so the effect has to know which notes sound. It
// ends 64 and 67 with velocity 64 and drops 72, due at 300; the later release finds nothing left
// to end.
TEST_F(Chords, SwitchedOffWhileAKeyIsHeldItEndsTheNotesThatSound) {
  chords().SetNotesToAdd(3);
  Press(kSource, 60, 90);
  RunUntil(250);
  effects().SetChordOn(false);
  Release(kSource, 60, 30);
  RunUntil(1000);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 90), On(200, kSource, 67, 90), Off(250, kSource, 64, 64),
                                       Off(250, kSource, 67, 64)));
}

// No release has queued a note-off for 64 here, yet the new key ends it at once, at 150, before
// its own run starts at 250.
TEST_F(Chords, FreshStartEndsTheNotesOfKeysStillHeld) {
  chords().SetStopOnNew(true);
  chords().SetNotesToAdd(1);
  Press(kSource, 60, 90);
  RunUntil(150);
  Press(kSource, 62, 90);
  RunUntil(300);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 90), Off(150, kSource, 64, 64), On(250, kSource, 66, 90)));
}

// When 60 comes up, Minor is already set up, and working out its note from the current pattern
// would end 63 and leave 64 sounding. The note-off has to go to what was really played. The next
// press, at 400, then gives 63.
TEST_F(Patterns, AReleaseAfterAPatternChangeEndsItsOwnNotes) {
  Press(kSource, 48);
  Press(kSource, 60);
  chords().SelectIndex(1);  // waits: the runs are queued
  RunUntil(150);
  Release(kSource, 48);
  RunUntil(160);  // a tick after the note-off sets Minor up
  Release(kSource, 60);
  RunUntil(400);
  Press(kSource, 60);
  RunUntil(600);
  EXPECT_THAT(TakeHeard(), ElementsAre(On(100, kSource, 64, 100), On(100, kSource, 52, 100), Off(250, kSource, 52, 64),
                                       Off(260, kSource, 64, 64), On(500, kSource, 63, 100)));
}

// Inverting is a pattern change: at once with nothing queued, else after
// the queues have emptied and a note-off.
TEST_F(Patterns, InvertingWithNothingQueuedIsAtOnce) {
  // Inverted, Major starts with its last interval, downwards: 60 - 5 = 55.
  chords().SetInverted(true);
  Press(kSource, 60);
  RunUntil(200);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(55));
}

// Both keys go down before anything has been drained, so 62 still plays upright, 62 + 4 = 66. The
// release at 200 comes after the queues have emptied and lets the inversion in, and 60 then gives
// 55.
TEST_F(Patterns, InvertingWaitsWhileARunIsQueued) {
  Press(kSource, 60);
  chords().SetInverted(true);
  Press(kSource, 62);
  RunUntil(200);
  Release(kSource, 62);
  RunUntil(400);
  Press(kSource, 60);
  RunUntil(600);
  EXPECT_THAT(TakeNotesOn(), ElementsAre(66, 64, 55));  // equal times: newest first
}

}  // namespace
}  // namespace vantel::engine::testing
