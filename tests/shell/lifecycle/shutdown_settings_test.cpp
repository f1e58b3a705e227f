/*
 * Runs the shutdown writers on INI files in a temporary folder and checks the result as whole text
 * or by reading entries back. The common, driver, system and manager values each have a writer of
 * their own, and all of them work on a SettingsFile that the caller opens. The MIDI IN setup is
 * also read back in two steps, one at the start and one at the first showing, which fill different
 * fields of the same object.
 */
#include "app/shell/lifecycle/shutdown_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shell/lifecycle/temp_home.hpp"

namespace vantel::lifecycle {
namespace {

// The files lie beside the home folder, not in it, and File() only builds the path. Each test gets
// a new fixture object, so no INI file is carried over from one test to the next.
class ShutdownSettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const char* name) const { return home_.Root() / name; }

  test_support::TempHome home_;
};

TEST_F(ShutdownSettingsTest, CommonEntriesInTheirOrder) {
  settings::SettingsFile file(File("VANTEL.INI"));
  keyboard::KeyboardState keyboards;
  keyboards[keyboard::KeyboardId::Upper] = {};
  // Channels count from 0 in memory and from 1 in the file: 15 is written as Chan=16.
  keyboards[keyboard::KeyboardId::Upper].channel = 15;
  keyboards[keyboard::KeyboardId::Upper].octave = 6;
  keyboards[keyboard::KeyboardId::Upper].bank = 3;
  keyboards[keyboard::KeyboardId::Upper].program = 41;
  keyboards[keyboard::KeyboardId::Lower] = keyboard::StartRecord(keyboard::KeyboardId::Lower);
  CommonShutdownValues values;
  values.main_window = {120, -8};
  values.midi_in.split_level = -1;
  values.midi_in.driver = "USB Keys";
  values.midi_in.use_it = true;
  values.midi_in.force_lower_velocity = true;
  values.midi_in.lower_shift = -2;
  values.last_page = 4;
  values.use_pc_keyboard = false;

  WriteCommonShutdownSettings(file, values, keyboards);

  // The whole text is compared, so the order of sections and keys, the CRLF line ends and the
  // spelling of each key all count.
  EXPECT_EQ(test_support::TempHome::Read(file.file()),
            "[Form positions]\r\nMain=120,-8\r\n\r\n"
            "[MIDI IN]\r\nKeybSplitLevel=-1\r\nDriver=USB Keys\r\nUseIt=1\r\nLoadCCTable=0\r\n"
            "ForceUpperVel=0\r\nForceLowerVel=1\r\nUpperShift=0\r\nLowerShit=-2\r\n\r\n"
            "[UpperKeyb]\r\nChan=16\r\nOctave=6\r\nBank=3\r\nInstr=41\r\n\r\n"
            "[LowerKeyb]\r\nChan=2\r\nOctave=3\r\nBank=0\r\nInstr=0\r\n\r\n"
            "[General]\r\nLastPage=4\r\nUsePCKeyb=0\r\n");
}

TEST_F(ShutdownSettingsTest, AFileThatRefusesWritesThrows) {
  // A folder with the file's name makes each attempt to write the file fail, whatever rights the
  // test runs with.
  std::filesystem::create_directories(File("VANTEL.INI"));
  settings::SettingsFile file(File("VANTEL.INI"));
  EXPECT_THROW(WriteCommonShutdownSettings(file, {}, keyboard::KeyboardState{}), settings::SettingsError);
}

TEST_F(ShutdownSettingsTest, MidiInSetupIsReadWithinItsRanges) {
  test_support::TempHome::Write(File("VANTEL.INI"),
                           "[MIDI IN]\r\nKeybSplitLevel=200\r\nDriver=USB Keys\r\nUseIt=1\r\nLoadCCTable=1\r\n"
                           "ForceUpperVel=1\r\nUpperShift=9\r\nLowerShit=-3\r\n");
  const settings::SettingsFile file(File("VANTEL.INI"));
  MidiInSetup setup;
  ReadMidiInStartSettings(file, setup);
  EXPECT_TRUE(setup.load_cc_table);
  EXPECT_TRUE(setup.force_upper_velocity);
  EXPECT_FALSE(setup.force_lower_velocity);
  // Values out of range are moved to the nearest limit: 9 becomes 5 here and the split level 200
  // becomes 127 below, while -3 is within range and stays.
  EXPECT_EQ(setup.upper_shift, 5);
  EXPECT_EQ(setup.lower_shift, -3);
  EXPECT_EQ(setup.driver, "");  // read at the first showing only
  ReadMidiInFirstShowSettings(file, setup);
  EXPECT_EQ(setup.split_level, 127);
  EXPECT_EQ(setup.driver, "USB Keys");
  EXPECT_TRUE(setup.use_it);
}

TEST_F(ShutdownSettingsTest, TypeVariationsWithNewAndOldDrivers) {
  const EffectShutdownValues values{4, 2, 7, 5};
  settings::SettingsFile fresh(File("NEW.INI"));
  // The flag picks the layout: new drivers get all four values in one entry, old ones get the
  // first two there and 7 and 5 under Bass and Treble.
  WriteDriverShutdownSettings(fresh, values, true);
  EXPECT_EQ(test_support::TempHome::Read(fresh.file()), "[AWE32]\r\nType Variations=4 2 7 5\r\n");

  settings::SettingsFile old(File("OLD.INI"));
  WriteDriverShutdownSettings(old, values, false);
  EXPECT_EQ(test_support::TempHome::Read(old.file()), "[AWE32]\r\nType Variations=4 2\r\nBass=7\r\nTreble=5\r\n");
}

TEST_F(ShutdownSettingsTest, MixerLevelsGoToSystemIniTwice) {
  test_support::TempHome::Write(File("SYSTEM.INI"), "[boot]\r\nshell=progman.exe\r\n");
  settings::SettingsFile system(File("SYSTEM.INI"));
  // Each level is written as a pair of equal numbers, so 24 becomes "24,24". The [boot] section
  // that was there before must survive.
  WriteSystemShutdownSettings(system, {24, 8, 9, 20, 18});
  EXPECT_EQ(test_support::TempHome::Read(system.file()),
            "[boot]\r\nshell=progman.exe\r\n\r\n"
            "[sndblst.drv]\r\nMasterVolume=24,24\r\nTrebleTone=8,8\r\nBassTone=9,9\r\nVoiceVolume=20,20\r\n"
            "FMVolume=18,18\r\n");
}

TEST_F(ShutdownSettingsTest, ManagerEntriesOnlyWhereAPageGaveThem) {
  test_support::TempHome::Write(File("VANTEL.INI"), "[General]\r\nTreble=9\r\nSBKPath=C:\\SOUNDS\r\n");
  settings::SettingsFile file(File("VANTEL.INI"));
  // With no value set, nothing may be written: the old Treble and path stay byte for byte.
  WriteManagerShutdownSettings(file, {});
  EXPECT_EQ(test_support::TempHome::Read(file.file()), "[General]\r\nTreble=9\r\nSBKPath=C:\\SOUNDS\r\n");

  ManagerShutdownValues values;
  values.bass = 4;
  values.reverb = 9;
  values.nrpn_sliders = std::array<int, 12>{0, 1, 2, 16, 4, 5, 6, 7, 8, 9, 10, 11};
  WriteManagerShutdownSettings(file, values);
  EXPECT_EQ(file.ReadInteger("General", "Treble", 0), 9);
  EXPECT_EQ(file.ReadInteger("General", "Bass", 0), 4);
  EXPECT_EQ(file.ReadInteger("General", "Reverb", 0), 9);
  EXPECT_EQ(file.ReadText("General", "Chorus"), "");
  // The keys count from 0 like the array: NRPN3 holds the element at index 3, which is 16.
  EXPECT_EQ(file.ReadInteger("NRPNs", "NRPN3", 0), 16);
  EXPECT_THAT(file.ListKeys("NRPNs"), ::testing::SizeIs(12));
}

}  // namespace
}  // namespace vantel::lifecycle
