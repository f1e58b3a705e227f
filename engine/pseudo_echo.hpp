#pragma once
// The pseudo-echo: every note played on its source channel is repeated a
// number of times, each repeat one delay later, softer by the decays and on
// a channel of its own (its pan alternating hard right and hard left, its
// sound and transposition its own). The repeats are timed events in the
// echo queue. Chord and arpeggio notes can be echoed as well: the other
// effects call Generate for them.
//
// Threads: the settings are atomics written by window code without the busy
// lock (a tick may see one change between two repeats of a note); the
// repeat channel table is read and written under the lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/busy_lock.hpp"
#include "engine/effect_scheduler.hpp"
#include "engine/output_layer.hpp"
#include "engine/played_note.hpp"

namespace vantel::engine {

class PseudoEcho {
 public:
  static constexpr int kMaxRepeats = 14;
  // Pan 64 +/- the spread: 127 on even repeats, 0 on odd ones.
  static constexpr int kPanSpread = 63;
  // The caller's channel table: one 5-byte entry per repeat (channel, note
  // shift, three bytes of its own).
  static constexpr std::size_t kCallerEntrySize = 5;
  // The program's channel-state table: 16 records of bank, program and the
  // controllers 1, 7, 10, 11, 64, 91, 93; the pan is the fifth byte.
  static constexpr std::size_t kChannelRecordSize = 9;
  static constexpr std::size_t kChannelStateSize = kChannelCount * kChannelRecordSize;

  PseudoEcho(EffectScheduler& scheduler, OutputLayer& output);

  // A channel outside 0..15 is refused: the setting stays.
  void SetSourceChannel(int channel) noexcept;
  std::uint8_t SourceChannel() const noexcept { return source_channel_.load(kRelaxed); }
  // Held within 1..14, the size of the repeat channel table.
  void SetRepeatCount(int count) noexcept;
  int RepeatCount() const noexcept { return repeat_count_.load(kRelaxed); }
  void SetDelay(std::uint16_t milliseconds) noexcept { delay_.store(milliseconds, kRelaxed); }
  // Decays are signed 8-bit amounts; wider values are held at -128..127.
  void SetFirstDecay(int amount) noexcept;
  void SetFurtherDecay(int amount) noexcept;
  // Takes effect at the next Init.
  void SetPanned(bool on) noexcept { panned_.store(on, kRelaxed); }

  // ECHOCHANTABLE. In: channel and note shift of each of the current number
  // of repeats from the caller's entries (a channel outside 0..15 leaves the
  // entry's channel as it was). Out: only the channels, into the caller's
  // entries; their other bytes are not touched. Entries beyond the caller's
  // bytes are left alone.
  void CopyTableIn(std::span<const std::uint8_t> caller_entries);
  void CopyChannelsOut(std::span<std::uint8_t> caller_entries);

  // ECHOINIT: all notes off on the source and every repeat channel, and each
  // repeat channel's pan (recorded in `channel_state` when it is given, 144
  // bytes). With a real bank and program (both 0..127) the source and the
  // repeat channels also get that bank and program, recorded likewise;
  // anything else (the program passes -1) selects no sound.
  void Init(int bank, int program, std::span<std::uint8_t> channel_state);

  // The echo generator for one note-on or note-off, from `now`. A note-off's
  // repeats never come before the repeats of the note-ons of the same
  // channel and note scheduled so far (a key pressed and released within
  // the same millisecond, a delay shortened while it was held, the same
  // chord note from two runs at once): each then comes one millisecond
  // after the last of them.
  void Generate(const BusyHeld& held, const PlayedNote& note, std::uint32_t now) noexcept;

 private:
  static constexpr auto kRelaxed = std::memory_order_relaxed;
  struct Repeat {
    std::uint8_t channel = 0;
    std::int8_t note_shift = 0;
  };

  EffectScheduler& scheduler_;
  OutputLayer& output_;
  std::atomic<std::uint8_t> source_channel_{14};
  std::atomic<std::uint8_t> repeat_count_{6};
  std::atomic<std::uint16_t> delay_{110};
  std::atomic<std::int8_t> first_decay_{35};
  std::atomic<std::int8_t> further_decay_{10};
  std::atomic<bool> panned_{true};

  std::array<Repeat, kMaxRepeats> repeats_;  // under the busy lock
  // Under the busy lock, for each channel and note played: whether a
  // note-on was repeated, and when the last repeat of each number is due.
  std::vector<bool> repeated_;
  std::vector<std::uint32_t> last_repeat_on_;
};

}  // namespace vantel::engine
