#include "engine/chord_effect.hpp"

#include <algorithm>
#include <utility>

#include "engine/message_numbers.hpp"

namespace vantel::engine {

namespace {

// Event times are compared by their signed distance on the 32-bit clock, so
// nothing may be scheduled 2^31 ms (24.8 days) or more ahead: a run that
// long is cut. Far beyond anything the program asks for.
constexpr std::uint64_t kHorizonMs = 0x7FFF'0000;

struct Run {
  ChordPlayType type;
  std::uint64_t steps;  // notes in the run upwards
  std::uint64_t span;   // delays from the run's start to its last note
};

Run PlanRun(ChordPlayType type, std::uint64_t length, std::uint64_t notes) {
  // The progressions need at least one whole group of the pattern.
  if ((type == ChordPlayType::Progression1 || type == ChordPlayType::Progression2) && length > notes) {
    type = ChordPlayType::Normal;
  }
  switch (type) {
    case ChordPlayType::ForthAndBack:
      return {type, notes, 2 * notes - 1};
    case ChordPlayType::Progression1: {
      const std::uint64_t steps = length * (notes - length + 2) - 1;
      return {type, steps, steps};
    }
    case ChordPlayType::Progression2: {
      const std::uint64_t steps = (length + 1) * (notes - length + 1) - 1;
      return {type, steps, steps};
    }
    case ChordPlayType::Normal:
      break;
  }
  return {type, notes, notes};
}

// Shortens the run so that its last event (the loop copy one delay after
// the last note) stays within the horizon.
void CutToHorizon(Run& run, std::uint64_t start, std::uint64_t delay) {
  if (delay == 0 || start + delay * (run.span + 1) < kHorizonMs) return;
  const std::uint64_t span = (kHorizonMs - start) / delay - 1;
  if (run.type == ChordPlayType::ForthAndBack) {
    run.steps = (span + 1) / 2;
    run.span = run.steps == 0 ? 0 : 2 * run.steps - 1;
  } else {
    run.steps = run.span = span;
  }
}

}  // namespace

ChordEffect::ChordEffect(EffectScheduler& scheduler, EffectSwitches& switches, const PseudoEcho& echo,
                         WindowMessages& windows, const NotifiedWindows& notified)
    : scheduler_(scheduler),
      switches_(switches),
      echo_(echo),
      windows_(windows),
      notified_(notified),
      key_runs_(static_cast<std::size_t>(kChannelCount) * 128) {}

void ChordEffect::SetSourceChannel(int channel) noexcept {
  if (IsChannel(channel)) source_channel_.store(static_cast<std::uint8_t>(channel), kRelaxed);
}

void ChordEffect::SetTargetChannel(int channel) noexcept {
  if (IsChannel(channel)) target_channel_.store(static_cast<std::uint8_t>(channel), kRelaxed);
}

void ChordEffect::SetNotesToAdd(int count) noexcept {
  notes_to_add_.store(static_cast<std::uint16_t>(std::clamp(count, 0, 0xFFFF)), kRelaxed);
}

void ChordEffect::SetPlayType(int type) noexcept {
  if (type >= 0 && type <= static_cast<int>(ChordPlayType::Progression2)) {
    play_type_.store(static_cast<ChordPlayType>(type), kRelaxed);
  }
}

void ChordEffect::SetTonalKey(int key) noexcept {
  if (key >= 0 && key < 12) key_.store(static_cast<std::uint8_t>(key), kRelaxed);
}

void ChordEffect::SetInverted(bool on) {
  inverted_.store(on, kRelaxed);
  if (tonal_.load(kRelaxed)) return;  // the pattern is rebuilt with every note anyway
  const auto held = scheduler_.Busy().Acquire();
  // A change to another pattern that is still waiting sets that one up,
  // with the new inversion: asking for the current one instead would drop
  // the user's choice.
  if (!pending_change_) pending_index_ = current_index_;
  pending_change_ = true;
  // As a pattern change: at once when nothing of the old pattern is still
  // to come, so the next key already plays the new one. The request stays
  // set, and the tick sets the same pattern up again after a note-off.
  if (QueuesEmpty(held)) Setup(held, pending_index_);
}

bool ChordEffect::ChordNotesEchoed() const noexcept {
  if (!switches_.echo_on.load(kRelaxed) || !switches_.chord_on.load(kRelaxed)) return false;
  const std::uint8_t source = echo_.SourceChannel();
  return source == TargetChannel() || source == SourceChannel();
}

// ---- The pattern table ------------------------------------------------------

void ChordEffect::SetupTable(int count) {
  std::vector<PatternEntry> table(static_cast<std::size_t>(std::clamp<int>(count, 0, kMaxEntries)));
  {
    const auto held = scheduler_.Busy().Acquire();
    table_.swap(table);
  }
  // The old table is freed outside the lock.
}

void ChordEffect::ParseEntry(std::string_view name, std::string_view text, int index) {
  PatternEntry entry{std::string(name.substr(0, kPatternNameLength)), ParsePatternText(text)};
  const auto held = scheduler_.Busy().Acquire();
  if (ValidIndex(index)) std::swap(table_[static_cast<std::size_t>(index)], entry);
}

void ChordEffect::FreeTable() {
  std::vector<PatternEntry> table;
  const auto held = scheduler_.Busy().Acquire();
  table_.swap(table);
  working_.Clear();
}

std::string ChordEffect::EntryText(int index) const {
  const auto held = scheduler_.Busy().Acquire();
  return ValidIndex(index) ? FormatPatternText(table_[static_cast<std::size_t>(index)].intervals) : std::string();
}

int ChordEffect::EntryLength(int index) const {
  const auto held = scheduler_.Busy().Acquire();
  return ValidIndex(index) ? static_cast<int>(table_[static_cast<std::size_t>(index)].intervals.size()) : 0;
}

int ChordEffect::WorkingLength() const {
  const auto held = scheduler_.Busy().Acquire();
  return static_cast<int>(working_.Size());
}

void ChordEffect::Setup(int index) {
  const auto held = scheduler_.Busy().Acquire();
  Setup(held, index);
}

void ChordEffect::Setup(const BusyHeld&, int index) noexcept {
  if (index >= 0) {
    if (!ValidIndex(index)) return;
    current_index_ = index;
  }
  if (ValidIndex(current_index_)) {
    working_.Assign(table_[static_cast<std::size_t>(current_index_)].intervals);
  } else {
    working_.Clear();
  }
  if (inverted_.load(kRelaxed)) working_.Invert();
}

void ChordEffect::SelectIndex(int index) {
  const auto held = scheduler_.Busy().Acquire();
  if (!ValidIndex(index)) return;
  if (index == current_index_) {
    // Back to the pattern still playing: a change to another one that is
    // still waiting would otherwise replace it after the next note-off.
    pending_index_ = index;
    return;
  }
  pending_change_ = true;
  pending_index_ = index;
  if (tonal_.load(kRelaxed)) {
    current_index_ = index;
  } else if (QueuesEmpty(held)) {
    // Nothing of the old pattern is still sounding. The request stays set:
    // the tick sets the same pattern up again after the next note-off.
    Setup(held, index);
  }
}

bool ChordEffect::QueuesEmpty(const BusyHeld& held) const noexcept {
  return scheduler_.IsEmpty(held, EventQueueId::Chord) && scheduler_.IsEmpty(held, EventQueueId::Echo) &&
         scheduler_.IsEmpty(held, EventQueueId::Loop);
}

int ChordEffect::CurrentIndex() const {
  const auto held = scheduler_.Busy().Acquire();
  return current_index_;
}

void ChordEffect::ApplyPendingChange(const BusyHeld& held) noexcept {
  if (!pending_change_ || !last_note_off_) return;
  Setup(held, pending_index_);
  pending_change_ = false;
}

// ---- The recorder -----------------------------------------------------------

void ChordEffect::StartRecording() {
  const auto held = scheduler_.Busy().Acquire();
  recording_ = true;
  previous_recorded_ = kNoRecordedNote;
  working_.Clear();
  // A pattern change still waiting from before would replace the recording
  // after the first note-off played to try it, before it could be stored.
  pending_change_ = false;
}

void ChordEffect::Record(const BusyHeld&, std::uint8_t note) noexcept {
  windows_.Post(notified_.recorder.load(kRelaxed), ToNumber(WindowMessage::RecordNoteNotify), note, 0);
  if (previous_recorded_ == kNoRecordedNote) {  // the first note adds no interval
    previous_recorded_ = note;
    return;
  }
  if (working_.Size() >= kMaxRecordedIntervals) return;
  working_.Append(static_cast<std::int8_t>(note - previous_recorded_));
  previous_recorded_ = note;
}

void ChordEffect::StopRecording() {
  const auto held = scheduler_.Busy().Acquire();
  if (!recording_) return;
  recording_ = false;
  int sum = 0;
  for (const std::int8_t interval : working_.Intervals()) sum += interval;
  // Close the pattern on the octave, so that its runs stay in key: the
  // remainder keeps the sum's sign (7 for 60 64 67, not -5).
  if (sum % 12 != 0) working_.Append(static_cast<std::int8_t>(sum % 12));
  previous_recorded_ = kNoRecordedNote;
}

void ChordEffect::AddRecording(std::string_view name) {
  PatternEntry entry{std::string(name.substr(0, kPatternNameLength)), {}};
  const auto held = scheduler_.Busy().Acquire();
  if (table_.size() >= kMaxEntries) return;
  entry.intervals.assign(working_.Intervals().begin(), working_.Intervals().end());
  table_.push_back(std::move(entry));
  current_index_ = static_cast<int>(table_.size() - 1);
}

void ChordEffect::ReplaceWithRecording(int index) {
  const auto held = scheduler_.Busy().Acquire();
  if (!ValidIndex(index)) return;
  table_[static_cast<std::size_t>(index)].intervals.assign(working_.Intervals().begin(), working_.Intervals().end());
  current_index_ = index;
}

void ChordEffect::DeleteEntry(std::string_view name) {
  const std::string_view key = name.substr(0, kPatternNameLength);
  const auto held = scheduler_.Busy().Acquire();
  const auto found = std::find_if(table_.begin(), table_.end(),
                                  [&](const PatternEntry& entry) { return entry.name == key; });
  if (found != table_.end()) table_.erase(found);
}

// ---- Playing ----------------------------------------------------------------

void ChordEffect::StopOnNew(const BusyHeld& held, bool from_user) noexcept {
  scheduler_.Flush(held, EventQueueId::Chord);
  scheduler_.ReleaseSounding(held, NoteSource::Chord);
  if (!from_user) return;
  scheduler_.Flush(held, EventQueueId::Loop);
  scheduler_.ReleaseSounding(held, NoteSource::Loop);
  if (ChordNotesEchoed()) scheduler_.Flush(held, EventQueueId::Echo);
}

void ChordEffect::SourceNote(const BusyHeld& held, const PlayedNote& note, std::uint32_t now,
                             bool from_user) noexcept {
  if (note.kind == kNoteOn && stop_on_new_.load(kRelaxed)) StopOnNew(held, from_user);
  KeyRun& key = KeyOf(note);
  if (note.kind == kNoteOn && fixed_length_.load(kRelaxed)) {
    // The key's own release plays no part: every note gets its release now.
    KeyRun run;
    PrepareRun(held, note.note, now, run);
    Play(held, note, now, run, nullptr);
    KeyRun release = run;
    release.start = now + switches_.note_length_ms.load(kRelaxed);
    Play(held, {kNoteOff, note.channel, note.note, note.velocity}, now, release, &run);
    return;
  }
  if (note.kind == kNoteOn) {
    key.overlaps = key.presses > 0;
    key.earlier_delay = key.delay;
    key.earlier_start = key.start;
    PrepareRun(held, note.note, now, key);
    if (key.presses < UINT8_MAX) ++key.presses;
    Play(held, note, now, key, nullptr);
    return;
  }
  if (key.presses > 0) {
    // Also with fixed length switched on meanwhile: nothing else would end
    // these notes.
    --key.presses;
    KeyRun release = key;
    release.delay = delay_.load(kRelaxed);
    release.start = now;
    Play(held, note, now, release, &key);
  } else if (!fixed_length_.load(kRelaxed)) {
    KeyRun release;  // a release whose note-on the effect never saw
    PrepareRun(held, note.note, now, release);
    Play(held, note, now, release, nullptr);
  }
}

void ChordEffect::PrepareRun(const BusyHeld& held, std::uint8_t note, std::uint32_t start, KeyRun& run) noexcept {
  if (tonal_.load(kRelaxed)) TransposeFor(held, note);
  run.type = play_type_.load(kRelaxed);
  run.notes = notes_to_add_.load(kRelaxed);
  run.delay = delay_.load(kRelaxed);
  run.start = start;
  run.pattern.Assign(working_.Intervals());
}

void ChordEffect::TransposeFor(const BusyHeld&, std::uint8_t note) noexcept {
  if (ValidIndex(current_index_)) {
    TonalTranspose(table_[static_cast<std::size_t>(current_index_)].intervals, note, key_.load(kRelaxed), working_);
  } else {
    working_.Clear();
  }
  if (inverted_.load(kRelaxed)) working_.Invert();
}

void ChordEffect::Play(const BusyHeld& held, const PlayedNote& note, std::uint32_t now, const KeyRun& run_of,
                       const KeyRun* on) noexcept {
  const std::span<const std::int8_t> pattern = run_of.pattern.Intervals();
  const std::uint16_t notes = run_of.notes;
  if (pattern.empty() || notes == 0) return;
  Run run = PlanRun(run_of.type, pattern.size(), notes);

  const std::uint64_t start = run_of.start - now;  // from now
  if (fixed_length_.load(kRelaxed) && note.kind == kNoteOn && on == nullptr) {
    scheduler_.Schedule(held, EventQueueId::Chord,
                        {kNoteOff, note.channel, note.note, note.velocity,
                         now + switches_.note_length_ms.load(kRelaxed)});
  }
  const std::uint64_t delay = run_of.delay;
  CutToHorizon(run, start, delay);
  // The time of the event `steps` delays into the run; a release's event
  // comes after the note-on it ends (equal times leave newest first).
  const auto at = [&](std::uint64_t steps) {
    const auto time = static_cast<std::uint32_t>(now + start + delay * steps);
    if (on == nullptr) return time;
    auto on_time = static_cast<std::uint32_t>(on->start + std::uint64_t{on->delay} * steps);
    if (on->overlaps) {
      const auto earlier = static_cast<std::uint32_t>(on->earlier_start + std::uint64_t{on->earlier_delay} * steps);
      if (Earlier(on_time, earlier)) on_time = earlier;
    }
    return Earlier(on_time, time) ? time : on_time + 1;
  };
  const std::uint8_t source = SourceChannel();
  const std::uint8_t target = TargetChannel();
  const std::uint8_t channel = source == target ? note.channel : target;

  if (switches_.looping.load(kRelaxed)) {
    scheduler_.Schedule(held, EventQueueId::Loop, {note.kind, note.channel, note.note, note.velocity,
                                                   at(run.span + 1)});
  }

  const auto event = [&](int pitch, std::uint64_t steps) {
    return TimedEvent{note.kind, channel, static_cast<std::uint8_t>(pitch), note.velocity, at(steps)};
  };
  // The way back down (Forth&Back) repeats the way up without its top note.
  // With a delay, none of it shares a time with the way up, so it is
  // scheduled after it, in time order: every insertion then lands at the
  // queue's end instead of walking past the half already there. Without a
  // delay everything is due at once and the two ways interleave, as equal
  // times leave in the reverse order of their scheduling.
  const bool forth_and_back = run.type == ChordPlayType::ForthAndBack;
  const bool back_afterwards = forth_and_back && delay > 0;
  const std::size_t length = pattern.size();
  int current = note.note;
  std::size_t position = 0;
  std::size_t group = 0;
  int group_start = 0;
  std::uint64_t played_steps = 0;
  for (std::uint64_t step = 0; step < run.steps; ++step) {
    current = ClampDataByte(current + pattern[position]);
    if (current == 127 || current == 0) break;  // the run has left the keyboard
    position = (position + 1) % length;
    int played = current;
    if (run.type == ChordPlayType::Progression1) {
      if (++group == 1) group_start = played;
      if (group == length) {  // the next group starts one pattern step above this one's start
        group = 0;
        played = current = group_start;
        position = (position + 1) % length;
      }
    } else if (run.type == ChordPlayType::Progression2) {
      if (++group == 1) group_start = played;
      if (group == length + 1) {  // the group ends on its first note; the next starts one step higher
        group = 0;
        played = current = group_start;
      }
    }
    // A dry pool refuses every further note of this run as well.
    if (!scheduler_.Schedule(held, EventQueueId::Chord, event(played, step + 1))) return;
    ++played_steps;
    if (back_afterwards) {
      run_notes_[step] = static_cast<std::uint8_t>(played);
    } else if (forth_and_back && step + 1 < run.steps) {
      if (!scheduler_.Schedule(held, EventQueueId::Chord, event(current, run.span - step))) return;
    }
  }
  if (!back_afterwards) return;
  for (std::uint64_t step = std::min(played_steps, run.steps - 1); step-- > 0;) {
    if (!scheduler_.Schedule(held, EventQueueId::Chord, event(run_notes_[step], run.span - step))) return;
  }
}

}  // namespace vantel::engine
