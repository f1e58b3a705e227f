#pragma once
// The chord effect: each note played on its source channel starts a run of
// further notes built from the working pattern, one note per delay, in one
// of four play types, optionally looped, cut to a fixed note length, turned
// upside down or made diatonic to a key, and sent to a target channel. It
// owns the pattern table the program fills at start-up and the pattern
// recorder.
//
// Threads: the settings are atomics written by window code without the busy
// lock. The table, the working pattern, the current index, the pending
// pattern change and the recorder are changed only under the lock: window
// code takes it in the operations below; the timer tick holds it when it
// applies a pending change or feeds a looped note back. The table is
// window-code data (it allocates); what the tick does with it (copying an
// entry into the working pattern, transposing it) allocates nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/busy_lock.hpp"
#include "engine/effect_scheduler.hpp"
#include "engine/effect_switches.hpp"
#include "engine/effect_types.hpp"
#include "engine/input_handler.hpp"
#include "engine/pattern.hpp"
#include "engine/played_note.hpp"
#include "engine/pseudo_echo.hpp"
#include "engine/services.hpp"

namespace vantel::engine {

class ChordEffect {
 public:
  // The table's entry count is a 16-bit number.
  static constexpr std::size_t kMaxEntries = 32767;
  static constexpr std::size_t kMaxRecordedIntervals = 250;

  ChordEffect(EffectScheduler& scheduler, EffectSwitches& switches, const PseudoEcho& echo,
              WindowMessages& windows, const NotifiedWindows& notified);

  // ---- Settings. Values outside their range (channels 0..15, play types
  // 0..3, keys 0..11) are refused and the setting stays.
  void SetSourceChannel(int channel) noexcept;
  void SetTargetChannel(int channel) noexcept;
  std::uint8_t SourceChannel() const noexcept { return source_channel_.load(kRelaxed); }
  std::uint8_t TargetChannel() const noexcept { return target_channel_.load(kRelaxed); }
  void SetDelay(std::uint16_t milliseconds) noexcept { delay_.store(milliseconds, kRelaxed); }
  // Negative counts play nothing, like 0.
  void SetNotesToAdd(int count) noexcept;
  void SetPlayType(int type) noexcept;
  void SetFixedLength(bool on) noexcept { fixed_length_.store(on, kRelaxed); }
  void SetStopOnNew(bool on) noexcept { stop_on_new_.store(on, kRelaxed); }
  void SetLooping(bool on) noexcept { switches_.looping.store(on, kRelaxed); }
  void SetTonalTranspose(bool on) noexcept { tonal_.store(on, kRelaxed); }
  void SetTonalKey(int key) noexcept;
  // Without tonal transpose, asks for the current pattern (or the one a
  // change still waits for) to be set up again, upside down or not: at once
  // when nothing of the effects is queued, as a pattern change.
  void SetInverted(bool on);

  // Echo on, chord effect on and the echo's source is this effect's source
  // or target channel.
  bool ChordNotesEchoed() const noexcept;

  // ---- The pattern table (window code). A wrong index or count touches
  // nothing; with an empty table (or an entry never filled) there is no
  // pattern and nothing is played.
  void SetupTable(int count);
  void ParseEntry(std::string_view name, std::string_view text, int index);
  void FreeTable();
  std::string EntryText(int index) const;
  int EntryLength(int index) const;
  int WorkingLength() const;
  // index < 0 keeps the current one.
  void Setup(int index);
  void Setup(const BusyHeld& held, int index) noexcept;
  void SelectIndex(int index);
  int CurrentIndex() const;

  // ---- The recorder (window code).
  void StartRecording();
  void StopRecording();
  void AddRecording(std::string_view name);
  void ReplaceWithRecording(int index);
  void DeleteEntry(std::string_view name);

  // ---- The note entry's parts, under the lock.
  bool Recording(const BusyHeld&) const noexcept { return recording_; }
  // A note-on played while recording.
  void Record(const BusyHeld& held, std::uint8_t note) noexcept;
  void NoteReceived(const BusyHeld&, bool note_off) noexcept { last_note_off_ = note_off; }
  bool LastNoteWasOff(const BusyHeld&) const noexcept { return last_note_off_; }
  // A note on the source channel while the effect is on. `from_user` is
  // false for a looped note fed back by the timer. A key's release ends the
  // very notes its note-on played, whatever pattern or setting changed
  // meanwhile (only the times are the release's own), each after its
  // note-on: a release in the same millisecond as its note-on comes one
  // millisecond later. A stop-on-new note-on ends whatever the effect still
  // has sounding.
  void SourceNote(const BusyHeld& held, const PlayedNote& note, std::uint32_t now, bool from_user) noexcept;
  // The tick's pattern change, after a note-off.
  void ApplyPendingChange(const BusyHeld& held) noexcept;

 private:
  static constexpr auto kRelaxed = std::memory_order_relaxed;
  static constexpr std::uint8_t kNoRecordedNote = 255;

  // What one note plays: the pattern as it stood, and when the run counts
  // from. Kept for each key from its note-on (without fixed length) until
  // its release; a key pressed again before its release keeps the latest.
  struct KeyRun {
    std::uint8_t presses = 0;  // not yet released
    ChordPlayType type = ChordPlayType::Normal;
    std::uint16_t notes = 0;
    std::uint16_t delay = 0;
    std::uint32_t start = 0;
    // The run of the press before, while it may still be playing: a release
    // comes after the notes of both.
    bool overlaps = false;
    std::uint16_t earlier_delay = 0;
    std::uint32_t earlier_start = 0;
    WorkingPattern pattern;
  };

  void StopOnNew(const BusyHeld& held, bool from_user) noexcept;
  // Nothing queued that an old pattern or an old inversion played.
  bool QueuesEmpty(const BusyHeld& held) const noexcept;
  // The run a note plays now (tonal transpose rebuilds the working pattern
  // for it), counted from `start`.
  void PrepareRun(const BusyHeld& held, std::uint8_t note, std::uint32_t start, KeyRun& run) noexcept;
  // Schedules the run for one message from `now`; a release ends the notes
  // of `on`, the run its note-on played, each no earlier than its note-on.
  void Play(const BusyHeld& held, const PlayedNote& note, std::uint32_t now, const KeyRun& run,
            const KeyRun* on) noexcept;
  KeyRun& KeyOf(const PlayedNote& note) noexcept {
    return key_runs_[static_cast<std::size_t>(note.channel & 15) * 128 + (note.note & 127)];
  }
  void TransposeFor(const BusyHeld& held, std::uint8_t note) noexcept;
  bool ValidIndex(int index) const noexcept { return index >= 0 && static_cast<std::size_t>(index) < table_.size(); }

  EffectScheduler& scheduler_;
  EffectSwitches& switches_;
  const PseudoEcho& echo_;
  WindowMessages& windows_;
  const NotifiedWindows& notified_;

  std::atomic<std::uint8_t> source_channel_{8};
  std::atomic<std::uint8_t> target_channel_{8};
  std::atomic<std::uint16_t> delay_{120};
  std::atomic<std::uint16_t> notes_to_add_{8};
  std::atomic<ChordPlayType> play_type_{ChordPlayType::Normal};
  std::atomic<bool> fixed_length_{true};
  std::atomic<bool> stop_on_new_{false};
  std::atomic<bool> inverted_{false};
  std::atomic<bool> tonal_{false};
  std::atomic<std::uint8_t> key_{0};

  // Under the busy lock.
  std::vector<PatternEntry> table_;
  WorkingPattern working_;
  int current_index_ = 1;
  bool pending_change_ = false;
  int pending_index_ = 0;
  bool last_note_off_ = false;
  bool recording_ = false;
  std::uint8_t previous_recorded_ = kNoRecordedNote;
  // The notes of a Forth&Back run's way up (at most one for each note to
  // add), for its way down.
  std::array<std::uint8_t, 0x10000> run_notes_{};
  // One for each channel and note, made up front.
  std::vector<KeyRun> key_runs_;
};

}  // namespace vantel::engine
