#pragma once
// The notes the effects have started and not yet ended, by what started
// them and on which channel: so that switching an effect off, flushing its
// queue or stopping the timer can end whatever of it still sounds, even
// when the note-off that would have ended it will never be scheduled (a
// key held while its effect goes off, a repeat whose source was flushed).
//
// A fixed table of counts: a note started twice needs two note-offs. A
// note-off ends a note its own source started when there is one, else one
// another source started on the same channel and note (a synthesizer hears
// no difference). Under the busy lock; nothing here allocates.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantel::engine {

// What started a note: the queue it left from, or the arpeggio's own step.
enum class NoteSource : std::uint8_t { Echo, Chord, Loop, Arpeggio };

class SoundingNotes {
 public:
  static constexpr std::size_t kSources = 4;
  static constexpr std::size_t kChannels = 16;
  static constexpr std::size_t kNotes = 128;

  void NoteOn(NoteSource source, std::uint8_t channel, std::uint8_t note) noexcept {
    std::uint16_t& count = Count(source, channel, note);
    if (count < UINT16_MAX) ++count;
  }

  // True when the note-off ended a note the effects had started.
  bool NoteOff(NoteSource source, std::uint8_t channel, std::uint8_t note) noexcept {
    if (Decrement(Count(source, channel, note))) return true;
    for (std::size_t other = 0; other < kSources; ++other) {
      if (Decrement(counts_[other][channel & 15][note & 127])) return true;
    }
    return false;
  }

  std::uint16_t Sounding(NoteSource source, std::uint8_t channel, std::uint8_t note) const noexcept {
    return counts_[Index(source)][channel & 15][note & 127];
  }

  // Every note of all sources that still sounds, counted as often as it was
  // started.
  std::uint32_t Total() const noexcept {
    std::uint32_t total = 0;
    for (const auto& source : counts_) {
      for (const auto& channel : source) {
        for (const std::uint16_t count : channel) total += count;
      }
    }
    return total;
  }

  // Forgets the source's notes, handing each to `end(channel, note)` as
  // often as it was started.
  template <typename End>
  void TakeAll(NoteSource source, End&& end) noexcept {
    auto& table = counts_[Index(source)];
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
      for (std::size_t note = 0; note < kNotes; ++note) {
        for (std::uint16_t& count = table[channel][note]; count > 0; --count) {
          end(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note));
        }
      }
    }
  }

 private:
  static constexpr std::size_t Index(NoteSource source) noexcept { return static_cast<std::size_t>(source); }
  static bool Decrement(std::uint16_t& count) noexcept {
    if (count == 0) return false;
    --count;
    return true;
  }
  std::uint16_t& Count(NoteSource source, std::uint8_t channel, std::uint8_t note) noexcept {
    return counts_[Index(source)][channel & 15][note & 127];
  }

  std::array<std::array<std::array<std::uint16_t, kNotes>, kChannels>, kSources> counts_{};
};

}  // namespace vantel::engine
