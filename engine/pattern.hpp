#pragma once
// Chord patterns: lists of signed semitone intervals, applied one after
// another and cyclically. Their text form is the intervals in decimal,
// separated by commas ("4,3,5", or "-5,-3,-4" upside down).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::engine {

inline constexpr std::size_t kMaxPatternLength = 255;
inline constexpr std::size_t kPatternNameLength = 18;
inline constexpr std::size_t kMaxPatternText = 255;

struct PatternEntry {
  std::string name;  // at most kPatternNameLength bytes
  std::vector<std::int8_t> intervals;
};

// The pattern the chord effect plays, in room fixed up front: the timer
// tick sets patterns up and transposes them, and must not allocate.
class WorkingPattern {
 public:
  std::span<const std::int8_t> Intervals() const noexcept { return {intervals_.data(), size_}; }
  std::size_t Size() const noexcept { return size_; }
  bool Empty() const noexcept { return size_ == 0; }
  void Clear() noexcept { size_ = 0; }
  // Keeps the first kMaxPatternLength intervals.
  void Assign(std::span<const std::int8_t> intervals) noexcept;
  // False when full.
  bool Append(std::int8_t interval) noexcept;
  // Upside down: interval i becomes the negated interval L-1-i.
  void Invert() noexcept;

 private:
  std::array<std::int8_t, kMaxPatternLength> intervals_{};
  std::uint8_t size_ = 0;
};

// The intervals of a pattern text: one more than the commas before its last
// character; each item's first three characters read as a decimal number
// (0 when they are not one), its low 8 bits kept. So "4,3,5," has three
// intervals, ",4" is 0 and 4, and "-100" is -10. An empty text is an empty
// pattern, which plays nothing (rather than one interval 0, which would
// repeat the played note).
std::vector<std::int8_t> ParsePatternText(std::string_view text);

// "4,3,5"; whole intervals only, at most kMaxPatternText characters.
std::string FormatPatternText(std::span<const std::int8_t> intervals);

// Makes `pattern` diatonic to `key` (0 = C .. 11) for the played `note`:
// each cumulative offset is read as a scale degree above the note's degree
// in the key's major scale, black keys read as D flat, E flat, F sharp,
// G sharp and B flat. The last offset keeps the played note's own
// alteration, so the run returns to the same pitch class. Writes the result
// into `out` (at most kMaxPatternLength intervals).
void TonalTranspose(std::span<const std::int8_t> pattern, int note, int key, WorkingPattern& out) noexcept;

}  // namespace vantel::engine
