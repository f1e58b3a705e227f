#pragma once

// TfrmCTarget's decisions, kept out of the dialog so they can be checked
// without widgets: the ranges of its controls, its caption per role, and
// which program line stays selected when CTBank changes.

#include <string_view>

#include "app/fxpages/shared/fx_links.hpp"

namespace vantel::fxpages {

struct IntRange {
  int minimum;
  int maximum;
  constexpr int Clamp(int value) const { return value < minimum ? minimum : (value > maximum ? maximum : value); }
  constexpr bool Holds(int value) const { return value >= minimum && value <= maximum; }
};

inline constexpr IntRange kTargetChannelRange{1, 16};     // CTChan
inline constexpr IntRange kTargetBankRange{0, 127};       // CTBank
inline constexpr IntRange kTargetProgramRange{0, 127};    // CTInstr's item index
inline constexpr IntRange kTargetNoteShiftRange{-127, 127};  // SNShift

inline constexpr std::string_view kSettingsCaption = "Settings";
inline constexpr std::string_view kTargetSettingsCaption = "Target Settings";

constexpr std::string_view TargetCaption(TargetRole role) {
  return role == TargetRole::Settings ? kSettingsCaption : kTargetSettingsCaption;
}
// SNShift and its label LNShift are shown in the Settings role only.
constexpr bool ShowsNoteShift(TargetRole role) { return role == TargetRole::Settings; }

// Every field within its control's range; the Target Settings role has no
// note shift, so it comes back as 0 there.
ChannelTarget ClampTarget(const ChannelTarget& target, TargetRole role);

// The CTInstr line to select after refilling it with `line_count` lines:
// the same item index as before, within the new list; -1 for an empty list
// or when nothing was selected.
int KeptProgramIndex(int selected, int line_count);

}  // namespace vantel::fxpages
