/*
 * Checks how the Sound Blaster port and the EMU8000 base address are found, from single texts up
 * to a whole search over INI files. The port is looked for in VANTEL.INI, SYSTEM.INI, the BLASTER
 * variable and the card's own report, and at last assumed; the EMU base follows the same path
 * without SYSTEM.INI. Each address is settled on its own, so one may be found while the other is
 * assumed. The parsing and planning tests need no files, while the discovery tests run in a
 * temporary home and also check what is stored, what is passed to PORTULA.INI and which messages
 * appear.
 */
#include "app/shell/lifecycle/base_addresses.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shell/lifecycle/temp_home.hpp"

namespace vantel::lifecycle {
namespace {

using testing::ElementsAre;
using testing::Field;

// Blanks around the number are dropped, but not inside it. A 0x prefix and a sign are refused
// although strtol would accept both, "22O" ends in a letter, and "10000" no longer fits in 16
// bits.
TEST(ParseHexAddress, TakesHexadecimalDigitsOnly) {
  EXPECT_EQ(ParseHexAddress("220"), 0x220);
  EXPECT_EQ(ParseHexAddress(" a20 "), 0xA20);
  EXPECT_EQ(ParseHexAddress("FFFF"), 0xFFFF);
  for (const char* bad : {"", "  ", "0x220", "22O", "10000", "-220", "2 20"}) {
    EXPECT_EQ(ParseHexAddress(bad), std::nullopt) << bad;
  }
}

// Short values are padded, so 0xA0 becomes "0A0", and longer ones are not cut.
TEST(HexAddressText, HasAtLeastThreeUpperCaseDigits) {
  EXPECT_EQ(HexAddressText(0x240), "240");
  EXPECT_EQ(HexAddressText(0xA0), "0A0");
  EXPECT_EQ(HexAddressText(0xe20), "E20");
  EXPECT_EQ(HexAddressText(0x1234), "1234");
}

TEST(PlanBaseAddresses, SearchesVantelThenSystemThenAssumes) {
  struct Case {
    const char* vantel_port;
    const char* system_port;
    const char* vantel_emu;
    BaseAddresses expected;
    bool port_assumed;
    bool emu_assumed;
  };
  // The last row mixes both outcomes: "zz" is passed over for the 240 of SYSTEM.INI, which counts
  // as found, while "x" has no further source here and ends at the assumed 620.
  const Case cases[] = {
      {"260", "240", "640", {0x260, 0x640}, false, false},  // VANTEL.INI first
      {"", "240", "620", {0x240, 0x620}, false, false},     // then SYSTEM.INI
      {"", "", "", {0x220, 0x620}, true, true},             // then the built-in values
      {"zz", "240", "x", {0x240, 0x620}, false, true},      // no number counts as empty
  };
  for (const Case& c : cases) {
    // Without the fourth argument neither BLASTER nor a card has a say, so two empty settings lead
    // straight to the built-in values.
    const BaseAddressPlan plan = PlanBaseAddresses(c.vantel_port, c.system_port, c.vantel_emu);
    EXPECT_EQ(plan.addresses, c.expected) << c.vantel_port << "/" << c.system_port;
    EXPECT_EQ(plan.sb_port_assumed, c.port_assumed) << c.vantel_port << "/" << c.system_port;
    EXPECT_EQ(plan.emu_base_assumed, c.emu_assumed) << c.vantel_emu;
  }
}

// A field is picked by its letter and its value read as hexadecimal; the other letters are passed
// over. A missing field and one without a usable number give the same empty result.
TEST(ParseBlaster, TakesTheAAndEFields) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> sb_port;
    std::optional<std::uint16_t> emu_base;
  };
  const Case cases[] = {
      {"A240 I5 D1 H5 P330 E660 T6", 0x240, 0x660},
      {"  a220   e620 ", 0x220, 0x620},  // either case, any blanks
      {"A220 I5 D1 T4", 0x220, std::nullopt},  // an SB16 without the EMU8000 field
      {"I5 D1", std::nullopt, std::nullopt},
      {"AZZZ E", std::nullopt, std::nullopt},  // no hexadecimal number
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const BlasterAddresses found = ParseBlaster(c.text);
    EXPECT_EQ(found.sb_port, c.sb_port) << c.text;
    EXPECT_EQ(found.emu_base, c.emu_base) << c.text;
  }
}

TEST(PlanBaseAddresses, AsksBlasterThenTheCardBeforeAssuming) {
  // These are the same numbers as the built-in values, so only the assumed flags tell an answer
  // from the card apart from a mere assumption.
  const BaseAddresses card{0x220, 0x620};
  struct Case {
    const char* vantel_port;
    const char* system_port;
    const char* vantel_emu;
    SystemAddressSources sources;
    BaseAddresses expected;
    bool port_assumed;
    bool emu_assumed;
  };
  // The third row takes its port from BLASTER, which has no E field, and with no card to ask the
  // EMU base alone is assumed. In the last row both files have an answer, so neither BLASTER nor
  // the card changes anything.
  const Case cases[] = {
      {"", "", "", {"A240 E660", card}, {0x240, 0x660}, false, false},  // BLASTER before the card
      {"", "", "", {"", card}, {0x220, 0x620}, false, false},           // the card answers
      {"", "", "", {"A260", std::nullopt}, {0x260, 0x620}, false, true},
      {"", "", "", {"", std::nullopt}, {0x220, 0x620}, true, true},     // nobody knows
      {"", "280", "640", {"A240 E660", card}, {0x280, 0x640}, false, false},  // the files come first
  };
  for (const Case& c : cases) {
    const BaseAddressPlan plan = PlanBaseAddresses(c.vantel_port, c.system_port, c.vantel_emu, c.sources);
    EXPECT_EQ(plan.addresses, c.expected) << c.sources.blaster;
    EXPECT_EQ(plan.sb_port_assumed, c.port_assumed) << c.sources.blaster;
    EXPECT_EQ(plan.emu_base_assumed, c.emu_assumed) << c.sources.blaster;
  }
}

class DiscoverBaseAddressesTest : public testing::Test {
 protected:
  // Opened on request and not held as members, so a test can write its INI files first.
  settings::SettingsFile Program() { return settings::SettingsFile::OpenProgramSettings(); }
  settings::SettingsFile System(std::string_view name) { return settings::SettingsFile::OpenSystemSettings(name); }

  test_support::TempHome home_;
  dialogs::ScriptedMessageBox messages_;
};

TEST_F(DiscoverBaseAddressesTest, SystemPortIsForThisRunOnlyAndReachesPortula) {
  const std::string vantel = "[General]\r\nEmuBase=620\r\n";
  test_support::TempHome::Write(home_.Home() / "VANTEL.INI", vantel);
  test_support::TempHome::Write(home_.Windows() / "SYSTEM.INI", "[sndblst.drv]\r\nPort=240\r\n");
  settings::SettingsFile program = Program();
  settings::SettingsFile portula = System("PORTULA.INI");

  const BaseAddresses found = DiscoverBaseAddresses(program, System("SYSTEM.INI"), portula, messages_);

  EXPECT_EQ(found, (BaseAddresses{0x240, 0x620}));
  // The whole file is compared: the port found in SYSTEM.INI must not be written into the
  // program's own settings, or a later change in SYSTEM.INI would no longer be noticed.
  EXPECT_EQ(test_support::TempHome::Read(home_.Home() / "VANTEL.INI"), vantel);
  // PORTULA.INI receives both addresses, whichever source each came from.
  EXPECT_EQ(portula.ReadText("Ports", "SBPort"), "240");
  EXPECT_EQ(portula.ReadText("Ports", "EmuBase"), "620");
  EXPECT_TRUE(messages_.Shown().empty());
}

// No INI file has any value here, so both addresses are assumed. There is one error box for each,
// the port's first.
TEST_F(DiscoverBaseAddressesTest, AssumedValuesAreToldAndStored) {
  settings::SettingsFile program = Program();
  settings::SettingsFile portula = System("PORTULA.INI");

  const BaseAddresses found = DiscoverBaseAddresses(program, System("SYSTEM.INI"), portula, messages_);

  EXPECT_EQ(found, (BaseAddresses{0x220, 0x620}));
  EXPECT_THAT(messages_.Shown(),
              ElementsAre(Field(&dialogs::Message::text, std::string(kSbPortMissingMessage)),
                          Field(&dialogs::Message::text, std::string(kEmuBaseMissingMessage))));
  EXPECT_EQ(messages_.Shown()[0].kind, dialogs::MessageKind::Error);
  // Unlike a value found elsewhere, an assumed one is stored in the program's settings, where the
  // next search finds it first.
  EXPECT_EQ(program.ReadText("General", "SBPort"), "220");
  EXPECT_EQ(program.ReadText("General", "EmuBase"), "620");
  EXPECT_EQ(portula.ReadText("Ports", "SBPort"), "220");
}

TEST_F(DiscoverBaseAddressesTest, ReadOnlyPortulaIsReportedAndTheAddressesStand) {
  test_support::TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nSBPort=260\r\nEmuBase=660\r\n");
  std::filesystem::create_directories(home_.Windows() / "PORTULA.INI");  // a folder: no file can be written
  settings::SettingsFile program = Program();
  settings::SettingsFile portula = System("PORTULA.INI");

  const BaseAddresses found = DiscoverBaseAddresses(program, System("SYSTEM.INI"), portula, messages_);

  EXPECT_EQ(found, (BaseAddresses{0x260, 0x660}));
  // Both addresses came from VANTEL.INI, so the one message can only be about the failed write.
  // The size is asserted because the next line indexes the list.
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_THAT(messages_.Shown()[0].text, testing::HasSubstr("PORTULA.INI"));
}

// A value from BLASTER counts as found, so no box appears even though both INI files are empty.
TEST_F(DiscoverBaseAddressesTest, BlasterAnswersForThisRunWithoutABox) {
  settings::SettingsFile program = Program();
  settings::SettingsFile portula = System("PORTULA.INI");

  const BaseAddresses found = DiscoverBaseAddresses(program, System("SYSTEM.INI"), portula, messages_,
                                                    {"A240 I5 D1 H5 P330 E660 T6", std::nullopt});

  EXPECT_EQ(found, (BaseAddresses{0x240, 0x660}));
  EXPECT_TRUE(messages_.Shown().empty());
  // Like the SYSTEM.INI value, it is not stored as the program's own.
  EXPECT_EQ(program.ReadText("General", "SBPort"), "");
  EXPECT_EQ(program.ReadText("General", "EmuBase"), "");
  EXPECT_EQ(portula.ReadText("Ports", "SBPort"), "240");
  EXPECT_EQ(portula.ReadText("Ports", "EmuBase"), "660");
}

// A port backend whose card tells where it is.
class ReportingPorts final : public io::PortIo {
 public:
  // Differs from the BLASTER text used below in both addresses, so a mix-up of the two sources
  // would show.
  std::optional<io::ReportedAddresses> CardAddresses() override { return io::ReportedAddresses{0x260, 0x680}; }

 private:
  // The port accesses only fill in the interface: reads give all bits set and writes are dropped.
  std::uint8_t Read8(std::uint16_t) override { return 0xFF; }
  std::uint16_t Read16(std::uint16_t) override { return 0xFFFF; }
  void Write8(std::uint16_t, std::uint8_t) override {}
  void Write16(std::uint16_t, std::uint16_t) override {}
};

TEST(ReadSystemAddressSources, BlasterAlwaysAndTheCardWhenThereIsOne) {
  ::setenv(kBlasterVariable, "A240 E660", 1);
  // A null pointer stands for having no port backend; the card's answer is then empty, while
  // BLASTER is still read. Both reads have to happen before the variable is removed again.
  const SystemAddressSources without_card = ReadSystemAddressSources(nullptr);
  ReportingPorts ports;
  const SystemAddressSources with_card = ReadSystemAddressSources(&ports);
  ::unsetenv(kBlasterVariable);
  EXPECT_EQ(without_card.blaster, "A240 E660");
  EXPECT_EQ(without_card.card_reported, std::nullopt);
  EXPECT_EQ(with_card.blaster, "A240 E660");
  EXPECT_EQ(with_card.card_reported, (BaseAddresses{0x260, 0x680}));
}

}  // namespace
}  // namespace vantel::lifecycle
