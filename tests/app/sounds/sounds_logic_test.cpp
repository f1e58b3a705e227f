// The Sounds page's decisions against a scripted manager: what reaches the
// card, what the labels and the program list show, what SBWIN.INI records,
// and what the user is told.

#include <gmock/gmock.h>

#include "platform/text/cp1252.hpp"
#include "tests/app/sounds/sounds_fixture.hpp"

namespace vantel::sounds::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// ---- Names and rules -------------------------------------------------------------

TEST(SoundsRulesTest, UserBankKeys) {
  struct Case {
    int bank;
    bool new_drivers;
    const char* key;
  };
  // Old drivers pad the number to two digits and let it grow to three from 100 on (User05,
  // User100). New drivers use a shorter prefix and pad to three digits throughout (B005, B100).
  // Banks 1, 10, 100 and 127 cover each change of width and the upper end.
  for (const Case& c : {Case{5, false, "User05"}, Case{5, true, "B005"}, Case{100, false, "User100"},
                        Case{100, true, "B100"}, Case{1, false, "User01"}, Case{1, true, "B001"},
                        Case{127, false, "User127"}, Case{127, true, "B127"}, Case{10, false, "User10"},
                        Case{10, true, "B010"}}) {
    EXPECT_EQ(UserBankKey(c.bank, c.new_drivers), c.key) << c.bank << " " << c.new_drivers;
  }
}

// The mask drops *.SF2 for old drivers and keeps the order of the other patterns.
TEST(SoundsRulesTest, OldDriversListNoSoundFont2Files) {
  EXPECT_EQ(FileMask(true), "*.SBK;*.SF2;*.WAV;*.VSF");
  EXPECT_EQ(FileMask(false), "*.SBK;*.WAV;*.VSF");
}

TEST(SoundsRulesTest, PartsOfDosPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* extension;
    FileKind kind;
  };
  // The folder keeps its closing separator, so folder plus name gives back the path. A slash, a
  // backslash or a bare drive colon can end the folder. The extension is looked for in the file
  // name alone: the dot in C:\DIR.X\README belongs to the folder, so that file has no extension.
  for (const Case& c : {
           Case{"C:\\SBK\\piano.sf2", "piano.sf2", "C:\\SBK\\", ".SF2", FileKind::SoundFontBank},
           Case{"D:\\Old.Sbk", "Old.Sbk", "D:\\", ".SBK", FileKind::SoundFontBank},
           Case{"C:/waves/Hit.wav", "Hit.wav", "C:/waves/", ".WAV", FileKind::Wave},
           Case{"E:MIX.vsf", "MIX.vsf", "E:", ".VSF", FileKind::VirtualSoundFont},
           Case{"C:\\DIR.X\\README", "README", "C:\\DIR.X\\", "", FileKind::Other},
           Case{"C:\\SBK\\notes.txt", "notes.txt", "C:\\SBK\\", ".TXT", FileKind::Other},
           Case{"", "", "", "", FileKind::Other},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNameOf(c.path), c.name);
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(UpperExtensionOf(c.path), c.extension);
    EXPECT_EQ(KindOf(c.path), c.kind);
  }
}

TEST(SoundsRulesTest, LinesCountsAndFolders) {
  EXPECT_EQ(ProgramLine(12, "Marimba", false), "012: Marimba");
  // \xAB is the cp1252 left guillemet. It takes the colon's place as the fourth character, right
  // after the three digits, and is how a line shows that the user loaded the program.
  EXPECT_EQ(ProgramLine(7, "Mine", true), "007\xAB Mine");
  EXPECT_EQ(ProgramLine(127, "", false), "127: ");
  EXPECT_TRUE(IsUserLoadedLine("007\xAB Mine"));
  EXPECT_FALSE(IsUserLoadedLine("007: Mine"));
  // A line of just three digits has no fourth character to look at and must count as unmarked.
  EXPECT_FALSE(IsUserLoadedLine("007"));
  // Zero gives an empty text, so an empty bank's label is blank instead of reading "0 presets
  // defined".
  EXPECT_EQ(PresetCountText(0), "");
  EXPECT_EQ(PresetCountText(1), "1 presets defined");
  EXPECT_EQ(PresetCountText(128), "128 presets defined");
  EXPECT_EQ(SynthFolderText("Z:\\usr\\share\\GM.SF2"), "from Z:\\usr\\share\\");
  EXPECT_EQ(SynthFolderText(""), "from ");
  EXPECT_EQ(EmulationPathKey(0), "GM");
  EXPECT_EQ(EmulationPathKey(2), "MT");
  EXPECT_EQ(EmulationPathKey(3), "USER");
  // There are four emulations, 0 to 3. A number past them has no key.
  EXPECT_EQ(EmulationPathKey(4), "");
}

TEST(SoundsRulesTest, MenuAndButtonsFollowTheSelection) {
  struct Case {
    const char* path;
    MenuRules menu;
    ButtonRules buttons;
  };
  //                                 caption        info  load  synth sysex send  edit  wave  del
  const MenuRules none{"&Presets..", false, false, false, false, false, false, false, false};
  const MenuRules bank{"&Presets..", true, true, true, true, true, true, false, true};
  const MenuRules wave{"Wav info", true, true, false, false, false, true, true, true};
  // Differs from a bank in one flag: a virtual SoundFont cannot be loaded as a synthesizer.
  const MenuRules vsf{"&Presets..", true, true, false, true, true, true, false, true};
  //                       info   edit   sysex  play
  const ButtonRules no_buttons{false, false, false, false};
  const ButtonRules bank_buttons{true, true, true, false};
  const ButtonRules wave_buttons{true, true, false, true};
  // A name without an extension gets the same rules as a bank, although KindOf calls it Other. The
  // mixed-case names check that the extension is compared without regard to case.
  for (const Case& c : {Case{"", none, no_buttons}, Case{"C:\\A.SF2", bank, bank_buttons},
                        Case{"C:\\a.sbk", bank, bank_buttons}, Case{"C:\\hit.Wav", wave, wave_buttons},
                        Case{"C:\\mix.vsf", vsf, bank_buttons}, Case{"C:\\NOEXT", bank, bank_buttons}}) {
    SCOPED_TRACE(c.path);
    const FileSelection selection = FileSelection::Of(c.path);
    EXPECT_EQ(MenuRulesFor(selection), c.menu);
    EXPECT_EQ(ButtonRulesFor(selection), c.buttons);
  }
}

// ---- What a program sounds like --------------------------------------------------

TEST_F(SoundsLogicTest, LookupProgramNameTakesWavesThenTheBankThenSinglesThenTheEmulation) {
  // Programs 3, 4 and 5 exist in bank 0, programs 4 and 5 also as singles in bank 128, and program
  // 5 in bank 7 too. Each step of the search thus has a program where it wins over the steps after
  // it.
  manager_.instruments = {{{0, 3}, "GM three"},    {{0, 4}, "GM four"},    {{0, 5}, "GM five"},
                          {{128, 4}, "Single four"}, {{128, 5}, "Single five"}, {{7, 5}, "Bank seven five"},
                          {{7, 6}, "Bank seven six"}};
  manager_.waves = {{3, "C:\\WAVES\\KICK.WAV"}};
  struct Case {
    int bank;
    int program;
    ProgramName expected;
  };
  // The flag tells whether the name gets the user's mark. A single is marked in bank 0 but not
  // when it fills a gap in another bank: 7:4 has no preset of its own, so it shows "Single four"
  // unmarked.
  for (const Case& c : {
           Case{0, 3, {"KICK.WAV", true}},         // a wave wins, whatever the bank
           Case{7, 3, {"KICK.WAV", true}},
           Case{0, 4, {"Single four", true}},      // bank 0: a single instrument is the user's
           Case{0, 5, {"Single five", true}},
           Case{0, 6, {"", false}},
           Case{7, 5, {"Bank seven five", true}},  // a user bank's own preset is the user's
           Case{7, 4, {"Single four", false}},     // a single of bank 128 stands in, unmarked
           Case{9, 5, {"Single five", false}},
           Case{9, 3, {"KICK.WAV", true}},
           Case{8, 6, {"", false}},                // nothing anywhere
       }) {
    EXPECT_EQ(sounds_.LookupProgramName(c.bank, c.program), c.expected) << c.bank << ":" << c.program;
  }
  // Without the wave, 7:3 finds nothing in bank 7 or among the singles and falls through to bank
  // 0, whose name is never the user's.
  manager_.waves.clear();
  EXPECT_EQ(sounds_.LookupProgramName(7, 3), (ProgramName{"GM three", false}));
}

TEST_F(SoundsLogicTest, ProgramListMarksWhatTheUserLoaded) {
  // Program 12 exists both in the emulation and as a single. The single's name must win and carry
  // the mark.
  manager_.instruments = {{{0, 0}, "Piano"}, {{0, 12}, "Marimba"}, {{128, 12}, "My marimba"}};
  // A reference into the host's state, so the later change of program reaches the controller
  // without being set again.
  keyboard::KeyboardRecord& upper = host_.keyboards[keyboard::KeyboardId::Upper];
  upper.bank = 0;
  upper.program = 12;
  sounds_.FillProgramList(keyboard::KeyboardId::Upper);
  ASSERT_EQ(programs_.lines.size(), 128u);
  EXPECT_EQ(programs_.lines[0], "000: Piano");
  EXPECT_EQ(programs_.lines[12], "012\xAB My marimba");
  EXPECT_EQ(programs_.lines[127], "127: ");
  EXPECT_EQ(programs_.selection, 12);
  // The clear button follows the mark on the selected line. Program 12 was loaded by the user, so
  // there is something to clear.
  EXPECT_TRUE(programs_.clear_enabled);

  // Program 0 comes from the emulation, so moving the selection there must switch the clear button
  // off again.
  upper.program = 0;
  sounds_.FillProgramList(keyboard::KeyboardId::Upper);
  EXPECT_EQ(programs_.selection, 0);
  EXPECT_FALSE(programs_.clear_enabled);
}

TEST_F(SoundsLogicTest, ProgramListOfTheKeyboardAsked) {
  manager_.instruments = {{{0, 1}, "GM one"}, {{9, 1}, "Nine one"}};
  host_.keyboards[keyboard::KeyboardId::Lower].bank = 9;
  host_.keyboards[keyboard::KeyboardId::Lower].program = 1;
  sounds_.FillProgramList(keyboard::KeyboardId::Lower);
  EXPECT_EQ(programs_.lines[1], "001\xAB Nine one");
  EXPECT_EQ(programs_.selection, 1);
  EXPECT_TRUE(programs_.clear_enabled);
}

TEST_F(SoundsLogicTest, OldDriversNameProgramsByTheBankAlone) {
  new_drivers_ = false;
  manager_.instruments = {{{0, 1}, "GM one"}, {{0, 2}, "GM two"}, {{128, 2}, "Single two"}};
  // The wave and the single are bait: with new drivers, program 2 would show W.WAV instead of "GM
  // two".
  manager_.waves = {{2, "C:\\W.WAV"}};
  sounds_.FillProgramList(keyboard::KeyboardId::Upper);
  // Whatever the card names at the keyboard's bank is marked; no wave or
  // single instrument is asked for.
  EXPECT_EQ(programs_.lines[1], "001\xAB GM one");
  EXPECT_EQ(programs_.lines[2], "002\xAB GM two");
  EXPECT_EQ(programs_.lines[3], "003: ");
  EXPECT_EQ(manager_.wave_queries, 0);
}

TEST_F(SoundsLogicTest, WithoutTheManagerTheListHoldsTheGeneralMidiNamesOnce) {
  flags_.manager_present = false;
  sounds_.FillProgramList(keyboard::KeyboardId::Upper);
  ASSERT_EQ(programs_.lines.size(), 128u);
  // These fixed lines have no space after the colon, unlike the "000: Piano" lines built from the
  // card's names.
  EXPECT_EQ(programs_.lines[0], "000:Acoustic Grand Piano");
  EXPECT_EQ(programs_.lines[127], "127:Gunshot");
  sounds_.RefreshBankDisplay();
  // The refresh must leave the filled list alone, since the names cannot change without a manager.
  // A gauge still at -1 shows that it was not set either.
  EXPECT_EQ(programs_.fills, 1);
  EXPECT_EQ(manager_.queries, 0);
  EXPECT_EQ(programs_.gauge_maximum, -1);
}

TEST_F(SoundsLogicTest, RefreshShowsMemoryCountAndDescription) {
  manager_.memory = {28672, 1234};
  // Bank 3 has presets at both ends of the range, 0 and 127, and one between, so a count that
  // misses either end gives 2. The preset in bank 4 must not be counted.
  manager_.instruments = {{{3, 0}, "a"}, {{3, 9}, "b"}, {{3, 127}, "c"}, {{4, 1}, "elsewhere"}};
  manager_.descriptions = {{3, "Three presets"}};
  view_.spin_bank = 3;
  sounds_.RefreshBankDisplay();
  EXPECT_EQ(programs_.gauge_maximum, 28672);
  EXPECT_EQ(programs_.gauge_value, 1234);
  EXPECT_EQ(view_.lnrinstr, "3 presets defined");
  EXPECT_EQ(view_.lsbkdescr, "Three presets");

  view_.spin_bank = 5;  // nothing there: no count is shown, not even 0
  sounds_.RefreshBankDisplay();
  EXPECT_EQ(view_.lnrinstr, "");
  EXPECT_EQ(view_.lsbkdescr, "");
  EXPECT_TRUE(manager_.Take().empty()) << "a refresh changes nothing on the card";
}

TEST_F(SoundsLogicTest, AManagerThatStopsAnsweringIsNotAskedOnAndOn) {
  manager_.instruments = {{{0, 0}, "Piano"}};
  // The card goes away after the first program's lookup: every later
  // question would fail (and the bridge show a box for each).
  manager_.results["getwav"] = {0, 1, 1, 1};
  // Two results serve program 0, the two failures after them serve program 1, and the last failure
  // goes to the first question of the preset count. Two of the failures queued for "getwav" are
  // never used, because the fill stops asking after program 1 and gives the remaining lines empty
  // names.
  manager_.results["getinstrdesc"] = {0, 0, 1, 1, 1};
  sounds_.RefreshBankDisplay();
  ASSERT_EQ(programs_.lines.size(), 128u);
  EXPECT_EQ(programs_.lines[0], "000: Piano");
  EXPECT_EQ(programs_.lines[1], "001: ");
  EXPECT_EQ(programs_.lines[127], "127: ");
  // Program 0: wave, 128, 0; program 1 the same three, failing; the count:
  // its first (failing) question; then memory and description.
  EXPECT_EQ(manager_.queries, 3 + 3 + 1 + 2);
  // The count stopped at its first failing question, so the label is blank, as for an empty bank.
  EXPECT_EQ(view_.lnrinstr, "");
}

// ---- Start-up --------------------------------------------------------------------

TEST_F(SoundsLogicTest, SetupListsTheEmulationsAndShowsBankOne) {
  // Mixed-case names show that the list is filled in upper case, while the folder label keeps the
  // manager's spelling.
  manager_.synth_paths = {"Z:\\usr\\share\\sounds\\sf2\\FluidR3_GM.sf2", "C:\\SBK\\gs.sf2", "", "C:\\Mine\\user.SBK"};
  manager_.active_emulation = 1;
  manager_.descriptions = {{1, "Bank one"}};
  driver_settings_->WriteText("UserBank", "B001", "C:\\SBK\\first.sf2");
  sounds_.SetupPage();
  EXPECT_EQ(view_.mask, "*.SBK;*.SF2;*.WAV;*.VSF");
  // The emulation without a file keeps an empty entry. Dropping it would shift USER.SBK to index
  // 2, and the list index has to equal the emulation number.
  EXPECT_THAT(view_.select_syn_items, ElementsAre("FLUIDR3_GM.SF2", "GS.SF2", "", "USER.SBK"));
  EXPECT_EQ(view_.select_syn_index, 1);
  EXPECT_EQ(view_.lsynth, "from C:\\SBK\\");
  EXPECT_EQ(view_.lsbkdescr, "Bank one");
  EXPECT_EQ(view_.lsbkfile, "FIRST.SF2");  // the bank change handler ran for bank 1
  EXPECT_EQ(programs_.lines.size(), 128u);
}

TEST_F(SoundsLogicTest, SetupWithoutAnActiveEmulationSelectsNone) {
  // The call still returns 0, which is a valid emulation. The error 7 is the one sign that none is
  // active, so a controller that skips AweManError would select entry 0.
  manager_.results["getsynbank"] = {7};
  sounds_.SetupPage();
  EXPECT_EQ(view_.select_syn_index, -1);
  EXPECT_EQ(view_.lsynth, "from ");
}

TEST_F(SoundsLogicTest, TheFolderComesBackWhenItExists) {
  sounds_.RestoreFolder("C:\\SBK\\");
  EXPECT_EQ(sounds_.Folder(), "C:\\SBK\\");
  // This folder is not in the view's list, so it is refused and the folder restored before it
  // stays. An empty setting on the next line has the same outcome.
  sounds_.RestoreFolder("C:\\GONE\\");
  sounds_.RestoreFolder("");
  EXPECT_EQ(sounds_.Folder(), "C:\\SBK\\");
}

// ---- Loading ---------------------------------------------------------------------

TEST_F(SoundsLogicTest, ABankFileIsRecordedUnderTheBanksKeyExactlyAsPassed) {
  // The double adds nothing on a load, so the presets the card would gain are put in place first.
  manager_.descriptions = {{5, "Piano bank"}};
  manager_.instruments = {{{5, 0}, "Grand"}, {{5, 1}, "Upright"}};
  const LoadResult result = sounds_.LoadFileIntoBank(5, "C:\\Sbk\\Piano.sf2");
  EXPECT_TRUE(result);
  // Called directly, the load shows no hourglass; SBKFileBoxDblClick adds that.
  EXPECT_THAT(manager_.Take(), ElementsAre("loadsbk 5 C:\\Sbk\\Piano.sf2"));
  // The spin started at 1. It follows the bank that was loaded, so the labels describe the bank on
  // show.
  EXPECT_EQ(view_.spin_bank, 5);
  EXPECT_EQ(view_.lsbkfile, "PIANO.SF2");
  EXPECT_EQ(view_.lsbkdescr, "Piano bank");
  EXPECT_EQ(view_.lnrinstr, "2 presets defined");
  // The label is in upper case, but the settings keep the path letter for letter as it was passed
  // to the manager.
  EXPECT_EQ(driver_settings_->ReadText("UserBank", "B005"), "C:\\Sbk\\Piano.sf2");
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(SoundsLogicTest, OldDriversRecordUnderUserKeys) {
  new_drivers_ = false;
  sounds_.LoadFileIntoBank(5, "C:\\SBK\\OLD.SBK");
  // Reads the raw file to fix the section name, the old key form and the \r\n line ends together.
  EXPECT_THAT(DriverIni(), HasSubstr("[UserBank]\r\nUser05=C:\\SBK\\OLD.SBK\r\n"));
}

TEST_F(SoundsLogicTest, AFailedLoadRecordsNothingButRefreshes) {
  view_.lsbkfile = "BEFORE.SF2";
  view_.lsbkdescr = "before";
  manager_.memory = {100, 40};
  // The code 6 is arbitrary; it must come back unchanged in manager_result.
  manager_.results["loadsbk"] = {6};
  const LoadResult result = sounds_.LoadFileIntoBank(5, "C:\\SBK\\HUGE.SF2");
  EXPECT_FALSE(result);
  EXPECT_EQ(result.status, LoadResult::Status::ManagerFailed);
  EXPECT_EQ(result.manager_result, 6);
  // The file label is written after a successful load alone, while the gauge and the description
  // come from the refresh that follows a failure as well.
  EXPECT_EQ(view_.lsbkfile, "BEFORE.SF2");
  EXPECT_EQ(DriverIni(), "");
  EXPECT_EQ(programs_.gauge_value, 40);
  EXPECT_EQ(view_.lsbkdescr, "") << "the refresh shows what bank 5 holds";
}

TEST_F(SoundsLogicTest, WavesAndVirtualSoundFontsAreNotRecorded) {
  programs_.su_bank = 0;
  programs_.selection = 12;
  // The bank argument 5 plays no part in a wave's target: the wave goes to bank 0 from SUBank and
  // program 12 from the selected line.
  EXPECT_TRUE(sounds_.LoadFileIntoBank(5, "C:\\WAVES\\Hit.wav"));
  // The manager call for a virtual SoundFont has no bank, yet the page still moves to the bank
  // given, here 6.
  EXPECT_TRUE(sounds_.LoadFileIntoBank(6, "C:\\SBK\\MIX.VSF"));
  EXPECT_THAT(manager_.Take(), ElementsAre("loadwav 0 12 C:\\WAVES\\Hit.wav", "loadvsf C:\\SBK\\MIX.VSF"));
  EXPECT_EQ(view_.spin_bank, 6);
  EXPECT_EQ(view_.lsbkfile, "");
  EXPECT_EQ(DriverIni(), "");
}

TEST_F(SoundsLogicTest, AWaveWithoutAProgramSelectedGoesToTheKeyboardsProgram) {
  programs_.su_bank = 3;
  // With no line selected, the program comes from the current keyboard, 40 here. The bank still
  // comes from SUBank, so the target is 3:40.
  programs_.selection = -1;
  host_.keyboards.Current().program = 40;
  sounds_.LoadFileIntoBank(1, "C:\\W.WAV");
  EXPECT_THAT(manager_.Take(), ElementsAre("loadwav 3 40 C:\\W.WAV"));
}

TEST_F(SoundsLogicTest, AFileTheCardCannotLoadIsRefusedWithNothingChanged) {
  // A value other than the default 1 and the requested 5, so that either kind of stray change to
  // the spin would show.
  view_.spin_bank = 2;
  for (const char* path : {"C:\\SBK\\notes.txt", "C:\\SBK\\README"}) {
    SCOPED_TRACE(path);
    host_.messages.clear();
    const LoadResult result = sounds_.LoadFileIntoBank(5, path);
    EXPECT_EQ(result.status, LoadResult::Status::Refused);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
    EXPECT_THAT(host_.messages[0].text, HasSubstr(text::ToUpper(FileNameOf(path))));
    EXPECT_THAT(host_.messages[0].text, HasSubstr(".SBK, .SF2"));
    EXPECT_THAT(host_.messages[0].text, HasSubstr(".WAV"));
    EXPECT_THAT(host_.messages[0].text, HasSubstr(".VSF"));
  }
  EXPECT_TRUE(manager_.Take().empty());
  // The refusal comes before the card is touched at all: no change, and not even the queries of a
  // refresh.
  EXPECT_EQ(manager_.queries, 0);
  EXPECT_EQ(view_.spin_bank, 2);
  EXPECT_EQ(DriverIni(), "");
}

TEST_F(SoundsLogicTest, APathTheManagerCannotTakeWholeIsRefused) {
  // 3 + 250 + 6 characters make a path of 259, over the 255 that the message names as the limit.
  const std::string path = "C:\\" + std::string(250, 'D') + "\\X.SF2";
  EXPECT_EQ(sounds_.LoadFileIntoBank(5, path).status, LoadResult::Status::Refused);
  EXPECT_TRUE(manager_.Take().empty());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("255"));
}

TEST_F(SoundsLogicTest, ASettingsFileThatCannotBeWrittenIsReported) {
  // SBWIN.INI where a folder stands: every write fails.
  std::filesystem::create_directory(folder_ / "BLOCKED.INI");
  // Replaces the settings object inside the optional that the controller refers to, so the
  // controller uses the blocked path from here on.
  driver_settings_.emplace(folder_ / "BLOCKED.INI");
  // The load still counts as successful, since the card took the file. What failed is the record,
  // and the user hears of it in a box.
  EXPECT_TRUE(sounds_.LoadFileIntoBank(5, "C:\\SBK\\A.SF2"));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("BLOCKED.INI"));
}

TEST_F(SoundsLogicTest, DoubleClickReleasesAnOpenDeviceAroundTheLoad) {
  // Host calls go into the manager's log as well, so a single comparison checks the order across
  // both.
  host_.shared_log = &manager_.calls;
  view_.selected = "C:\\SBK\\A.SF2";
  view_.spin_bank = 4;
  host_.output_entry = 2;
  sounds_.SBKFileBoxDblClick();
  // The device has to be closed before the manager loads and is opened again last. In between, the
  // keyboards' programs are sent again. The mark on the load shows that the hourglass was up; host
  // lines never carry one.
  EXPECT_THAT(manager_.Take(), ElementsAre("endmidi", "loadsbk 4 C:\\SBK\\A.SF2 [busy]", "programs", "output change"));
  EXPECT_EQ(view_.busy_depth, 0);

  host_.output_entry = 0;  // the manager route: nothing to release
  sounds_.SBKFileBoxDblClick();
  EXPECT_THAT(manager_.Take(), ElementsAre("loadsbk 4 C:\\SBK\\A.SF2 [busy]", "programs"));

  // With no file selected, the double-click must not even release the device.
  view_.selected.clear();
  sounds_.SBKFileBoxDblClick();
  EXPECT_TRUE(manager_.Take().empty());
}

TEST_F(SoundsLogicTest, BankChangeShowsTheRecordedFileEvenWhenTheCardNoLongerHasIt) {
  driver_settings_->WriteText("UserBank", "B009", "D:\\Fonts\\strings.sf2");
  view_.lsbkfile = "OTHER.SF2";
  view_.spin_bank = 9;
  // The handler reads the bank from the spin, so the test sets the value first, as the control
  // would.
  sounds_.SBanknoUpClick();
  EXPECT_EQ(view_.lsbkfile, "STRINGS.SF2");
  // The card has nothing in bank 9. The file label comes from the settings and the count from the
  // card, so the two may disagree.
  EXPECT_EQ(view_.lnrinstr, "");
  // Bank 10 has no record, so the name left from bank 9 must be wiped.
  view_.spin_bank = 10;
  sounds_.SBanknoUpClick();
  EXPECT_EQ(view_.lsbkfile, "");
}

TEST_F(SoundsLogicTest, ClearEmptiesTheLabelsAndTheRecord) {
  host_.shared_log = &manager_.calls;
  driver_settings_->WriteText("UserBank", "B005", "C:\\SBK\\A.SF2");
  view_.spin_bank = 5;
  view_.lsbkfile = "A.SF2";
  view_.lsbkdescr = "A";
  view_.lnrinstr = "3 presets defined";
  sounds_.BSBKClearClick();
  EXPECT_THAT(manager_.Take(), ElementsAre("clearsbk 5 [busy]", "programs"));
  EXPECT_EQ(view_.lsbkfile, "");
  EXPECT_EQ(view_.lsbkdescr, "");
  EXPECT_EQ(view_.lnrinstr, "");
  // The key stays in the file with an empty value; it is not removed.
  EXPECT_THAT(DriverIni(), HasSubstr("B005=\r\n"));
}

TEST_F(SoundsLogicTest, AFailedClearChangesNoLabelOrRecord) {
  host_.shared_log = &manager_.calls;
  driver_settings_->WriteText("UserBank", "B005", "C:\\SBK\\A.SF2");
  // The label starts out empty, so "A" can appear there only if the page reads the card again
  // after the failure.
  manager_.descriptions = {{5, "A"}};
  view_.spin_bank = 5;
  view_.lsbkfile = "A.SF2";
  manager_.results["clearsbk"] = {1};
  sounds_.BSBKClearClick();
  // The programs are sent again even though the clear failed.
  EXPECT_THAT(manager_.Take(), ElementsAre("clearsbk 5 [busy]", "programs"));
  EXPECT_EQ(view_.lsbkfile, "A.SF2");
  EXPECT_EQ(view_.lsbkdescr, "A");
  EXPECT_EQ(driver_settings_->ReadText("UserBank", "B005"), "C:\\SBK\\A.SF2");
}

// ---- Emulations ------------------------------------------------------------------

TEST_F(SoundsLogicTest, AnEmulationChangeDropsTheSingleInstruments) {
  host_.shared_log = &manager_.calls;
  manager_.synth_paths = {"Z:\\GM.SF2", "C:\\Sounds\\Gs.sf2", "", ""};
  // SetupPage is not run here, so the list is filled by hand. The view ignores item texts and
  // refuses indexes outside it.
  view_.select_syn_items = {"GM.SF2", "GS.SF2", "", ""};
  view_.select_syn_index = 1;
  manager_.instruments = {{{128, 12}, "Single"}};
  sounds_.SelectSynChange();
  std::vector<std::string> calls = manager_.Take();
  // One switch, one clear for each of the 128 programs, then the programs sent again: 130 lines,
  // with the clears at 1 to 128.
  ASSERT_EQ(calls.size(), 1u + 128u + 1u);
  EXPECT_EQ(calls.front(), "select 1 [busy]");
  EXPECT_EQ(calls[1], "clearinstr 128 0 [busy]");
  EXPECT_EQ(calls[128], "clearinstr 128 127 [busy]");
  EXPECT_EQ(calls.back(), "programs");
  EXPECT_EQ(view_.lsynth, "from C:\\Sounds\\");
  EXPECT_EQ(view_.select_syn_items[1], "Gs.sf2");  // the case as the manager gave it
  EXPECT_EQ(view_.select_syn_index, 1);
  EXPECT_THAT(DriverIni(), HasSubstr("[AWE32]\r\nSynthesizer=1\r\n"));
  // The fixture erased {128, 12} on the matching clear, and bank 0 has no program 12, so the
  // refilled line has neither name nor mark.
  EXPECT_EQ(programs_.lines[12], "012: ") << "the single instrument lost its mark";
  EXPECT_EQ(view_.busy_depth, 0);
}

TEST_F(SoundsLogicTest, OldDriversKeepTheSingleInstruments) {
  new_drivers_ = false;
  view_.select_syn_items = {"GM.SF2", "GS.SF2", "", ""};
  view_.select_syn_index = 1;
  sounds_.SelectSynChange();
  // The host does not share its log in this test, so the sequence covers card calls alone. None of
  // the 128 clears may appear.
  EXPECT_THAT(manager_.Take(), ElementsAre("select 1 [busy]"));
}

TEST_F(SoundsLogicTest, AFailedEmulationChangeShowsTheActiveOneAndRestoresTheCursor) {
  view_.select_syn_items = {"GM.SF2", "", "", ""};
  view_.select_syn_index = 2;
  manager_.active_emulation = 0;
  // The failed switch leaves emulation 0 active, while the list already shows the user's choice,
  // 2. The list has to return to what the card reports.
  manager_.results["select"] = {1};
  sounds_.SelectSynChange();
  EXPECT_THAT(manager_.Take(), ElementsAre("select 2 [busy]"));
  EXPECT_EQ(view_.select_syn_index, 0);
  EXPECT_EQ(view_.busy_shown, 1);
  // The hourglass was asked for once and has been released, so the failure path gives it back too.
  EXPECT_EQ(view_.busy_depth, 0);
  EXPECT_EQ(DriverIni(), "");
  EXPECT_THAT(host_.Take(), IsEmpty()) << "nothing is re-sent";
}

TEST_F(SoundsLogicTest, LoadAsSynthReplacesTheFileThenSwitches) {
  view_.select_syn_items = {"GM.SF2", "", "", ""};
  view_.select_syn_index = 0;
  view_.selected = "C:\\Sbk\\strings.sf2";
  sounds_.LS_USERClick(1);
  std::vector<std::string> calls = manager_.Take();
  // The clears of the single instruments follow these two calls, so just the start of the sequence
  // is fixed.
  ASSERT_GE(calls.size(), 2u);
  // The path must be set before the switch, so that selecting the emulation picks up the new file.
  // Here the path goes to the manager in upper case, whereas loading into a bank passes it
  // unchanged.
  EXPECT_EQ(calls[0], "setpath 1 C:\\SBK\\STRINGS.SF2 [busy]");
  EXPECT_EQ(calls[1], "select 1 [busy]");
  EXPECT_EQ(view_.select_syn_items[1], "STRINGS.SF2");
  EXPECT_EQ(view_.select_syn_index, 1);
  EXPECT_EQ(driver_settings_->ReadText("AWE32", "GS"), "C:\\SBK\\STRINGS.SF2");
  // Two records are needed: the file under the emulation's own key, and the number of the
  // emulation now active.
  EXPECT_EQ(driver_settings_->ReadText("AWE32", "Synthesizer"), "1");
  EXPECT_EQ(view_.busy_depth, 0);
}

TEST_F(SoundsLogicTest, LoadAsSynthTagsAndTheCurrentEmulation) {
  view_.select_syn_items = {"A", "B", "C", "D"};
  view_.selected = "C:\\X.SF2";
  struct Case {
    int tag;  // -1: "Current emulation"
    int current;
    const char* call;
    const char* key;
  };
  // The tags are the emulation numbers themselves. With -1 the target is whatever the list shows,
  // so current 2 leads to setpath 2 and the key MT. The other cases use a different current entry
  // to prove that the tag decides.
  for (const Case& c : {Case{0, 3, "setpath 0 C:\\X.SF2 [busy]", "GM"}, Case{2, 0, "setpath 2 C:\\X.SF2 [busy]", "MT"},
                        Case{3, 0, "setpath 3 C:\\X.SF2 [busy]", "USER"},
                        Case{-1, 2, "setpath 2 C:\\X.SF2 [busy]", "MT"}}) {
    SCOPED_TRACE(c.tag);
    view_.select_syn_index = c.current;
    if (c.tag < 0) {
      sounds_.sbkSynthClick();
    } else {
      sounds_.LS_USERClick(c.tag);
    }
    const std::vector<std::string> calls = manager_.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], c.call);
    EXPECT_EQ(driver_settings_->ReadText("AWE32", c.key), "C:\\X.SF2");
  }
}

TEST_F(SoundsLogicTest, AFailedSetSynthPathChangesNothingElse) {
  view_.select_syn_items = {"GM.SF2", "", "", ""};
  view_.select_syn_index = 0;
  view_.selected = "C:\\BAD.SF2";
  manager_.results["setpath"] = {5};
  sounds_.LS_USERClick(3);
  // No "select" follows: after a failed setpath, switching would activate an emulation whose file
  // was not replaced.
  EXPECT_THAT(manager_.Take(), ElementsAre("setpath 3 C:\\BAD.SF2 [busy]"));
  EXPECT_EQ(view_.select_syn_items[3], "");
  EXPECT_EQ(view_.select_syn_index, 0);
  EXPECT_EQ(DriverIni(), "");
  EXPECT_EQ(view_.busy_depth, 0);

  view_.selected.clear();
  sounds_.LS_USERClick(3);
  EXPECT_TRUE(manager_.Take().empty());
}

// ---- The file list's other commands -------------------------------------------------

TEST_F(SoundsLogicTest, DeleteAsksFirst) {
  view_.selected = "C:\\SBK\\old.sbk";
  // Queued because an unanswered box would return its first button, which need not be No.
  host_.answers = {dialogs::Answer::No};
  sounds_.sbkDelClick();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "OLD.SBK will be deleted !\r Are you sure ?");
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Confirmation);
  EXPECT_EQ(host_.messages[0].buttons, dialogs::Buttons::YesNoCancel);
  EXPECT_THAT(host_.Take(), IsEmpty());
  // After a No, the file list is not read again either.
  EXPECT_EQ(view_.reloads, 0);

  host_.answers = {dialogs::Answer::Yes};
  host_.delete_succeeds = false;  // not reported; the list is read again all the same
  sounds_.sbkDelClick();
  // The question shows the name in upper case, but the deletion uses the path exactly as selected.
  EXPECT_THAT(host_.Take(), ElementsAre("delete C:\\SBK\\old.sbk"));
  EXPECT_EQ(view_.reloads, 1);
  // One question per attempt makes two; a box about the failed deletion would be a third.
  EXPECT_EQ(host_.messages.size(), 2u);
}

TEST_F(SoundsLogicTest, PlayInfoEditAndWindows) {
  view_.selected = "C:\\SBK\\MIX.VSF";
  // The edit command depends on the kind of file: a virtual SoundFont opens in its own window, a
  // wave in the external editor.
  sounds_.sbkEditClick();
  sounds_.sbkInfoClick();
  view_.selected = "C:\\W\\hit.wav";
  sounds_.sbkWavClick();
  sounds_.sbkEditClick();
  sounds_.bVSFClick();
  sounds_.SpeedButton4Click();
  EXPECT_THAT(host_.Take(), ElementsAre("vsf edit C:\\SBK\\MIX.VSF", "info C:\\SBK\\MIX.VSF", "play C:\\W\\hit.wav",
                                        "editor C:\\W\\hit.wav", "vsf window", "script editor"));
  // Without a selection these three commands have no file to act on and must not reach the host
  // with an empty path.
  view_.selected.clear();
  sounds_.sbkWavClick();
  sounds_.sbkEditClick();
  sounds_.sbkInfoClick();
  EXPECT_THAT(host_.Take(), IsEmpty());
}

TEST_F(SoundsLogicTest, AClickShowsTheFileInAVisibleInformationWindowThenSetsTheButtons) {
  view_.selected = "C:\\W\\hit.wav";
  // The information window is hidden, so the click must not send it the file, though it still sets
  // the buttons.
  sounds_.SBKFileBoxClick();
  EXPECT_THAT(host_.Take(), IsEmpty());
  host_.info_visible = true;
  sounds_.SBKFileBoxClick();
  EXPECT_THAT(host_.Take(), ElementsAre("info C:\\W\\hit.wav"));
  // Two clicks, two sets of rules: the buttons are updated whether or not the information window
  // is visible.
  ASSERT_EQ(view_.button_rules.size(), 2u);
  EXPECT_EQ(view_.button_rules.back(), (ButtonRules{true, true, false, true}));
  // The menu's rules are worked out when it opens, not on the click, so this is the first entry.
  sounds_.SBKPopupPopup();
  ASSERT_EQ(view_.menu_rules.size(), 1u);
  EXPECT_EQ(view_.menu_rules[0].info_caption, "Wav info");
}

TEST_F(SoundsLogicTest, ADriveThatCannotBeReadIsSaidSo) {
  sounds_.SbkDriveNotReady('D');
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("Drive D:"));
}

TEST_F(SoundsLogicTest, MoreOpensTheMenuBesideTheWindowsCorner) {
  view_.origin = {200, 120};
  sounds_.SbMoreClick();
  // The corner at (200, 120) moved by 330 across and 80 down gives (530, 200). The origin differs
  // from the view's default so that a fixed position would fail.
  EXPECT_THAT(view_.popups, ElementsAre(ScreenPoint{530, 200}));
}

// ---- The user-bank SysEx message -------------------------------------------------------

sysex::Message UserBankBytes(std::uint8_t bank, std::string_view path) {
  // Builds the expected bytes independently of the controller: F0, the six letters AWE32U, the
  // bank, the path without a terminator, then F7. That is 9 bytes plus the path.
  sysex::Message message;
  message.reserve(9 + path.size());
  // The literal is split because a hex escape takes in every hex digit that follows; written as
  // one, the A of AWE32U would become part of the number.
  for (const char c : std::string_view("\xF0" "AWE32U")) message.push_back(std::uint8_t(c));
  message.push_back(bank);
  for (const char c : path) message.push_back(std::uint8_t(c));
  message.push_back(0xF7);
  return message;
}

TEST_F(SoundsLogicTest, SaveSysExAsksWhereAndWritesTheMessage) {
  view_.selected = "D:\\SBK\\PIANO.SF2";
  view_.folder = "D:\\SBK\\";
  view_.spin_bank = 3;
  host_.chosen_files = {"C:\\OUT\\PIANO.syx"};
  sounds_.SBKSysExClick();
  ASSERT_EQ(host_.file_requests.size(), 1u);
  const dialogs::FileRequest& request = host_.file_requests[0];
  EXPECT_EQ(request.mode, dialogs::FileDialogMode::Save);
  EXPECT_EQ(request.title, "Save SysEx for loading PIANO.SF2 as user bank 3");
  EXPECT_EQ(request.filter, "Cakewalk sysex files|*.syx");
  // The dialog starts in the folder the file list shows.
  EXPECT_EQ(request.folder, "D:\\SBK\\");
  EXPECT_TRUE(request.overwrite_prompt);
  ASSERT_EQ(host_.written.count("C:\\OUT\\PIANO.syx"), 1u);
  const sysex::Message& written = host_.written["C:\\OUT\\PIANO.syx"];
  EXPECT_EQ(written, UserBankBytes(3, "D:\\SBK\\PIANO.SF2"));
  // The path has 16 characters, and 9 + 16 = 25.
  EXPECT_EQ(written.size(), 25u);
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(SoundsLogicTest, SaveSysExOfAVirtualSoundFontNamesNoBank) {
  view_.selected = "C:\\MIX.VSF";
  sounds_.SBKSysExClick();  // cancelled
  ASSERT_EQ(host_.file_requests.size(), 1u);
  // A virtual SoundFont is not loaded into a bank, so the title leaves out the "as user bank"
  // part.
  EXPECT_EQ(host_.file_requests[0].title, "Save SysEx for loading MIX.VSF");
  EXPECT_TRUE(host_.written.empty());
  // Cancelling the dialog is a normal outcome and brings up no box.
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(SoundsLogicTest, AFailedSysExWriteIsReported) {
  view_.selected = "C:\\A.SF2";
  host_.chosen_files = {"C:\\RO\\A.syx"};
  host_.write_error = "Permission denied";
  sounds_.SBKSysExClick();
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Error);
  // The box has to carry both the file and the reason, since the error text from the writer names
  // no file.
  EXPECT_THAT(host_.messages[0].text, HasSubstr("C:\\RO\\A.syx"));
  EXPECT_THAT(host_.messages[0].text, HasSubstr("Permission denied"));
}

TEST_F(SoundsLogicTest, PathsAMessageCannotCarryAreRefusedBeforeAnything) {
  struct Case {
    std::string path;
    const char* says;
  };
  // The first path has 3 + 251 + 4 = 258 characters, over the limit of 253 given in the message.
  // The second is short, but its \xFC has the high bit set, and SysEx data bytes are limited to
  // seven bits.
  const std::vector<Case> cases{{"C:\\" + std::string(251, 'L') + ".SF2", "253"},
                                {"C:\\M\xFCsik\\A.SF2", "ASCII"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    host_.messages.clear();
    view_.selected = c.path;
    // With the device open, the refusal of the send can come from the path alone.
    host_.midi_open = true;
    sounds_.SBKSysExClick();
    sounds_.SyxSendClick();
    // The save is refused before the dialog opens, so the user doesn't pick a name for a message
    // that cannot be made.
    EXPECT_TRUE(host_.file_requests.empty());
    EXPECT_TRUE(host_.sysex_sent.empty());
    // One box from the save and one from the send.
    ASSERT_EQ(host_.messages.size(), 2u);
    EXPECT_THAT(host_.messages[0].text, HasSubstr(c.says));
  }
}

TEST_F(SoundsLogicTest, SendSysExNeedsAnOpenDevice) {
  view_.selected = "D:\\SBK\\PIANO.SF2";
  view_.spin_bank = 3;
  host_.midi_open = false;
  sounds_.SyxSendClick();
  EXPECT_TRUE(host_.sysex_sent.empty());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("nowhere to go"));

  // The same selection now goes out, and the message count below stays at 1 because a successful
  // send says nothing.
  host_.midi_open = true;
  sounds_.SyxSendClick();
  EXPECT_THAT(host_.sysex_sent, ElementsAre(UserBankBytes(3, "D:\\SBK\\PIANO.SF2")));
  EXPECT_EQ(host_.messages.size(), 1u);

  // With no file selected the command does nothing, even though the device is open.
  view_.selected.clear();
  sounds_.SyxSendClick();
  EXPECT_EQ(host_.sysex_sent.size(), 1u);
}

TEST_F(SoundsLogicTest, ASentMessageMustCrossTheEngineWhole) {
  host_.midi_open = true;
  // 246 path characters make a message of 255 bytes, the most MIDISYSEX takes.
  view_.selected = "C:\\" + std::string(238, 'P') + ".SF2";
  ASSERT_EQ(view_.selected.size(), 245u);
  // Adds one character just after the root, making 246 in the path and 246 + 9 = 255 in the
  // message.
  view_.selected.insert(3, "Q");
  sounds_.SyxSendClick();
  ASSERT_EQ(host_.sysex_sent.size(), 1u);
  EXPECT_EQ(host_.sysex_sent[0].size(), 255u);
  // One more character gives a path of 247 and a message of 256 bytes, the first size that must be
  // refused. The count of sent messages stays at 1.
  view_.selected.insert(3, "R");
  sounds_.SyxSendClick();
  EXPECT_EQ(host_.sysex_sent.size(), 1u);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("256 bytes"));
  // The file takes it: only the driver's 255 collected bytes limit a file.
  host_.chosen_files = {"C:\\LONG.syx"};
  // The same path of 247 characters is under the 253 allowed for a file, so saving succeeds where
  // sending was refused.
  sounds_.SBKSysExClick();
  EXPECT_EQ(host_.written.size(), 1u);
}

}  // namespace
}  // namespace vantel::sounds::testing
