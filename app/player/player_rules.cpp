/*
 * Turns numbers and script arguments into checked values and message texts, with functions that
 * keep no state. GaugePercent and SeekPosition are a pair, one mapping a position to the gauge and
 * the other a dragged gauge back to milliseconds, both through RoundHalfEven. ParseInteger feeds
 * PauseTicks and the MIXER parsing, which narrow its result to their own ranges. Bad input comes
 * back as nullopt or a MixerValueError, and the caller decides what to show.
 */
#include "app/player/player_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/playscript/script_format.hpp"

namespace vantel::player {

std::string AbortText(std::string_view heading, std::string_view value) {
  std::string text(heading);
  text += '\r';
  text += value;
  text += '\r';
  text += kScriptAborted;
  return text;
}

std::string ErrorAtText(std::string_view first, std::string_view second) {
  return AbortText("Error at " + std::string(first), second);
}

std::int64_t RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double rest = value - lower;
  auto result = static_cast<std::int64_t>(lower);
  if (rest > 0.5 || (rest == 0.5 && result % 2 != 0)) ++result;
  return result;
}

int GaugePercent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  const double share = static_cast<double>(part) / static_cast<double>(whole);
  return static_cast<int>(RoundHalfEven(share * kGaugeMaximum));
}

// A gauge outside 0..100 is clamped first. With length 250 and gauge 33 the position is 82.5,
// which rounds to 82.
std::uint32_t SeekPosition(std::uint32_t length, int gauge) {
  const int within = std::clamp(gauge, 0, kGaugeMaximum);
  const double position = static_cast<double>(length) / kGaugeMaximum * within;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(RoundHalfEven(position), 0, length));
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Capping at 2^31 after each digit keeps any length of digits from overflowing. The cap is one
    // above the positive maximum, so that -2147483648 can still be reached.
    value = std::min(value * 10 + (c - '0'), kLimit);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

std::optional<int> PauseTicks(std::string_view argument) {
  if (argument.empty()) return 0;
  const std::optional<std::int32_t> seconds = ParseInteger(argument);
  if (!seconds || *seconds < 0) return std::nullopt;
  // Multiplied in 64 bits and then capped: 5 seconds give 10 ticks, 16384 seconds give 32767.
  return static_cast<int>(std::min<std::int64_t>(std::int64_t{*seconds} * kTicksPerSecond, kMaxTicks));
}

namespace {

bool ValidGain(int factor) { return factor == 1 || factor == 2 || factor == 4 || factor == 8; }

// One value at `position` (1..10) into the settings; false when it cannot
// be set.
bool TakeMixerValue(int position, std::string_view value, MixerSettings& settings) {
  if (value.empty() || value.front() == '-') return true;
  const std::optional<std::int32_t> number = ParseInteger(value);
  if (!number) return false;
  if (position == 1) {
    if (!ValidGain(*number)) return false;
    settings.gain = *number;
    return true;
  }
  // Position 1 was the gain, so position 2 is control 0.
  const auto index = static_cast<std::size_t>(position - 2);
  if (*number < 0 || *number > kMixerMaximum[index]) return false;
  settings.controls[index] = *number;
  return true;
}

}  // namespace

std::variant<MixerSettings, MixerValueError> ParseMixerLine(std::string_view arguments) {
  MixerSettings settings;
  std::string_view rest = arguments;
  for (int position = 1; !rest.empty() && position <= kMixerValueCount; ++position) {
    const std::size_t comma = rest.find(',');
    const std::string_view value = playscript::Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!TakeMixerValue(position, value, settings)) return MixerValueError{position, std::string(value)};
  }
  return settings;
}

}  // namespace vantel::player
