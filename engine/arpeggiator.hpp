#pragma once
// The arpeggiator: the notes played on its channel are played one after
// another, one per step interval, over and over: upwards, downwards or forth
// and back, in the order the keys were pressed or sorted by pitch, extended
// by octave copies ("extra notes") and transposed. Played notes come in
// through the note entry into the pending list; the step, inside the timer
// tick, folds them into the held list only at the end of a pass, so a pass
// is never cut short.
//
// Threads: the settings are atomics written by window code without the busy
// lock; the on flag and the channel live in EffectSwitches, where the MIDI
// input callback reads them. The lists and the step state are changed only
// under the lock; the setters that request a rebuild take it.
//
// Choices of this engine: a note moved outside 0..127 by the pitch shift
// gives a silent step (nothing is sent, the arpeggio keeps its rhythm); an
// extra note whose octave offset takes it outside 0..127 is not added. The
// queued note-offs have velocity 64, as the echo's. The held list keeps
// kHeldCapacity notes (played and extra) and the pending list
// kPendingCapacity changes; notes beyond are dropped.

#include <atomic>
#include <cstdint>

#include "engine/arpeggio_notes.hpp"
#include "engine/busy_lock.hpp"
#include "engine/effect_scheduler.hpp"
#include "engine/effect_switches.hpp"
#include "engine/effect_types.hpp"
#include "engine/played_note.hpp"
#include "engine/pseudo_echo.hpp"

namespace vantel::engine {

class Arpeggiator {
 public:
  static constexpr std::size_t kHeldCapacity = 512;
  static constexpr std::size_t kPendingCapacity = 256;
  static constexpr std::uint8_t kReleaseVelocity = 64;

  // Its notes go out through the scheduler, which keeps count of what sounds.
  Arpeggiator(EffectScheduler& scheduler, EffectSwitches& switches, PseudoEcho& echo) noexcept;

  bool On() const noexcept { return switches_.arpeggiator_on.load(kRelaxed); }
  std::uint8_t Channel() const noexcept { return switches_.arpeggiator_channel.load(kRelaxed); }

  // ---- Settings (window code). Values out of range (modes 0..1, channels
  // 0..15) are refused; the extra notes are held at 0..255 and the pitch
  // shift at -128..127.
  // Stops the arpeggio when it is on and holds notes.
  void SetMode(int mode);
  // Stops the arpeggio first when it is on.
  void SetChannel(int channel);
  void SetInterval(std::uint16_t milliseconds) noexcept { interval_.store(milliseconds, kRelaxed); }
  // Shared with the chord effect's fixed note length.
  void SetNoteLength(std::uint16_t milliseconds) noexcept { switches_.note_length_ms.store(milliseconds, kRelaxed); }
  void SetExtraNotes(int count);
  void SetForthAndBack(bool on);
  void SetSortKeysUp(bool on);
  void SetPitchShift(int semitones) noexcept;
  void SetReverse(bool on);

  // ARPEGGSTOP: the queued note-offs are sent at once; with the arpeggiator
  // on, every held note is let go (and the echoes of arpeggio notes
  // dropped). Notes still pending stay for the next pass.
  void Stop();
  void Stop(const BusyHeld& held) noexcept;

  // Echo on, arpeggiator on and the echo's source is the arpeggiator's
  // channel.
  bool ArpeggioNotesEchoed() const noexcept;

  // Switching, for the effect router: empty lists, the step clock from
  // `now`, and the direction taken from the reverse setting at the first
  // rebuild. Dispose lets go of both lists.
  void Prepare(const BusyHeld& held, std::uint32_t now) noexcept;
  void Dispose(const BusyHeld& held) noexcept;

  // A note on the arpeggiator's channel while it is on.
  void Capture(const BusyHeld& held, const PlayedNote& note) noexcept;
  // The tick's step (at most one note).
  void Step(const BusyHeld& held, std::uint32_t now) noexcept;
  // The tick sent a queued note-off.
  void Released(const BusyHeld& held, const TimedEvent& event, std::uint32_t now) noexcept;

  // For tests: the held list as it stands.
  const ArpeggioNoteList<kHeldCapacity>& HeldNotes(const BusyHeld&) const noexcept { return held_; }

 private:
  static constexpr auto kRelaxed = std::memory_order_relaxed;

  static std::uint32_t Lateness(std::uint32_t since, std::uint32_t interval) noexcept;
  void Rebuild() noexcept;
  void ApplyPending() noexcept;
  void Extend() noexcept;
  void BeginPass() noexcept;
  void PlayCurrent(const BusyHeld& held, std::uint32_t now) noexcept;

  EffectScheduler& scheduler_;
  EffectSwitches& switches_;
  PseudoEcho& echo_;

  std::atomic<ArpeggioMode> mode_{ArpeggioMode::AnyKey};
  std::atomic<std::uint32_t> interval_{100};
  std::atomic<std::uint8_t> extra_notes_{0};
  std::atomic<bool> forth_and_back_{false};
  std::atomic<bool> sort_keys_up_{false};
  std::atomic<std::int8_t> pitch_shift_{0};
  std::atomic<bool> reverse_{false};

  // Under the busy lock.
  ArpeggioNoteList<kHeldCapacity> held_;
  ArpeggioNoteList<kPendingCapacity> pending_;
  bool sorted_ = false;
  std::size_t real_count_ = 0;  // the held list's played notes; the rest are extras
  bool extras_in_front_ = false;
  int index_ = -1;
  int direction_ = +1;
  int end_index_ = -1;
  int other_end_ = -1;
  std::uint32_t last_step_ = 0;
  bool notes_changed_ = false;
  bool sort_requested_ = false;
  bool reverse_requested_ = false;
  bool back_requested_ = false;
};

}  // namespace vantel::engine
