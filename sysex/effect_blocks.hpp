#pragma once
// The two effect blocks as the special SysEx messages carry them. Plain arrays
// so the effects-engine code can copy them into its own state one to one.

#include <array>
#include <cstdint>

namespace vantel::sysex {

// Reverb parameters 0..27, one register word each.
using ReverbBlock = std::array<std::uint16_t, 28>;

// Chorus: feedback level, delay offset, LFO depth; then four doublewords, of
// which only the first two are user values and travel in a message.
struct ChorusBlock {
  std::array<std::uint16_t, 3> words{};
  std::array<std::uint32_t, 4> doublewords{};

  friend bool operator==(const ChorusBlock&, const ChorusBlock&) = default;
};

// What a reader puts into the two doublewords a chorus message does not carry.
inline constexpr std::uint32_t kChorusDoubleword2 = 0x00008000;
inline constexpr std::uint32_t kChorusDoubleword3 = 0;

}  // namespace vantel::sysex
