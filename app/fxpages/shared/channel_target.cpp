/*
 * Brings a channel target's fields into their controls' ranges and works out which program line
 * stays selected after a refill.
 */
#include "app/fxpages/shared/channel_target.hpp"

#include <algorithm>

namespace vantel::fxpages {

ChannelTarget ClampTarget(const ChannelTarget& target, TargetRole role) {
  return ChannelTarget{
      .channel = kTargetChannelRange.Clamp(target.channel),
      .bank = kTargetBankRange.Clamp(target.bank),
      .program = kTargetProgramRange.Clamp(target.program),
      .note_shift = ShowsNoteShift(role) ? kTargetNoteShiftRange.Clamp(target.note_shift) : 0,
  };
}

int KeptProgramIndex(int selected, int line_count) {
  if (line_count <= 0 || selected < 0) return -1;
  return std::min(selected, line_count - 1);
}

}  // namespace vantel::fxpages
