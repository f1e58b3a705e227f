#pragma once
// A note as the effects receive and produce it, and the data-byte clamp the
// echo and the chord runs share.

#include <algorithm>
#include <cstdint>

namespace vantel::engine {

inline constexpr std::uint8_t kNoteOff = 8;
inline constexpr std::uint8_t kNoteOn = 9;
inline constexpr int kChannelCount = 16;

struct PlayedNote {
  std::uint8_t kind = kNoteOn;  // kNoteOff or kNoteOn
  std::uint8_t channel = 0;     // 0..15
  std::uint8_t note = 0;        // 0..127
  std::uint8_t velocity = 0;    // 0..127
  friend bool operator==(const PlayedNote&, const PlayedNote&) = default;
};

// A data byte moved by a signed amount and held in 0..127: louder than 127
// stays 127, softer than 0 stays 0.
constexpr std::uint8_t ClampDataByte(int value) noexcept {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}

constexpr bool IsDataByte(int value) noexcept { return value >= 0 && value <= 127; }
constexpr bool IsChannel(int value) noexcept { return value >= 0 && value < kChannelCount; }

}  // namespace vantel::engine
