#pragma once
// The effects' enumerated settings, as numbered at the library's boundary.

#include <cstdint>

namespace vantel::engine {

// How the chord effect orders the run of one played note.
enum class ChordPlayType : std::uint8_t {
  Normal = 0,        // up the pattern, one note per delay
  ForthAndBack = 1,  // up, then back down without repeating the top note
  Progression1 = 2,  // groups of the pattern length, each one pattern step higher
  Progression2 = 3,  // groups of the pattern length plus one, each from the next note
};

enum class ArpeggioMode : std::uint8_t {
  AnyKey = 0,        // a key adds its note until the arpeggio is stopped
  OnlyHeldKeys = 1,  // releasing the key removes its note
};

}  // namespace vantel::engine
