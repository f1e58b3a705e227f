// The FX Manager page's logic against a real card::Card on the recording
// port model: what each handler writes to the chip (and inside which
// bracket), what the controls show, what REVERB.DAT and CHORUS.DAT hold
// afterwards, and what the user is told.

#include <gmock/gmock.h>

#include "sysex/packing.hpp"
#include "sysex/syx_file.hpp"
#include "tests/app/effects/fx_manager/fx_manager_fixture.hpp"

namespace vantel::fx_manager::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr EffectKind kReverb = EffectKind::Reverb;
constexpr EffectKind kChorus = EffectKind::Chorus;

// Port accesses of one block write: 28 words; 3 words and 4 doublewords;
// the 128-word engine image and its closing write.
constexpr std::size_t kReverbAccesses = 28 * 2;
// A word takes two accesses, the pointer and the data; a doubleword takes three, the pointer and
// two 16-bit halves. That makes 6 + 12 = 18.
constexpr std::size_t kChorusAccesses = 3 * 2 + 4 * 3;
constexpr std::size_t kEqualizerAccesses = 129 * 2;

std::string At(std::size_t accesses) { return std::to_string(accesses); }

// Fills in doublewords 2 and 3 with the constants the chip should hold for a custom chorus, since
// neither the records nor the editors carry them.
card::ChorusBlock ChorusOf(std::array<std::uint16_t, 3> words, std::uint32_t dw0, std::uint32_t dw1) {
  return {words, {dw0, dw1, 0x00008000, 0}};
}

std::vector<std::string> RowValues(const std::vector<std::string>& rows) {
  // Cuts each row after its first tab: "Param4\t383A" gives "383A". A row without a tab comes back
  // whole, because npos + 1 wraps to 0.
  std::vector<std::string> values;
  for (const std::string& row : rows) values.push_back(row.substr(row.find('\t') + 1));
  return values;
}

// Formats a block as the rows show it, so that RowValues can be compared with it directly.
std::vector<std::string> HexOf(const card::ReverbBlock& words) {
  std::vector<std::string> values;
  for (const std::uint16_t word : words) values.push_back(Hex4(word));
  return values;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ---- Start-up ---------------------------------------------------------------------

TEST_F(FxManagerLogicTest, StartUpListsTheCustomsAndAppliesTheSavedChorusThenReverb) {
  // Entry 9 is record 1, as eight built-in variations come first, so "Cellar" with Words(7) is the
  // reverb that must reach the chip.
  WriteRecords("REVERB.DAT", {ReverbRecordBytes("Cathedral", Words(0)), ReverbRecordBytes("Cellar", Words(7))});
  WriteRecords("CHORUS.DAT", {ChorusRecordBytes("Wobble", {0xE611, 0x0222, 0xBC33}, {0x00010002, 0x44})});
  WriteSettings("Reverb=9\r\nChorus=8\r\n");
  Start();

  EXPECT_THAT(view_.reverbs,
              ElementsAre("Room 1" + kMark, "Room 2" + kMark, "Room 3" + kMark, "Hall 1" + kMark, "Hall 2" + kMark,
                          "Plate" + kMark, "Delay" + kMark, "Panning Delay" + kMark, "Cathedral", "Cellar"));
  EXPECT_THAT(view_.choruses, ElementsAre("Chorus 1" + kMark, "Chorus 2" + kMark, "Chorus 3" + kMark,
                                          "Chorus 4" + kMark, "Feedback" + kMark, "Flanger" + kMark,
                                          "Short Delay" + kMark, "Delay+Feedback" + kMark, "Wobble"));
  EXPECT_EQ(view_.reverb_index, 9);
  EXPECT_EQ(view_.chorus_index, 8);
  EXPECT_EQ(ChipReverb(), Words(7));
  EXPECT_EQ(ChipChorus(), ChorusOf({0xE611, 0x0222, 0xBC33}, 0x00010002, 0x44));
  // The card object's copy must follow the chip, because later writes are made from it.
  EXPECT_EQ(card_->CurrentReverb, Words(7));

  ASSERT_EQ(view_.rows.size(), 28u);
  EXPECT_EQ(view_.rows[0], "Param0\t1007");
  EXPECT_EQ(view_.rows[27], "Param27\t" + Hex4(Words(7)[27]));
  EXPECT_EQ(view_.selected_row, 0);
  EXPECT_EQ(view_.parameter_caption, "Parameter: Param0");
  EXPECT_EQ(view_.spin, 0x1007);
  EXPECT_EQ(view_.slider, 0x1007);
  EXPECT_EQ(view_.chorus_editors, (std::array<std::uint32_t, 5>{0xE611, 0x0222, 0xBC33, 0x00010002, 0x44}));

  // Chorus first, then reverb, each inside a bracket of its own; the card
  // manager is not asked.
  EXPECT_THAT(host_.Take(), ElementsAre("open 0", "close " + At(kChorusAccesses), "open " + At(kChorusAccesses),
                                        "close " + At(kChorusAccesses + kReverbAccesses)));
  // Both blocks start by writing a register pointer to port 0xE22. Chorus takes accesses 0 to 17,
  // so access 18 is the first of the reverb block, and the pointers 0x69 and 0x43 tell the two
  // apart.
  EXPECT_EQ(ports_.Log()[0], (io::PortAccess{io::AccessKind::Out16, 0xE22, 0x69}));
  EXPECT_EQ(ports_.Log()[kChorusAccesses], (io::PortAccess{io::AccessKind::Out16, 0xE22, 0x43}));
  EXPECT_THAT(host_.Texts(), IsEmpty());
}

TEST_F(FxManagerLogicTest, SavedSelectionsOutsideTheListsAreTakenFromTheCardOrTheFirstEntry) {
  struct Case {
    const char* what;
    int custom_reverbs;
    int reverb, chorus;               // [General] Reverb, Chorus
    std::optional<EffectTypes> card;  // GETEFX's answer; nullopt: manager closed
    bool asks_card;
    int expected_reverb, expected_chorus;
  };
  // Three custom reverbs make 11 entries, so 10 is still valid and 12 is not. One invalid
  // selection is enough to have both taken from the card: in the third case chorus 0 is listed,
  // yet the card's 6 replaces it. An answer that names no entry falls back to 0, separately for
  // each effect.
  const Case cases[] = {
      {"both saved and listed", 3, 10, 1, EffectTypes{4, 6}, false, 10, 1},
      {"nothing saved", 0, -1, -1, EffectTypes{3, 5}, true, 3, 5},
      {"reverb 12 with three customs", 3, 12, 0, EffectTypes{4, 6}, true, 4, 6},
      {"chorus below the list", 0, 2, -3, EffectTypes{1, 7}, true, 1, 7},
      {"the card names no entry", 0, -1, -1, EffectTypes{9, -1}, true, 0, 0},
      {"the manager is closed", 0, -1, 40, std::nullopt, true, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> records;
    for (int i = 0; i < c.custom_reverbs; ++i) records.push_back(ReverbRecordBytes("R" + std::to_string(i), Words(0)));
    // With no custom reverbs this writes an empty file, which also removes the records left by the
    // case before.
    WriteRecords("REVERB.DAT", records);
    host_.efx = c.card;
    host_.Take();
    fx_.LoadCustomVariations();
    fx_.SelectStartVariations(c.reverb, c.chorus);
    EXPECT_EQ(host_.Take(), c.asks_card ? std::vector<std::string>{"getefx"} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(view_.reverb_index, c.expected_reverb) << c.what;
    EXPECT_EQ(view_.chorus_index, c.expected_chorus) << c.what;
  }
}

TEST_F(FxManagerLogicTest, RowsWithoutEnoughParameterNamesAreNumbered) {
  // Names exist for Param0 to Param2 only. Row 3 is the first to get the substitute name, which
  // carries the row's own number.
  WriteSettings("Reverb=4\r\nChorus=0\r\n", 3);
  Start();
  ASSERT_EQ(view_.rows.size(), 28u);
  EXPECT_EQ(view_.rows[2], "Param2\t9570");
  EXPECT_EQ(view_.rows[3], "Parameter 3\t" + Hex4(card::ReverbPresets[4][3]));
  EXPECT_EQ(view_.rows[27], "Parameter 27\t" + Hex4(card::ReverbPresets[4][27]));
  EXPECT_EQ(RowValues(view_.rows), HexOf(card::ReverbPresets[4]));
}

TEST_F(FxManagerLogicTest, WithoutACardStartUpIsSilentAndEachWriteSaysWhy) {
  // Dropped before Start, so that start-up itself runs without a card. The page must still fill
  // its controls from the built-in tables.
  card_.reset();
  card_error_ = "no card answers at 620h";
  WriteSettings("Reverb=4\r\nChorus=6\r\n");
  Start();
  EXPECT_THAT(host_.Texts(), IsEmpty());
  EXPECT_THAT(host_.Take(), IsEmpty()) << "no bracket without a chip to write";
  EXPECT_EQ(RowValues(view_.rows), HexOf(card::ReverbPresets[4]));
  EXPECT_EQ(view_.chorus_editors[3], 0x0006E000u);

  // The same missing card that start-up passed over in silence is reported once the user chooses
  // something. The rows still change, as showing a variation does not depend on writing it.
  Choose(kReverb, 0);
  EXPECT_EQ(RowValues(view_.rows), HexOf(card::ReverbPresets[0]));
  EXPECT_THAT(host_.Texts(),
              ElementsAre("The card's effects chip cannot be reached: no card answers at 620h. Nothing was written "
                          "to it."));
  EXPECT_THAT(host_.log, ElementsAre("message"));
}

// A backend whose card has gone: every access fails.
class LostPorts final : public io::PortIo {
 protected:
  // Each kind of access throws, so the failure comes at the first one whichever the card makes.
  std::uint8_t Read8(std::uint16_t) override { throw io::PortIoError("the socket closed"); }
  std::uint16_t Read16(std::uint16_t) override { throw io::PortIoError("the socket closed"); }
  void Write8(std::uint16_t, std::uint8_t) override { throw io::PortIoError("the socket closed"); }
  void Write16(std::uint16_t, std::uint16_t) override { throw io::PortIoError("the socket closed"); }
};

TEST_F(FxManagerLogicTest, ACardLostOnTheWayIsReportedAndTheBracketClosed) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  LostPorts lost;
  // Replaces the working card after start-up, so the loss is met in the middle of a session and
  // not as a missing card.
  card_ = std::make_unique<card::Card>(lost);
  host_.Take();
  // Typed straight into the row, as the view fires nothing. RTestClick reads the row texts.
  view_.rows[5] = "Param5\tABCD";
  fx_.RTestClick();
  // Open and close carry the same number because the lost card does not use ports_, whose log
  // stands still. The close line is the point: the bracket must be closed even when the write
  // throws, and the message comes after it.
  EXPECT_THAT(host_.Take(), ElementsAre("open " + At(Accesses()), "close " + At(Accesses()), "message"));
  EXPECT_THAT(host_.Texts(), ElementsAre("The card stopped answering: the socket closed. The effects chip was not "
                                         "written."));
  EXPECT_EQ(card_->CurrentReverb[5], 0xABCD) << "kept, to be sent again";
}

// ---- Choosing variations ----------------------------------------------------------

TEST_F(FxManagerLogicTest, ABuiltInReverbIsLoadedShownAndWrittenInsideTheBracket) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // Any row but 0 would do; it makes the return of the selection to row 0 visible.
  view_.selected_row = 12;
  host_.Take();
  const std::size_t before = Accesses();
  Choose(kReverb, 4);
  EXPECT_EQ(card_->CurrentReverb, card::ReverbPresets[4]);
  EXPECT_EQ(ChipReverb(), card::ReverbPresets[4]);
  EXPECT_EQ(RowValues(view_.rows), HexOf(card::ReverbPresets[4]));
  EXPECT_EQ(view_.rows[4], "Param4\t383A");
  EXPECT_EQ(view_.selected_row, 0);
  EXPECT_EQ(view_.parameter_caption, "Parameter: Param0");
  EXPECT_EQ(view_.spin, 0xB488);
  EXPECT_THAT(host_.Take(), ElementsAre("open " + At(before), "close " + At(before + kReverbAccesses)));
}

TEST_F(FxManagerLogicTest, ACustomChorusKeepsDoublewords2And3OfChorus1) {
  // The record brings three words and two doublewords. The 0x8000 and 0 expected below therefore
  // have to come from somewhere else, namely Chorus 1.
  WriteRecords("CHORUS.DAT", {ChorusRecordBytes("Slow", {0x1111, 0x2222, 0x3333}, {0x44444444, 0x55555555})});
  WriteSettings("Reverb=0\r\nChorus=6\r\n");
  Start();
  // Short Delay's doubleword 0 is not zero; a custom one brings its own.
  EXPECT_EQ(ChipChorus(), card::ChorusPresets[6]);
  Choose(kChorus, 8);
  EXPECT_EQ(card_->CurrentChorus, ChorusOf({0x1111, 0x2222, 0x3333}, 0x44444444, 0x55555555));
  EXPECT_EQ(ChipChorus(), ChorusOf({0x1111, 0x2222, 0x3333}, 0x44444444, 0x55555555));
  EXPECT_EQ(view_.chorus_editors, (std::array<std::uint32_t, 5>{0x1111, 0x2222, 0x3333, 0x44444444, 0x55555555}));
}

TEST_F(FxManagerLogicTest, AVariationWhoseRecordCannotBeReadChangesNothing) {
  WriteRecords("REVERB.DAT", {ReverbRecordBytes("Gone", Words(1))});
  WriteRecords("CHORUS.DAT", {ChorusRecordBytes("Gone too", {1, 2, 3}, {4, 5})});
  WriteSettings("Reverb=2\r\nChorus=3\r\n");
  Start();
  // The names are already in the lists by now, so the entries can still be chosen. That the choice
  // then fails shows that the values are read from the file at that moment and not kept from
  // start-up.
  std::filesystem::remove(folder_ / "REVERB.DAT");
  std::filesystem::remove(folder_ / "CHORUS.DAT");
  const std::vector<std::string> rows = view_.rows;
  const auto editors = view_.chorus_editors;
  const std::size_t before = Accesses();
  host_.Take();

  Choose(kReverb, 8);
  Choose(kChorus, 8);
  EXPECT_THAT(host_.Texts(), ElementsAre("File \"REVERB.DAT\" not found!", "File \"CHORUS.DAT\" not found!"));
  EXPECT_THAT(host_.Take(), ElementsAre("message", "message")) << "no bracket: nothing is written";
  EXPECT_EQ(Accesses(), before);
  EXPECT_EQ(view_.rows, rows);
  EXPECT_EQ(view_.chorus_editors, editors);
  // The card's blocks must stay in step with the controls and the chip; a half-made change here
  // would be sent by the next write.
  EXPECT_EQ(card_->CurrentReverb, card::ReverbPresets[2]);
  EXPECT_EQ(card_->CurrentChorus, card::ChorusPresets[3]);
}

// ---- Editing and testing ------------------------------------------------------------

TEST_F(FxManagerLogicTest, EditsChangeOnlyTheSelectedRowUntilTestReverbSendsTheRows) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  const std::size_t before = Accesses();
  host_.Take();

  // Setting the field only moves the selection in the view; RListChange is what brings the
  // caption, the spin box and the slider to the new row.
  view_.selected_row = 3;
  fx_.RListChange();
  EXPECT_EQ(view_.parameter_caption, "Parameter: Param3");
  EXPECT_EQ(view_.spin, 0x84B5);
  EXPECT_EQ(view_.slider, 0x84B5);

  view_.spin = 0x1234;  // typed into SpinRVal
  fx_.SpinRValExit();
  EXPECT_EQ(view_.rows[3], "Param3\t1234");
  EXPECT_EQ(view_.slider, 0x1234);
  EXPECT_EQ(view_.selected_row, 3);

  // Dragging updates the spin box alone, and the row takes the value on release. The row therefore
  // still reads 1234 between the two calls.
  view_.slider = 0xBEEF;  // the slider dragged: shown, not yet taken
  fx_.SlideRValValueChange();
  EXPECT_EQ(view_.spin, 0xBEEF);
  EXPECT_EQ(view_.rows[3], "Param3\t1234");
  fx_.SlideRValSlideEnd();  // released
  EXPECT_EQ(view_.rows[3], "Param3\tBEEF");
  EXPECT_EQ(Accesses(), before) << "editing sends nothing";
  // Edits live in the row texts until the test button is used, so the card's block still equals
  // the built-in one.
  EXPECT_EQ(card_->CurrentReverb, card::ReverbPresets[0]);

  fx_.RTestClick();
  // The whole block is sent, not just the edited word, which is why 28 * 2 = 56 accesses are
  // expected below.
  card::ReverbBlock expected = card::ReverbPresets[0];
  expected[3] = 0xBEEF;
  EXPECT_EQ(card_->CurrentReverb, expected);
  EXPECT_EQ(ChipReverb(), expected);
  EXPECT_THAT(host_.Take(), ElementsAre("open " + At(before), "close " + At(before + kReverbAccesses)));
}

TEST_F(FxManagerLogicTest, TestChorusSendsTheEditorsLow16BitsAndBothDoublewords) {
  WriteSettings("Reverb=0\r\nChorus=6\r\n");
  Start();
  // The first editor holds more than 16 bits: 0x1E600 must reach its register as 0xE600. The
  // doublewords pass unchanged.
  view_.chorus_editors = {0x1E600, 0x0101, 0xFFFF, 0xDEADBEEF, 0x7};
  fx_.BTestChorusClick();
  EXPECT_EQ(ChipChorus(), ChorusOf({0xE600, 0x0101, 0xFFFF}, 0xDEADBEEF, 0x7));
}

// ---- The equaliser and the reset ------------------------------------------------------

TEST_F(FxManagerLogicTest, ApplyEqAndEffectsSendsTheEqualiserThenTheCustomVariations) {
  // Both effects get one custom record so that entry 8 exists in each list; saved selections 3 and
  // 5 are built-in ones.
  WriteRecords("REVERB.DAT", {ReverbRecordBytes("Mine", Words(3))});
  WriteRecords("CHORUS.DAT", {ChorusRecordBytes("Mine", {1, 2, 3}, {4, 5})});
  WriteSettings("Reverb=3\r\nChorus=5\r\n");
  Start();
  // The current blocks hold the custom variations.
  Choose(kReverb, 8);
  Choose(kChorus, 8);
  host_.bass = 2;
  host_.treble = 11;
  struct Case {
    bool new_drivers;
    int reverb, chorus;
    const char* manager;          // the SETFXEQ line, empty for none
    std::size_t accesses;         // port accesses inside the bracket
    std::uint16_t first_pointer;  // the first register written, 0 for none
  };
  // The manager can be told of built-in variations only, so a custom reverb is passed as 4 and a
  // custom chorus as 2, and the custom block is then written over it. Two custom ones cost 18 + 56
  // = 74 accesses, chorus first. With the old drivers no manager call is made: the equaliser's 258
  // accesses come first, giving 258 + 74 = 332 with both custom blocks.
  const Case cases[] = {
      {true, 3, 5, "setfxeq 3 5 2 11", 0, 0},
      {true, 8, 5, "setfxeq 4 5 2 11", kReverbAccesses, 0x43},
      {true, 2, 8, "setfxeq 2 2 2 11", kChorusAccesses, 0x69},
      {true, 8, 8, "setfxeq 4 2 2 11", kChorusAccesses + kReverbAccesses, 0x69},
      {false, 3, 5, "", kEqualizerAccesses, 0x40},
      {false, 8, 8, "", kEqualizerAccesses + kChorusAccesses + kReverbAccesses, 0x40},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.new_drivers ? "new" : "old") + " drivers, reverb " +
                             std::to_string(c.reverb) + ", chorus " + std::to_string(c.chorus);
    new_drivers_ = c.new_drivers;
    // Sets the selection without its handler, so the card's current blocks stay the custom ones
    // chosen above and nothing is written between cases.
    view_.reverb_index = c.reverb;
    view_.chorus_index = c.chorus;
    host_.Take();
    const std::size_t before = Accesses();
    fx_.ApplyEqAndEffects();
    std::vector<std::string> expected{"open " + At(before)};
    // The manager's line carries the same count as the opening one, which proves that it is called
    // before any custom block is written.
    if (*c.manager != '\0') expected.push_back(std::string(c.manager) + " " + At(before));
    expected.push_back("close " + At(before + c.accesses));
    EXPECT_EQ(host_.Take(), expected) << what;
    if (c.first_pointer != 0) {
      EXPECT_EQ(ports_.Log()[before], (io::PortAccess{io::AccessKind::Out16, 0xE22, c.first_pointer})) << what;
    }
  }
  // The old way ends with the custom reverb on the chip, over the image's Hall 2.
  EXPECT_EQ(ChipReverb(), Words(3));
}

TEST_F(FxManagerLogicTest, DigitalToneValuesOutsideTheirRangeAreHeldToIt) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // The accepted range is 0 to 11, so -3 must become 0 and 40 must become 11, both for the manager
  // and for the table lookups of the old way.
  host_.bass = -3;
  host_.treble = 40;
  host_.Take();
  fx_.ApplyEqAndEffects();
  EXPECT_THAT(host_.Take(), ::testing::Contains(HasSubstr("setfxeq 0 0 0 11")));
  new_drivers_ = false;
  const std::size_t before = Accesses();
  fx_.ApplyEqAndEffects();
  EXPECT_EQ(Accesses() - before, kEqualizerAccesses) << "the equaliser was not refused";
  // One word of the image for each tone control shows which table row was used: row 0 for bass,
  // row 11 for treble.
  EXPECT_EQ(card_->EngineImage()[97], card::BassTable[0][0]);
  EXPECT_EQ(card_->EngineImage()[81], card::TrebleTable[11][0]);
}

TEST_F(FxManagerLogicTest, ResetRunsTheEngineSequenceThenApplyEqAndEffects) {
  WriteSettings("Reverb=1\r\nChorus=2\r\n");
  Start();
  host_.Take();
  const std::size_t before = Accesses();
  fx_.EfxResetClick();
  const std::vector<std::string> log = host_.Take();
  // Two brackets follow each other: open and close around the reset, then open, setfxeq and close
  // from ApplyEqAndEffects.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "open " + At(before));
  // "close " is six characters long, so the rest of the line is the access count at the end of the
  // reset.
  const std::size_t reset_end = std::stoul(log[1].substr(6));
  // A lower bound of 4 * 128 * 2 = 1024 accesses is used instead of the exact number, so the test
  // does not depend on the length of the sequence.
  EXPECT_GT(reset_end - before, 4 * 128 * 2u) << "three engine sends and the clearing writes";
  EXPECT_EQ(log[2], "open " + At(reset_end));
  EXPECT_EQ(log[3], "setfxeq 1 2 6 6 " + At(reset_end));
  EXPECT_EQ(log[4], "close " + At(reset_end));

  // Without a card there is neither a bracket nor a call to the manager, just the message.
  card_.reset();
  fx_.EfxResetClick();
  EXPECT_THAT(host_.Take(), ElementsAre("message")) << "no SETFXEQ after a reset that could not be done";
}

// ---- Saving, renaming, deleting --------------------------------------------------------

TEST_F(FxManagerLogicTest, SavingANewReverbAppendsTheRowsUnderItsName) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // Changed in the row but never tested, so the card's block still has the old word. The saved
  // record must hold 7777, which shows that saving takes the rows.
  view_.rows[2] = "Param2\t7777";
  const std::size_t before = Accesses();
  host_.Take();
  host_.names = {"My Hall", "Second"};
  fx_.fxsaveClick(kReverb);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].caption, "Save effect variation");
  EXPECT_EQ(host_.questions[0].prompt, "Reverb name");
  EXPECT_EQ(host_.questions[0].default_text, "newreverb");
  EXPECT_EQ(host_.questions[0].max_length, 20);
  card::ReverbBlock saved = card::ReverbPresets[0];
  saved[2] = 0x7777;
  // The file did not exist before: the first save creates it with this one record.
  EXPECT_EQ(ReadFile("REVERB.DAT"), ReverbRecordBytes("My Hall", saved));
  EXPECT_EQ(view_.reverbs.back(), "My Hall");
  EXPECT_EQ(view_.reverb_index, 8);

  // Entry 8 is selected now and the rows have not changed, so the second record has the same
  // values under another name.
  fx_.fxsaveClick(kReverb);
  EXPECT_EQ(host_.questions[1].default_text, "My Hall") << "a custom one proposes its own name";
  EXPECT_EQ(ReadFile("REVERB.DAT"), Concat({ReverbRecordBytes("My Hall", saved), ReverbRecordBytes("Second", saved)}));
  EXPECT_EQ(view_.reverb_index, 9);
  EXPECT_EQ(Accesses(), before) << "saving never applies";
  EXPECT_THAT(host_.Texts(), IsEmpty());
}

TEST_F(FxManagerLogicTest, SavingUnderTheNameOfCustom9OverwritesRecord1Only) {
  // Three records, so that both neighbours of the overwritten one can be checked for damage.
  const std::vector<Bytes> records{ReverbRecordBytes("Alpha", Words(1)), ReverbRecordBytes("Beta", Words(2)),
                                   ReverbRecordBytes("Gamma", Words(3))};
  WriteRecords("REVERB.DAT", records);
  WriteSettings("Reverb=9\r\nChorus=0\r\n");
  Start();
  view_.rows[0] = "Param0\t0001";
  // Word 0 was 0x1002 and is now 1, so an overwrite that took the old values would be noticed.
  card::ReverbBlock saved = Words(2);
  saved[0] = 1;

  // Both spellings match "Beta" when case is ignored. The first is answered with No and the second
  // with Yes.
  host_.names = {"BETA", "beta"};
  host_.answers = {dialogs::Answer::No, dialogs::Answer::Yes};
  fx_.fxsaveClick(kReverb);
  EXPECT_EQ(ReadFile("REVERB.DAT"), Concat({records[0], records[1], records[2]})) << "No keeps the file";
  fx_.fxsaveClick(kReverb);
  // The record takes the spelling just typed, and so does the list entry. Its place in the file
  // must not move, because entry 9 still has to mean record 1.
  EXPECT_EQ(ReadFile("REVERB.DAT"), Concat({records[0], ReverbRecordBytes("beta", saved), records[2]}));
  EXPECT_THAT(host_.Texts(), ElementsAre("This Reverb name already exists. Overwrite?",
                                         "This Reverb name already exists. Overwrite?"));
  EXPECT_EQ(host_.messages[0].buttons, dialogs::Buttons::YesNo);
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Confirmation);
  EXPECT_EQ(view_.reverbs.size(), 11u);
  EXPECT_EQ(view_.reverbs[9], "beta");
  EXPECT_EQ(view_.reverb_index, 9);
}

TEST_F(FxManagerLogicTest, ABuiltInsNameIsRefusedWithoutAskingToOverwrite) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // The first name equals the built-in Hall 2 except for case, mark included. No answer is queued,
  // as a built-in name gives an error and no choice.
  host_.names = {"hALL 2" + kMark, "Hall 2"};
  fx_.fxsaveClick(kReverb);
  EXPECT_THAT(host_.Texts(), ElementsAre("This name already exists."));
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "REVERB.DAT"));
  EXPECT_EQ(view_.reverb_index, 0);
  // Without the mark it is another name.
  fx_.fxsaveClick(kReverb);
  EXPECT_EQ(view_.reverbs.back(), "Hall 2");
  // One record of 21 + 56 bytes, so the refused attempt left nothing behind.
  EXPECT_EQ(ReadFile("REVERB.DAT").size(), 77u);
}

TEST_F(FxManagerLogicTest, OnlyTheLettersAToZAreComparedWithoutRegardToCase) {
  WriteRecords("CHORUS.DAT", {ChorusRecordBytes("\xC9t\xE9", {1, 2, 3}, {4, 5})});  // "Été"
  WriteSettings("Reverb=0\r\nChorus=8\r\n");
  Start();
  // Against the stored name, the first differs only in T for t and is the same. The second starts
  // with byte E9 instead of C9; those lie outside A to Z, are not folded, and make it a new name.
  host_.names = {"\xC9T\xE9", "\xE9t\xE9"};  // "ÉTé" is the same name, "été" is not
  host_.answers = {dialogs::Answer::Yes};
  fx_.fxsaveClick(kChorus);
  fx_.fxsaveClick(kChorus);
  // A single question for two saves: the second was appended without asking.
  EXPECT_THAT(host_.Texts(), ElementsAre("This Chorus name already exists. Overwrite?"));
  EXPECT_THAT(std::vector(view_.choruses.begin() + 8, view_.choruses.end()), ElementsAre("\xC9T\xE9", "\xE9t\xE9"));
}

TEST_F(FxManagerLogicTest, SavingAChorusStoresTheFiveEditors) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  view_.chorus_editors = {0xE6C0, 0x0B06, 0xBC00, 0x0006E000, 0x00000083};
  host_.names = {"Echo"};
  fx_.fxsaveClick(kChorus);
  EXPECT_EQ(host_.questions[0].prompt, "Chorus name");
  EXPECT_EQ(host_.questions[0].default_text, "newchorus");
  EXPECT_EQ(ReadFile("CHORUS.DAT"), ChorusRecordBytes("Echo", {0xE6C0, 0x0B06, 0xBC00}, {0x0006E000, 0x83}));
  EXPECT_EQ(view_.chorus_index, 8);

  // Chosen again, it gives the editors back.
  view_.chorus_editors = {};
  Choose(kChorus, 8);
  EXPECT_EQ(view_.chorus_editors, (std::array<std::uint32_t, 5>{0xE6C0, 0x0B06, 0xBC00, 0x0006E000, 0x83}));
}

TEST_F(FxManagerLogicTest, RenamingRefusesAnyListedNameAndKeepsTheValues) {
  const Bytes alpha = ChorusRecordBytes("Alpha", {1, 2, 3}, {4, 5});
  WriteRecords("CHORUS.DAT", {alpha, ChorusRecordBytes("Beta", {6, 7, 8}, {9, 10})});
  WriteSettings("Reverb=0\r\nChorus=9\r\n");
  Start();
  // Four attempts in turn: a built-in name and another custom one are refused, the empty string
  // cancels without a message, and Gamma is accepted. Unlike saving, renaming never offers to
  // overwrite.
  host_.names = {"Chorus 1" + kMark, "alpha", "", "Gamma"};
  for (int i = 0; i < 4; ++i) fx_.fxRenameClick(kChorus);
  ASSERT_EQ(host_.questions.size(), 4u);
  EXPECT_EQ(host_.questions[0].caption, "Rename custom effect");
  EXPECT_EQ(host_.questions[0].prompt, "Chorus new name:");
  EXPECT_EQ(host_.questions[0].default_text, "Beta");
  EXPECT_THAT(host_.Texts(), ElementsAre("This name already exists.", "This name already exists."));
  // Only the name field of record 1 changes; its values 6 to 10 and the whole of record 0 stay.
  EXPECT_EQ(ReadFile("CHORUS.DAT"), Concat({alpha, ChorusRecordBytes("Gamma", {6, 7, 8}, {9, 10})}));
  EXPECT_EQ(view_.choruses[9], "Gamma");
  EXPECT_EQ(view_.chorus_index, 9);

  // A built-in variation cannot be renamed: nothing is asked.
  view_.chorus_index = 3;
  // The count of questions stays at four, so the handler must return before it asks for a name.
  fx_.fxRenameClick(kChorus);
  EXPECT_EQ(host_.questions.size(), 4u);
}

TEST_F(FxManagerLogicTest, DeletingTheOnlyCustomReverbSelectsPanningDelayAndAppliesIt) {
  WriteRecords("REVERB.DAT", {ReverbRecordBytes("Solo", Words(5))});
  WriteSettings("Reverb=8\r\nChorus=0\r\n");
  Start();
  // The same deletion is tried twice: No must leave both the file and the list alone, and Yes
  // carries it out.
  host_.answers = {dialogs::Answer::No, dialogs::Answer::Yes};
  fx_.fxDeleteClick(kReverb);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "REVERB.DAT"));
  EXPECT_EQ(view_.reverbs.size(), 9u);
  fx_.fxDeleteClick(kReverb);
  EXPECT_THAT(host_.Texts(),
              ElementsAre("\"Solo\"  will be lost. Are you sure ?", "\"Solo\"  will be lost. Are you sure ?"));
  EXPECT_EQ(host_.messages[1].buttons, dialogs::Buttons::YesNo);
  // The file goes with its last record instead of staying behind empty.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "REVERB.DAT"));
  EXPECT_EQ(view_.reverbs.size(), 8u);
  // The fake view drops the selection to -1 when entry 8 is erased from a list of nine, so the 7
  // is the controller's own choice, the entry before the deleted one.
  EXPECT_EQ(view_.reverb_index, 7);
  EXPECT_EQ(ChipReverb(), card::ReverbPresets[7]);
  EXPECT_EQ(RowValues(view_.rows), HexOf(card::ReverbPresets[7]));
}

TEST_F(FxManagerLogicTest, DeletingAMiddleChorusAppliesTheOneBefore) {
  WriteRecords("CHORUS.DAT", {ChorusRecordBytes("One", {1, 1, 1}, {1, 1}), ChorusRecordBytes("Two", {2, 2, 2}, {2, 2}),
                              ChorusRecordBytes("Three", {3, 3, 3}, {3, 3})});
  WriteSettings("Reverb=0\r\nChorus=9\r\n");
  Start();
  host_.answers = {dialogs::Answer::Yes};
  fx_.fxDeleteClick(kChorus);
  EXPECT_EQ(ReadFile("CHORUS.DAT"),
            Concat({ChorusRecordBytes("One", {1, 1, 1}, {1, 1}), ChorusRecordBytes("Three", {3, 3, 3}, {3, 3})}));
  EXPECT_THAT(std::vector(view_.choruses.begin() + 8, view_.choruses.end()), ElementsAre("One", "Three"));
  // After the removal "Three" has moved up to entry 9 and the view would still have 9 selected.
  // Landing on 8 shows that the controller moves to the entry before, and the chip must then hold
  // the values of "One".
  EXPECT_EQ(view_.chorus_index, 8);
  EXPECT_EQ(ChipChorus(), ChorusOf({1, 1, 1}, 1, 1));
}

TEST_F(FxManagerLogicTest, RenameAndDeleteAreOfferedForCustomVariationsOnly) {
  WriteRecords("REVERB.DAT", {ReverbRecordBytes("Mine", Words(0))});
  WriteSettings("Reverb=8\r\nChorus=7\r\n");
  Start();
  // Entry 8 is the custom reverb and entry 7 the last built-in chorus, the two sides of the
  // boundary. The answers are recorded in the order of these calls.
  fx_.PopFxPopup(kReverb);
  fx_.PopFxPopup(kChorus);
  EXPECT_THAT(view_.custom_items_enabled, ElementsAre(true, false));
}

// ---- Special SysEx ---------------------------------------------------------------------

TEST_F(FxManagerLogicTest, SaveAsSysExWritesTheRowsOrTheEditorsUnderTheVariationsName) {
  WriteRecords("REVERB.DAT", {ReverbRecordBytes("my/verb 2", Words(0))});
  WriteSettings("Reverb=0\r\nChorus=7\r\n");
  Start();
  view_.rows[1] = "Param1\t0102";  // shown, not tested: the file holds the rows
  card::ReverbBlock expected = card::ReverbPresets[0];
  expected[1] = 0x0102;
  host_.chosen_files = {"C:\\SYX\\ROOM.SYX", "C:\\SYX\\CHORUS.SYX"};
  fx_.fxsysexClick(kReverb);
  fx_.fxsysexClick(kChorus);
  ASSERT_EQ(host_.file_requests.size(), 2u);
  const dialogs::FileRequest& reverb = host_.file_requests[0];
  EXPECT_EQ(reverb.mode, dialogs::FileDialogMode::Save);
  EXPECT_EQ(reverb.title, "Save a reverb sysex file");
  EXPECT_EQ(reverb.filter, "Cakewalk sysex files|*.syx");
  // The proposed name keeps at most eight characters and turns others than letters and digits into
  // underscores: "Room 1" with its mark becomes Room_1_, "Delay+Feedback" becomes Delay_Fe, and
  // "my/verb 2" becomes my_verb_.
  EXPECT_EQ(reverb.file_name, "Room_1_.syx");
  EXPECT_TRUE(reverb.overwrite_prompt);
  EXPECT_EQ(host_.file_requests[1].title, "Save a chorus sysex file");
  EXPECT_EQ(host_.file_requests[1].file_name, "Delay_Fe.syx");

  EXPECT_EQ(host_.written.at("C:\\SYX\\ROOM.SYX"), sysex::BuildReverbSysEx(expected));
  const Bytes& chorus = host_.written.at("C:\\SYX\\CHORUS.SYX");
  // 7 bytes of header, 14 bytes of values packed into 16, and the closing F7. Just two of the four
  // doublewords fit into that.
  ASSERT_EQ(chorus.size(), 24u);
  sysex::ChorusBlock read_back;
  card::ReverbBlock unused{};
  ASSERT_EQ(sysex::ReadEffectSyx(chorus, unused, read_back), sysex::SyxReadStatus::Chorus);
  EXPECT_EQ(read_back.words, card::ChorusPresets[7].words);
  EXPECT_EQ(read_back.doublewords[1], card::ChorusPresets[7].doublewords[1]);

  // Selected without its handler: the proposed file name is taken from the list entry, whatever
  // the rows show.
  view_.reverb_index = 8;
  host_.write_error = "No space left on device";
  host_.chosen_files = {"C:\\SYX\\MINE.SYX"};
  fx_.fxsysexClick(kReverb);
  EXPECT_EQ(host_.file_requests[2].file_name, "my_verb_.syx");
  EXPECT_THAT(host_.Texts(), ElementsAre("Cannot write C:\\SYX\\MINE.SYX: No space left on device"));
}

TEST_F(FxManagerLogicTest, SendSysExNeedsAnOpenDevice) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // With no open device the user is told and nothing is handed to the output.
  fx_.fxSyxSendClick(kReverb);
  EXPECT_THAT(host_.Texts(), ElementsAre(HasSubstr("no MIDI output device is open")));
  EXPECT_THAT(host_.sysex_sent, IsEmpty());

  host_.midi_open = true;
  // Sending takes the editors as they stand, without a test on the card first.
  view_.chorus_editors = {0xE600, 0x03F6, 0xBC2C, 0, 0x6D};
  fx_.fxSyxSendClick(kChorus);
  fx_.fxSyxSendClick(kReverb);
  sysex::ChorusBlock chorus1;
  chorus1.words = {0xE600, 0x03F6, 0xBC2C};
  // The editors supply doublewords 0 and 1; the other two are completed here with Chorus 1's
  // values.
  chorus1.doublewords = {0, 0x6D, 0x8000, 0};
  EXPECT_THAT(host_.sysex_sent,
              ElementsAre(sysex::BuildChorusSysEx(chorus1), sysex::BuildReverbSysEx(card::ReverbPresets[0])));
}

// ---- Import ---------------------------------------------------------------------------

TEST_F(FxManagerLogicTest, AnFxWorkshopReverbNamedSyxFillsTheRowsAndTestReverbSendsExactlyThem) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  const card::ReverbBlock imported = Words(9);
  // Seven letters, one byte and 28 words make 64 bytes. The byte is set to 0x99 to show that its
  // value does not matter.
  Bytes file = Concat({Text("AWEFXRP"), {0x99}});
  for (const std::uint16_t word : imported) AppendWord(file, word);
  // The name says SysEx while the content is an FXWorkShop reverb, so the kind must be recognised
  // from the bytes and not from the extension.
  host_.disk["C:\\FX\\ROOM.SYX"] = file;
  host_.chosen_files = {"C:\\FX\\ROOM.SYX"};
  const std::size_t before = Accesses();
  fx_.RImportClick();
  ASSERT_EQ(host_.file_requests.size(), 1u);
  EXPECT_EQ(host_.file_requests[0].mode, dialogs::FileDialogMode::Open);
  EXPECT_EQ(host_.file_requests[0].title, "Import other type of file");
  EXPECT_EQ(host_.file_requests[0].filter, "FXWorkShop Reverb|*.fxr|FXWorkShop Chorus|*.fxc|Cakewalk SysEx|*.syx");
  EXPECT_EQ(host_.file_requests[0].file_name, "");
  EXPECT_EQ(RowValues(view_.rows), HexOf(imported));
  EXPECT_EQ(view_.selected_row, 0);
  EXPECT_EQ(view_.spin, imported[0]);
  EXPECT_EQ(view_.focus, "RTest");
  // The rows show the import, but the card's block keeps the old variation until the test button
  // is used. A SysEx reverb differs: the cases of the next test expect it in CurrentReverb at
  // once.
  EXPECT_EQ(card_->CurrentReverb, card::ReverbPresets[0]) << "an import is not a test";
  EXPECT_EQ(Accesses(), before);

  fx_.RTestClick();
  EXPECT_EQ(ChipReverb(), imported);
  EXPECT_THAT(host_.Texts(), IsEmpty());
}

TEST_F(FxManagerLogicTest, ImportedFilesOfEachKind) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  const Bytes reverb_a = sysex::BuildReverbSysEx(Words(1));
  const Bytes reverb_b = sysex::BuildReverbSysEx(Words(2));
  // A short reverb message: 7 payload bytes (3 words and a low byte), then
  // a whole second message.
  const Bytes payload{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  const Bytes short_reverb = Concat({Text("\xF0"
                                          "AWE32R"),
                                     sysex::PackSysExData(payload),
                                     {0xF7},
                                     reverb_b});
  // Starts from the block in force, because a short message replaces only what it carries. Its
  // bytes 11 22 33 44 55 66 give words 0 to 2, low byte first.
  card::ReverbBlock short_expected = card::ReverbPresets[0];
  short_expected[0] = 0x2211;
  short_expected[1] = 0x4433;
  short_expected[2] = 0x6655;
  // The seventh byte is the low half of word 3, so the high half must keep its old value.
  short_expected[3] = std::uint16_t((card::ReverbPresets[0][3] & 0xFF00) | 0x77);
  sysex::ChorusBlock chorus;
  chorus.words = {0xAAAA, 0xBBBB, 0xCCCC};
  chorus.doublewords = {0x12345678, 0x9ABCDEF0, 0, 0};
  // This format stores all five values as 16-bit words, so 0xFFFF must appear in a doubleword
  // editor as 0x0000FFFF, without sign extension.
  Bytes fx_chorus = Concat({Text("AWEFXCP"), {0}});
  for (const std::uint16_t word : {0x1111, 0x2222, 0x3333, 0xFFFF, 0x0005}) AppendWord(fx_chorus, word);

  struct Case {
    const char* what;
    Bytes file;
    std::optional<card::ReverbBlock> reverb;  // CurrentReverb and the rows afterwards
    std::optional<std::array<std::uint32_t, 5>> editors;
    const char* focus;
  };
  // When a file holds two messages, the first one counts: Words(1) wins over Words(2), and the
  // message after the short one must not supply its missing words.
  const Case cases[] = {
      {"two reverb messages (144 bytes)", Concat({reverb_a, reverb_b}), Words(1), std::nullopt, "RTest"},
      {"a short reverb message and another", short_reverb, short_expected, std::nullopt, "RTest"},
      {"a chorus message", sysex::BuildChorusSysEx(chorus), std::nullopt,
       std::array<std::uint32_t, 5>{0xAAAA, 0xBBBB, 0xCCCC, 0x12345678, 0x9ABCDEF0}, "BTestChorus"},
      {"an FXWorkShop chorus", fx_chorus, std::nullopt,
       std::array<std::uint32_t, 5>{0x1111, 0x2222, 0x3333, 0xFFFF, 0x0005}, "BTestChorus"},
  };
  for (const Case& c : cases) {
    // Starting again puts both effects back to variation 0, so no case builds on what the one
    // before imported.
    Start();
    view_.focus.clear();
    host_.disk["C:\\FX\\FILE"] = c.file;
    host_.chosen_files = {"C:\\FX\\FILE"};
    const auto editors_before = view_.chorus_editors;
    fx_.RImportClick();
    EXPECT_THAT(host_.Texts(), IsEmpty()) << c.what;
    EXPECT_EQ(view_.focus, c.focus) << c.what;
    // An empty optional means that this effect must be untouched, so a chorus file may not disturb
    // the reverb and the other way round.
    EXPECT_EQ(card_->CurrentReverb, c.reverb.value_or(card::ReverbPresets[0])) << c.what;
    EXPECT_EQ(RowValues(view_.rows), HexOf(c.reverb.value_or(card::ReverbPresets[0]))) << c.what;
    EXPECT_EQ(view_.chorus_editors, c.editors.value_or(editors_before)) << c.what;
  }
  // The imports brought no values of their own for these two, so they must still be those of
  // Chorus 1.
  EXPECT_EQ(card_->CurrentChorus.doublewords[2], 0x00008000u);
  EXPECT_EQ(card_->CurrentChorus.doublewords[3], 0u);
}

TEST_F(FxManagerLogicTest, FilesThatAreNoEffectSettingAreRefusedAndChangeNothing) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // The header is right but 13 bytes follow it where a whole reverb needs 57, so it must be
  // refused instead of being filled in part.
  Bytes short_fxr = Text("AWEFXRP");
  short_fxr.resize(20, 1);
  // Each entry fails for a different reason: a header without values, a file cut short, a valid
  // message of another kind, plain text, no bytes at all, and no file.
  const std::pair<const char*, std::optional<Bytes>> files[] = {
      {"seven bytes", Text("\xF0"
                           "AWE32R")},
      {"an FXWorkShop reverb of 20 bytes", short_fxr},
      {"a mixer message", sysex::BuildMixerSysEx({24, 8, 8, 20, 26, 6, 6, 2}).message},
      {"text", Text("hello world, not an effect")},
      {"an empty file", Bytes{}},
      {"a file that cannot be read", std::nullopt},
  };
  const std::vector<std::string> rows = view_.rows;
  const auto editors = view_.chorus_editors;
  for (const auto& [what, file] : files) {
    host_.messages.clear();
    // Clearing the disk matters for the last case, where no file is stored and ReadStart must
    // answer nullopt.
    host_.disk.clear();
    if (file) host_.disk["C:\\FX\\BAD.FXR"] = *file;
    host_.chosen_files = {"C:\\FX\\BAD.FXR"};
    fx_.RImportClick();
    EXPECT_THAT(host_.Texts(), ElementsAre("Not a valid effects file !")) << what;
    EXPECT_EQ(host_.messages.at(0).kind, dialogs::MessageKind::Error) << what;
    // The controls and the card's blocks are compared with their state before the loop, so a file
    // that was partly taken in would show up here.
    EXPECT_EQ(view_.rows, rows) << what;
    EXPECT_EQ(view_.chorus_editors, editors) << what;
    EXPECT_EQ(card_->CurrentReverb, card::ReverbPresets[0]) << what;
    EXPECT_EQ(card_->CurrentChorus, card::ChorusPresets[0]) << what;
  }
}


TEST_F(FxManagerLogicTest, AStoredSettingAppliedFromAFileIsShownAndWrittenOthersChangeNothing) {
  WriteSettings("Reverb=0\r\nChorus=0\r\n");
  Start();
  // ApplyEffectFile takes a real path and does not go through the host's disk map, so the files
  // are written to a folder of their own.
  const test::TempDir files;
  const auto write = [&](const char* name, const Bytes& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the content is
    // complete before the path is returned.
    std::ofstream(files / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
    return files / name;
  };
  host_.Take();
  // In contrast to the import button, this writes to the chip at once, so the registers are
  // checked without a test click.
  EXPECT_EQ(fx_.ApplyEffectFile(write("hall.syx", sysex::BuildReverbSysEx(Words(3)))), sysex::SyxReadStatus::Reverb);
  EXPECT_EQ(card_->CurrentReverb, Words(3));
  EXPECT_EQ(ChipReverb(), Words(3));
  EXPECT_EQ(RowValues(view_.rows), HexOf(Words(3)));
  EXPECT_EQ(view_.selected_row, 0);
  EXPECT_EQ(host_.Take().size(), 2u);  // one bracket around the write

  sysex::ChorusBlock chorus;
  chorus.words = {0x0101, 0x0202, 0x0303};
  // Doublewords 2 and 3 are zero here, yet 0x8000 is expected in the chip's doubleword 2: the file
  // does not decide those two.
  chorus.doublewords = {0x11111111, 0x22222222, 0, 0};
  EXPECT_EQ(fx_.ApplyEffectFile(write("slow.syx", sysex::BuildChorusSysEx(chorus))), sysex::SyxReadStatus::Chorus);
  EXPECT_EQ(ChipChorus(), ChorusOf({0x0101, 0x0202, 0x0303}, 0x11111111, 0x22222222));
  host_.Take();

  const auto rows = view_.rows;
  // The header alone is no effect setting, and the second path does not exist. The two give
  // different statuses, and the status is the only report: no message and no bracket may appear in
  // the log.
  EXPECT_EQ(fx_.ApplyEffectFile(write("seven.syx", Text("\xF0"
                                                        "AWE32R"))),
            sysex::SyxReadStatus::NotEffectFile);
  EXPECT_EQ(fx_.ApplyEffectFile(files / "none.syx"), sysex::SyxReadStatus::CannotOpen);
  EXPECT_EQ(view_.rows, rows);
  EXPECT_EQ(card_->CurrentReverb, Words(3));
  EXPECT_TRUE(host_.Take().empty());
}

}  // namespace
}  // namespace vantel::fx_manager::testing
