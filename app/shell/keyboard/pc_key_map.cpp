/*
 * Holds one constant table that ties virtual keys to a keyboard and a semitone offset, and answers
 * lookups in it. FindPcKey searches the same entries that PcKeyMap exposes, so the two cannot
 * disagree. Nothing changes the table at run time.
 */
#include "app/shell/keyboard/pc_key_map.hpp"

#include <algorithm>
#include <array>

namespace vantel::keyboard {
namespace {

constexpr KeyboardId kUp = KeyboardId::Upper;
constexpr KeyboardId kLo = KeyboardId::Lower;
// Marks a key that belongs to a set but plays nothing; offset 0 would not do, as Q and Z play it.
constexpr std::optional<int> kSilent = std::nullopt;

// In the order of the notes they play; the keys without offset at the end
// of their set.
constexpr std::array<PcKey, 47> kMap{{
    {kVkBackquote, kUp, -3, "`"},
    {'1', kUp, -1, "1"},
    {'Q', kUp, 0, "Q"},
    {'2', kUp, 1, "2"},
    {'W', kUp, 2, "W"},
    {'3', kUp, 3, "3"},
    {'E', kUp, 4, "E"},
    {'R', kUp, 5, "R"},
    {'5', kUp, 6, "5"},
    {'T', kUp, 7, "T"},
    {'6', kUp, 8, "6"},
    {'Y', kUp, 9, "Y"},
    {'7', kUp, 10, "7"},
    {'U', kUp, 11, "U"},
    {'I', kUp, 12, "I"},
    {'9', kUp, 13, "9"},
    {'O', kUp, 14, "O"},
    {'0', kUp, 15, "0"},
    {'P', kUp, 16, "P"},
    {kVkOpenBracket, kUp, 17, "["},
    {kVkEquals, kUp, 18, "="},
    {kVkCloseBracket, kUp, 19, "]"},
    {kVkBackslash, kUp, 20, "\\"},
    {'4', kUp, kSilent, "4"},
    {'8', kUp, kSilent, "8"},
    {kVkMinus, kUp, kSilent, "-"},

    {'A', kLo, -1, "A"},
    {'Z', kLo, 0, "Z"},
    {'S', kLo, 1, "S"},
    {'X', kLo, 2, "X"},
    {'D', kLo, 3, "D"},
    {'C', kLo, 4, "C"},
    {'V', kLo, 5, "V"},
    {'G', kLo, 6, "G"},
    {'B', kLo, 7, "B"},
    {'H', kLo, 8, "H"},
    {'N', kLo, 9, "N"},
    {'J', kLo, 10, "J"},
    {'M', kLo, 11, "M"},
    {kVkComma, kLo, 12, ","},
    {'L', kLo, 13, "L"},
    {kVkPeriod, kLo, 14, "."},
    {kVkSemicolon, kLo, 15, ";"},
    {kVkSlash, kLo, 16, "/"},
    {'F', kLo, kSilent, "F"},
    {'K', kLo, kSilent, "K"},
    {kVkQuote, kLo, kSilent, "'"},
}};

// Compares each pair once. Entries missing from the 47 would be zero-filled, so two or more of
// them would share key 0 and fail here as well.
constexpr bool KeysAreUnique() {
  for (std::size_t i = 0; i < kMap.size(); ++i) {
    for (std::size_t j = i + 1; j < kMap.size(); ++j) {
      if (kMap[i].virtual_key == kMap[j].virtual_key) return false;
    }
  }
  return true;
}
static_assert(KeysAreUnique());

}  // namespace

std::span<const PcKey> PcKeyMap() { return kMap; }

// An empty result means the key is in neither set, while '4' gives an entry whose offset is empty,
// so callers must test both levels.
std::optional<PcKey> FindPcKey(std::uint16_t virtual_key) {
  const auto found = std::find_if(kMap.begin(), kMap.end(),
                                  [&](const PcKey& key) { return key.virtual_key == virtual_key; });
  if (found == kMap.end()) return std::nullopt;
  return *found;
}

}  // namespace vantel::keyboard
