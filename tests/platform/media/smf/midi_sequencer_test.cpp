// The sequencer playing small pieces to a sink that records what it gets and
// when. Timing is checked only one way: nothing may leave before its time.

#include "platform/media/smf/midi_sequencer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/smf/midi_chase.hpp"

namespace vantel::media {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// One message as the sink got it: a packed short message, or SysEx bytes.
struct Sent {
  // Stays 0 for a SysEx message, whose bytes are then in `sysex`. A short message leaves `sysex`
  // empty.
  std::uint32_t short_message = 0;
  Bytes sysex;
  Clock::time_point at{};
  // `at` is left out on purpose: the expected messages built by S and X carry no time, so
  // comparing it would make every list differ.
  friend bool operator==(const Sent& a, const Sent& b) {
    return a.short_message == b.short_message && a.sysex == b.sysex;
  }
};
Sent S(std::uint32_t message) { return {message, {}, {}}; }
Sent X(Bytes bytes) { return {0, std::move(bytes), {}}; }

void PrintTo(const Sent& sent, std::ostream* out) {
  if (sent.sysex.empty()) {
    *out << std::hex << "0x" << sent.short_message << std::dec;
    return;
  }
  *out << "sysex[";
  // A uint8_t goes to a stream as a character, hence the int. Hex stays set on the stream, so dec
  // is put back afterwards.
  for (std::uint8_t b : sent.sysex) *out << std::hex << int(b) << ' ';
  *out << std::dec << ']';
}

// A play may still be sending while the test reads, so the list and the attempt count are touched
// only under the mutex.
class RecordingSink final : public MidiSink {
 public:
  // Sends fail from the `fail_from`th one on (0: never).
  explicit RecordingSink(std::size_t fail_from = 0) : fail_from_(fail_from) {}

  // The time is taken before Record waits for the mutex. A wait there can't make a message that
  // came too early look punctual.
  bool SendShort(std::uint32_t message) override { return Record({message, {}, Clock::now()}); }
  bool SendSysEx(std::span<const std::uint8_t> message) override {
    return Record({0, Bytes(message.begin(), message.end()), Clock::now()});
  }

  std::vector<Sent> Messages() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }
  // Waits for at least `count` messages, so extra ones do no harm. The timeout is just an upper
  // limit, and false means it ran out first.
  bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = 5s) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
  }
  std::vector<Sent> Since(std::size_t first) const {
    std::lock_guard lock(mutex_);
    // The min keeps the start inside the list: a `first` past the end gives an empty result
    // instead of an invalid iterator.
    return {sent_.begin() + static_cast<std::ptrdiff_t>(std::min(first, sent_.size())), sent_.end()};
  }

 private:
  bool Record(Sent sent) {
    std::lock_guard lock(mutex_);
    ++attempts_;
    // Refused messages are counted but not stored, and every later one is refused too. With
    // fail_from 2 the list ends up holding one message.
    if (fail_from_ != 0 && attempts_ >= fail_from_) return false;
    sent_.push_back(std::move(sent));
    arrived_.notify_all();
    return true;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Sent> sent_;
  std::size_t attempts_ = 0;
  std::size_t fail_from_;
};

class EndLog {
 public:
  // The callback keeps a pointer to this log, so the log must outlive the sequencer. The tests
  // declare it first, which destroys it last.
  MidiSequencer::Finished Callback() {
    return [this](SequencerEnd end) {
      std::lock_guard lock(mutex_);
      ends_.push_back(end);
      changed_.notify_all();
    };
  }
  // Counts every end since the log was made, so waiting for a second play on the same sequencer
  // means asking for 2.
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ends_.size() >= count; });
  }
  std::vector<SequencerEnd> Ends() {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SequencerEnd> ends_;
};

// A piece made directly: events at milliseconds.
struct Timed {
  std::int64_t ms;
  std::uint32_t message;  // 0: `sysex`
  Bytes sysex = {};
};
// Events are stored in the order given, without sorting, so the lists in the tests are written in
// time order.
std::shared_ptr<const MidiFile> Piece(const std::vector<Timed>& events, std::int64_t length_ms) {
  auto file = std::make_shared<MidiFile>();
  for (const Timed& timed : events) {
    MidiFileEvent event;
    event.time_us = timed.ms * 1000;
    event.short_message = timed.message;
    if (timed.message == 0) {
      // All SysEx bytes share one array and an event holds its place there. A first message of 6
      // bytes gets offset 0 and length 6, and the next one starts at 6.
      event.sysex_offset = static_cast<std::uint32_t>(file->sysex_bytes.size());
      event.sysex_length = static_cast<std::uint32_t>(timed.sysex.size());
      file->sysex_bytes.insert(file->sysex_bytes.end(), timed.sysex.begin(), timed.sysex.end());
    }
    file->events.push_back(event);
  }
  file->length_us = length_ms * 1000;
  return file;
}

// What silencing sends, given the notes still on as (channel, key).
std::vector<Sent> Silencing(const std::vector<std::pair<int, int>>& sounding = {}) {
  std::vector<Sent> out;
  for (std::uint32_t channel = 0; channel < 16; ++channel) {
    // Sustain goes off before the note-offs, as a held pedal would keep the notes sounding.
    // Channel index 2 gives 0x40B2, which is controller 64 with value 0.
    out.push_back(S(0xB0 | channel | 64 << 8));
    for (const auto& [c, key] : sounding) {
      // Note-off with velocity 64: channel index 0 and key 60 give 0x403C80.
      if (std::uint32_t(c) == channel) out.push_back(S((0x80 | channel) | std::uint32_t(key) << 8 | 64 << 16));
    }
    // Controller 123 is All Notes Off. With nothing sounding, each channel gets two messages, 32
    // in all.
    out.push_back(S(0xB0 | channel | 123 << 8));
  }
  return out;
}

std::vector<Sent> Concat(std::vector<Sent> a, const std::vector<Sent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kGmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

TEST(MidiSequencer, PlaysEventsInOrderAndNeverEarly) {
  // Status is in the low byte: 0x643C90 is note-on 0x90, key 0x3C, velocity 0x64. 0x003C90 has
  // velocity 0 and so ends that note, which is why the silencing expected below has no note-offs.
  const auto piece = Piece({{0, 0x05C0},
                            {0, 0x643C90},
                            {40, 0, kGmOn},
                            {80, 0x003C90},
                            {120, 0x643E91},
                            {200, 0x403E81}},  // at the very end: still sent
                           200);
  RecordingSink sink;
  EndLog ends;
  MidiSequencer sequencer(piece, sink, ends.Callback());
  EXPECT_EQ(sequencer.LengthMs(), 200u);
  // Taken before Play, so that every event is due no earlier than this time plus its own.
  const Clock::time_point start = Clock::now();
  sequencer.Play();
  EXPECT_TRUE(sequencer.Playing());
  // The checks below run straight after the callback, so they need the silencing sent and Playing
  // already false by the time it is called.
  ASSERT_TRUE(ends.WaitFor(1));
  const Clock::time_point finished = Clock::now();
  EXPECT_EQ(ends.Ends(), std::vector<SequencerEnd>{SequencerEnd::Completed});
  EXPECT_FALSE(sequencer.Playing());
  EXPECT_EQ(sequencer.PositionMs(), 200u);
  EXPECT_GE(finished - start, 200ms);

  const std::vector<Sent> sent = sink.Messages();
  EXPECT_EQ(sent, Concat({S(0x05C0), S(0x643C90), X(kGmOn), S(0x003C90), S(0x643E91), S(0x403E81)}, Silencing()));
  // A failed EXPECT_EQ doesn't stop the test, so this keeps the loop from reading past a list that
  // is too short.
  ASSERT_GE(sent.size(), piece->events.size());
  for (std::size_t i = 0; i < piece->events.size(); ++i) {
    EXPECT_GE(sent[i].at - start, std::chrono::microseconds(piece->events[i].time_us)) << "event " << i;
  }
  // Counts the 6 events of the piece and not the 32 silencing messages that follow them.
  EXPECT_EQ(sequencer.MeasuredLateness().events, piece->events.size());
}

TEST(MidiSequencer, PauseSilencesAndPlayGoesOnFromThere) {
  const auto piece = Piece({{0, 0x7F40B0},   // sustain on
                            {0, 0x643C90},   // channel 1, key 60
                            {0, 0x644092},   // channel 3, key 64
                            {2000, 0x403C80},
                            {2100, 0x404082}},
                           2200);
  RecordingSink sink;
  EndLog ends;
  MidiSequencer sequencer(piece, sink, ends.Callback());
  sequencer.Play();
  // Position 0 is surely passed once the three messages are in, so the sleep that follows puts the
  // pause at 150 ms or later.
  ASSERT_TRUE(sink.WaitForCount(3));
  std::this_thread::sleep_for(150ms);
  sequencer.Pause();
  EXPECT_FALSE(sequencer.Playing());
  const std::uint32_t paused_at = sequencer.PositionMs();
  EXPECT_GE(paused_at, 150u);
  EXPECT_LT(paused_at, 2000u);
  // Read without waiting: Pause must have sent the silencing before it returns. Both notes are
  // still on, as their note-offs come at 2000 ms and later.
  EXPECT_EQ(sink.Since(3), Silencing({{0, 60}, {2, 64}}));

  std::this_thread::sleep_for(200ms);  // nothing while paused
  EXPECT_EQ(sink.Count(), 3 + Silencing({{0, 60}, {2, 64}}).size());
  EXPECT_EQ(sequencer.PositionMs(), paused_at);

  const std::size_t before_resume = sink.Count();
  const Clock::time_point resumed = Clock::now();
  sequencer.Play();
  ASSERT_TRUE(ends.WaitFor(1));
  const std::vector<Sent> after = sink.Since(before_resume);
  // Going on after a pause sends neither the sustain nor the notes again. The note-offs still go
  // out, although the pause has already silenced both notes.
  EXPECT_EQ(after, Concat({S(0x403C80), S(0x404082)}, Silencing()));
  ASSERT_FALSE(after.empty());
  // Position is kept to the millisecond: the note-off comes 2000 - paused_at
  // after the resume, give or take that millisecond.
  EXPECT_GE(after[0].at - resumed, std::chrono::milliseconds(2000 - paused_at - 1));
  EXPECT_EQ(sequencer.PositionMs(), 2200u);
}

TEST(MidiSequencer, SeekChasesWhatThePieceSetUpBeforeThePosition) {
  const Bytes later_sysex = {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7};
  const auto piece = Piece({{0, 0, kGmOn},
                            {0, 0x0100B0},  // bank 1
                            {0, 0x0220B0},  // bank LSB 2
                            {0, 0x05C0},    // program 5
                            {0, 0x6407B0},  // volume 100
                            {0, 0x1E0AB0},  // pan 30
                            {0, 0x0065B0}, {0, 0x0064B0}, {0, 0x0C06B0},                  // RPN 0/0 = 12
                            {0, 0x7F63B0}, {0, 0x0562B0}, {0, 0x4006B0}, {0, 0x0A26B0},   // NRPN 127/5 = 64/10
                            {100, 0x5A07B0},  // volume 90 (the last wins)
                            {100, 0x4510E0},  // pitch bend
                            {100, 0x28D0},    // channel pressure
                            {100, 0x643C90},  // a note: not chased
                            {100, 0x2001B1},  // channel 2 modulation
                            {100, 0x0AC1},    // channel 2 program 10
                            {1000, 0x1407B0},
                            {1000, 0x06C0},
                            {1000, 0, later_sysex}},
                           1500);
  RecordingSink sink;
  EndLog ends;
  MidiSequencer sequencer(piece, sink, ends.Callback());
  sequencer.Seek(500);
  EXPECT_FALSE(sequencer.Playing());
  EXPECT_EQ(sequencer.PositionMs(), 500u);
  // SysEx comes first, then one channel after another. Bank selects go before the program change,
  // since a bank takes effect with the next program. The NRPN selection is repeated last so that a
  // later data entry reaches the parameter the piece had selected.
  const std::vector<Sent> chase = {
      X(kGmOn),
      S(0x0100B0), S(0x0220B0), S(0x05C0), S(0x5A07B0), S(0x1E0AB0),
      S(0x0065B0), S(0x0064B0), S(0x0C06B0),
      S(0x7F63B0), S(0x0562B0), S(0x4006B0), S(0x0A26B0),
      S(0x7F63B0), S(0x0562B0),  // NRPN was selected last
      S(0x4510E0), S(0x28D0),
      S(0x0AC1), S(0x2001B1),
  };
  // Seek silences first, even though nothing has played yet, and has sent everything by the time
  // it returns.
  EXPECT_EQ(sink.Messages(), Concat(Silencing(), chase));

  // Play goes on from 500 ms: the events at 1000 ms come half a second on.
  const std::size_t before_play = sink.Count();
  const Clock::time_point played = Clock::now();
  sequencer.Play();
  // Makes the three indexes below valid. More may follow, so just these three are compared.
  ASSERT_TRUE(sink.WaitForCount(before_play + 3));
  const std::vector<Sent> after = sink.Since(before_play);
  EXPECT_EQ(after[0], S(0x1407B0));
  EXPECT_EQ(after[1], S(0x06C0));
  EXPECT_EQ(after[2], X(later_sysex));
  EXPECT_GE(after[0].at - played, 500ms);

  // A Seek while playing leaves the sequencer stopped there.
  sequencer.Seek(200);
  EXPECT_FALSE(sequencer.Playing());
  EXPECT_EQ(sequencer.PositionMs(), 200u);
  // A Seek ends the play without calling Finished. It has to come within the 500 ms between the
  // last event and the end of the piece, or the play would complete by itself.
  EXPECT_TRUE(ends.Ends().empty());
}

TEST(MidiSequencer, ChaseFollowsResetAllControllersAndStopsBeforeThePosition) {
  const auto piece = Piece({{0, 0x6407B0},                                // volume: undone by the reset
                            {0, 0x0065B0}, {0, 0x0264B0}, {0, 0x4006B0},  // RPN 0/2 = 64: kept
                            {0, 0x0579B0},                                // reset all controllers
                            {0, 0x0506B0},                                // data entry, nothing selected
                            {0, 0x500BB0},                                // expression 80
                            {100, 0x1007B0}},                             // at the position: not chased
                           200);
  std::vector<std::uint32_t> chased;
  // The position is in microseconds here, so 100'000 is the 100 ms of the last volume event.
  for (const MidiFileEvent& event : ChaseMessages(*piece, 100'000)) chased.push_back(event.short_message);
  // The reset is sent with value 0, not the piece's 5. The data entry with nothing selected is
  // dropped, and the closing 127/127 pair deselects the parameter again, as the reset had done.
  EXPECT_EQ(chased, (std::vector<std::uint32_t>{0x0079B0, 0x500BB0, 0x0065B0, 0x0264B0, 0x4006B0,
                                                0x7F65B0, 0x7F64B0}));
}

TEST(MidiSequencer, PlayToStopsThereAndCallsFinished) {
  // The event at the "to" position itself belongs to the next play.
  const auto piece =
      Piece({{0, 0x643C90}, {100, 0x403C80}, {200, 0x643E90}, {300, 0x5007B0}, {400, 0x403E80}}, 500);
  RecordingSink sink;
  EndLog ends;
  MidiSequencer sequencer(piece, sink, ends.Callback());
  sequencer.Play(300);
  ASSERT_TRUE(ends.WaitFor(1));
  EXPECT_EQ(ends.Ends(), std::vector<SequencerEnd>{SequencerEnd::Completed});
  EXPECT_FALSE(sequencer.Playing());
  EXPECT_EQ(sequencer.PositionMs(), 300u);
  // Key 62 starts at 200 ms and would end at 400 ms, so it's the one note to silence at 300 ms.
  // Key 60 has ended by then.
  EXPECT_EQ(sink.Messages(), Concat({S(0x643C90), S(0x403C80), S(0x643E90)}, Silencing({{0, 62}})));

  // On to the end from there.
  const std::size_t before = sink.Count();
  sequencer.Play();
  ASSERT_TRUE(ends.WaitFor(2));
  EXPECT_EQ(ends.Ends(), (std::vector<SequencerEnd>{SequencerEnd::Completed, SequencerEnd::Completed}));
  EXPECT_EQ(sink.Since(before), Concat({S(0x5007B0), S(0x403E80)}, Silencing()));
  EXPECT_EQ(sequencer.PositionMs(), 500u);
}

TEST(MidiSequencer, AFailingSinkEndsThePlayWithSendFailed) {
  const auto piece = Piece({{0, 0x643C90}, {50, 0x643E90}, {100, 0x644090}}, 200);
  RecordingSink sink(/*fail_from=*/2);
  EndLog ends;
  MidiSequencer sequencer(piece, sink, ends.Callback());
  sequencer.Play();
  ASSERT_TRUE(ends.WaitFor(1));
  // Long enough to pass the third event at 100 ms, which would show up here if the play went on.
  std::this_thread::sleep_for(150ms);  // no second end, nothing more sent
  EXPECT_EQ(ends.Ends(), std::vector<SequencerEnd>{SequencerEnd::SendFailed});
  EXPECT_FALSE(sequencer.Playing());
  // The position stays at the event whose send failed.
  EXPECT_EQ(sequencer.PositionMs(), 50u);
  // The sink refuses everything from the second message on, so any silencing sent after the
  // failure would not be recorded.
  EXPECT_EQ(sink.Messages(), std::vector<Sent>{S(0x643C90)});
}

TEST(MidiSequencer, DestroyingItWhilePlayingSilences) {
  const auto piece = Piece({{0, 0x643C90}, {5000, 0x403C80}}, 6000);
  RecordingSink sink;
  EndLog ends;
  {
    MidiSequencer sequencer(piece, sink, ends.Callback());
    sequencer.Play();
    ASSERT_TRUE(sink.WaitForCount(1));
  }
  // The closing brace above destroys the sequencer long before the note-off at 5000 ms. The
  // silencing must be out before the destructor returns, and Finished is not called.
  EXPECT_EQ(sink.Messages(), Concat({S(0x643C90)}, Silencing({{0, 60}})));
  EXPECT_TRUE(ends.Ends().empty());
}

}  // namespace
}  // namespace vantel::media
