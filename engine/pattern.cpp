/*
 * Turns chord pattern text into signed 8-bit intervals and back, holds a working copy in fixed
 * room, and refits patterns to a major key. The two text functions allocate, while the
 * WorkingPattern methods and TonalTranspose write only into storage that already exists.
 * TonalTranspose sums the intervals into offsets from the played note, moves each offset onto the
 * scale through the tables, and stores the differences, so its result is again a list of relative
 * steps.
 */
#include "engine/pattern.hpp"

#include <algorithm>
#include <charconv>

namespace vantel::engine {

namespace {

constexpr std::size_t kItemCharacters = 3;

// Decimal with an optional sign after leading blanks, nothing else.
int ReadItem(std::string_view item) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  if (!item.empty() && item.front() == '+') {
    item.remove_prefix(1);
    // from_chars takes a minus sign itself, so without this check "+-5" would read as -5.
    if (!item.empty() && item.front() == '-') return 0;
  }
  int value = 0;
  const char* end = item.data() + item.size();
  const auto [stop, error] = std::from_chars(item.data(), end, value);
  // An empty item fails with an error, and trailing characters as in "4x" leave stop short of the
  // end; both read as 0.
  if (error != std::errc() || stop != end) return 0;
  return value;
}

// Rounds down where plain division rounds toward zero: -1 by 12 gives -1, leaving semitone 11, a
// valid table index.
constexpr int FloorDiv(int value, int divisor) noexcept {
  const int quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The three tables must agree: a semitone equals its degree's semitone plus its alteration.
// Semitone 10 is degree 6, so 11 - 1.
constexpr std::array<int, 12> kDegreeOfSemitone{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};
constexpr std::array<int, 12> kAlterationOfSemitone{0, -1, 0, -1, 0, 0, 1, 0, 1, 0, -1, 0};
constexpr std::array<int, 7> kSemitoneOfDegree{0, 2, 4, 5, 7, 9, 11};

}  // namespace

void WorkingPattern::Assign(std::span<const std::int8_t> intervals) noexcept {
  size_ = static_cast<std::uint8_t>(std::min(intervals.size(), intervals_.size()));
  std::copy_n(intervals.begin(), size_, intervals_.begin());
}

bool WorkingPattern::Append(std::int8_t interval) noexcept {
  if (size_ == intervals_.size()) return false;
  intervals_[size_++] = interval;
  return true;
}

void WorkingPattern::Invert() noexcept {
  std::reverse(intervals_.begin(), intervals_.begin() + size_);
  // -128 has no positive counterpart in 8 bits and stays -128.
  for (std::size_t i = 0; i < size_; ++i) intervals_[i] = static_cast<std::int8_t>(-intervals_[i]);
}

std::vector<std::int8_t> ParsePatternText(std::string_view text) {
  std::vector<std::int8_t> intervals;
  if (text.empty()) return intervals;
  // The search stops before the last character, so a trailing comma starts no item; the empty
  // check above keeps end() - 1 valid.
  const std::size_t count = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end() - 1, ','));
  intervals.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    intervals.push_back(static_cast<std::int8_t>(ReadItem(item.substr(0, kItemCharacters))));
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return intervals;
}

std::string FormatPatternText(std::span<const std::int8_t> intervals) {
  std::string text;
  for (const std::int8_t interval : intervals) {
    std::string item = std::to_string(interval);
    if (!text.empty()) item.insert(item.begin(), ',');
    // Stops at the first interval that does not fit with its comma, so no number is cut in half.
    if (text.size() + item.size() > kMaxPatternText) break;
    text += item;
  }
  return text;
}

// For 4,3,5 on note 62 in key 0 the root is 2, the targets are 3, 7 and 12, and the output is
// 3,4,5.
void TonalTranspose(std::span<const std::int8_t> pattern, int note, int key, WorkingPattern& out) noexcept {
  out.Clear();
  const std::size_t length = std::min(pattern.size(), kMaxPatternLength);
  // The second modulo keeps the root in 0..11 when the note lies below the key: 1 - 5 gives 8.
  const int root = ((note - key) % 12 + 12) % 12;
  std::int8_t offset = 0;  // the cumulative offsets wrap in 8 bits
  int previous = 0;
  for (std::size_t i = 0; i < length; ++i) {
    offset = static_cast<std::int8_t>(offset + pattern[i]);
    const int octaves = FloorDiv(offset, 12);
    const int semitone = offset - 12 * octaves;
    // With root 6 and a last offset of 12, the root's alteration gives 5 + 12 - 6 + 1 = 12;
    // semitone 0 would give 11.
    const int alteration = kAlterationOfSemitone[static_cast<std::size_t>(i + 1 < length ? semitone : root)];
    const int degree = kDegreeOfSemitone[static_cast<std::size_t>(root)] +
                       kDegreeOfSemitone[static_cast<std::size_t>(semitone)] + 7 * octaves;
    const int degree_octaves = FloorDiv(degree, 7);
    const int scale_degree = degree - 7 * degree_octaves;
    const int target =
        kSemitoneOfDegree[static_cast<std::size_t>(scale_degree)] + 12 * degree_octaves - root + alteration;
    out.Append(static_cast<std::int8_t>(target - previous));
    previous = target;
  }
}

}  // namespace vantel::engine
