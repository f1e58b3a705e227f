#pragma once

// The FX Manager page's fixed rules, free of any control: the built-in
// variation names, the reverb rows of RList ("name<TAB>XXXX"), how names are
// compared and stored, the .syx name a variation proposes, and the layout of
// the REVERB.DAT and CHORUS.DAT records and of FXWorkShop files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/store/record_store.hpp"
#include "card/emu8000_tables.hpp"

namespace vantel::fx_manager {

enum class EffectKind { Reverb, Chorus };

// The combo boxes begin with eight built-in variations; entry i >= 8 is
// record i - 8 of the kind's file.
inline constexpr int kBuiltInCount = 8;
inline constexpr int kReverbRowCount = 28;
// What the name dialog takes; the files keep as many characters.
inline constexpr int kNameLength = 20;

const store::RecordFile& FileOf(EffectKind kind);

// "Room 1" ... "Panning Delay", "Chorus 1" ... "Delay+Feedback", each with
// the Windows-1252 byte 0xAE ("®") after it.
std::vector<std::string> BuiltInEntries(EffectKind kind);

// -- Names ------------------------------------------------------------------

// The name as its file stores it: cut to the file's name capacity.
std::string StoredName(EffectKind kind, std::string_view name);
// Whether two entries name the same variation: their stored forms are
// equal when the letters A..Z are taken without regard to case (other
// letters, accented ones included, must match exactly).
bool SameName(EffectKind kind, std::string_view a, std::string_view b);
// The entry naming `name`, or -1.
int FindEntry(EffectKind kind, const std::vector<std::string>& entries, std::string_view name);

// The .syx file a variation proposes: its first 8 characters with each one
// other than ! - 0..9 @ A..Z a..z ~ replaced by "_", then ".syx"
// ("Room 1®" gives "Room_1_.syx").
std::string SyxFileNameFor(std::string_view entry);

// -- The reverb rows of RList -------------------------------------------------

// Four upper-case hexadecimal digits.
std::string Hex4(std::uint16_t value);
// "name<TAB>XXXX".
std::string ReverbRow(std::string_view name, std::uint16_t value);
// The row's text up to and including its first tab, followed by the value.
std::string RowWithValue(std::string_view row, std::uint16_t value);
// The name before the first tab.
std::string RowName(std::string_view row);
// The hexadecimal value after the first tab (0 when there is none).
std::uint16_t RowValue(std::string_view row);
// The 28 row names from the key names of [Reverb parameters]: key i names
// row i; rows the section does not name are "Parameter i". A tab inside a
// key name would split its row wrongly and becomes a blank.
std::vector<std::string> ReverbRowNames(const std::vector<std::string>& keys);

// -- Records ----------------------------------------------------------------

// What a custom chorus keeps: the three words and the two editable
// doublewords (doublewords 2 and 3 are always those of built-in chorus 0).
struct ChorusValues {
  std::array<std::uint16_t, 3> words{};
  std::array<std::uint32_t, 2> doublewords{};
  friend bool operator==(const ChorusValues&, const ChorusValues&) = default;
};

// 77 bytes: the name, then the 28 words little-endian.
store::Record ReverbRecord(std::string_view name, const card::ReverbBlock& words);
// nullopt for a record of another size.
std::optional<card::ReverbBlock> ReverbWordsOf(std::span<const std::uint8_t> record);
// 35 bytes: the name, the 3 words, the 2 doublewords, little-endian.
store::Record ChorusRecord(std::string_view name, const ChorusValues& values);
std::optional<ChorusValues> ChorusValuesOf(std::span<const std::uint8_t> record);

// -- Imported files -------------------------------------------------------------

// What the first 7 bytes of an imported file say it is.
enum class ImportKind { FxWorkshopChorus, FxWorkshopReverb, SysExReverb, SysExChorus, Unknown };
ImportKind ImportKindOf(std::span<const std::uint8_t> contents);

// FXWorkShop files hold their little-endian words from offset 8 on (byte 7
// means nothing to this program): 5 for a chorus, 28 for a reverb. nullopt
// when the file is too short to hold them.
std::optional<std::array<std::uint16_t, 5>> FxWorkshopChorusWords(std::span<const std::uint8_t> contents);
std::optional<card::ReverbBlock> FxWorkshopReverbWords(std::span<const std::uint8_t> contents);

// A special-SysEx file's contents up to and including the first F7 after
// its 7-byte header: further messages or bytes after it are no part of the
// setting. The contents unchanged when there is no F7.
std::span<const std::uint8_t> FirstSysExMessage(std::span<const std::uint8_t> contents);

}  // namespace vantel::fx_manager
