#pragma once
// The effects' note entry (FXNOTEIN) and their switches, and their parts of
// the timer tick.
//
// Every played note reaches the effects here: the arpeggiator takes the
// notes of its channel while it is on; else the pattern recorder, while it
// records, takes note-ons; else the chord effect plays its pattern for
// notes of its source channel and the echo repeats notes of its source
// channel. The note itself is never sent here: whoever played it has sent
// it already. The timer feeds looped notes back through the same entry,
// with the lock it already holds.
//
// Switching an effect on starts the shared timer; switching one off drops
// what it still has queued (note-offs among it are sent), ends the notes it
// started that still sound (a key held meanwhile would never end them) and
// stops the timer once none of the three is on.

#include <cstdint>

#include "engine/arpeggiator.hpp"
#include "engine/busy_lock.hpp"
#include "engine/chord_effect.hpp"
#include "engine/effect_scheduler.hpp"
#include "engine/effect_switches.hpp"
#include "engine/played_note.hpp"
#include "engine/pseudo_echo.hpp"

namespace vantel::engine {

class EffectRouter final : public TickSteps {
 public:
  EffectRouter(EffectScheduler& scheduler, EffectSwitches& switches, PseudoEcho& echo, ChordEffect& chords,
               Arpeggiator& arpeggiator) noexcept;

  // FXNOTEIN from window code: takes the lock. Kinds other than note-on and
  // note-off, channels outside 0..15 and data bytes outside 0..127 are
  // ignored; a note-on with velocity 0 is the note-off it means.
  void NoteIn(int kind, int channel, int note, int velocity);
  // With the lock held, from `now`; `from_user` is false for looped notes.
  void NoteIn(const BusyHeld& held, const PlayedNote& note, std::uint32_t now, bool from_user) noexcept;

  // SETFXECHO, SETFXCHORD, SETFXARPEGG.
  void SetEchoOn(bool on);
  void SetChordOn(bool on);
  void SetArpeggiatorOn(bool on);

  // The tick's steps.
  void ArpeggioStep(const BusyHeld& held, std::uint32_t now) noexcept override;
  void ArpeggioReleased(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept override;
  void ApplyPendingPattern(const BusyHeld& held) noexcept override;
  void LoopedNoteSent(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept override;
  bool LastNoteWasOff(const BusyHeld& held) const noexcept override;
  void ChordNoteSent(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept override;
  void EndedAtOnce(const BusyHeld& held, NoteSource source, const TimedEvent& event, bool ended,
                   std::uint32_t now) noexcept override;

 private:
  void StopTimerUnlessUsed(const BusyHeld& held);

  EffectScheduler& scheduler_;
  EffectSwitches& switches_;
  PseudoEcho& echo_;
  ChordEffect& chords_;
  Arpeggiator& arpeggiator_;
};

}  // namespace vantel::engine
