#pragma once

// The Pseudo-Echo page's small decisions as plain functions: its controls'
// ranges and labels, which channels the repeats get, the ChnList lines and
// the 57-byte payload of a PSECHO.DAT record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/fxpages/shared/channel_target.hpp"
#include "app/shell/store/record_store.hpp"

namespace vantel::fxpages::echo {

// One entry of the echo channel table, laid out as the engine reads it.
struct EchoEntry {
  std::uint8_t channel = 0;  // 0..15
  std::int8_t note_shift = 0;
  std::uint8_t bank = 0;
  std::uint8_t program = 0;
  std::uint8_t pan = 64;
  friend bool operator==(const EchoEntry&, const EchoEntry&) = default;
};
static_assert(sizeof(EchoEntry) == 5);

inline constexpr std::size_t kTableEntries = 16;  // what the table holds
inline constexpr int kMaxEchoes = 12;             // what the page uses
using EchoTable = std::array<EchoEntry, kTableEntries>;

// The card's drum channel (MIDI channel 10): a repeat there would sound as
// percussion, so repeats are given it only when nothing else is free.
inline constexpr int kDrumChannel = 9;

enum class EchoSlider { Init, Next, Delay };

struct SliderInfo {
  IntRange range;
  int initial;
  int double_click;       // what a double-click on the thumb sets
  std::string_view label;  // directly followed by the value
};
inline constexpr std::array<SliderInfo, 3> kSliders{{
    {{-50, 100}, 35, 0, "Initial:"},
    {{-50, 100}, 10, 0, "Next:"},
    {{0, 1000}, 110, 110, "Delay:"},
}};
constexpr const SliderInfo& InfoOf(EchoSlider slider) { return kSliders[static_cast<std::size_t>(slider)]; }

inline constexpr IntRange kEchoesRange{1, kMaxEchoes};  // Echochs
inline constexpr int kInitialEchoes = 6;

// "Initial:35", "Next:-5", "Delay:110".
std::string SliderLabel(EchoSlider slider, int value);
// "Source channel:  " and the channel 1..16.
std::string SourceLabel(int source_channel);

// The lowest `count` channels, in rising order, that are neither the
// source nor a keyboard channel (all 0..15); the drum channel only when no
// other is free.
std::array<int, kMaxEchoes> FreeChannels(int source, int upper, int lower, int count);

// Entries among the first kMaxEchoes that name the source or a keyboard
// channel get the lowest channels that no other of them uses and that are
// neither (nor the drum channel while another is free).
void ReassignReservedChannels(std::span<EchoEntry> entries, int source, int upper, int lower);

// A ChnList line: the channel + 1 padded to 3, four blanks, a tab, the note
// shift padded to 4, a tab, the bank padded to 3, a tab, and the program's
// name cut to 30 characters.
std::string EchoLine(const EchoEntry& entry, std::string_view program_name);

// ---- PSECHO.DAT --------------------------------------------------------------------

inline constexpr const store::RecordFile& kEchoFile = store::kEchoFile;
inline constexpr std::size_t kPayloadSize = 57;
static_assert(kEchoFile.PayloadSize() == kPayloadSize);

// What a record holds besides its name.
struct EchoSettings {
  int init = 35;
  int next = 10;
  int delay = 110;
  bool panned = true;
  int echoes = kInitialEchoes;
  bool use_table = false;
  friend bool operator==(const EchoSettings&, const EchoSettings&) = default;
};

struct StoredEntry {
  int channel = 0;
  int note_shift = 0;
  int bank = 0;
  int program = 0;
  friend bool operator==(const StoredEntry&, const StoredEntry&) = default;
};

// A payload read back, each value present only when it lies in what its
// control can show (sliders and the spin within their ranges, booleans 0
// or 1, entries with channel 0..15, note shift -127..127, bank and program
// 0..127): a file not written by this page cannot put a value on a control
// or a byte on the wire that the page could not have produced.
struct StoredEcho {
  std::optional<int> init, next, delay;
  std::optional<bool> panned;
  std::optional<int> echoes;
  std::optional<bool> use_table;
  std::array<std::optional<StoredEntry>, kMaxEchoes> entries;
};

// Whether every value of the payload could be used.
bool AllValid(const StoredEcho& stored);

void EncodeEchoPayload(const EchoSettings& settings, std::span<const EchoEntry> table, std::span<std::uint8_t> payload);
StoredEcho DecodeEchoPayload(std::span<const std::uint8_t> payload);

}  // namespace vantel::fxpages::echo
