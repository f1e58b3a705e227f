/*
 * Turns labels, stored bytes and incoming controller values into parameter values the output can
 * send. The value paths end in ClampToOutput, directly or through KeepValue, so the limits are
 * applied in one place. Functions that take a parameter number index the catalogue unchecked, so
 * callers must pass one that satisfies IsParameter.
 */
#include "app/nrpn/nrpn_rules.hpp"

#include <algorithm>
#include <charconv>

namespace vantel::nrpn {
namespace {

constexpr std::size_t kValuesOffset = kSetFile.PayloadOffset();  // 16
// EncodeSet and DecodeSet rely on this: 27 values of two bytes fill the payload exactly, so no
// index runs past the record.
static_assert(kSetFile.PayloadSize() == 2 * kParameterCount);

// Rounds numerator / denominator (denominator > 0) to the nearest integer,
// ties to the even one.
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
  std::int64_t quotient = numerator / denominator;
  std::int64_t remainder = numerator % denominator;
  // C++ division truncates towards zero: -7 / 2 gives -3 remainder -1, corrected here to -4
  // remainder 1. The tie then stays at the even -4.
  if (remainder < 0) {  // towards minus infinity, so the remainder is >= 0
    quotient -= 1;
    remainder += denominator;
  }
  const std::int64_t twice = 2 * remainder;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += 1;
  return quotient;
}

}  // namespace

// "08: Env1 sustain" gives 8. The result may lie outside the catalogue, and a number too large for
// int gives nothing.
std::optional<int> NumberFromLabel(std::string_view label) {
  const std::size_t colon = label.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view text = label.substr(0, colon);
  const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

Range OutputRange(int number) {
  const Range range = ParameterOf(number).range;
  return {std::max(range.minimum, kDataEntryMinimum), std::min(range.maximum, kDataEntryMaximum)};
}

int ClampToOutput(int number, int value) {
  const Range range = OutputRange(number);
  return std::clamp(value, range.minimum, range.maximum);
}

std::int16_t KeepValue(int number, int value) {
  // Tested before clamping, which could otherwise alter the marker.
  if (value == kNotSet) return kNotSet;
  return static_cast<std::int16_t>(ClampToOutput(number, value));
}

store::Record EncodeSet(std::string_view name, const Values& values) {
  store::Record record(kSetFile.record_size, 0);
  store::SetRecordName(record, kSetFile.name_capacity, name);
  for (int n = 0; n < kParameterCount; ++n) {
    const auto value = static_cast<std::uint16_t>(KeepValue(n, values[static_cast<std::size_t>(n)]));
    // Parameter 2 goes to offset 16 + 4 = 20; its value 5900 (0x170C) is stored as 0C 17.
    const std::size_t at = kValuesOffset + 2 * static_cast<std::size_t>(n);
    record[at] = static_cast<std::uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return record;
}

std::optional<Values> DecodeSet(std::span<const std::uint8_t> record) {
  if (record.size() != kSetFile.record_size) return std::nullopt;
  Values values{};
  for (int n = 0; n < kParameterCount; ++n) {
    const std::size_t at = kValuesOffset + 2 * static_cast<std::size_t>(n);
    // The cast to 16 signed bits restores the sign: bytes 00 E0 become -8192.
    const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(record[at] | (record[at + 1] << 8)));
    values[static_cast<std::size_t>(n)] = KeepValue(n, raw);
  }
  return values;
}

// t = bend / 16384 up to the centre and 0.5 + (bend - 8192) / 16382 above
// it, which is (bend - 1) / 16382: exact fractions, so the rounding sees
// the true halves.
int PitchBendToValue(int number, int bend) {
  bend = std::clamp(bend, 0, kPitchBendMaximum);
  // Uses the catalogue range and clamps last: parameter 16 at bend 16383 gives 8192, then 8191.
  // Parameter 1 at bend 8192 gives 63.5, rounded to 64.
  const Range range = ParameterOf(number).range;
  const std::int64_t span = std::int64_t(range.maximum) - range.minimum;
  constexpr int kCentre = 8192;
  const std::int64_t denominator = bend <= kCentre ? 16384 : 16382;
  const std::int64_t steps = bend <= kCentre ? bend : bend - 1;
  const std::int64_t value = RoundHalfEven(std::int64_t(range.minimum) * denominator + span * steps, denominator);
  return ClampToOutput(number, static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)));
}

std::string RangeText(int number) {
  const Range range = ParameterOf(number).range;
  return "(" + std::to_string(range.minimum) + "," + std::to_string(range.maximum) + ")";
}

// The integer part of span / 127 x value taken in integers: the value is
// never negative, so it is the exact quotient, with none of the real
// number's rounding.
int ControllerToValue(int number, int value) {
  value = std::clamp(value, 0, 127);
  const Range range = ParameterOf(number).range;
  const int span = range.maximum - range.minimum;
  // Parameter 17 has span 254 and offset -127, so value 64 gives 128 - 127 = 1.
  const int offset = range.minimum == 0 ? 0 : (range.minimum - range.maximum) / 2;
  // Multiplying first keeps the top reachable: 5940 * 127 / 127 is 5940, whereas 5940 / 127 * 127
  // would give 5842.
  return ClampToOutput(number, span * value / 127 + offset);
}

}  // namespace vantel::nrpn
