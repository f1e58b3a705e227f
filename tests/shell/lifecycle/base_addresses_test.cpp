#include "app/shell/lifecycle/base_addresses.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shell/lifecycle/temp_home.hpp"

namespace vantel::lifecycle {
namespace {

using testing::ElementsAre;
using testing::Field;

TEST(ParseHexAddress, TakesHexadecimalDigitsOnly) {
  EXPECT_EQ(ParseHexAddress("220"), 0x220);
  EXPECT_EQ(ParseHexAddress(" a20 "), 0xA20);
  EXPECT_EQ(ParseHexAddress("FFFF"), 0xFFFF);
  for (const char* bad : {"", "  ", "0x220", "22O", "10000", "-220", "2 20"}) {
    EXPECT_EQ(ParseHexAddress(bad), std::nullopt) << bad;
  }
}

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
  const Case cases[] = {
      {"260", "240", "640", {0x260, 0x640}, false, false},  // VANTEL.INI first
      {"", "240", "620", {0x240, 0x620}, false, false},     // then SYSTEM.INI
      {"", "", "", {0x220, 0x620}, true, true},             // then the built-in values
      {"zz", "240", "x", {0x240, 0x620}, false, true},      // no number counts as empty
  };
  for (const Case& c : cases) {
    const BaseAddressPlan plan = PlanBaseAddresses(c.vantel_port, c.system_port, c.vantel_emu);
    EXPECT_EQ(plan.addresses, c.expected) << c.vantel_port << "/" << c.system_port;
    EXPECT_EQ(plan.sb_port_assumed, c.port_assumed) << c.vantel_port << "/" << c.system_port;
    EXPECT_EQ(plan.emu_base_assumed, c.emu_assumed) << c.vantel_emu;
  }
}

class DiscoverBaseAddressesTest : public testing::Test {
 protected:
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
  EXPECT_EQ(test_support::TempHome::Read(home_.Home() / "VANTEL.INI"), vantel);
  EXPECT_EQ(portula.ReadText("Ports", "SBPort"), "240");
  EXPECT_EQ(portula.ReadText("Ports", "EmuBase"), "620");
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(DiscoverBaseAddressesTest, AssumedValuesAreToldAndStored) {
  settings::SettingsFile program = Program();
  settings::SettingsFile portula = System("PORTULA.INI");

  const BaseAddresses found = DiscoverBaseAddresses(program, System("SYSTEM.INI"), portula, messages_);

  EXPECT_EQ(found, (BaseAddresses{0x220, 0x620}));
  EXPECT_THAT(messages_.Shown(),
              ElementsAre(Field(&dialogs::Message::text, std::string(kSbPortMissingMessage)),
                          Field(&dialogs::Message::text, std::string(kEmuBaseMissingMessage))));
  EXPECT_EQ(messages_.Shown()[0].kind, dialogs::MessageKind::Error);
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
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_THAT(messages_.Shown()[0].text, testing::HasSubstr("PORTULA.INI"));
}

}  // namespace
}  // namespace vantel::lifecycle
