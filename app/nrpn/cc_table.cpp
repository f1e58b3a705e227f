/*
 * Converts the controller-to-NRPN table between the settings section and memory. Loading takes the
 * controller from each key's name and the NRPN from its value, and counts the lines it can't keep;
 * SkippedLinesMessage turns those counts into text for the user. Storing rewrites the whole
 * section, with CcKey building the names that ControllerOfKey can read back.
 */
#include "app/nrpn/cc_table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "app/nrpn/nrpn_rules.hpp"
#include "app/shell/settings/settings_keys.hpp"

namespace vantel::nrpn {
namespace {

namespace keys = settings::cc_conversion;

// Characters 3..5 of the key (counting from 1), as the stored form puts the
// controller there; nothing unless they are decimal digits only.
std::optional<int> ControllerOfKey(std::string_view key) {
  // A shorter key has no digit to read, and substr would throw on one of fewer than two
  // characters.
  if (key.size() < 3) return std::nullopt;
  // Fewer than three digits will do, so "CC7" and "CC007" both mean controller 7 and the second of
  // them counts as a duplicate. Characters after the fifth are ignored.
  const std::string_view digits = key.substr(2, 3);
  if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int controller = 0;
  // One to three decimal digits are certain by now, so the conversion can neither fail nor
  // overflow.
  std::from_chars(digits.data(), digits.data() + digits.size(), controller);
  if (controller < kMinController || controller > kMaxController) return std::nullopt;
  return controller;
}

}  // namespace

CcTable::CcTable(std::vector<CcEntry> entries) : entries_(std::move(entries)) {
  // The surplus is cut from the end, so the earlier entries win.
  if (entries_.size() > kMaxConversions) entries_.resize(kMaxConversions);
}

std::optional<int> CcTable::NrpnFor(int controller) const {
  const auto found = std::ranges::find(entries_, controller, &CcEntry::controller);
  if (found == entries_.end()) return std::nullopt;
  return found->nrpn;
}

CcLoad LoadCcTable(const settings::SettingsFile& file) {
  CcLoad load;
  std::vector<CcEntry> entries;
  for (const std::string& key : file.ListKeys(keys::kSection)) {
    const std::optional<int> controller = ControllerOfKey(key);
    const int number = file.ReadInteger(keys::kSection, key, keys::kNotANumber);
    const bool taken = controller && std::ranges::find(entries, *controller, &CcEntry::controller) != entries.end();
    // Tested before the limit, so an unusable line counts as skipped even when the table is full,
    // and beyond_limit counts only lines that were refused for lack of room.
    if (!controller || !IsParameter(number) || taken) {
      ++load.skipped;
    } else if (entries.size() == kMaxConversions) {
      ++load.beyond_limit;
    } else {
      entries.push_back({*controller, number});
    }
  }
  load.table = CcTable(std::move(entries));
  return load;
}

std::string SkippedLinesMessage(const CcLoad& load) {
  std::string text;
  const auto lines = [](std::size_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines");
  };
  if (load.skipped > 0) {
    text = lines(load.skipped) + " of [" + std::string(keys::kSection) +
           "] in VANTEL.INI could not be used and " + (load.skipped == 1 ? "was" : "were") +
           " skipped: each line must be \"CC\" with a controller 001..127 and an NRPN 0..26, "
           "one line per controller.";
  }
  if (load.beyond_limit > 0) {
    // The separator is added only when both sentences appear; with both counts at zero the text
    // stays empty.
    if (!text.empty()) text += "\r";
    text += lines(load.beyond_limit) + " beyond the first " + std::to_string(kMaxConversions) +
            " conversions " + (load.beyond_limit == 1 ? "was" : "were") + " left out.";
  }
  return text;
}

void StoreCcTable(settings::SettingsFile& file, const CcTable& table) {
  // Writing alone would leave the keys of removed controllers, and lines that were skipped on
  // loading, in the section.
  file.EraseSection(keys::kSection);
  for (const CcEntry& entry : table.Entries()) file.WriteInteger(keys::kSection, CcKey(entry.controller), entry.nrpn);
}

std::string CcKey(int controller) {
  char digits[8];
  // The clamp holds the number to three digits, which fit the buffer; 7 becomes "007".
  std::snprintf(digits, sizeof digits, "%03d", std::clamp(controller, 0, 999));
  return std::string(keys::kKeyPrefix) + digits;
}

}  // namespace vantel::nrpn
