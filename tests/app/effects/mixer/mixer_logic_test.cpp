// The Mixer page's logic on the recording port model: which mixer registers
// each control writes, and in what order; what start-up reads; the saved
// settings of MIXER.DAT byte for byte; the .syx file; and what the user is
// told when the card cannot be reached.

#include <gmock/gmock.h>

#include "tests/app/effects/mixer/mixer_fixture.hpp"

namespace vantel::mixer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using W = RegisterWrite;
using Writes = std::vector<RegisterWrite>;

// ---- The sliders, the switches and the gain ---------------------------------------------

TEST_F(MixerLogicTest, EachAnalogueSliderWritesItsRegisterPairAtOnceAndShowsItsValue) {
  // Each case pairs one slider position with the whole list of register writes it must cause, so
  // an extra, missing or reordered write fails the comparison as surely as a wrong byte does.
  struct Case {
    MixerSlider slider;
    int value;
    Writes expected;
  };
  // The slider value sits in the top bits of the register byte. Master, Dac and Midi run to 31 and
  // are shifted by 3, so 20 becomes 0xA0; Treble and Bass run to 15 and are shifted by 4, so 7
  // becomes 0x70. Both registers of a pair get the same byte, the lower register number first. The
  // closing Master case brings that slider back from 31 to 0, so silence is written like any other
  // level.
  const Case cases[] = {
      {MixerSlider::Master, 31, {{0x30, 0xF8}, {0x31, 0xF8}}},
      {MixerSlider::Treble, 15, {{0x44, 0xF0}, {0x45, 0xF0}}},
      {MixerSlider::Bass, 7, {{0x46, 0x70}, {0x47, 0x70}}},
      {MixerSlider::Dac, 20, {{0x32, 0xA0}, {0x33, 0xA0}}},
      {MixerSlider::Midi, 1, {{0x34, 0x08}, {0x35, 0x08}}},
      {MixerSlider::Master, 0, {{0x30, 0x00}, {0x31, 0x00}}},
  };
  for (const Case& c : cases) {
    mixer_.SliderValueChange(c.slider, c.value);
    // TakeWrites empties the port log as it reads it, so each pass of the loop sees the writes of
    // its own case alone. The slider's name is streamed in to tell which case failed.
    EXPECT_EQ(TakeWrites(), c.expected) << InfoOf(c.slider).slider;
    EXPECT_EQ(view_.Label(c.slider), std::to_string(c.value));
  }
  EXPECT_THAT(host_.equalizer_sends, IsEmpty());
  EXPECT_THAT(host_.messages, IsEmpty());
}

// The host's ApplyEqAndEffects reads both tones back from mixer_ through the pointer set in the
// fixture's constructor. The pairs are (bass, treble), so the first call records {0, 9} while the
// bass still stands at 0, and the second {2, 9}.
TEST_F(MixerLogicTest, TheDigitalToneSlidersSendTheEqualiserAndTouchNoMixerRegister) {
  mixer_.STrebleValueChange(9);
  mixer_.SBassValueChange(2);
  EXPECT_THAT(TakeWrites(), IsEmpty());
  // ApplyEqAndEffects finds the new value already on the slider.
  EXPECT_THAT(host_.equalizer_sends, ElementsAre(std::pair{0, 9}, std::pair{2, 9}));
  EXPECT_EQ(view_.Label(MixerSlider::DigitalTreble), "9");
  EXPECT_EQ(view_.Label(MixerSlider::DigitalBass), "2");
  EXPECT_EQ(mixer_.DigitalTreble(), 9);
  EXPECT_EQ(mixer_.DigitalBass(), 2);
}

// Register 0x3C holds the switches of both inputs: 0x18 are the line's bits and 0x06 the CD's.
// Each change to the line must carry the CD bits through untouched, hence 0x06 to 0x1E when the
// line comes on and back to 0x06 when it goes off.
TEST_F(MixerLogicTest, LineFrom5To0WritesTheLevelThenClearsTheLineBitsAndFrom0To3SetsThem) {
  ports_.Mixer().SetRegister(0x3C, 0x06);  // CD on, line off
  mixer_.SLineInValueChange(5);
  // The level pair comes first (5 << 3 is 0x28), then the switch byte. The switch follows only
  // because the slider left 0.
  EXPECT_EQ(TakeWrites(), (Writes{{0x38, 0x28}, {0x39, 0x28}, {0x3C, 0x1E}}));
  EXPECT_TRUE(view_.line_in_down);

  mixer_.SLineInValueChange(0);
  EXPECT_EQ(TakeWrites(), (Writes{{0x38, 0x00}, {0x39, 0x00}, {0x3C, 0x06}}));
  EXPECT_FALSE(view_.line_in_down);

  mixer_.SLineInValueChange(3);
  EXPECT_EQ(TakeWrites(), (Writes{{0x38, 0x18}, {0x39, 0x18}, {0x3C, 0x1E}}));
  // A level that keeps the input on leaves the switch alone.
  mixer_.SLineInValueChange(7);
  EXPECT_EQ(TakeWrites(), (Writes{{0x38, 0x38}, {0x39, 0x38}}));
  EXPECT_EQ(view_.Label(MixerSlider::LineIn), "7");
}

TEST_F(MixerLogicTest, PressingCdUpWhileItsLevelIs20ClearsTheCdBitsButLeavesTheLevel) {
  mixer_.SCDValueChange(20);
  EXPECT_EQ(TakeWrites(), (Writes{{0x36, 0xA0}, {0x37, 0xA0}, {0x3C, 0x06}}));
  // The line's bits are set in the model directly, which leaves no trace in the port log. The
  // click then has to start from the byte the register holds now: 0x1E without the CD's 0x06 is
  // 0x18. Had the page used a remembered byte, the line would be switched off along with the CD.
  ports_.Mixer().SetRegister(0x3C, 0x1E);
  mixer_.kCDClick(false);
  EXPECT_EQ(TakeWrites(), (Writes{{0x3C, 0x18}}));
  EXPECT_EQ(Register(0x36), 0xA0);
  EXPECT_EQ(mixer_.Values()[MixerSlider::CD], 20);
  EXPECT_FALSE(mixer_.Values().cd_down);
  // The button switches the input independently of the level, both ways.
  mixer_.kLineInClick(true);
  // The line is already on in the register, yet the click writes the same 0x18 again; a button
  // press is written even when it changes no bit. The line's level is still 0 here, and unlike the
  // slider the button does not care.
  EXPECT_EQ(TakeWrites(), (Writes{{0x3C, 0x18}}));
  mixer_.kLineInClick(false);
  EXPECT_EQ(TakeWrites(), (Writes{{0x3C, 0x00}}));
}

TEST_F(MixerLogicTest, TheGainStepsThroughX1X2X4X8AndDoesNothingAtTheEnds) {
  mixer_.SGainDownClick();  // at x1
  EXPECT_THAT(TakeWrites(), IsEmpty());
  EXPECT_EQ(view_.gain, "x1");
  // The gain occupies the top two bits of its register as a power of two: x2 is 1 << 6, x4 is 2 <<
  // 6 and x8 is 3 << 6. Registers 0x41 and 0x42 always receive the same byte in these steps.
  const std::vector<std::pair<std::string, std::uint8_t>> up{{"x2", 0x40}, {"x4", 0x80}, {"x8", 0xC0}};
  for (const auto& [text, byte] : up) {
    mixer_.SGainUpClick();
    EXPECT_EQ(view_.gain, text);
    EXPECT_EQ(TakeWrites(), (Writes{{0x41, byte}, {0x42, byte}}));
  }
  mixer_.SGainUpClick();  // at x8
  EXPECT_THAT(TakeWrites(), IsEmpty());
  EXPECT_EQ(view_.gain, "x8");
  mixer_.SGainDownClick();
  EXPECT_EQ(view_.gain, "x4");
  EXPECT_EQ(TakeWrites(), (Writes{{0x41, 0x80}, {0x42, 0x80}}));
}

TEST_F(MixerLogicTest, DoubleClicksPutTheToneBackAndWriteOnlyWhenThatChangesSomething) {
  // The sliders start at 0 in this fixture, so the first double click on each is a real change to
  // the middle position 8, written as 8 << 4 = 0x80. The repeat below finds the slider at 8 and
  // writes nothing.
  mixer_.sldTrebleThumbDblClick();
  mixer_.sldBassThumbDblClick();
  EXPECT_EQ(TakeWrites(), (Writes{{0x44, 0x80}, {0x45, 0x80}, {0x46, 0x80}, {0x47, 0x80}}));
  mixer_.sldTrebleThumbDblClick();
  EXPECT_THAT(TakeWrites(), IsEmpty());

  mixer_.STrebleValueChange(9);
  host_.equalizer_sends.clear();
  mixer_.STrebleThumbDblClick();
  EXPECT_EQ(view_.Slider(MixerSlider::DigitalTreble), 6);
  EXPECT_EQ(view_.Label(MixerSlider::DigitalTreble), "6");
  // The digital tone's rest position is 6, not the 8 of the analogue pair. The list was cleared
  // after the move to 9, so this one send belongs to the double click.
  EXPECT_EQ(host_.equalizer_sends.size(), 1u);
  mixer_.STrebleThumbDblClick();  // at 6 already
  mixer_.SBassValueChange(6);
  mixer_.SBassThumbDblClick();
  EXPECT_EQ(host_.equalizer_sends.size(), 2u) << "only the bass's own change sent it again";
  EXPECT_THAT(TakeWrites(), IsEmpty());
}

// ---- Start-up and activation -------------------------------------------------------------

TEST_F(MixerLogicTest, StartUpReadsTheSwitchesIntoTheButtonsThenAssignsEverySliderFromTheCard) {
  // Only the left register reaches the slider: 24 is shown, and because the slider moves from 0 to
  // 24 its handler writes 24 << 3 = 0xC0 to both sides, replacing the right side's 10.
  SetRegisters(card::MixerChannel::Master, 24 << 3, 10 << 3);  // left and right differ
  SetRegisters(card::MixerChannel::Voice, 20 << 3, 20 << 3);
  SetRegisters(card::MixerChannel::Treble, 9 << 4, 9 << 4);
  SetRegisters(card::MixerChannel::CD, 7 << 3, 7 << 3);
  ports_.Mixer().SetRegister(0x42, 0x60);  // x2 with bit 5 set
  ports_.Mixer().SetRegister(0x3C, 0x18);  // line on at level 0, CD off at level 7
  mixer_.RestoreDigitalTone(9, 4);

  mixer_.ReadMixerIntoPage();
  // Both registers of a channel end at the left value; MIDI and bass stay 0
  // and are not written; the line keeps its switch; the CD's level switches
  // it on.
  EXPECT_EQ(TakeWrites(), (Writes{{0x30, 0xC0}, {0x31, 0xC0}, {0x32, 0xA0}, {0x33, 0xA0}, {0x44, 0x90},
                                  {0x45, 0x90}, {0x36, 0x38}, {0x37, 0x38}, {0x3C, 0x1E}}));
  // The array follows the order of MixerSlider: master, treble, bass, DAC, MIDI, digital treble,
  // digital bass, line, CD. The restored tone of 9 and 4 therefore stands in the sixth and seventh
  // places.
  EXPECT_EQ(view_.sliders, (std::array<int, kSliderCount>{24, 9, 0, 20, 0, 9, 4, 0, 7}));
  EXPECT_EQ(view_.Label(MixerSlider::Master), "24");
  EXPECT_EQ(view_.gain, "x2");
  EXPECT_TRUE(view_.line_in_down);
  EXPECT_TRUE(view_.cd_down);
  EXPECT_THAT(host_.equalizer_sends, IsEmpty()) << "the equaliser is not sent at start-up";
  EXPECT_THAT(host_.messages, IsEmpty());

  // Activation reads the card again: nothing differs, nothing is written.
  mixer_.RefreshMixerPage();
  EXPECT_THAT(TakeWrites(), IsEmpty());
  // Another program switched the line off and moved the master meanwhile.
  ports_.Mixer().SetRegister(0x3C, 0x06);
  SetRegisters(card::MixerChannel::Master, 12 << 3, 12 << 3);
  mixer_.RefreshMixerPage();
  // Taking over the new level moves the slider from 24 to 12, so the handler writes 12 << 3 = 0x60
  // back even though the card already holds it. The line's switch is only read into the button,
  // and the CD slider still matches at 7, so 0x3C is not written.
  EXPECT_EQ(TakeWrites(), (Writes{{0x30, 0x60}, {0x31, 0x60}}));
  EXPECT_FALSE(view_.line_in_down);
  EXPECT_EQ(view_.Slider(MixerSlider::Master), 12);
}

TEST_F(MixerLogicTest, AGainReadWithBit5SetIsShownAsTheGainTheCardApplies) {
  // Only the top two bits count, so each pair of bytes that differ in bit 5 alone must show the
  // same gain. The page reads the gain from register 0x42; 0x41 is left at its initial value
  // throughout.
  const std::vector<std::pair<std::uint8_t, std::string>> cases{
      {0x00, "x1"}, {0x20, "x1"}, {0x40, "x2"}, {0x60, "x2"}, {0x80, "x4"}, {0xA0, "x4"}, {0xC0, "x8"}, {0xE0, "x8"}};
  for (const auto& [byte, text] : cases) {
    ports_.Mixer().SetRegister(0x42, byte);
    mixer_.ReadMixerIntoPage();
    EXPECT_EQ(view_.gain, text) << int(byte);
  }
  EXPECT_THAT(TakeWrites(), IsEmpty()) << "the gain is only shown";
  ports_.Mixer().SetRegister(0x42, 0x60);
  mixer_.ReadMixerIntoPage();
  mixer_.SGainUpClick();
  EXPECT_EQ(view_.gain, "x4");
  // Stepping up from 0x60 starts at x2 and writes the plain byte for x4, so the stray bit 5 is not
  // carried along, and both sides are brought to the same gain.
  EXPECT_EQ(TakeWrites(), (Writes{{0x41, 0x80}, {0x42, 0x80}}));
}

TEST_F(MixerLogicTest, TheDigitalToneFromTheSettingsIsOnlyShownWithinItsRange) {
  // The arguments are treble, then bass. The digital sliders run from 0 to 11, so 15 is pulled
  // down to 11 and -2 up to 0.
  mixer_.RestoreDigitalTone(15, -2);
  EXPECT_EQ(view_.Slider(MixerSlider::DigitalTreble), 11);
  EXPECT_EQ(view_.Label(MixerSlider::DigitalTreble), "11");
  EXPECT_EQ(view_.Slider(MixerSlider::DigitalBass), 0);
  EXPECT_EQ(mixer_.DigitalTreble(), 11);
  EXPECT_THAT(host_.equalizer_sends, IsEmpty());
  EXPECT_THAT(TakeWrites(), IsEmpty());
}

TEST_F(MixerLogicTest, ThePresetListShowsMixerDatsNamesInFileOrderWithNothingSelected) {
  mixer_.FillPresetList();
  EXPECT_THAT(view_.presets, IsEmpty());
  // Records are 26 bytes long. The two trailing bytes would read as a one-letter name, but they do
  // not fill a record, so no third entry may appear.
  WriteFile(Concat({Record("Night", {}), Record("Morning", {}), {1, 'X'}}));  // a partial record at the end
  // An old selection is put in place first, so the -1 checked below shows that filling the list
  // clears it rather than merely finding it unset.
  view_.preset_index = 0;
  mixer_.FillPresetList();
  EXPECT_THAT(view_.presets, ElementsAre("Night", "Morning"));
  EXPECT_EQ(view_.preset_index, -1);
  EXPECT_THAT(host_.messages, IsEmpty());
}

// ---- Recalling a saved setting ------------------------------------------------------------

TEST_F(MixerLogicTest, RecallingValuesEqualToTheSlidersWritesOnlyTheGain) {
  // A record stores the gain between the digital bass and the line level, so its ten bytes are not
  // in the same positions as the nine sliders passed to Arrange. Here the 2 in the eighth place is
  // the gain, and the last two zeros are line and CD.
  WriteFile(Record("Same", {24, 8, 8, 20, 26, 6, 6, 2, 0, 0}));
  mixer_.FillPresetList();
  Arrange({24, 8, 8, 20, 26, 6, 6, 0, 0}, 2);
  view_.SetPresetIndex(0);
  mixer_.cmbMixerChange();
  // The gain is written on every recall, even when it already stands at the recalled value, while
  // a slider writes only when it moves.
  EXPECT_EQ(TakeWrites(), (Writes{{0x41, 0x40}, {0x42, 0x40}}));
  EXPECT_THAT(host_.equalizer_sends, IsEmpty());
}

TEST_F(MixerLogicTest, RecallingWritesWhatDiffersInRecordOrderWithTheGainBeforeTheInputs) {
  WriteFile(Concat({Record("Other", {}), Record("Evening", {20, 8, 10, 31, 31, 9, 6, 4, 0, 12})}));
  mixer_.FillPresetList();
  // Arrange clears the log but not the registers: taking the line to 5 leaves its bits set in
  // 0x3C. That is why the recall's first switch byte is 0x00, as the line goes to 0, and the
  // second 0x06, as the CD rises to 12.
  Arrange({31, 8, 8, 31, 31, 6, 6, 5, 0}, 1);
  view_.SetPresetIndex(1);
  mixer_.cmbMixerChange();
  EXPECT_EQ(TakeWrites(), (Writes{{0x30, 0xA0}, {0x31, 0xA0}, {0x46, 0xA0}, {0x47, 0xA0}, {0x41, 0x80},
                                  {0x42, 0x80}, {0x38, 0x00}, {0x39, 0x00}, {0x3C, 0x00}, {0x36, 0x60},
                                  {0x37, 0x60}, {0x3C, 0x06}}));
  EXPECT_THAT(host_.equalizer_sends, ElementsAre(std::pair{6, 9})) << "once, for the changed digital treble";
  EXPECT_EQ(view_.sliders, (std::array<int, kSliderCount>{20, 8, 10, 31, 31, 9, 6, 0, 12}));
  EXPECT_EQ(view_.gain, "x4");
  EXPECT_FALSE(view_.line_in_down);
  EXPECT_TRUE(view_.cd_down);
}

TEST_F(MixerLogicTest, ARecordThePageCannotHaveWrittenChangesNothingAndAnOddGainByteIsReduced) {
  // The master value of 40 is beyond 31, and one such byte refuses the whole record before
  // anything is written. A gain of 3 is no power of two, but it is lowered to 2 instead of
  // refusing the record.
  WriteFile(Concat({Record("Broken", {40, 8, 8, 20, 26, 6, 6, 2, 0, 0}), Record("Old x3", {0, 0, 0, 0, 0, 0, 0, 3, 0, 0})}));
  mixer_.FillPresetList();
  Arrange({10, 8, 8, 10, 10, 6, 6, 0, 0}, 1);
  view_.SetPresetIndex(0);
  mixer_.cmbMixerChange();
  EXPECT_THAT(TakeWrites(), IsEmpty());
  EXPECT_THAT(host_.Texts(), ElementsAre("The saved setting \"Broken\" in MIXER.DAT holds values the mixer cannot "
                                         "take; nothing was changed."));
  EXPECT_EQ(view_.Slider(MixerSlider::Master), 10);

  host_.messages.clear();
  view_.SetPresetIndex(1);
  mixer_.cmbMixerChange();
  EXPECT_EQ(view_.gain, "x2");
  EXPECT_EQ(mixer_.Values().gain, 2);
  // The other zeros in this record move several sliders and cause their own writes, so only the
  // presence of the gain byte is checked.
  EXPECT_THAT(TakeWrites(), ::testing::Contains(W{0x42, 0x40}));
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(MixerLogicTest, ARecordTheFileNoLongerHoldsIsReportedAndChangesNothing) {
  WriteFile(Record("Only", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // The list is set by hand to hold an entry with no record behind it, as when the file has
  // changed since it was read.
  view_.presets = {"Only", "Gone"};
  view_.SetPresetIndex(1);
  mixer_.cmbMixerChange();
  EXPECT_THAT(host_.Texts(), ElementsAre("Record not found in \"MIXER.DAT\" !"));
  EXPECT_THAT(TakeWrites(), IsEmpty());
  // With nothing selected the handler ends quietly; the message count stays at the one from the
  // missing record.
  view_.SetPresetIndex(-1);
  mixer_.cmbMixerChange();
  EXPECT_EQ(host_.messages.size(), 1u);
}

// ---- MixerMenu ------------------------------------------------------------------------------

TEST_F(MixerLogicTest, TheMenuOffersRenameAndDeleteOnlyForASelectedSetting) {
  EXPECT_EQ(mixer_.MixerMenuPopup(), (PresetMenuRules{.sysex = true, .rename = false, .remove = false}));
  view_.presets = {"Night"};
  view_.SetPresetIndex(0);
  EXPECT_EQ(mixer_.MixerMenuPopup(), (PresetMenuRules{.sysex = true, .rename = true, .remove = true}));
}

TEST_F(MixerLogicTest, SavingUnderA19CharacterNameStoresItsFirst15AndListsItAsTyped) {
  Arrange({24, 8, 9, 20, 26, 7, 5, 3, 30}, 4);
  host_.names = {"Evening Practice 12"};
  mixer_.SaveNewClick();
  ASSERT_EQ(host_.name_questions.size(), 1u);
  EXPECT_EQ(host_.name_questions[0].caption, "Save mixer settings");
  EXPECT_EQ(host_.name_questions[0].prompt, "Name for this setting:");
  EXPECT_EQ(host_.name_questions[0].default_text, "newname");
  EXPECT_EQ(host_.name_questions[0].max_length, 20);
  EXPECT_EQ(FileBytes(), Record("Evening Practic", {24, 8, 9, 20, 26, 7, 5, 4, 3, 30}));
  EXPECT_THAT(view_.presets, ElementsAre("Evening Practice 12"));
  EXPECT_EQ(view_.preset_index, 0);

  // A second name is appended; the selected entry is the next default.
  host_.names = {"Night"};
  mixer_.SaveNewClick();
  EXPECT_EQ(host_.name_questions[1].default_text, "Evening Practice 12");
  EXPECT_EQ(FileBytes().size(), 52u);
  EXPECT_THAT(view_.presets, ElementsAre("Evening Practice 12", "Night"));
  EXPECT_EQ(view_.preset_index, 1);
  EXPECT_THAT(host_.messages, IsEmpty());
  EXPECT_THAT(TakeWrites(), IsEmpty()) << "saving writes nothing to the card";
}

TEST_F(MixerLogicTest, ANameWhoseStoredFormExistsAsksBeforeOverwritingThatRecordInPlace) {
  WriteFile(Concat({Record("Night", {}), Record("Evening Practic", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1})}));
  mixer_.FillPresetList();
  Arrange({24, 8, 8, 20, 26, 6, 6, 0, 0}, 2);
  const std::vector<std::uint8_t> before = FileBytes();

  // Names are compared in their stored form and without regard to case: this one is cut to
  // "EVENING PRACTIC", which matches the second record although the full names differ.
  host_.names = {"EVENING PRACTICE 99"};
  host_.answers = {dialogs::Answer::No};
  mixer_.SaveNewClick();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "This name already exists. Overwrite existing data?");
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Confirmation);
  EXPECT_EQ(host_.messages[0].buttons, dialogs::Buttons::YesNo);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(view_.preset_index, -1);

  host_.names = {"EVENING PRACTICE 99"};
  host_.answers = {dialogs::Answer::Yes};
  mixer_.SaveNewClick();
  // The record keeps its place and the file its length; the stored name takes the new spelling
  // along with the new values.
  EXPECT_EQ(FileBytes(), Concat({Record("Night", {}), Record("EVENING PRACTIC", {24, 8, 8, 20, 26, 6, 6, 2, 0, 0})}));
  EXPECT_THAT(view_.presets, ElementsAre("Night", "EVENING PRACTICE 99"));
  EXPECT_EQ(view_.preset_index, 1);

  // Cancelling the name dialog ends it.
  mixer_.SaveNewClick();
  // The scripted names have run out, so the dialog returned an empty name. That counts as
  // cancelling: no overwrite question is added to the earlier two, and no record to the file.
  EXPECT_EQ(host_.messages.size(), 2u);
  EXPECT_EQ(FileBytes().size(), 52u);
}

TEST_F(MixerLogicTest, RenamingStoresTheNewNameCutTo15AndLeavesTheTenValueBytes) {
  // The values are mostly different from one another, so a byte shifted or rewritten by the rename
  // would show in the comparison.
  const std::array<std::uint8_t, 10> values{31, 15, 0, 12, 1, 11, 0, 8, 31, 2};
  WriteFile(Concat({Record("Morning", {}), Record("Night", values)}));
  mixer_.FillPresetList();
  view_.SetPresetIndex(1);
  host_.names = {"Late Night Session"};
  mixer_.RenameClick();
  ASSERT_EQ(host_.name_questions.size(), 1u);
  EXPECT_EQ(host_.name_questions[0].caption, "Rename settings");
  EXPECT_EQ(host_.name_questions[0].prompt, "New name:");
  EXPECT_EQ(host_.name_questions[0].default_text, "Night");
  EXPECT_EQ(host_.name_questions[0].max_length, 20);
  EXPECT_EQ(FileBytes(), Concat({Record("Morning", {}), Record("Late Night Sess", values)}));
  EXPECT_THAT(view_.presets, ElementsAre("Morning", "Late Night Session"));
  EXPECT_EQ(view_.preset_index, 1);
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(MixerLogicTest, RenamingToAnotherSettingsNameIsRefusedButTheSettingMayChangeItsOwnCase) {
  WriteFile(Concat({Record("Morning", {}), Record("Night", {})}));
  mixer_.FillPresetList();
  view_.SetPresetIndex(1);
  const std::vector<std::uint8_t> before = FileBytes();
  host_.names = {"MORNING"};
  mixer_.RenameClick();
  EXPECT_THAT(host_.Texts(), ElementsAre("This name already exists."));
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_THAT(view_.presets, ElementsAre("Morning", "Night"));

  // The name matches a record apart from case, but that record is the one being renamed, so it
  // must not count as a duplicate.
  host_.names = {"NIGHT"};
  mixer_.RenameClick();
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(FileBytes(), Concat({Record("Morning", {}), Record("NIGHT", {})}));
  EXPECT_THAT(view_.presets, ElementsAre("Morning", "NIGHT"));
}

TEST_F(MixerLogicTest, DeletingAsksFirstThenRemovesTheRecordAndTheEntryLeavingNothingSelected) {
  WriteFile(Concat({Record("Morning", {}), Record("Night", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2})}));
  mixer_.FillPresetList();
  view_.SetPresetIndex(0);
  host_.answers = {dialogs::Answer::No};
  mixer_.DeleteClick();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "\"Morning\" settings will be lost. Are you sure ?");
  EXPECT_EQ(host_.messages[0].buttons, dialogs::Buttons::YesNo);
  EXPECT_EQ(FileBytes().size(), 52u);

  host_.answers = {dialogs::Answer::Yes};
  mixer_.DeleteClick();
  EXPECT_EQ(FileBytes(), Record("Night", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_THAT(view_.presets, ElementsAre("Night"));
  EXPECT_EQ(view_.preset_index, -1);

  // Deleting left nothing selected, so the remaining entry has to be chosen again before it can be
  // deleted.
  view_.SetPresetIndex(0);
  host_.answers = {dialogs::Answer::Yes};
  mixer_.DeleteClick();
  EXPECT_FALSE(std::filesystem::exists(MixerDat())) << "deleting the only setting removes the file";
  EXPECT_THAT(view_.presets, IsEmpty());
  EXPECT_EQ(view_.preset_index, -1);

  host_.names = {"Again"};
  mixer_.SaveNewClick();
  EXPECT_EQ(FileBytes().size(), 26u) << "the next save creates the file again";
}

// ---- SysEx ------------------------------------------------------------------------------------

TEST_F(MixerLogicTest, SavingSysExWritesTheMixerMessageAsTheWholeFile) {
  // Line and CD get the values 17 and 19, which no other slider has, so they would stand out as
  // 0x11 and 0x13 if they slipped into the message.
  Arrange({24, 8, 8, 20, 26, 6, 6, 17, 19}, 2);
  host_.chosen_files = {std::string("C:\\MIX.SYX")};
  mixer_.SysexClick();
  ASSERT_EQ(host_.file_requests.size(), 1u);
  const dialogs::FileRequest& request = host_.file_requests[0];
  EXPECT_EQ(request.mode, dialogs::FileDialogMode::Save);
  EXPECT_EQ(request.title, "Save SysEx for mixer output settings");
  EXPECT_EQ(request.filter, "Cakewalk sysex files|*.syx");
  EXPECT_EQ(request.default_extension, ".syx");
  EXPECT_TRUE(request.overwrite_prompt);
  // The message lies between 0xF0 and 0xF7, the start and end bytes of a MIDI system exclusive
  // message. The eight bytes before the end are master 0x18, treble 8, bass 8, DAC 0x14, MIDI
  // 0x1A, the two digital tones at 6 and the gain 2.
  EXPECT_THAT(host_.written["C:\\MIX.SYX"], ElementsAreArray<std::uint8_t>({0xF0, 0x41, 0x57, 0x45, 0x33, 0x32,
                                                                            0x4D, 0x18, 0x08, 0x08, 0x14, 0x1A,
                                                                            0x06, 0x06, 0x02, 0xF7}));
  EXPECT_THAT(host_.messages, IsEmpty());
  EXPECT_THAT(TakeWrites(), IsEmpty()) << "the message is only saved, never sent";
}

TEST_F(MixerLogicTest, ASysExFileThatCannotBeWrittenIsReportedAndCancellingWritesNothing) {
  // No file is scripted yet, so ChooseFile returns nothing, which is how the host plays a
  // cancelled dialog.
  mixer_.SysexClick();
  EXPECT_THAT(host_.written, IsEmpty());
  EXPECT_THAT(host_.messages, IsEmpty());

  host_.chosen_files = {std::string("D:\\MIX.SYX")};
  host_.write_error = "No space left on device";
  mixer_.SysexClick();
  EXPECT_THAT(host_.Texts(), ElementsAre("Cannot write D:\\MIX.SYX: No space left on device"));
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
}

// ---- A card that cannot be reached ---------------------------------------------------------------

TEST_F(MixerLogicTest, WithoutTheCardsPortsASlideIsToldOnceAtItsEndAndTheSliderKeepsItsValue) {
  // The controller was built while the card existed, so this works only because it looks at the
  // fixture's card_ and card_error_ when it acts, not at a state kept from construction.
  card_.reset();
  card_error_ = "no card answers at /run/user/1000/awe32/card.sock";
  mixer_.ReadMixerIntoPage();
  EXPECT_THAT(host_.messages, IsEmpty()) << "start-up and activation say nothing";

  // Failures between SlideBegin and SlideEnd are held back and told as one message at the end;
  // otherwise a drag through five values would raise five dialogs.
  mixer_.SlideBegin();
  for (int value = 1; value <= 5; ++value) mixer_.SldMasterValueChange(value);
  EXPECT_THAT(host_.messages, IsEmpty());
  mixer_.SlideEnd();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("The card's mixer cannot be reached"));
  EXPECT_THAT(host_.messages[0].text, HasSubstr("no card answers at /run/user/1000/awe32/card.sock"));
  EXPECT_EQ(view_.Slider(MixerSlider::Master), 5);

  mixer_.kLineInClick(true);
  mixer_.SGainUpClick();
  // The slide gave one message, and the button and the gain step, made outside a slide, one each.
  // The gain shown still moves to x2 although no register could be written.
  EXPECT_EQ(host_.messages.size(), 3u) << "each action on its own";
  EXPECT_EQ(view_.gain, "x2");
}

TEST_F(MixerLogicTest, ACardLostDuringARecallIsToldOnceAndThePageShowsTheRecall) {
  WriteFile(Record("Evening", {20, 8, 10, 31, 31, 9, 6, 4, 0, 12}));
  mixer_.FillPresetList();
  card_ = std::make_unique<card::Card>(lost_ports_);
  view_.SetPresetIndex(0);
  mixer_.cmbMixerChange();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("the virtual card closed the connection"));
  // Every slider started at 0, so the first register write already fails, yet the recall carries
  // on to the last value, showing all of them and reporting the failure once.
  EXPECT_EQ(view_.sliders, (std::array<int, kSliderCount>{20, 8, 10, 31, 31, 9, 6, 0, 12}));
  // Both digital tones leave 0, for 9 and 6, so the equaliser is sent twice, where a recall that
  // changed one of them would send it once.
  EXPECT_EQ(view_.gain, "x4");
  // The equaliser goes its own way (through the FX Manager).
  EXPECT_EQ(host_.equalizer_sends.size(), 2u);

  host_.messages.clear();
  mixer_.ReadMixerIntoPage();
  // This differs from having no card object at all, which reading the mixer passes over in
  // silence: here a card is present and its ports throw.
  EXPECT_EQ(host_.messages.size(), 1u) << "a card that is gone is told on activation too";
}

}  // namespace
}  // namespace vantel::mixer::testing
