/*
 * Turns a played note into a row of delayed repeats, each with its own channel and pitch shift and
 * a velocity that changes from one to the next. Generate sends nothing itself: it queues timed
 * events with the scheduler, while Init sends its setup messages straight to the output. The
 * single-value settings are relaxed atomics, but the repeat table is read and written under the
 * scheduler's Busy hold. Generate also remembers when each repeat was last switched on, so that a
 * later note-off cannot overtake it.
 */
#include "engine/pseudo_echo.hpp"

#include <algorithm>

namespace vantel::engine {

namespace {

constexpr int kAllNotesOff = 123;
constexpr int kBankSelect = 0;
constexpr int kPan = 10;
// Byte offsets within one channel's record in the caller's state table; Init leaves the record's
// other bytes alone.
constexpr std::size_t kBankByte = 0;
constexpr std::size_t kProgramByte = 1;
constexpr std::size_t kPanByte = 4;
constexpr std::uint8_t kReleaseVelocity = 64;

// Clamps before narrowing, so 200 becomes 127 instead of wrapping to -56.
std::int8_t SignedByte(int amount) noexcept { return static_cast<std::int8_t>(std::clamp(amount, -128, 127)); }

}  // namespace

// The histories are sized here for every channel and note, and for every repeat of each, so
// Generate only indexes into them and never grows them.
PseudoEcho::PseudoEcho(EffectScheduler& scheduler, OutputLayer& output)
    : scheduler_(scheduler),
      output_(output),
      repeated_(kChannelCount * 128, false),
      last_repeat_on_(static_cast<std::size_t>(kChannelCount) * 128 * kMaxRepeats, 0) {
  for (std::size_t i = 0; i < repeats_.size(); ++i) {
    repeats_[i].channel = static_cast<std::uint8_t>(i < 6 ? i : 0);
  }
}

void PseudoEcho::SetSourceChannel(int channel) noexcept {
  if (IsChannel(channel)) source_channel_.store(static_cast<std::uint8_t>(channel), kRelaxed);
}

// The lower bound gives at least one repeat, and the upper one keeps loops over the count inside
// the repeat table.
void PseudoEcho::SetRepeatCount(int count) noexcept {
  repeat_count_.store(static_cast<std::uint8_t>(std::clamp(count, 1, kMaxRepeats)), kRelaxed);
}

void PseudoEcho::SetFirstDecay(int amount) noexcept { first_decay_.store(SignedByte(amount), kRelaxed); }

void PseudoEcho::SetFurtherDecay(int amount) noexcept { further_decay_.store(SignedByte(amount), kRelaxed); }

void PseudoEcho::CopyTableIn(std::span<const std::uint8_t> caller_entries) {
  // Only whole entries count; a partial one at the end is ignored.
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(RepeatCount()), caller_entries.size() / kCallerEntrySize);
  const auto held = scheduler_.Busy().Acquire();
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = caller_entries.subspan(i * kCallerEntrySize, kCallerEntrySize);
    // A channel outside 0..15 leaves the slot's old channel in place, but the note shift is still
    // taken, as a signed byte: 0xF4 is -12.
    if (IsChannel(entry[0])) repeats_[i].channel = entry[0];
    repeats_[i].note_shift = static_cast<std::int8_t>(entry[1]);
  }
}

void PseudoEcho::CopyChannelsOut(std::span<std::uint8_t> caller_entries) {
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(RepeatCount()), caller_entries.size() / kCallerEntrySize);
  const auto held = scheduler_.Busy().Acquire();
  for (std::size_t i = 0; i < count; ++i) caller_entries[i * kCallerEntrySize] = repeats_[i].channel;
}

void PseudoEcho::Init(int bank, int program, std::span<std::uint8_t> channel_state) {
  std::array<Repeat, kMaxRepeats> repeats;
  {
    // Copies the table under the hold and lets go at once, so the sends below do not keep the
    // scheduler waiting.
    const auto held = scheduler_.Busy().Acquire();
    repeats = repeats_;
  }
  // A span too short for the full table turns recording off; the messages are still sent.
  const bool table = channel_state.size() >= kChannelStateSize;
  // The program only ever passes -1 here; a real sound is sent and recorded
  // the way the program itself would do it for one of its channels.
  const bool sound = IsDataByte(bank) && IsDataByte(program);
  auto select_sound = [&](std::uint8_t channel) {
    if (!sound) return;
    output_.Send(11, channel, kBankSelect, bank);
    output_.Send(12, channel, program, 0);
    if (table) {
      channel_state[channel * kChannelRecordSize + kBankByte] = static_cast<std::uint8_t>(bank);
      channel_state[channel * kChannelRecordSize + kProgramByte] = static_cast<std::uint8_t>(program);
    }
  };

  const std::uint8_t source = SourceChannel();
  output_.Send(11, source, kAllNotesOff, 0);
  select_sound(source);
  const bool panned = panned_.load(kRelaxed);
  const int count = RepeatCount();
  for (int i = 0; i < count; ++i) {
    const std::uint8_t channel = repeats[static_cast<std::size_t>(i)].channel;
    output_.Send(11, channel, kAllNotesOff, 0);
    select_sound(channel);
    // Even repeats go right of centre and odd ones left, mirrored so that the two values add up to
    // 127. If repeats share a channel, the last one's pan stands.
    const int pan = !panned ? 64 : (i % 2 == 0 ? 64 + kPanSpread : 63 - kPanSpread);
    output_.Send(11, channel, kPan, pan);
    if (table) channel_state[channel * kChannelRecordSize + kPanByte] = static_cast<std::uint8_t>(pan);
  }
}

void PseudoEcho::Generate(const BusyHeld& held, const PlayedNote& note, std::uint32_t now) noexcept {
  const std::uint16_t delay = delay_.load(kRelaxed);
  const int further_decay = further_decay_.load(kRelaxed);
  const int count = RepeatCount();
  // One index per channel and note: channel 2, note 60 gives 316. The masks keep it within the
  // arrays.
  const std::size_t key = static_cast<std::size_t>(note.channel & 15) * 128 + (note.note & 127);
  const bool on = note.kind == kNoteOn;
  // Must be read before the flag is set below: on a first note-on the stored times are still the
  // initial 0, not real ones.
  const bool first = !repeated_[key];
  if (on) repeated_[key] = true;
  std::uint32_t time = now + delay;
  int velocity = ClampDataByte(note.velocity - first_decay_.load(kRelaxed));
  for (int i = 0; i < count; ++i) {
    const Repeat& repeat = repeats_[static_cast<std::size_t>(i)];
    std::uint32_t& last_on = last_repeat_on_[key * kMaxRepeats + static_cast<std::size_t>(i)];
    std::uint32_t due = time;
    if (on) {
      // Keeps the latest note-on time, so shortening the delay between two notes cannot move it
      // back.
      if (first || Earlier(last_on, time)) last_on = time;
    } else if (!first && !Earlier(last_on, time)) {
      // A note-on at 1000 with delay 300 repeats at 1300. If the delay then drops to 100, a
      // note-off at 1100 would fall at 1200, so it is moved to 1301.
      due = last_on + 1;  // equal times leave newest first: one millisecond later keeps the pair in order
    }
    const TimedEvent event{note.kind, repeat.channel, ClampDataByte(note.note + repeat.note_shift),
                           on ? static_cast<std::uint8_t>(velocity) : kReleaseVelocity, due};
    scheduler_.Schedule(held, EventQueueId::Echo, event);
    time += delay;
    // With velocity 100, first decay 20 and further decay 15 the repeats get 80, 65 and 50. A
    // negative decay makes them louder, up to 127.
    velocity = ClampDataByte(velocity - further_decay);
  }
}

}  // namespace vantel::engine
