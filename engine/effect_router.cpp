#include "engine/effect_router.hpp"

namespace vantel::engine {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

PlayedNote NoteOf(const TimedEvent& event) noexcept { return {event.kind, event.channel, event.note, event.velocity}; }

}  // namespace

EffectRouter::EffectRouter(EffectScheduler& scheduler, EffectSwitches& switches, PseudoEcho& echo,
                           ChordEffect& chords, Arpeggiator& arpeggiator) noexcept
    : scheduler_(scheduler), switches_(switches), echo_(echo), chords_(chords), arpeggiator_(arpeggiator) {}

void EffectRouter::NoteIn(int kind, int channel, int note, int velocity) {
  if ((kind != kNoteOn && kind != kNoteOff) || !IsChannel(channel) || !IsDataByte(note) || !IsDataByte(velocity)) {
    return;
  }
  PlayedNote played{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(channel),
                    static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
  if (played.kind == kNoteOn && played.velocity == 0) played = {kNoteOff, played.channel, played.note, 64};
  const auto held = scheduler_.Busy().Acquire();
  NoteIn(held, played, scheduler_.Now(), true);
}

void EffectRouter::NoteIn(const BusyHeld& held, const PlayedNote& note, std::uint32_t now, bool from_user) noexcept {
  if (switches_.arpeggiator_on.load(kRelaxed) && note.channel == arpeggiator_.Channel()) {
    arpeggiator_.Capture(held, note);
    return;
  }
  if (chords_.Recording(held)) {
    if (note.kind == kNoteOn) chords_.Record(held, note.note);
    return;
  }
  chords_.NoteReceived(held, note.kind == kNoteOff);
  if (switches_.chord_on.load(kRelaxed) && note.channel == chords_.SourceChannel()) {
    chords_.SourceNote(held, note, now, from_user);
  }
  if (switches_.echo_on.load(kRelaxed) && note.channel == echo_.SourceChannel()) echo_.Generate(held, note, now);
}

// ---- Switches ---------------------------------------------------------------

void EffectRouter::StopTimerUnlessUsed(const BusyHeld& held) {
  if (!switches_.echo_on.load(kRelaxed) && !switches_.chord_on.load(kRelaxed) &&
      !switches_.arpeggiator_on.load(kRelaxed)) {
    scheduler_.KillTimer(held);
  }
}

void EffectRouter::SetEchoOn(bool on) {
  const auto held = scheduler_.Busy().Acquire();
  switches_.echo_on.store(on, kRelaxed);
  if (on) {
    scheduler_.StartTimer();
    return;
  }
  scheduler_.Flush(held, EventQueueId::Echo);
  // The repeats of keys still held: their release will not be echoed.
  scheduler_.ReleaseSounding(held, NoteSource::Echo);
  StopTimerUnlessUsed(held);
}

void EffectRouter::SetChordOn(bool on) {
  const auto held = scheduler_.Busy().Acquire();
  // Whether the echo repeated chord notes until now, not after the change.
  const bool chord_notes_echoed = chords_.ChordNotesEchoed();
  switches_.chord_on.store(on, kRelaxed);
  if (on) {
    scheduler_.StartTimer();
    return;
  }
  // Also when the arpeggiator switched the effect off already: its queued
  // notes waited, undrained, for this. The notes of keys still held
  // (without fixed length) end too: their release will not play the
  // pattern's note-offs any more.
  scheduler_.Flush(held, EventQueueId::Chord);
  scheduler_.ReleaseSounding(held, NoteSource::Chord);
  scheduler_.Flush(held, EventQueueId::Loop);
  scheduler_.ReleaseSounding(held, NoteSource::Loop);
  // With it go the repeats of what was just ended, which the echo queued.
  if (chord_notes_echoed) scheduler_.Flush(held, EventQueueId::Echo);
  StopTimerUnlessUsed(held);
}

void EffectRouter::SetArpeggiatorOn(bool on) {
  if (switches_.arpeggiator_on.load(kRelaxed) == on) return;
  const auto held = scheduler_.Busy().Acquire();
  if (on) {
    arpeggiator_.Prepare(held, scheduler_.Now());
    // The two exclude each other. The chord effect's queues stay as they
    // are until the program switches it off as well.
    switches_.chord_on.store(false, kRelaxed);
    scheduler_.StartTimer();
    switches_.arpeggiator_on.store(true, kRelaxed);
    return;
  }
  arpeggiator_.Stop(held);
  switches_.arpeggiator_on.store(false, kRelaxed);
  arpeggiator_.Dispose(held);
  StopTimerUnlessUsed(held);
}

// ---- The tick ---------------------------------------------------------------

void EffectRouter::ArpeggioStep(const BusyHeld& held, std::uint32_t now) noexcept { arpeggiator_.Step(held, now); }

void EffectRouter::ArpeggioReleased(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept {
  arpeggiator_.Released(held, event, now);
}

void EffectRouter::ApplyPendingPattern(const BusyHeld& held) noexcept { chords_.ApplyPendingChange(held); }

void EffectRouter::LoopedNoteSent(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept {
  NoteIn(held, NoteOf(event), now, false);
}

bool EffectRouter::LastNoteWasOff(const BusyHeld& held) const noexcept { return chords_.LastNoteWasOff(held); }

void EffectRouter::ChordNoteSent(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept {
  if (event.channel == echo_.SourceChannel() && chords_.ChordNotesEchoed()) echo_.Generate(held, NoteOf(event), now);
}

void EffectRouter::EndedAtOnce(const BusyHeld& held, NoteSource, const TimedEvent& event, bool ended,
                               std::uint32_t now) noexcept {
  // A note the echo repeated when it started (a chord note, a looped or an
  // arpeggio note on its source channel): its repeats end as well, one delay
  // after another as for a release. Also when the effect that played it has
  // just been switched off, and whether or not the echo repeats that
  // effect's notes any more: a repeat that did not sound only gets a
  // note-off too many.
  if (!ended || !switches_.echo_on.load(kRelaxed) || event.channel != echo_.SourceChannel()) return;
  echo_.Generate(held, NoteOf(event), now);
}

}  // namespace vantel::engine
