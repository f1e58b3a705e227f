/*
 * Checks which engine and window calls follow when the program loses or regains the focus, is
 * minimised or restored, or brackets direct use of the synth, and in what order. Three fakes write
 * to one shared log, so a single expectation covers the order across all of them. AppActivation
 * and SynthBracket work on the same flags, through which the tests set the card's device and read
 * back whether the state resend is to be skipped. Taking the log empties it, so each expectation
 * covers only the calls since the last one.
 */
#include "app/shell/lifecycle/activation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel::lifecycle {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Every call of the engines and the window, in order, as short text.
struct CallLog {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // The exchange hands the calls over and leaves an empty list behind, so a test can check one
  // step at a time.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

class LoggingKeyboardEngine final : public keyboard::KeyboardEngine {
 public:
  explicit LoggingKeyboardEngine(CallLog& log) : log_(log) {}
  // The answer StartMidi gives. Tests set it to false to play a device that cannot be opened.
  bool start_succeeds = true;

  bool StartMidi(std::int16_t device) override {
    // Logged before the answer is given, so a failed attempt appears in the log just like a
    // successful one.
    log_.Add("STARTMIDI " + std::to_string(device));
    return start_succeeds;
  }
  void EndMidi() override { log_.Add("ENDMIDI"); }
  void SetUseAweMan(bool on) override { log_.Add(std::string("SETUSEAWEMAN ") + (on ? "1" : "0")); }
  void MidiMsg(keyboard::MessageKind, std::int16_t, std::int16_t, std::int16_t) override { log_.Add("MIDIMSG"); }
  void MidiSetPatch(std::int16_t, std::int16_t) override { log_.Add("MIDISETPATCH"); }
  void MidiPitchBend(std::int16_t, std::int16_t) override { log_.Add("MIDIPITCHBEND"); }
  void Awe32Nrpn(std::int16_t, std::int16_t, std::int16_t) override { log_.Add("AWE32NRPN"); }
  void FxNoteIn(keyboard::MessageKind, std::int16_t, std::int16_t, std::int16_t) override { log_.Add("FXNOTEIN"); }
  void KeyWasUsed(bool) override { log_.Add("KEYWASUSED"); }
  void SetMidiInParams(const keyboard::InputParams&) override { log_.Add("SETMIDIINPARAMS"); }
  void AweClearWav(std::int16_t, std::int16_t) override { log_.Add("AWECLEARWAV"); }
  void ClearInstr(std::int16_t, std::int16_t) override { log_.Add("CLEARINSTR"); }

 private:
  CallLog& log_;
};

// The queries and the two handle setters are not logged, so calling them cannot upset an
// expectation that lists the calls exactly.
class LoggingShellEngine final : public ShellEngine {
 public:
  explicit LoggingShellEngine(CallLog& log) : log_(log) {}
  bool OpenAweMan() override {
    log_.Add("OPENAWEMAN");
    return true;
  }
  void CloseAweMan() override { log_.Add("CLOSEAWEMAN"); }
  int AweGetVer() override { return 143; }
  bool HookKeyb() override {
    log_.Add("HOOKKEYB");
    return true;
  }
  void UnhookKeyb() override { log_.Add("UNHOOKKEYB"); }
  void KillMidiTimer() override { log_.Add("KILLMIDITIMER"); }
  void SetFxChord(bool) override { log_.Add("SETFXCHORD"); }
  void SetFxEcho(bool) override { log_.Add("SETFXECHO"); }
  void SetFxArpegg(bool) override { log_.Add("SETFXARPEGG"); }
  void FreeChords() override { log_.Add("FREECHORDS"); }
  std::vector<OutputDevice> OutputDevices() override { return {}; }
  int MidiInDevs() override { return 0; }
  void SetMainHandle(std::uint16_t) override {}
  void SetWHandle(std::uint16_t) override {}

 private:
  CallLog& log_;
};

// The two public fields are what the code under test reads from the window; reading them is not
// logged, but the actions are.
class LoggingWindow final : public ActivationWindow {
 public:
  explicit LoggingWindow(CallLog& log) : log_(log) {}
  int selected = 0;
  bool scroll_lock = false;

  int SelectedOutputEntry() const override { return selected; }
  void SelectOutputEntry(int entry) override {
    // The choice is kept as well as logged, so a later SelectedOutputEntry sees the entry the code
    // has just selected.
    selected = entry;
    log_.Add("select " + std::to_string(entry));
  }
  void RunOutputChange() override { log_.Add("LMidiDevsChange"); }
  void SetBackgroundPlay(bool on) override { log_.Add(std::string("background play ") + (on ? "on" : "off")); }
  bool ScrollLockOn() const override { return scroll_lock; }
  void RefreshMixerPage() override { log_.Add("refresh mixer"); }
  void ResendAfterSynthBracket() override { log_.Add("resend"); }

 private:
  CallLog& log_;
};

class ActivationTest : public testing::Test {
 protected:
  ActivationTest() {
    flags_.manager_present = true;
    // Entry 0 of the list is the manager, so a device's entry is its number plus one.
    flags_.awe_out_device = 2;  // list entry 3
    flags_.capture_keys = true;
  }

  // Members are built in the order they are declared. The log, the flags and the fakes have to
  // stay above the two objects that are given references to them.
  CallLog log_;
  keyboard::ApplicationFlags flags_;
  LoggingKeyboardEngine keyboard_engine_{log_};
  LoggingShellEngine engine_{log_};
  LoggingWindow window_{log_};
  AppActivation activation_{flags_, keyboard_engine_, engine_, window_};
  SynthBracket bracket_{flags_, keyboard_engine_, window_};
};

// With the card's own entry selected, leaving closes the device and switches the manager on.
// Background play is set from Scroll Lock before the hook is installed, so the first hooked key
// already finds the right state. Coming back removes the hook before the device is reopened.
TEST_F(ActivationTest, CardDeviceIsHandedBackAndReopenedWithoutResend) {
  window_.selected = 3;
  window_.scroll_lock = true;
  activation_.Deactivate();
  EXPECT_THAT(log_.Take(), ElementsAre("ENDMIDI", "SETUSEAWEMAN 1", "background play on", "HOOKKEYB"));
  EXPECT_FALSE(flags_.skip_state_resend);

  activation_.Activate();
  EXPECT_THAT(log_.Take(), ElementsAre("refresh mixer", "UNHOOKKEYB", "STARTMIDI 2", "LMidiDevsChange"));
  EXPECT_TRUE(flags_.skip_state_resend);  // the output change sends no state
}

// Entry 0 is selected before the output change runs, so that change already works with the manager
// and not with the device that failed to open.
TEST_F(ActivationTest, CardDeviceThatCannotBeReopenedFallsBackToTheManager) {
  window_.selected = 3;
  keyboard_engine_.start_succeeds = false;
  activation_.Activate();
  EXPECT_THAT(log_.Take(), ElementsAre("refresh mixer", "UNHOOKKEYB", "STARTMIDI 2", "select 0", "LMidiDevsChange"));
}

TEST_F(ActivationTest, OtherSelectionsAndManagerRelease) {
  struct Case {
    int selected;
    // The first member asks for the manager to be closed on losing the focus, the second on
    // minimising.
    ManagerRelease release;
    bool capture;
    std::vector<std::string> deactivate;
    std::vector<std::string> activate;
  };
  // Entry 1 is some other device, so nothing is closed and only SETUSEAWEMAN 0 follows on return.
  // The last row closes nothing on losing the focus, yet the return still opens the manager. The
  // hook is removed on return even where capture is off and none was installed.
  const Case cases[] = {
      {0, {}, false, {}, {"refresh mixer", "UNHOOKKEYB"}},
      {1, {}, true, {"background play off", "HOOKKEYB"}, {"refresh mixer", "UNHOOKKEYB", "SETUSEAWEMAN 0"}},
      {0, {true, false}, false, {"CLOSEAWEMAN"}, {"refresh mixer", "UNHOOKKEYB", "OPENAWEMAN"}},
      {0, {false, true}, false, {}, {"refresh mixer", "UNHOOKKEYB", "OPENAWEMAN"}},
  };
  // One activation object goes through all rows, so each row sets the selection, the capture flag
  // and the release anew.
  for (const Case& c : cases) {
    window_.selected = c.selected;
    flags_.capture_keys = c.capture;
    activation_.SetManagerRelease(c.release);
    activation_.Deactivate();
    EXPECT_EQ(log_.Take(), c.deactivate) << "entry " << c.selected;
    activation_.Activate();
    EXPECT_EQ(log_.Take(), c.activate) << "entry " << c.selected;
  }
}

// Without a card device, entry 0 must not be taken for the card's entry: no device is closed on
// leaving and none is started on return.
TEST_F(ActivationTest, ManagerEntryIsNoCardDeviceWhenNoneWasFound) {
  flags_.awe_out_device = kNoAweOutDevice;
  flags_.capture_keys = false;
  window_.selected = 0;
  activation_.Deactivate();
  activation_.Activate();
  EXPECT_THAT(log_.Take(), ElementsAre("refresh mixer", "UNHOOKKEYB"));
}

TEST_F(ActivationTest, MinimiseAndRestoreCloseAndOpenOnlyWhenAsked) {
  activation_.Minimize();
  activation_.Restore();
  EXPECT_THAT(log_.Take(), IsEmpty());
  activation_.SetManagerRelease({false, true});
  activation_.Minimize();
  activation_.Restore();
  EXPECT_THAT(log_.Take(), ElementsAre("CLOSEAWEMAN", "OPENAWEMAN"));
}

// Everything that could cause a call is set here: both releases, the card's entry and, from the
// fixture, key capture. The missing manager alone has to silence all four methods.
TEST_F(ActivationTest, ReducedModeDoesNothing) {
  flags_.manager_present = false;
  activation_.SetManagerRelease({true, true});
  window_.selected = 3;
  activation_.Deactivate();
  activation_.Activate();
  activation_.Minimize();
  activation_.Restore();
  EXPECT_THAT(log_.Take(), IsEmpty());
}

// Open got the device, so Close has to give it back. The resend comes last, after the output
// change.
TEST_F(ActivationTest, BracketThatOpensTheCardReleasesItAndResends) {
  bracket_.Open();
  EXPECT_TRUE(bracket_.OutputAcquired());
  bracket_.Close();
  EXPECT_THAT(log_.Take(), ElementsAre("STARTMIDI 2", "ENDMIDI", "LMidiDevsChange", "resend"));
  EXPECT_FALSE(bracket_.OutputAcquired());
}

// A failed start has two meanings, and the selected entry tells them apart. In neither case may
// Close end the device, since the bracket did not open it.
TEST_F(ActivationTest, BracketAroundADeviceHeldElsewhere) {
  keyboard_engine_.start_succeeds = false;
  window_.selected = 1;  // another device: the card is another program's
  bracket_.Open();
  bracket_.Close();
  EXPECT_THAT(log_.Take(), ElementsAre("STARTMIDI 2"));
  // The card belongs to another program, so nothing is resent and the skip flag is set.
  EXPECT_TRUE(flags_.skip_state_resend);

  // The first half left this flag set; it is cleared so the second half starts fresh.
  flags_.skip_state_resend = false;
  window_.selected = 3;  // the card's device is open already: ours
  bracket_.Open();
  bracket_.Close();
  // The start fails again, but entry 3 is the card's own device and already in use by this
  // program, so the state is resent.
  EXPECT_THAT(log_.Take(), ElementsAre("STARTMIDI 2", "resend"));
}

}  // namespace
}  // namespace vantel::lifecycle
