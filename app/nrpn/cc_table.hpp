#pragma once

// The CC-to-NRPN table: up to 27 incoming controller numbers, each mapped
// to one of the card's NRPNs, kept in VANTEL.INI [CC Conversion] as keys
// "CC" + the controller as three digits, the value the NRPN number.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/settings/settings_file.hpp"

namespace vantel::nrpn {

inline constexpr std::size_t kMaxConversions = 27;
inline constexpr int kMinController = 1;
inline constexpr int kMaxController = 127;

struct CcEntry {
  int controller;  // 1..127
  int nrpn;        // 0..26
  friend bool operator==(const CcEntry&, const CcEntry&) = default;
};

// The entries in the order they were loaded or listed; a lookup takes the
// first entry for the controller.
class CcTable {
 public:
  CcTable() = default;
  // At most kMaxConversions entries are kept.
  explicit CcTable(std::vector<CcEntry> entries);

  const std::vector<CcEntry>& Entries() const { return entries_; }
  std::optional<int> NrpnFor(int controller) const;

 private:
  std::vector<CcEntry> entries_;
};

// What loading [CC Conversion] found.
struct CcLoad {
  CcTable table;
  // Keys that could not be taken: characters 3..5 of the key not a
  // controller number 1..127, a value that is an NRPN outside 0..26, or a
  // controller already taken by an earlier key (it could never convert).
  std::size_t skipped = 0;
  // Good keys beyond the first kMaxConversions.
  std::size_t beyond_limit = 0;
};

// The keys of [CC Conversion] in file order. A value that is not a number
// reads as 26.
CcLoad LoadCcTable(const settings::SettingsFile& file);
// The message for the lines a load left out; empty when it took them all.
std::string SkippedLinesMessage(const CcLoad& load);

// Erases [CC Conversion] and writes one key per entry. Throws
// settings::SettingsError when the file cannot be written.
void StoreCcTable(settings::SettingsFile& file, const CcTable& table);

// The key of a controller: "CC" + three digits.
std::string CcKey(int controller);

}  // namespace vantel::nrpn
