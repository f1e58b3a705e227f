// TfrmCTarget's decisions without the dialog: the ranges its controls keep
// and the program line kept when the bank changes.

#include <gtest/gtest.h>

#include "app/fxpages/shared/channel_target.hpp"

namespace vantel::fxpages {
namespace {

// Channels are kept to 1..16, bank and program to 0..127 and the note shift to -127..127, so -128
// becomes -127. Under TargetSettings the shift is forced to 0 even when it is in range: 12 comes
// back as 0.
TEST(ChannelTargetRules, EveryFieldIsKeptWithinItsControlsRange) {
  struct Row {
    ChannelTarget in;
    TargetRole role;
    ChannelTarget out;
  };
  const Row rows[] = {
      {{1, 0, 0, 0}, TargetRole::Settings, {1, 0, 0, 0}},
      {{16, 127, 127, 127}, TargetRole::Settings, {16, 127, 127, 127}},
      {{0, -1, -5, -128}, TargetRole::Settings, {1, 0, 0, -127}},
      {{17, 128, 300, 200}, TargetRole::Settings, {16, 127, 127, 127}},
      // The chord target has no note shift.
      {{5, 3, 7, 12}, TargetRole::TargetSettings, {5, 3, 7, 0}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ClampTarget(row.in, row.role), row.out)
        << row.in.channel << "/" << row.in.bank << "/" << row.in.program << "/" << row.in.note_shift;
  }
}

TEST(ChannelTargetRules, TheRoleNamesTheCaptionAndShowsTheShiftInSettingsOnly) {
  EXPECT_EQ(TargetCaption(TargetRole::Settings), "Settings");
  EXPECT_EQ(TargetCaption(TargetRole::TargetSettings), "Target Settings");
  EXPECT_TRUE(ShowsNoteShift(TargetRole::Settings));
  EXPECT_FALSE(ShowsNoteShift(TargetRole::TargetSettings));
}

TEST(ChannelTargetRules, ARefilledProgramListKeepsTheItemIndex) {
  struct Row {
    int selected, lines, kept;
  };
  const Row rows[] = {{0, 128, 0}, {57, 128, 57}, {127, 128, 127}, {100, 40, 39}, {5, 0, -1}, {-1, 128, -1}};
  for (const Row& row : rows) {
    EXPECT_EQ(KeptProgramIndex(row.selected, row.lines), row.kept) << row.selected << " of " << row.lines;
  }
}

}  // namespace
}  // namespace vantel::fxpages
