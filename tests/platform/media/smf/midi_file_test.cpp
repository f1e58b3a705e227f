// The MIDI file reader on small files written byte by byte.

#include "platform/media/smf/midi_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/media/smf/smf_bytes.hpp"

namespace vantel::media {
namespace {

using test::Bytes;
using test::EndOfTrack;
using test::Smf;
using test::Tempo;
using test::TrackBody;

// Builds MIDI files as byte vectors, parses them and compares events, times, tempo map and length
// with values worked out by hand. Accepted input goes through `Parsed`, which records a non-fatal
// failure and returns an empty file when the reader refuses, so a test runs on and fails its later
// checks as well. Damaged input goes through `Refusal`, which yields the reader's reason as text.
// The last fixture repeats the check through real paths on disk, where the kind of file matters
// too.
MidiFile Parsed(const Bytes& bytes) {
  MidiFileResult result = ParseMidiFile(bytes);
  if (auto* error = std::get_if<MidiFileError>(&result)) {
    ADD_FAILURE() << "refused: " << error->reason;
    return {};
  }
  return std::get<MidiFile>(std::move(result));
}

// Yields "(read)" when the bytes are accepted, so a file that should have been refused shows up as
// a readable mismatch against the expected reason.
std::string Refusal(const Bytes& bytes) {
  const MidiFileResult result = ParseMidiFile(bytes);
  if (const auto* error = std::get_if<MidiFileError>(&result)) return error->reason;
  return "(read)";
}

// Builds an expected event. The message is packed with the status in the low byte, then the first
// and second data bytes: 0x643C90 is status 0x90, note 0x3C, velocity 0x64. Fields not set here
// keep their defaults and must match those of a parsed event.
MidiFileEvent Short(std::uint32_t tick, std::int64_t time_us, std::uint32_t message, std::uint16_t track = 0) {
  MidiFileEvent event;
  event.tick = tick;
  event.time_us = time_us;
  event.short_message = message;
  event.track = track;
  return event;
}

// Note on, running-status note "off" (velocity 0), program change; the end
// of track a quarter note after the last event.
Bytes FormatZeroPiece() {
  // With no tempo event the default of 500,000 us a quarter holds, so at 96 ticks a quarter the
  // second event falls at 500,000 us and the end of track, at tick 192, at 1,000,000 us. The
  // second event has no status byte and takes 0x90 from the one before.
  return Smf(0, 96,
             {TrackBody()
                  .At(0, {0x90, 0x3C, 0x64})
                  .At(96, {0x3C, 0x00})
                  .At(0, {0xC0, 0x05})
                  .At(96, EndOfTrack())
                  .Chunk()});
}

TEST(MidiFileReader, ReadsAFormatZeroFileWithRunningStatus) {
  const MidiFile file = Parsed(FormatZeroPiece());
  EXPECT_EQ(file.format, 0);
  EXPECT_EQ(file.track_count, 1);
  EXPECT_EQ(file.division, 96);
  EXPECT_FALSE(file.truncated);
  // The velocity 0 note stays a note on (0x90) and is not turned into 0x80. The program change has
  // a single data byte, so its third byte is zero.
  EXPECT_EQ(file.events, (std::vector<MidiFileEvent>{Short(0, 0, 0x643C90), Short(96, 500000, 0x003C90),
                                                     Short(96, 500000, 0x05C0)}));
  EXPECT_EQ(file.tempo_map, (std::vector<TempoChange>{{0, 0, 500000}}));
  // The length runs to the end-of-track event, half a second after the last event that is sent.
  EXPECT_EQ(file.length_us, 1'000'000);
  EXPECT_EQ(file.LengthMs(), 1000u);
}

// A tempo change in the third track applies to the second; events of one
// tick come in track order, then file order.
TEST(MidiFileReader, MergesFormatOneTracksThroughOneTempoMap) {
  const Bytes bytes = Smf(1, 96,
                          {TrackBody().At(0, Tempo(500000)).At(0, EndOfTrack()).Chunk(),
                           TrackBody()
                               .At(0, {0x90, 0x40, 0x40})
                               .At(96, {0x90, 0x41, 0x40})
                               .At(96, {0x90, 0x42, 0x40})
                               .At(48, {0x80, 0x42, 0x40})
                               .Chunk(),
                           TrackBody()
                               .At(96, Tempo(250000))
                               .At(0, {0x91, 0x43, 0x40})
                               .At(0, {0x92, 0x44, 0x40})
                               .At(0, EndOfTrack())
                               .Chunk()});
  const MidiFile file = Parsed(bytes);
  EXPECT_EQ(file.format, 1);
  EXPECT_EQ(file.track_count, 3);
  // The tempo event at tick 0 replaces the default entry there instead of adding a second one for
  // the same tick.
  EXPECT_EQ(file.tempo_map, (std::vector<TempoChange>{{0, 0, 500000}, {96, 500000, 250000}}));
  // From tick 96 a quarter lasts 250,000 us, so tick 192 is 500,000 + 250,000 = 750,000 us, and
  // tick 240 adds half a quarter, 125,000 us, to give 875,000 us.
  EXPECT_EQ(file.events, (std::vector<MidiFileEvent>{
                             Short(0, 0, 0x404090, 1),
                             Short(96, 500000, 0x404190, 1),
                             Short(96, 500000, 0x404391, 2),
                             Short(96, 500000, 0x404492, 2),
                             Short(192, 750000, 0x404290, 1),
                             Short(240, 875000, 0x404280, 1),
                         }));
  // The second track has no end-of-track event, so its last note off sets the length.
  EXPECT_EQ(file.length_us, 875000);
}

TEST(MidiFileReader, TempoChangesMidPieceTimeLaterEvents) {
  // 120 bpm for a quarter, then 60 bpm, then 240 bpm; two changes at one
  // tick: the later holds.
  const Bytes bytes = Smf(0, 480,
                          {TrackBody()
                               .At(0, {0x90, 0x3C, 0x64})
                               .At(480, Tempo(1'000'000))
                               .At(240, {0x80, 0x3C, 0x40})
                               .At(240, Tempo(400000))
                               .At(0, Tempo(250000))
                               .At(960, {0x90, 0x3E, 0x64})
                               .At(0, EndOfTrack())
                               .Chunk()});
  const MidiFile file = Parsed(bytes);
  // Each entry holds a tick, its time and the tempo from there on. Tick 960 is 500,000 us for the
  // first quarter plus 1,000,000 us for the second, and has one entry although two changes fall on
  // it.
  EXPECT_EQ(file.tempo_map,
            (std::vector<TempoChange>{{0, 0, 500000}, {480, 500000, 1'000'000}, {960, 1'500'000, 250000}}));
  ASSERT_EQ(file.events.size(), 3u);
  EXPECT_EQ(file.events[0].time_us, 0);
  EXPECT_EQ(file.events[1].time_us, 1'000'000);
  // The last 960 ticks are two quarters of 250,000 us, added to 1,500,000 us. Had the earlier
  // change to 400,000 held, this would be 2,300,000 us.
  EXPECT_EQ(file.events[2].time_us, 2'000'000);
  EXPECT_EQ(file.length_us, 2'000'000);
}

TEST(MidiFileReader, SmpteDivisionTimesTicksAtAFixedRateAndIgnoresTempo) {
  // 25 frames of 40 ticks: a millisecond per tick.
  const MidiFile file = Parsed(Smf(0, 0xE728,
                                   {TrackBody()
                                        .At(0, Tempo(250000))
                                        .At(100, {0x90, 0x3C, 0x64})
                                        .At(150, {0x80, 0x3C, 0x40})
                                        .Chunk()}));
  // A negative division marks SMPTE time: the high byte 0xE7 is -25 as a signed byte, the low byte
  // 0x28 is 40, and 25 * 40 gives 1000 ticks a second.
  EXPECT_EQ(file.division, static_cast<std::int16_t>(0xE728));
  // The tempo event in the track leaves no entry; only the default one stands.
  EXPECT_EQ(file.tempo_map, (std::vector<TempoChange>{{0, 0, 500000}}));
  ASSERT_EQ(file.events.size(), 2u);
  EXPECT_EQ(file.events[0].time_us, 100'000);
  EXPECT_EQ(file.events[1].time_us, 250'000);

  // 29.97 frames ("29") of 100 ticks: 2997 ticks are one second.
  const MidiFile drop_frame =
      Parsed(Smf(0, 0xE364, {TrackBody().At(2997, {0x90, 0x3C, 0x64}).Chunk()}));
  ASSERT_EQ(drop_frame.events.size(), 1u);
  // Taking "29" at face value would give 2900 ticks a second and put this event near 1,033,000 us.
  EXPECT_EQ(drop_frame.events[0].time_us, 1'000'000);
}

TEST(MidiFileReader, KeepsWhatATruncatedFileHolds) {
  // The last track says 200 bytes; the file ends inside its third event.
  Bytes cut = Smf(0, 96,
                  {TrackBody()
                       .At(0, {0x90, 0x3C, 0x64})
                       .At(10, {0x80, 0x3C, 0x40})
                       .At(10, {0x90})
                       .Chunk(200)});
  // The third event has a delta time and a status but no data bytes, so it is dropped while the
  // two whole events before it are kept.
  MidiFile file = Parsed(cut);
  EXPECT_TRUE(file.truncated);
  // Ten ticks are 10 * 500,000 / 96 = 52,083.3 us, with the fraction dropped.
  EXPECT_EQ(file.events, (std::vector<MidiFileEvent>{Short(0, 0, 0x643C90), Short(10, 52083, 0x403C80)}));
  // The length stops at the last whole event, tick 10, not at tick 20 where the cut one would have
  // been.
  EXPECT_EQ(file.length_us, 52083);

  // A file that ends after the first of two announced tracks.
  Bytes missing = test::Header(1, 2, 96);
  test::Append(missing, TrackBody().At(0, {0x90, 0x3C, 0x64}).At(0, EndOfTrack()).Chunk());
  file = Parsed(missing);
  EXPECT_TRUE(file.truncated);
  // Counts the tracks found, not the two that the header announces.
  EXPECT_EQ(file.track_count, 1);
  EXPECT_EQ(file.events.size(), 1u);
}

TEST(MidiFileReader, UnwrapsAnRmidFile) {
  const Bytes smf = FormatZeroPiece();
  Bytes riff_body{'R', 'M', 'I', 'D'};
  // An odd-sized chunk first: its pad byte must be stepped over.
  test::Append(riff_body, {'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0});
  test::Append(riff_body, {'d', 'a', 't', 'a'});
  const auto size = static_cast<std::uint32_t>(smf.size());
  // RIFF sizes are little-endian, unlike the big-endian sizes inside the MIDI data they wrap.
  test::Append(riff_body, {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16), std::uint8_t(size >> 24)});
  test::Append(riff_body, smf);
  const auto riff_size = static_cast<std::uint32_t>(riff_body.size());
  // Only the low two bytes of the size are written, so the body must stay below 65,536 bytes; this
  // one is a few dozen.
  Bytes riff{'R', 'I', 'F', 'F', std::uint8_t(riff_size), std::uint8_t(riff_size >> 8), 0, 0};
  test::Append(riff, riff_body);

  const MidiFile wrapped = Parsed(riff);
  const MidiFile plain = Parsed(smf);
  EXPECT_EQ(wrapped.events, plain.events);
  EXPECT_EQ(wrapped.length_us, plain.length_us);
  EXPECT_FALSE(wrapped.truncated);
}

TEST(MidiFileReader, KeepsSysExAndSkipsWhatIsNotSent) {
  Bytes bytes = test::Header(0, 1, 96);
  test::Append(bytes, test::Chunk("XFIH", {1, 2, 3}));  // a chunk of another kind
  test::Append(bytes, TrackBody()
                          .At(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
                          .At(0, {0xB0, 0x07, 0x64})
                          .At(0, {0xFF, 0x03, 0x04, 'N', 'a', 'm', 'e'})  // track name
                          .At(0, {0xF8})                                  // stray real-time byte
                          .At(0, {0xF2, 0x10, 0x20})                      // system common
                          .At(0, {0x0A, 0x40})                            // running status goes on
                          .At(0, {0xF7, 0x03, 0xF0, 0x43, 0x12})          // escape packet
                          .At(0, EndOfTrack())
                          .Chunk());
  const MidiFile file = Parsed(bytes);
  // The track name, the real-time byte and the system common message leave no event, so two SysEx
  // packets and two controller messages remain.
  ASSERT_EQ(file.events.size(), 4u);
  EXPECT_TRUE(file.events[0].IsSysEx());
  // The length byte 0x05 that follows 0xF0 in the file is not part of the message, while the
  // leading 0xF0 is kept.
  EXPECT_EQ(Bytes(file.SysEx(file.events[0]).begin(), file.SysEx(file.events[0]).end()),
            (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(file.events[1].short_message, 0x6407B0u);
  // This event has no status byte of its own. Controller status 0xB0 must survive the meta event,
  // the real-time byte and the system common message that come between.
  EXPECT_EQ(file.events[2].short_message, 0x400AB0u);
  EXPECT_TRUE(file.events[3].IsSysEx());
  // For an escape packet both the leading 0xF7 and the length are dropped, and just the three
  // bytes it carries are kept.
  EXPECT_EQ(Bytes(file.SysEx(file.events[3]).begin(), file.SysEx(file.events[3]).end()),
            (Bytes{0xF0, 0x43, 0x12}));
}

// `what` labels a failing case in the output; `reason` must equal the reader's text exactly.
struct RefusalCase {
  const char* what;
  Bytes bytes;
  const char* reason;
};

TEST(MidiFileReader, RefusesDamagedFilesWithAReason) {
  // Wraps raw event bytes in a sound header and track chunk, so the only damage is in the events
  // themselves.
  const auto one_track = [](const Bytes& events) {
    Bytes bytes = test::Header(0, 1, 96);
    test::Append(bytes, test::Chunk("MTrk", events));
    return bytes;
  };
  // A complete chunk of four bytes where the header needs six, unlike `cut_header`, whose length
  // is right but whose bytes stop early.
  Bytes short_header = test::Chunk("MThd", {0, 0, 0, 1});
  Bytes cut_header = test::Header(0, 1, 96);
  cut_header.resize(11);
  Bytes junk_past_end = test::Header(0, 1, 96);
  // Claims 1000 bytes and holds three. A track chunk that overruns the file is kept as truncated,
  // but this is no track and nothing playable comes before it, so the file is refused.
  test::Append(junk_past_end, test::Chunk("JUNK", {1, 2, 3}, 1000));
  const std::vector<RefusalCase> cases = {
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "Not a MIDI file."},
      {"empty", {}, "Not a MIDI file."},
      {"a wave file", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "Not a MIDI file."},
      {"RMID without data", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}, "The RIFF file holds no MIDI data."},
      {"header cut", cut_header, "The file ends inside its header."},
      {"header too short", short_header, "The file's header is damaged."},
      {"format 2", Smf(2, 96, {TrackBody().At(0, EndOfTrack()).Chunk()}),
       "The file is a format 2 MIDI file (a set of separate patterns), which cannot be played."},
      {"format 7", Smf(7, 96, {TrackBody().At(0, EndOfTrack()).Chunk()}), "The file is of an unknown MIDI file format."},
      {"division 0", Smf(0, 0, {TrackBody().At(0, EndOfTrack()).Chunk()}), "The file's time division is damaged."},
      {"no tracks", test::Header(1, 0, 96), "The file holds no tracks."},
      {"five-byte number", one_track({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x3C, 0x64}),
       "A track holds a number longer than four bytes."},
      {"chunk past the end", junk_past_end, "A part of the file runs past its end."},
      {"data byte first", one_track({0x00, 0x3C, 0x64}), "A track starts with a data byte that has no status."},
      {"status inside a message", one_track({0x00, 0x90, 0x3C, 0x90}), "A track holds a damaged message."},
      {"undefined status", one_track({0x00, 0xF4}), "A track holds an undefined status byte."},
  };
  for (const RefusalCase& c : cases) EXPECT_EQ(Refusal(c.bytes), c.reason) << c.what;
}

// The process id in the folder name keeps test processes running at the same time apart. gtest
// calls TearDown after a failed assertion too, so the folder is still removed.
class MidiFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("midi_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(MidiFileOnDisk, ReadsARegularFileAndRefusesOthers) {
  const std::filesystem::path path = folder_ / "PIECE.MID";
  {
    const Bytes bytes = FormatZeroPiece();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the file is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  MidiFileResult read = ReadMidiFile(path);
  ASSERT_TRUE(std::holds_alternative<MidiFile>(read));
  EXPECT_EQ(std::get<MidiFile>(read).events.size(), 3u);

  const auto reason = [](const std::filesystem::path& p) {
    const MidiFileResult result = ReadMidiFile(p);
    return std::holds_alternative<MidiFileError>(result) ? std::get<MidiFileError>(result).reason : "(read)";
  };
  EXPECT_EQ(reason(folder_ / "MISSING.MID"), "The file does not exist.");
  EXPECT_EQ(reason(folder_), "This is not a file that can be played.");
  // A FIFO with no writer: refused at once, not waited on.
  const std::filesystem::path fifo = folder_ / "FIFO.MID";
  // Fatal on failure: without the FIFO the next check would meet a missing file and its different
  // reason.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(reason(fifo), "This is not a file that can be played.");
}

}  // namespace
}  // namespace vantel::media
