/*
 * Sends MCI command strings to an interpreter and checks the error number, the return text and the
 * notifications that reach a window. The files lie on a temporary drive, and a MIDI recording and
 * a fake wave sink stand in for the sound hardware, so a test can also ask what was really played.
 * Devices stay open between commands, which makes the order of the strings part of each test.
 * Notifications arrive only while the window is pumped, so a test pumps before it looks at them.
 * The error texts are checked apart from this, without a device.
 */
#include "platform/media/mci.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/media/media_player.hpp"
#include "tests/platform/media/media_test_support.hpp"

namespace vantel::media {
namespace {

using namespace testing;

// Each test gets a fresh drive, outputs, window and interpreter, so no alias or open device
// carries over from one test to the next.
class MciStrings : public ::testing::Test {
 protected:
  MciStrings() : mci(OutputsFor(recording, &wave)) {
    drive.Write("MY SONGS\\LONG TUNE.MID", NoteFile(2000));
    drive.Write("SHORT.MID", NoteFile(250));
    drive.Write("BEEP.WAV", WaveFile(300));
    // Starts like a MIDI file but ends inside the header, so it gets past the check of the
    // extension and fails as an invalid file.
    drive.Write("BROKEN.MID", std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0});
    drive.Write("NOTES.TXT", std::vector<std::uint8_t>{'h', 'i'});
    // The same 300 ms as BEEP.WAV, so that the fake sink and the file agree on when the clip ends.
    wave.clip_seconds = 0.3;
  }

  MciError Send(const std::string& command, std::string* result = nullptr) {
    // The fixture's window is named with each command, but a message is owed only when the command
    // says notify.
    return mci.SendString(command, result, window.handle());
  }
  // For queries that must succeed; a failure is recorded with the item's name and the test goes
  // on.
  std::string Status(const std::string& device, const std::string& item) {
    std::string result;
    EXPECT_EQ(Send("status " + device + " " + item, &result), kMciNoError) << item;
    return result;
  }

  TempDrive drive;
  std::shared_ptr<MidiRecording> recording = std::make_shared<MidiRecording>();
  FakeWaveSink wave;
  NotifyWindow window;
  // Declared last because its constructor uses the recording and the sink. It is also destroyed
  // first, while the sink and the window it was given still exist.
  MciInterpreter mci;
};

// A null result means the text is not compared on success; after an error the text must be empty
// in any case.
struct Step {
  const char* command;
  MciError error;
  const char* result = nullptr;  // the return text, when it matters
};

// One interpreter through a script of command strings; each step's number
// (and text) depends on what the steps before it opened.
TEST_F(MciStrings, CommandStringsGiveTheirErrorNumbers) {
  // Most steps work on the alias tune, a piece of 2000 ms. Aliases ignore case, so TUNE is a
  // duplicate. The last valid position is the length itself: seeking to the end gives 2000, and
  // 2001 is out of range. A range running backwards, 800 to 300, is refused although both ends lie
  // inside the piece. The refused plays must leave the device stopped, since the first "resume
  // tune" expects to find nothing paused. New steps have to fit the state left by those above
  // them.
  const Step steps[] = {
      {"", kMciErrMissingCommandString},
      {"   ", kMciErrMissingCommandString},
      {"bogus x", kMciErrUnrecognizedCommand},
      {"play", kMciErrMissingDeviceName},
      {"open \"D:\\MY SONGS\\LONG TUNE.MID", kMciErrNoClosingQuote},
      {"open \"D:\\MY SONGS\\LONG TUNE.MID\" type sequencer alias tune", kMciNoError},
      {"open D:\\SHORT.MID alias TUNE", kMciErrDuplicateAlias},
      {"open d:\\tune", kMciErrInvalidDeviceName},
      {"STATUS Tune Mode", kMciNoError, "stopped"},
      {"status tune length", kMciNoError, "2000"},
      {"status tune position", kMciNoError, "0"},
      {"status tune ready", kMciNoError, "true"},
      {"status tune time format", kMciNoError, "milliseconds"},
      {"status tune", kMciErrMissingParameter},
      {"status tune mode length", kMciErrFlagsNotCompatible},
      {"status tune colour", kMciErrUnrecognizedKeyword},
      {"set tune time format ms", kMciNoError},
      {"set tune time format milliseconds wait", kMciNoError},
      {"set tune time format frames", kMciErrBadTimeFormat},
      {"set tune time format", kMciErrMissingParameter},
      {"set tune door open", kMciErrUnrecognizedKeyword},
      {"seek tune to 500", kMciNoError},
      {"status tune position", kMciNoError, "500"},
      {"seek tune to end", kMciNoError},
      {"status tune position", kMciNoError, "2000"},
      {"seek tune to start", kMciNoError},
      {"seek tune to 2001", kMciErrOutOfRange},
      {"seek tune", kMciErrMissingParameter},
      {"seek tune to soon", kMciErrBadInteger},
      {"play tune from", kMciErrMissingParameter},
      {"play tune from x", kMciErrBadInteger},
      {"play tune from -5", kMciErrBadInteger},
      {"play tune from 99999", kMciErrOutOfRange},
      {"play tune from 800 to 300", kMciErrOutOfRange},
      {"play tune from 1 from 2", kMciErrDuplicateFlags},
      {"play tune fast", kMciErrUnrecognizedKeyword},
      {"play tune notify notify", kMciErrDuplicateFlags},
      {"resume tune", kMciErrNonapplicableFunction},
      {"play tune from 100 wait", kMciNoError},
      {"status tune mode", kMciNoError, "playing"},
      {"pause tune", kMciNoError},
      {"status tune mode", kMciNoError, "paused"},
      {"resume tune", kMciNoError},
      {"stop tune", kMciNoError},
      {"status tune mode", kMciNoError, "stopped"},
      {"play all", kMciErrCannotUseAll},
      {"status all mode", kMciErrCannotUseAll},
      {"play nowhere", kMciErrInvalidDeviceName},
      {"play cdaudio notify", kMciErrDeviceNotInstalled},
      {"open cdaudio alias cd", kMciErrDeviceNotInstalled},
      {"open D:\\SHORT.MID type cdaudio", kMciErrDeviceNotInstalled},
      {"open D:\\SHORT.MID type videodisc", kMciErrInvalidDeviceName},
      {"open sequencer", kMciErrFilenameRequired},
      {"play D:\\NOTES.TXT", kMciErrExtensionNotFound},
      {"play D:\\MISSING.MID", kMciErrFileNotFound},
      {"open D:\\BROKEN.MID alias broken", kMciErrInvalidFile},
      {"open waveaudio!D:\\BEEP.WAV alias beep shareable", kMciNoError},
      {"status beep length", kMciNoError, "300"},
      {"open D:\\BEEP.WAV type waveaudio alias beep", kMciErrDuplicateAlias},
      {"close beep", kMciNoError},
      {"close beep", kMciErrInvalidDeviceName},
      {"close tune wait", kMciNoError},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    // The marker shows whether a failing command clears the text: it must come back empty, not
    // "untouched".
    std::string result = "untouched";
    const MciError error = Send(step.command, &result);
    EXPECT_EQ(error, step.error) << MciGetErrorString(error);
    if (step.result) {
      EXPECT_EQ(result, step.result);
    } else if (step.error != kMciNoError) {
      EXPECT_EQ(result, "");
    }
  }
  // The script closes what it opened by name, so a count above zero would come from a device left
  // behind by a command that failed, such as the open of BROKEN.MID.
  EXPECT_EQ(mci.OpenDeviceCount(), 0u);
}

TEST_F(MciStrings, OpenReturnsTheDeviceIdThatItsNotificationsCarry) {
  // Open returns the id as decimal text, while the message carries it as a number in lParam, hence
  // the conversion before they are compared.
  std::string id;
  ASSERT_EQ(Send("open D:\\SHORT.MID alias short", &id), kMciNoError);
  ASSERT_FALSE(id.empty());
  EXPECT_NE(id, "0");
  ASSERT_EQ(Send("play short notify"), kMciNoError);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.notifications.empty(); }));
  EXPECT_EQ(window.notifications[0].wParam, static_cast<std::uint16_t>(NotifyValue::Successful));
  EXPECT_EQ(std::to_string(window.notifications[0].lParam), id);
  EXPECT_EQ(Status("short", "mode"), "stopped");
  // A piece that has played out rests at its end, here 250 ms, and is not rewound.
  EXPECT_EQ(Status("short", "position"), "250");
  EXPECT_EQ(recording->NoteOns(), 1);
}

TEST_F(MciStrings, PlayWaitReturnsAtOnceAndPlaysOn) {
  ASSERT_EQ(Send("open \"D:\\MY SONGS\\LONG TUNE.MID\" alias tune"), kMciNoError);
  // The piece lasts 2000 ms, so a call that really waited would come back with the device already
  // stopped.
  ASSERT_EQ(Send("play tune wait"), kMciNoError);
  EXPECT_EQ(Status("tune", "mode"), "playing") << "wait is carried out as without it";
  ASSERT_EQ(Send("stop tune"), kMciNoError);
}

TEST_F(MciStrings, APlayToAPositionEndsThereWithSuccess) {
  ASSERT_EQ(Send("open D:\\BEEP.WAV alias beep"), kMciNoError);
  wave.clip_seconds = 0.3;
  // The stop at 150 lies well before the clip's end at 300. Reaching it counts as success, not as
  // an abort, and the position is exactly the one asked for.
  ASSERT_EQ(Send("play beep from 50 to 150 notify"), kMciNoError);
  ASSERT_TRUE(window.PumpUntil([&] { return !window.notifications.empty(); }));
  EXPECT_EQ(window.notifications[0].wParam, static_cast<std::uint16_t>(NotifyValue::Successful));
  EXPECT_EQ(Status("beep", "position"), "150");
  EXPECT_EQ(Status("beep", "mode"), "stopped");
}

TEST_F(MciStrings, AWaveThatTakesTheVoiceChannelCutsOffTheOneThatHadIt) {
  drive.Write("OTHER.WAV", WaveFile(300));
  // Ten times the length of the files, so that the first play is over because the second took the
  // channel and not because its clip ran out.
  wave.clip_seconds = 3.0;
  ASSERT_EQ(Send("open D:\\BEEP.WAV alias first"), kMciNoError);
  ASSERT_EQ(Send("open D:\\OTHER.WAV alias second"), kMciNoError);
  ASSERT_EQ(Send("play first notify"), kMciNoError);
  ASSERT_EQ(Send("play second"), kMciNoError);
  EXPECT_EQ(wave.LastFile(), drive.Native("OTHER.WAV"));
  ASSERT_TRUE(window.PumpUntil([&] { return !window.notifications.empty(); }));
  // Aborted rather than superseded, because the play that ended it belongs to another device.
  EXPECT_EQ(window.notifications[0].wParam, static_cast<std::uint16_t>(NotifyValue::Aborted));
  EXPECT_EQ(Status("first", "mode"), "stopped");
  EXPECT_EQ(Status("second", "mode"), "playing");
  ASSERT_EQ(Send("close first"), kMciNoError);
  EXPECT_TRUE(wave.Sounding()) << "closing the device that lost the channel leaves the other playing";
}

TEST_F(MciStrings, NotificationsGoToThePlayTheyBelongTo) {
  ASSERT_EQ(Send("open \"D:\\MY SONGS\\LONG TUNE.MID\" alias tune"), kMciNoError);
  ASSERT_EQ(Send("play tune notify"), kMciNoError);
  // A new play on the same device replaces the running one, whose owed notification is sent as
  // superseded.
  ASSERT_EQ(Send("play tune from 0 notify"), kMciNoError);  // the first play is superseded
  ASSERT_EQ(Send("stop tune notify"), kMciNoError);          // the second is aborted, the stop succeeds
  ASSERT_EQ(Send("play tune"), kMciNoError);                 // without notify: nothing owed
  ASSERT_EQ(Send("seek tune to 0"), kMciNoError);
  ASSERT_TRUE(window.PumpUntil([&] { return window.notifications.size() >= 3; }));
  // Pumps on after the third message, so that a fourth, wrongly sent for the play without notify
  // that the seek cut off, would be seen.
  window.PumpFor(100ms);
  std::vector<std::uint16_t> values;
  for (const win::Message& message : window.notifications) values.push_back(message.wParam);
  // In order: 2, the first play superseded; 4, the second aborted by the stop; 1, the stop itself
  // successful.
  EXPECT_EQ(values, (std::vector<std::uint16_t>{2, 4, 1}));
}

TEST_F(MciStrings, ASimpleDeviceOpensByItsExtensionAndCloseAllClosesOnlyWhatCommandStringsOpened) {
  // The player needs a handler for its events, but nothing here depends on them.
  struct Quiet final : MediaPlayer::Events {
    void Click(MediaButton, bool&) override {}
    void PostClick(MediaButton) override {}
    void Notify() override {}
  } quiet;
  // This player opens the long piece on its own, outside the interpreter. It must not show up in
  // the device count and must survive "close all".
  MediaPlayer player(OutputsFor(recording, &wave), window.handle(), quiet);
  player.SetFileName("D:\\MY SONGS\\LONG TUNE.MID");
  ASSERT_TRUE(player.Open()) << player.ErrorMessage();

  // No open came before, so play opens the file itself and the file name serves as the device
  // name.
  ASSERT_EQ(Send("play d:\\short.mid notify"), kMciNoError);
  ASSERT_EQ(Send("play \"D:\\MY SONGS\\LONG TUNE.MID\" notify"), kMciNoError);
  EXPECT_EQ(mci.OpenDeviceCount(), 2u);
  EXPECT_EQ(Status("D:\\SHORT.MID", "length"), "250") << "names are found without regard to case";
  ASSERT_EQ(Send("close all"), kMciNoError);
  EXPECT_EQ(mci.OpenDeviceCount(), 0u);
  // After "close all" the name is unknown again, so this opens a new device, which the next
  // command has to close.
  EXPECT_EQ(Send("status d:\\short.mid mode"), kMciNoError) << "a status opens the file again";
  ASSERT_EQ(Send("close d:\\short.mid"), kMciNoError);

  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  EXPECT_TRUE(player.Play());
  EXPECT_EQ(player.Mode(), MediaMode::Playing);

  // The long piece was cut off by the close; the short one may have ended first.
  ASSERT_TRUE(window.PumpUntil([&] { return window.notifications.size() >= 2; }));
  bool long_aborted = false;
  // The two messages may come in either order, so the loop looks for an abort anywhere among them.
  for (const win::Message& message : window.notifications) {
    long_aborted |= message.wParam == static_cast<std::uint16_t>(NotifyValue::Aborted);
  }
  EXPECT_TRUE(long_aborted);
}

TEST_F(MciStrings, TheInterpreterClosesItsDevicesWhenItGoes) {
  {
    MciInterpreter other(OutputsFor(recording, &wave));
    // Neither a result string nor a window is given; both are optional for a command without
    // notify.
    ASSERT_EQ(other.SendString("play D:\\SHORT.MID", nullptr, 0), kMciNoError);
    ASSERT_EQ(other.SendString("play D:\\BEEP.WAV", nullptr, 0), kMciNoError);
    EXPECT_TRUE(wave.Sounding());
  }
  // The interpreter is gone by now, and its destructor must have closed the one MIDI output it
  // opened and silenced the wave. The counters are read under the recording's own mutex.
  const std::lock_guard lock(recording->mutex);
  EXPECT_EQ(recording->opened, 1);
  EXPECT_EQ(recording->closed, 1);
  EXPECT_FALSE(wave.Sounding());
}

TEST(MciErrorStrings, EveryNumberHasItsOwnTextWithinTheBuffer) {
  // Kept by hand: an error number added to the interpreter is covered here only once it is listed.
  const MciError numbers[] = {
      kMciErrInvalidDeviceId,     kMciErrUnrecognizedKeyword,   kMciErrUnrecognizedCommand, kMciErrHardware,
      kMciErrInvalidDeviceName,   kMciErrOutOfMemory,           kMciErrDeviceOpen,          kMciErrCannotLoadDriver,
      kMciErrMissingCommandString, kMciErrBadInteger,           kMciErrMissingParameter,    kMciErrUnsupportedFunction,
      kMciErrFileNotFound,        kMciErrDeviceNotReady,        kMciErrInternal,            kMciErrDriver,
      kMciErrCannotUseAll,        kMciErrExtensionNotFound,     kMciErrOutOfRange,          kMciErrFlagsNotCompatible,
      kMciErrFileNotSaved,        kMciErrDeviceTypeRequired,    kMciErrDeviceLocked,        kMciErrDuplicateAlias,
      kMciErrBadConstant,         kMciErrMustUseShareable,      kMciErrMissingDeviceName,   kMciErrBadTimeFormat,
      kMciErrNoClosingQuote,      kMciErrDuplicateFlags,        kMciErrInvalidFile,         kMciErrNullParameterBlock,
      kMciErrUnnamedResource,     kMciErrNewRequiresAlias,      kMciErrNotifyOnAutoOpen,    kMciErrNoElementAllowed,
      kMciErrNonapplicableFunction, kMciErrFilenameRequired,    kMciErrDeviceNotInstalled,  kMciErrSequencerNoMidiPresent,
      kMciErrFileRead,
  };
  std::vector<std::string> seen;
  // The fallback text for a number without a text of its own. It names the number, and a listed
  // error that yields this text has no entry.
  const std::string unknown = MciErrorText(kMciErrBase + 250);
  EXPECT_NE(unknown.find(std::to_string(kMciErrBase + 250)), std::string::npos);
  for (const MciError number : numbers) {
    SCOPED_TRACE(number);
    const std::string text = MciErrorText(number);
    EXPECT_LE(text.size(), 254u);
    EXPECT_NE(text, unknown);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << "two numbers share a text";
    seen.push_back(text);
    EXPECT_EQ(MciGetErrorString(number), text);
  }
  EXPECT_NE(MciErrorText(kMciErrDeviceNotInstalled).find("no CD audio device"), std::string::npos);
  // The size counts the terminating null as in a C buffer, so 9 leaves room for 8 characters, and
  // 0 must give an empty string.
  EXPECT_EQ(MciGetErrorString(kMciErrFileNotFound, 9), MciErrorText(kMciErrFileNotFound).substr(0, 8));
  EXPECT_EQ(MciGetErrorString(kMciErrFileNotFound, 0), "");
}

}  // namespace
}  // namespace vantel::media
