// MODM_LONGDATA and what each special message does: the port writes of
// reverb, chorus and mixer messages, the manager messages and SBWIN.INI keys
// of emulation and user-bank messages, and everything that is ignored.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "card/emu8000_tables.hpp"
#include "sysex/messages.hpp"
#include "tests/driver/driver_fixture.hpp"

namespace vantel::driver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

bool Exists(const std::filesystem::path& file) { return std::filesystem::exists(file); }

// ---- Messages that are not carried out --------------------------------------

TEST_F(DriverTest, WhatIsNotASpecialMessageIsCompletedAndIgnored) {
  const std::vector<Bytes> ignored{
      {},
      {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},              // no F0 first
      {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},        // a Roland GS reset
      {0xF0, 'A', 'W', 'E', '3'},                                                // header cut short
      {0xF0, 'A', 'W', 'E', '3', '2', 0xF7},                                     // no type letter
      {0xF0, 'A', 'W', 'E', '3', '1', 'R', 0x01, 0x02, 0xF7},                    // another header
      {0xF0, 'a', 'w', 'e', '3', '2', 'R', 0x01, 0x02, 0xF7},                    // case counts
      {0x90, 'A', 'W', 'E', '3', '2', 'R', 0x01, 0x02, 0xF7},                    // not SysEx
      Special('Z', {0x01, 0x02}),                                                // unknown type
      Special('r', {0x01, 0x02}),
  };
  // An open client is needed here because the completion of each buffer is counted through its
  // notifications.
  Client client;
  ASSERT_EQ(client.Open(9), 0);
  for (const Bytes& message : ignored) {
    LongBuffer buffer(message);
    EXPECT_EQ(Long(buffer), 0);
    EXPECT_TRUE(buffer.Done());
  }
  // Ten messages are listed, so eleven notifications are expected. A message completed twice, or
  // not at all, would change the count even though each Done flag looks right.
  EXPECT_EQ(client.notifications.size(), 1 + ignored.size()) << "MOM_OPEN and one MOM_DONE each";
  EXPECT_THAT(PortLog(), IsEmpty());
  EXPECT_THAT(ManagerMessages(), IsEmpty());
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
}

// ---- Reverb and chorus ----------------------------------------------------------

TEST_F(DriverTest, AReverbMessageWritesWhatApplyReverbWrites) {
  const card::ReverbBlock& hall2 = card::ReverbPresets[4];
  EXPECT_EQ(Long(sysex::BuildReverbSysEx(hall2)), 0);
  EXPECT_EQ(DriverCard().CurrentReverb, hall2);
  // The reference card gets the same block and runs the card code itself, so this test holds the
  // driver to that code's order of writes and not to a copied list.
  const auto expected = ReferenceAccesses([&](card::Card& card) {
    card.CurrentReverb = hall2;
    card.ApplyReverb();
  });
  EXPECT_EQ(PortLog(), expected);
  // 28 words at two accesses each make 56. The count guards against both lists being empty and
  // therefore equal.
  EXPECT_EQ(PortLog().size(), 2u * 28) << "a pointer and a data write per word";

  // Status bytes between the body bytes (a clock, active sensing) are skipped.
  const Bytes plate = sysex::BuildReverbSysEx(card::ReverbPresets[5]);
  // The first seven bytes, F0, the five header characters and the type letter, are copied
  // unbroken. Status bytes are put in only after them, since the header has to match byte for
  // byte.
  Bytes interleaved(plate.begin(), plate.begin() + 7);
  for (auto byte = plate.begin() + 7; byte != plate.end(); ++byte) {
    interleaved.push_back(*byte);
    interleaved.push_back(0xF8);
  }
  Long(interleaved);
  EXPECT_EQ(DriverCard().CurrentReverb, card::ReverbPresets[5]);
}

TEST_F(DriverTest, AReverbMessageSplitOverTwoBuffersIsTakenFromTheFirstOnly) {
  const card::ReverbBlock& room1 = card::ReverbPresets[0];
  const card::ReverbBlock& delay = card::ReverbPresets[6];
  // The card first gets a complete block, so that the words the cut message does not reach have
  // known values to keep.
  Long(sysex::BuildReverbSysEx(room1));
  ports_.ClearLog();

  const Bytes message = sysex::BuildReverbSysEx(delay);
  // Each group of eight body bytes carries seven payload bytes, so three whole groups give 21.
  // That is ten full words and one byte of the eleventh.
  const auto cut = message.begin() + 7 + 24;  // 24 body bytes unpack to 21 payload bytes
  Long(Bytes(message.begin(), cut));

  card::ReverbBlock expected = room1;
  for (int word = 0; word < 10; ++word) expected[word] = delay[word];
  // Words travel low byte first, so payload byte 21 replaces only the low half of word 10. With
  // 0x1234 in place and 0xABCD on its way, the result would be 0x12CD.
  expected[10] = static_cast<std::uint16_t>((room1[10] & 0xFF00) | (delay[10] & 0x00FF));  // its low byte only
  EXPECT_EQ(DriverCard().CurrentReverb, expected);
  // All 28 words go out again, the kept ones included, because the partial payload is merged into
  // the current block before that block is applied as a whole.
  EXPECT_EQ(PortLog(), ReferenceAccesses([&](card::Card& card) {
              card.CurrentReverb = expected;
              card.ApplyReverb();
            }));

  ports_.ClearLog();
  // The rest starts in the middle of the body. The driver keeps no state from one buffer to the
  // next, so this is judged as a message of its own and ignored.
  Long(Bytes(cut, message.end()));
  EXPECT_THAT(PortLog(), IsEmpty()) << "the second buffer does not start with the header";
  EXPECT_EQ(DriverCard().CurrentReverb, expected);
}

TEST_F(DriverTest, AChorusMessageWritesWhatApplyChorusWrites) {
  const card::ChorusBlock& short_delay = card::ChorusPresets[6];
  sysex::ChorusBlock carried{short_delay.words, short_delay.doublewords};
  // Two values that differ from the preset are put in on purpose. If the reader took them from the
  // message, the comparison with the unchanged preset below would fail.
  carried.doublewords[2] = 0x12345678;  // not carried: the reader sets its fixed values
  carried.doublewords[3] = 0x9ABCDEF0;
  EXPECT_EQ(Long(sysex::BuildChorusSysEx(carried)), 0);

  EXPECT_EQ(DriverCard().CurrentChorus, short_delay);
  EXPECT_EQ(PortLog(), ReferenceAccesses([&](card::Card& card) {
              card.CurrentChorus = short_delay;
              card.ApplyChorus();
            }));
  // A word costs a pointer and one data write, a doubleword a pointer and two data writes, which
  // makes 6 + 12 = 18 accesses.
  EXPECT_EQ(PortLog().size(), 3u * 2 + 4u * 3) << "3 words and 4 doublewords";
}

// ---- Mixer ----------------------------------------------------------------------

std::vector<io::PortAccess> MixerWrites(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> writes) {
  std::vector<io::PortAccess> accesses;
  for (const auto& [reg, value] : writes) {
    // The register number has to go to 0x224 before its value goes to 0x225. The pair {0x30, 192}
    // thus becomes two entries, and swapping them would describe a different setting.
    accesses.push_back({io::AccessKind::Out8, 0x224, reg});
    accesses.push_back({io::AccessKind::Out8, 0x225, value});
  }
  return accesses;
}

// The left list is taken by value and extended, so a chain of sums keeps the order in which its
// parts are written. The comparisons depend on that order.
std::vector<io::PortAccess> operator+(std::vector<io::PortAccess> a, const std::vector<io::PortAccess>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DriverTest, AMixerMessageSetsLevelsThenTheEqualizerThenTheGain) {
  // The body holds master, treble, bass, voice and MIDI levels, then equalizer treble, equalizer
  // bass and gain. Treble comes before bass here, while ApplyEqualizer takes bass first; the
  // unequal values 6 and 5 would expose a mix-up.
  EXPECT_EQ(Long(Special('M', {24, 8, 8, 20, 26, 6, 5, 2})), 0);
  const auto expected =
      MixerWrites({{0x30, 24 * 8}, {0x31, 24 * 8},    // master
                   {0x44, 8 * 16}, {0x45, 8 * 16},    // treble
                   {0x46, 8 * 16}, {0x47, 8 * 16},    // bass
                   {0x32, 20 * 8}, {0x33, 20 * 8},    // voice
                   {0x34, 26 * 8}, {0x35, 26 * 8}}) +  // MIDI
      ReferenceAccesses([](card::Card& card) { card.ApplyEqualizer(/*bass=*/5, /*treble=*/6); }) +
      MixerWrites({{0x41, 0x40}, {0x42, 0x40}});  // gain x2
  EXPECT_EQ(PortLog(), expected);
}

TEST_F(DriverTest, AMixerSettingOutOfRangeIsLeftOutAndTheOthersGoOut) {
  // Master 40 and digital bass 12 are beyond their ranges; gain 3 is taken
  // the way the card code takes any factor below 10.
  Long(Special('M', {40, 15, 0, 31, 0, 6, 12, 3}));
  // Treble 15 becomes 15 * 16 = 0xF0 and voice 31 becomes 31 * 8 = 0xF8, the top of each range.
  // The equalizer is missing altogether, although its treble of 6 is valid, because treble and
  // bass are applied together. Gain 3 yields the same 0x40 as gain 2.
  const auto expected = MixerWrites({{0x44, 0xF0}, {0x45, 0xF0}, {0x46, 0x00}, {0x47, 0x00},
                                     {0x32, 0xF8}, {0x33, 0xF8}, {0x34, 0x00}, {0x35, 0x00},
                                     {0x41, 0x40}, {0x42, 0x40}});
  EXPECT_EQ(PortLog(), expected);

  ports_.ClearLog();
  // A short body is dropped as a whole; the seven settings that did arrive are not applied either.
  Long(Special('M', {24, 8, 8, 20, 26, 6, 6}));  // one byte short
  EXPECT_THAT(PortLog(), IsEmpty());
}

// ---- When the card cannot be reached --------------------------------------------

TEST_F(DriverTest, WithoutTheCardsPortsAMessageIsReportedAndTheNextOneTriesAgain) {
  int attempts = 0;
  // The factory throws instead of returning a port object, which stands for a card that cannot be
  // opened at all. Counting its calls shows when the driver tries.
  Restart(AWEMAN_LIBRARY_NAME, [&]() -> std::unique_ptr<io::PortIo> {
    ++attempts;
    throw io::PortIoError("the virtual card does not answer");
  });
  Client client;
  client.Open(1);  // tries once, quietly
  EXPECT_EQ(Long(sysex::BuildReverbSysEx(card::ReverbPresets[1])), 0);
  EXPECT_EQ(Long(Special('M', {24, 8, 8, 20, 26, 6, 6, 2})), 0);
  // One attempt belongs to the open and one to each message. A failure is not remembered, so a
  // card started later is found by the next message.
  EXPECT_EQ(attempts, 3);
  // Three attempts but two boxes: the failed attempt during the open is not reported to the user.
  ASSERT_EQ(boxes_.Shown().size(), 2u);
  EXPECT_EQ(boxes_.Shown()[0].text, "Cannot reach the AWE32 card: the virtual card does not answer");
  EXPECT_EQ(boxes_.Shown()[0].caption, "Error");
}

// A backend whose card went away: every access fails.
class LostPortIo final : public io::PortIo {
 protected:
  // Reads and writes of both widths throw, so it does not matter which access the driver makes
  // first.
  std::uint8_t Read8(std::uint16_t) override { throw io::PortIoError("connection reset"); }
  std::uint16_t Read16(std::uint16_t) override { throw io::PortIoError("connection reset"); }
  void Write8(std::uint16_t, std::uint8_t) override { throw io::PortIoError("connection reset"); }
  void Write16(std::uint16_t, std::uint16_t) override { throw io::PortIoError("connection reset"); }
};

TEST_F(DriverTest, ABrokenConnectionIsReplacedOnceSoTheMessageStillGoesOut) {
  int opened = 0;
  Restart(AWEMAN_LIBRARY_NAME, [&]() -> std::unique_ptr<io::PortIo> {
    // The first connection opens normally and fails only when used; the second one leads to the
    // fixture's recording ports.
    if (++opened == 1) return std::make_unique<LostPortIo>();
    return std::make_unique<ForwardingPortIo>(ports_);
  });
  Long(sysex::BuildReverbSysEx(card::ReverbPresets[3]));
  EXPECT_EQ(opened, 2);
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
  // The log must equal one complete reverb sequence, so the message is carried out from its
  // beginning on the new connection.
  EXPECT_EQ(PortLog(), ReferenceAccesses([](card::Card& card) {
              card.CurrentReverb = card::ReverbPresets[3];
              card.ApplyReverb();
            }));

  // The counter restarts with the driver, so that the two attempts checked below belong to the
  // second half alone.
  opened = 0;
  Restart(AWEMAN_LIBRARY_NAME, [&]() -> std::unique_ptr<io::PortIo> {
    ++opened;
    return std::make_unique<LostPortIo>();
  });
  Long(Special('M', {24, 8, 8, 20, 26, 6, 6, 2}));
  EXPECT_EQ(opened, 2) << "one more try, no more";
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot reach the AWE32 card: connection reset"));
}

// ---- Emulation ------------------------------------------------------------------

TEST_F(DriverTest, AnEmulationAlreadyActiveChangesAndWritesNothing) {
  // The manager reports emulation 1 as active, the same one the message asks for. The driver finds
  // out by asking the manager, not by reading SBWIN.INI.
  manager_->set_emulation(1);
  EXPECT_EQ(Long(Special('E', {1})), 0);
  EXPECT_THAT(ManagerMessages(), ElementsAre(AWEMAN_OPEN, AWEMAN_GET_SYNTH_BANK, AWEMAN_CLOSE));
  EXPECT_FALSE(Exists(home_.SettingsFile("SBWIN.INI")));
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
}

TEST_F(DriverTest, AnotherEmulationIsSelectedAndRecorded) {
  manager_->set_emulation(0);
  Long(Special('E', {2}));
  EXPECT_THAT(ManagerMessages(),
              ElementsAre(AWEMAN_OPEN, AWEMAN_GET_SYNTH_BANK, AWEMAN_SELECT_SYNTH_BANK, AWEMAN_CLOSE));
  // The emulation byte from the message is handed on as param1 and is also what gets written to
  // the file, as decimal text.
  EXPECT_EQ(manager_.CallsOf(AWEMAN_SELECT_SYNTH_BANK)[0].param1, 2u);
  EXPECT_EQ(home_.Setting("SBWIN.INI", "AWE32", "Synthesizer"), "2");
}

TEST_F(DriverTest, AFailedEmulationChangeIsNotRecorded) {
  home_.WriteFile("WINDOWS/SBWIN.INI", "[AWE32]\r\nSynthesizer=0\r\n");
  // The queued result makes the next select call fail; the key may change only after that call has
  // succeeded.
  manager_->queue_result(AWEMAN_SELECT_SYNTH_BANK, AWEMAN_ERR_BAD_PARAMETER);
  Long(Special('E', {3}));
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot set synth bank !"));
  EXPECT_EQ(home_.Setting("SBWIN.INI", "AWE32", "Synthesizer"), "0") << "still the emulation that is active";

  Long(Special('E', {}));
  // The single open comes from the failed change above. A message without its emulation byte ends
  // before the manager is opened.
  EXPECT_EQ(manager_.CallsOf(AWEMAN_OPEN).size(), 1u) << "no emulation byte: nothing to do";
}

// ---- User banks ---------------------------------------------------------------

TEST_F(DriverTest, TheSameUserBankTwiceIsLoadedOnce) {
  const std::string path = "D:\\SBK\\PIANO.SF2";
  Long(UserBankMessage(5, path));
  // The first message recorded the path under User05. The second finds it there and ends before
  // opening the manager, which is why the call list below holds only one open and one close.
  Long(UserBankMessage(5, path));

  const auto loads = manager_.CallsOf(AWEMAN_LOAD_SBK);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].param1, 5u);
  EXPECT_STREQ(loads[0].text, path.c_str());
  EXPECT_THAT(ManagerMessages(), ElementsAre(AWEMAN_OPEN, AWEMAN_LOAD_SBK, AWEMAN_CLOSE)) << "no manager at all";
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User05"), path);
}

TEST_F(DriverTest, ABankIsTakenAsLoadedOnlyWhenItsKeyNamesThePathExactly) {
  struct Case {
    const char* recorded;  // nullptr: no key
    bool loads;
  };
  // Only the first case skips the load. The second differs in letter case alone and still loads,
  // so the comparison is exact, unlike path lookup under Windows.
  for (const Case& c : {Case{"D:\\SBK\\PIANO.SF2", false}, Case{"d:\\sbk\\piano.sf2", true},
                        Case{"D:\\SBK\\OTHER.SF2", true}, Case{"", true}, Case{nullptr, true}}) {
    // Calls are counted per case. Without the reset the loads of earlier cases would add up and
    // the third case would already see two.
    manager_->reset();
    // The file is written anew for each case, because the case before left the wanted path in the
    // key and would make every later load look unnecessary.
    home_.WriteFile("WINDOWS/SBWIN.INI",
                    c.recorded ? std::string("[UserBank]\r\nUser07=") + c.recorded + "\r\n" : "[UserBank]\r\n");
    Long(UserBankMessage(7, "D:\\SBK\\PIANO.SF2"));
    EXPECT_EQ(manager_.CallsOf(AWEMAN_LOAD_SBK).size(), c.loads ? 1u : 0u) << (c.recorded ? c.recorded : "no key");
    EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User07"), "D:\\SBK\\PIANO.SF2");
  }
}

TEST_F(DriverTest, BanksFrom100OnAreLoadedWithoutAnyKey) {
  // The key names exactly the path that is sent, which for a bank below 100 would suppress the
  // load. Bank 120 must ignore it.
  home_.WriteFile("WINDOWS/SBWIN.INI", "[UserBank]\r\nUser120=D:\\SBK\\PIANO.SF2\r\n");
  const auto before = std::filesystem::last_write_time(home_.SettingsFile("SBWIN.INI"));
  Long(UserBankMessage(120, "D:\\SBK\\PIANO.SF2"));
  Long(UserBankMessage(120, "D:\\SBK\\PIANO.SF2"));
  const auto loads = manager_.CallsOf(AWEMAN_LOAD_SBK);
  ASSERT_EQ(loads.size(), 2u) << "no key says it is loaded";
  EXPECT_EQ(loads[0].param1, 120u);
  // The unchanged time stamp shows that the driver did not write the file, not even with the value
  // it already had.
  EXPECT_EQ(std::filesystem::last_write_time(home_.SettingsFile("SBWIN.INI")), before);
  EXPECT_THAT(profile::ProfileFile(home_.SettingsFile("SBWIN.INI")).ListKeys("UserBank"), ElementsAre("User120"));
}

TEST_F(DriverTest, AFailedLoadLeavesTheKeySoTheSameMessageLoadsAgain) {
  home_.WriteFile("WINDOWS/SBWIN.INI", "[UserBank]\r\nUser05=D:\\SBK\\OLD.SF2\r\n");
  // The queued result applies to one call only, so the second message below meets a manager that
  // loads successfully.
  manager_->queue_result(AWEMAN_LOAD_SBK, AWEMAN_ERR_FILE);  // D:\NOPE.SF2 does not exist
  Long(UserBankMessage(5, "D:\\NOPE.SF2"));
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot load D:\\NOPE.SF2"));
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User05"), "D:\\SBK\\OLD.SF2") << "what the bank still holds";
  EXPECT_EQ(ManagerMessages().back(), AWEMAN_CLOSE);

  Long(UserBankMessage(5, "D:\\NOPE.SF2"));
  EXPECT_EQ(manager_.CallsOf(AWEMAN_LOAD_SBK).size(), 2u) << "not taken as already loaded";
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User05"), "D:\\NOPE.SF2") << "recorded once it loaded";
}

// What the sequencer's user sees on portula's console when a bank does not
// fit: the driver's text, and below it why, in the manager's words.
TEST_F(DriverTest, AFailedLoadSaysWhyBelowTheDriversText) {
  manager_->set_reason("not enough sample memory: needs 141 MB, 28 MB free \x97 start the card with --dram 256");
  manager_->queue_result(AWEMAN_LOAD_SBK, AWEMAN_ERR_NO_MEMORY);
  Long(UserBankMessage(5, "D:\\SBK\\FLUIDR3.SF2"));
  // A carriage return separates the two texts. The manager's reason is passed on byte for byte,
  // including 0x97, the long dash of Windows code page 1252.
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot load D:\\SBK\\FLUIDR3.SF2\rnot enough sample memory: needs 141 MB, "
                                          "28 MB free \x97 start the card with --dram 256"));
  // The expected value is wrapped in an optional because the key may be missing altogether, which
  // also counts as not recorded.
  EXPECT_NE(home_.Setting("SBWIN.INI", "UserBank", "User05"), std::optional<std::string>("D:\\SBK\\FLUIDR3.SF2"))
      << "a load that failed is not recorded";
}

TEST_F(DriverTest, PathCharactersFrom0x80OnAreDropped) {
  Long(UserBankMessage(4, "D:\\SBK\\PI\xE4NO\xFF.SF2"));
  const auto loads = manager_.CallsOf(AWEMAN_LOAD_SBK);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_STREQ(loads[0].text, "D:\\SBK\\PINO.SF2");
  // The key holds the shortened path that the manager was given, not the one with the dropped
  // characters, so the next comparison is made against the same text.
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User04"), "D:\\SBK\\PINO.SF2");
}

TEST_F(DriverTest, AnEmptyPathClearsTheBankAndItsKey) {
  home_.WriteFile("WINDOWS/SBWIN.INI", "[UserBank]\r\nUser03=D:\\SBK\\PIANO.SF2\r\n");
  EXPECT_EQ(Long(UserBankMessage(3, "")), 0);
  EXPECT_THAT(ManagerMessages(), ElementsAre(AWEMAN_OPEN, AWEMAN_CLEAR_SBK, AWEMAN_CLOSE));
  EXPECT_EQ(manager_.CallsOf(AWEMAN_CLEAR_SBK)[0].param1, 3u);
  EXPECT_EQ(home_.Setting("SBWIN.INI", "UserBank", "User03"), "");
  // The key stays in the section with an empty value and is not removed. An empty value matches no
  // path, so a later load of any bank into this slot goes ahead.
  EXPECT_THAT(profile::ProfileFile(home_.SettingsFile("SBWIN.INI")).ListKeys("UserBank"), ElementsAre("User03"));
}

TEST_F(DriverTest, AVirtualSoundFontIsLoadedLineByLineAndNeverRecorded) {
  // Each line maps a target bank and program to a source bank and program, followed by the font
  // and the preset name. The line starting with an asterisk yields no load.
  home_.WriteFile("SBK/SET.VSF", "* two presets\r\n001:002=000:003-C:\\SBK\\A.SF2/Piano\r\n"
                                 "001:005=000:007-C:\\SBK\\B.SF2/Organ\r\n");
  Long(UserBankMessage(6, "c:\\sbk\\set.vsf"));  // "VSF" in any case
  const auto loads = manager_.CallsOf(AWEMAN_LOAD_INSTRUMENT);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_STREQ(loads[0].text, "C:\\SBK\\A.SF2");
  // The second line reads 001:005=000:007, so 5 is the program on the left, the target, and not
  // the source program 7.
  EXPECT_EQ(loads[1].params.program, 5);
  EXPECT_THAT(manager_.CallsOf(AWEMAN_LOAD_SBK), IsEmpty());
  EXPECT_FALSE(Exists(home_.SettingsFile("SBWIN.INI")));
}

TEST_F(DriverTest, AMalformedVirtualSoundFontLineIsShownAndTheManagerClosed) {
  // The bank number 0x1 is not accepted as an integer, so reading the line fails after the manager
  // has already been opened.
  home_.WriteFile("SBK/BAD.VSF", "0x1:002=000:003-C:\\SBK\\A.SF2/Piano\r\n");
  EXPECT_EQ(Long(UserBankMessage(6, "C:\\SBK\\BAD.VSF")), 0);
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_THAT(boxes_.Shown()[0].text, HasSubstr("is not a valid integer value"));
  // The close must follow even when a line cannot be read; otherwise the manager would stay open
  // after the message.
  EXPECT_EQ(ManagerMessages().back(), AWEMAN_CLOSE);
}

TEST_F(DriverTest, WithoutTheManagerBankAndEmulationMessagesSaySo) {
  Restart("NOSUCH.DLL");
  Long(UserBankMessage(5, "D:\\SBK\\PIANO.SF2"));
  Long(UserBankMessage(5, ""));
  Long(Special('E', {1}));
  // Loading, clearing and emulation changes each report the missing library, and each message
  // reports it again.
  EXPECT_THAT(boxes_.Texts(),
              ElementsAre("Cannot open AWEMAN.DLL!", "Cannot open AWEMAN.DLL!", "Cannot open AWEMAN.DLL!"));
  EXPECT_FALSE(Exists(home_.SettingsFile("SBWIN.INI")));
}

// ---- Not reentrant ------------------------------------------------------------

// A message box that lets another long message through while it is open, as
// a slow bank load with a message loop would.
class ReenteringBoxes final : public dialogs::MessageBoxService {
 public:
  explicit ReenteringBoxes(LongBuffer& inner) : inner_(inner) {}
  dialogs::Answer Show(const dialogs::Message& message) override {
    texts.push_back(message.text);
    // The call is made on the same thread, inside the outer message, so a driver that waited for
    // the outer one to finish would hang here.
    inner_result = MODMESSAGE(0, MODM_LONGDATA, 0, inner_.Address(), sizeof inner_.header);
    inner_done_during_box = inner_.Done();
    return dialogs::Answer::Ok;
  }
  std::vector<std::string> texts;
  std::int32_t inner_result = -1;
  // Starts as true so that the test fails if no box was ever shown and the inner message was never
  // sent.
  bool inner_done_during_box = true;

 private:
  // Only a reference is kept, so the buffer must outlive this object; the test declares it first.
  LongBuffer& inner_;
};

TEST_F(DriverTest, ALongMessageWhileAnotherIsProcessedGetsNotReady) {
  LongBuffer reverb(sysex::BuildReverbSysEx(card::ReverbPresets[3]));
  ReenteringBoxes boxes(reverb);
  dialogs::SetCurrent(&boxes);
  // The load has to fail, because the box reporting the failure is what lets the second message
  // in.
  manager_->queue_result(AWEMAN_LOAD_SBK, AWEMAN_ERR_FILE);
  LongBuffer bank(UserBankMessage(5, "D:\\NOPE.SF2"));
  const std::int32_t result = Long(bank);
  // The service is put back before any check runs, as the driver must not be left pointing to a
  // local object.
  dialogs::SetCurrent(nullptr);

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(bank.Done());
  EXPECT_THAT(boxes.texts, ElementsAre("Cannot load D:\\NOPE.SF2"));
  EXPECT_EQ(boxes.inner_result, PORTULA_NOT_READY);
  EXPECT_FALSE(boxes.inner_done_during_box) << "the refused header is not touched";
  EXPECT_EQ(reverb.header.flags, 0u);
  // The refused message is not kept for later: nothing reaches the ports until the client sends it
  // again.
  EXPECT_THAT(PortLog(), IsEmpty());

  EXPECT_EQ(Long(reverb), 0) << "free again afterwards";
  EXPECT_TRUE(reverb.Done());
  EXPECT_EQ(DriverCard().CurrentReverb, card::ReverbPresets[3]);
}

}  // namespace
}  // namespace vantel::driver::testing
