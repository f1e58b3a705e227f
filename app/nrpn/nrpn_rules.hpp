#pragma once

// The card's 27 real-time sound parameters (NRPN 127/0..26) and the small
// decisions around them, as plain functions and tables: the catalogue with
// its ranges, the number a name label stands for, the values that may reach
// the output, the NRPN.DAT set record, and the two conversions of incoming
// controllers (pitch bend and CC) into parameter values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/store/record_store.hpp"

namespace vantel::nrpn {

inline constexpr int kParameterCount = keyboard::kNrpnCount;  // 27
inline constexpr int kSliderCount = 12;
// Slider i carries tag kSliderTagBase + i.
inline constexpr int kSliderTagBase = 2000;

// AWE32NRPN and AWE32DATAENTRY send value + 8192 as two 7-bit data bytes,
// so only these values make MIDI data bytes.
inline constexpr int kDataEntryMinimum = -8192;
inline constexpr int kDataEntryMaximum = 8191;

// The controllers the page sends besides data entry.
inline constexpr int kNrpnMsbController = 99;
inline constexpr int kNrpnLsbController = 98;
inline constexpr int kCardNrpnMsb = 127;  // the card's parameters are NRPN 127/n

struct Range {
  int minimum;
  int maximum;
  friend bool operator==(const Range&, const Range&) = default;
};

struct Parameter {
  int number;
  std::string_view name;  // shown as it is; the text before ':' is the number
  Range range;
};

inline constexpr std::array<Parameter, kParameterCount> kCatalogue{{
    {0, "00: LFO1 delay", {0, 5900}},
    {1, "01: LFO1 freq", {0, 127}},
    {2, "02: LFO2 delay", {0, 5900}},
    {3, "03: LFO2 freq", {0, 127}},
    {4, "04: Env1 delay", {0, 5900}},
    {5, "05: Env1 attack", {0, 5940}},
    {6, "06: Env1 hold", {0, 8191}},
    {7, "07: Env1 decay", {0, 5940}},
    {8, "08: Env1 sustain", {0, 127}},
    {9, "09: Env1 release", {0, 5940}},
    {10, "10: Env2 delay", {0, 5900}},
    {11, "11: Env2 attack", {0, 5940}},
    {12, "12: Env2 hold", {0, 8191}},
    {13, "13: Env2 decay", {0, 5940}},
    {14, "14: Env2 sustain", {0, 127}},
    {15, "15: Env2 release", {0, 5940}},
    {16, "16: Initial pitch", {-8192, 8192}},
    {17, "17: LFO1 to pitch", {-127, 127}},
    {18, "18: LFO2 to pitch", {-127, 127}},
    {19, "19: Env1 to pitch", {-127, 127}},
    {20, "20: LFO1 to volume", {0, 127}},
    {21, "21: Initial Filter", {0, 127}},
    {22, "22: Initial Resonance", {0, 127}},
    {23, "23: LFO1 to Filter", {0, 127}},
    {24, "24: Env1 to Filter", {-127, 127}},
    {25, "25: Chorus", {0, 255}},
    {26, "26: Reverb", {0, 255}},
}};

constexpr bool IsParameter(int number) { return number >= 0 && number < kParameterCount; }
// `number` must be a parameter (IsParameter).
constexpr const Parameter& ParameterOf(int number) { return kCatalogue[static_cast<std::size_t>(number)]; }

// The number a name label stands for: the text before the first ':' read as
// a decimal integer (an optional '-', then digits only). Nothing for a label
// without ':' or with anything else before it.
std::optional<int> NumberFromLabel(std::string_view label);

// What a slider carrying the parameter can take, and what reaches the
// output: the parameter's range within the data-entry range (so "16:
// Initial pitch" ends at 8191, not 8192).
Range OutputRange(int number);
// A value kept within OutputRange.
int ClampToOutput(int number, int value);

// ---- Per-keyboard values and NRPN.DAT sets ------------------------------------------

inline constexpr std::int16_t kNotSet = keyboard::kNrpnNotSet;
using Values = keyboard::NrpnValues;

inline constexpr const store::RecordFile& kSetFile = store::kNrpnFile;

// A keyboard's value as it may be sent and kept: kNotSet stays, anything
// else is kept within OutputRange.
std::int16_t KeepValue(int number, int value);

// The record of a set: the name (cut to 15 characters), then the 27 values
// as signed 16-bit little-endian numbers, each kept as KeepValue keeps it.
store::Record EncodeSet(std::string_view name, const Values& values);
// The 27 values of a set's record, each kept as KeepValue keeps it; nothing
// when the record is not a whole NRPN.DAT record.
std::optional<Values> DecodeSet(std::span<const std::uint8_t> record);

// ---- Conversions ---------------------------------------------------------------------

inline constexpr int kPitchBendMaximum = 16383;

// An incoming pitch bend 0..16383 as a value of the parameter: the wheel's
// centre 8192 at the range's centre, its ends at the range's ends, rounded
// half to even, then kept within OutputRange. A bend outside 0..16383 is
// taken as the nearer end.
int PitchBendToValue(int number, int bend);

// LDErange: "(" + minimum + "," + maximum + ")" of the parameter's range.
std::string RangeText(int number);

// An incoming controller value 0..127 scaled to the parameter's range: the
// integer part of (maximum - minimum) / 127 x value, plus -(maximum -
// minimum) / 2 for ranges that start below 0, then kept within
// OutputRange. A value outside 0..127 is taken as the nearer end.
int ControllerToValue(int number, int value);

}  // namespace vantel::nrpn
