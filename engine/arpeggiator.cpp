#include "engine/arpeggiator.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vantel::engine {

Arpeggiator::Arpeggiator(EffectScheduler& scheduler, EffectSwitches& switches, PseudoEcho& echo) noexcept
    : scheduler_(scheduler), switches_(switches), echo_(echo) {}

// ---- Settings ---------------------------------------------------------------

void Arpeggiator::SetMode(int mode) {
  if (mode != static_cast<int>(ArpeggioMode::AnyKey) && mode != static_cast<int>(ArpeggioMode::OnlyHeldKeys)) return;
  mode_.store(static_cast<ArpeggioMode>(mode), kRelaxed);
  const auto held = scheduler_.Busy().Acquire();
  if (On() && !held_.Empty()) Stop(held);
}

void Arpeggiator::SetChannel(int channel) {
  if (!IsChannel(channel)) return;
  const auto held = scheduler_.Busy().Acquire();
  if (On()) Stop(held);
  switches_.arpeggiator_channel.store(static_cast<std::uint8_t>(channel), kRelaxed);
}

void Arpeggiator::SetExtraNotes(int count) {
  extra_notes_.store(static_cast<std::uint8_t>(std::clamp(count, 0, 255)), kRelaxed);
  const auto held = scheduler_.Busy().Acquire();
  if (On()) notes_changed_ = true;
}

void Arpeggiator::SetForthAndBack(bool on) {
  forth_and_back_.store(on, kRelaxed);
  const auto held = scheduler_.Busy().Acquire();
  back_requested_ = true;
  notes_changed_ = true;
}

void Arpeggiator::SetSortKeysUp(bool on) {
  const auto held = scheduler_.Busy().Acquire();
  if (On()) {
    sort_requested_ = on;
    if (on) notes_changed_ = true;
    sorted_ = on;
  }
  sort_keys_up_.store(on, kRelaxed);
}

void Arpeggiator::SetPitchShift(int semitones) noexcept {
  pitch_shift_.store(static_cast<std::int8_t>(std::clamp(semitones, -128, 127)), kRelaxed);
}

void Arpeggiator::SetReverse(bool on) {
  if (reverse_.load(kRelaxed) == on) return;
  const auto held = scheduler_.Busy().Acquire();
  reverse_.store(on, kRelaxed);
  reverse_requested_ = true;
  notes_changed_ = true;
}

bool Arpeggiator::ArpeggioNotesEchoed() const noexcept {
  return switches_.echo_on.load(kRelaxed) && On() && echo_.SourceChannel() == Channel();
}

// ---- Stopping and switching -------------------------------------------------

void Arpeggiator::Stop() {
  const auto held = scheduler_.Busy().Acquire();
  Stop(held);
}

void Arpeggiator::Stop(const BusyHeld& held) noexcept {
  scheduler_.Flush(held, EventQueueId::Release);
  scheduler_.ReleaseSounding(held, NoteSource::Arpeggio);  // a release the pool had no room for
  if (!On()) return;
  held_.Clear();
  real_count_ = 0;
  index_ = -1;
  end_index_ = -1;
  // With them the repeats of the notes just ended, which the echo queued.
  if (ArpeggioNotesEchoed()) scheduler_.Flush(held, EventQueueId::Echo);
}

void Arpeggiator::Prepare(const BusyHeld&, std::uint32_t now) noexcept {
  held_.Clear();
  pending_.Clear();
  sorted_ = sort_keys_up_.load(kRelaxed);
  real_count_ = 0;
  last_step_ = now;
  reverse_requested_ = true;
}

void Arpeggiator::Dispose(const BusyHeld&) noexcept {
  held_.Clear();
  pending_.Clear();
  real_count_ = 0;
}

void Arpeggiator::Capture(const BusyHeld&, const PlayedNote& note) noexcept {
  if (note.kind == kNoteOn) {
    if (pending_.Insert({note.channel, note.note, note.velocity}, false)) notes_changed_ = true;
  } else if (mode_.load(kRelaxed) == ArpeggioMode::OnlyHeldKeys) {
    if (pending_.Insert({note.channel, note.note, 0}, false)) notes_changed_ = true;
  }
}

// ---- The step ---------------------------------------------------------------

void Arpeggiator::Step(const BusyHeld& held, std::uint32_t now) noexcept {
  // Right across the clock's wrap. A tick due a little before the window
  // code's clock reading that started the arpeggio is not after it.
  if (Earlier(now, last_step_)) return;
  const std::uint32_t interval = interval_.load(kRelaxed);
  const std::uint32_t since = now - last_step_;
  if (since < interval) return;
  if (index_ == end_index_ && notes_changed_) Rebuild();
  if (!held_.Empty()) {
    if (index_ == end_index_) BeginPass();
    PlayCurrent(held, now);
  }
  last_step_ = now - Lateness(since, interval);
}

// How far this step's tick came after the tick the step was due on: the
// first at least one interval after the previous step. Counting from that
// tick instead of this one keeps the steps on a grid of the interval
// rounded up to the tick when ticks come late or are skipped; steps missed
// entirely are dropped, not played back to back.
std::uint32_t Arpeggiator::Lateness(std::uint32_t since, std::uint32_t interval) noexcept {
  const std::uint32_t tick = EffectScheduler::kPeriodMs;
  const std::uint32_t period = (interval + tick - 1) / tick * tick;
  const std::uint32_t late = (since - interval) / tick * tick;
  return period == 0 ? 0 : late % period;
}

void Arpeggiator::BeginPass() noexcept {
  if (forth_and_back_.load(kRelaxed)) {
    // Turn: the turning note is not played twice.
    direction_ = -direction_;
    index_ = end_index_ + 2 * direction_;
    if (index_ == other_end_) index_ = 0;  // a single note
    std::swap(end_index_, other_end_);
  } else {
    index_ = other_end_ + direction_;  // from the other end again
  }
}

void Arpeggiator::PlayCurrent(const BusyHeld& held, std::uint32_t now) noexcept {
  if (index_ < 0 || static_cast<std::size_t>(index_) >= held_.Size()) {
    index_ = end_index_;  // cannot happen with consistent ends; start the next pass cleanly
    return;
  }
  const ArpeggioNote item = held_[static_cast<std::size_t>(index_)];
  index_ += direction_;
  const int pitch = item.note + pitch_shift_.load(kRelaxed);
  if (!IsDataByte(pitch)) return;  // shifted off the keyboard: a silent step

  const std::uint8_t channel = Channel();
  const auto note = static_cast<std::uint8_t>(pitch);
  const std::uint32_t release = now + switches_.note_length_ms.load(kRelaxed);
  // A note whose release cannot be queued is not played, so none hangs.
  if (!scheduler_.Schedule(held, EventQueueId::Release, {kNoteOff, channel, note, kReleaseVelocity, release})) return;
  scheduler_.SendNow(held, NoteSource::Arpeggio, {kNoteOn, channel, note, item.velocity, now});
  if (ArpeggioNotesEchoed()) echo_.Generate(held, {kNoteOn, channel, note, item.velocity}, now);
}

void Arpeggiator::Released(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept {
  if (ArpeggioNotesEchoed()) echo_.Generate(held, {event.kind, event.channel, event.note, event.velocity}, now);
}

// ---- The rebuild at the end of a pass ---------------------------------------

void Arpeggiator::Rebuild() noexcept {
  notes_changed_ = false;
  const std::size_t extras = held_.Size() - real_count_;
  if (extras_in_front_) {
    held_.RemoveFront(extras);
  } else {
    held_.RemoveBack(extras);
  }
  ApplyPending();
  if (sort_requested_ && sort_keys_up_.load(kRelaxed)) {
    held_.SortByNote();
    sort_requested_ = false;
  }
  Extend();
  pending_.Clear();
  if (back_requested_) {
    if (!forth_and_back_.load(kRelaxed)) direction_ = +1;
    back_requested_ = false;
  }
  if (reverse_requested_) {
    direction_ = reverse_.load(kRelaxed) ? -1 : +1;
    reverse_requested_ = false;
  }
  const int count = static_cast<int>(held_.Size());
  end_index_ = direction_ > 0 ? count : -1;
  other_end_ = direction_ > 0 ? -1 : count;
  index_ = end_index_;  // the next step starts a pass at the proper end
}

void Arpeggiator::ApplyPending() noexcept {
  for (const ArpeggioNote& change : pending_) {
    if (change.velocity == 0) {
      if (const auto at = held_.FindFirst(change.note, sorted_)) {
        held_.RemoveAt(*at);
        --real_count_;
      }
    } else if (held_.Insert(change, sorted_)) {
      ++real_count_;
    }
  }
}

// Octave copies of the played notes beyond the arpeggio's far end: above
// its top when it runs upwards, below its bottom when downwards.
void Arpeggiator::Extend() noexcept {
  const int extras = extra_notes_.load(kRelaxed);
  const std::size_t real = real_count_;
  if (real == 0 || extras == 0) return;
  std::array<ArpeggioNote, kHeldCapacity> played;
  std::copy(held_.begin(), held_.end(), played.begin());

  const bool sort = sort_keys_up_.load(kRelaxed);
  const bool reverse = reverse_.load(kRelaxed);
  int sign = sort || played[real - 1].note >= played[0].note ? +1 : -1;
  int first = played[0].note;
  int last = played[real - 1].note;
  if (reverse) {
    sign = -sign;
    std::swap(first, last);
  }
  extras_in_front_ = reverse && sign < 0;

  // The smallest multiple of an octave that carries the first note beyond
  // the last one.
  int offset = 12 * sign;
  if (real > 1) {
    int x = first;
    do {
      x += 12 * sign;
    } while (!(std::abs(x + 12 * sign - last) > std::abs(x - last) && (x - last) * sign > 0));
    offset = x - first;
  }

  for (int k = 0; k < extras; ++k) {
    const std::size_t round = static_cast<std::size_t>(k) / real;
    const std::size_t within = static_cast<std::size_t>(k) % real;
    ArpeggioNote copy;
    int pitch = 0;
    if (extras_in_front_) {
      // Put before the played notes, each copy of the one before the last
      // copied: the k-th is played note R-1-(k mod R), one offset further
      // for every round.
      copy = played[real - 1 - within];
      pitch = copy.note + offset * static_cast<int>(1 + round);
    } else {
      copy = played[within];
      pitch = copy.note + offset + 12 * sign * static_cast<int>(round);
    }
    if (!IsDataByte(pitch)) continue;  // beyond the keyboard: not added
    copy.note = static_cast<std::uint8_t>(pitch);
    if (extras_in_front_ ? !held_.InsertAt(0, copy) : !held_.Insert(copy, sorted_)) break;
  }
}

}  // namespace vantel::engine
