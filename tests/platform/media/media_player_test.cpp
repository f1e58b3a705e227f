/*
 * Drives a MediaPlayer through opening, playing, pausing, seeking and closing, with a fake wave
 * sink and a recorded MIDI output in place of hardware. The player posts its notifications to a
 * window; the fixture pumps that window and hands each message back to the player, which then
 * raises Notify on the event handler. Tests can therefore check both the raw messages and what the
 * player made of them. One group of tests runs once for each kind of device, and others cover the
 * buttons and the errors on opening. Plays run in real time, so positions are checked against
 * bounds unless the device is at rest.
 */
#include "platform/media/media_player.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/media/media_test_support.hpp"

namespace vantel::media {
namespace {

using namespace testing;

// Records the events in the order they come. With let_default off it acts like a program that
// handles the button itself.
class PlayerEvents final : public MediaPlayer::Events {
 public:
  void Click(MediaButton button, bool& do_default) override {
    clicks.push_back(button);
    // The flag is cleared but never set, so the player's own starting value decides when the
    // handler does not object.
    if (!let_default) do_default = false;
  }
  void PostClick(MediaButton button) override { post_clicks.push_back(button); }
  void Notify() override { ++notifies; }

  bool let_default = true;
  std::vector<MediaButton> clicks;
  std::vector<MediaButton> post_clicks;
  int notifies = 0;
};

// The player on a window of the test thread; the notifications it posts come
// back to it through win::Pump, as the program's window would hand them on.
class PlayerFixture {
 protected:
  PlayerFixture() : player(OutputsFor(recording, &wave), window.handle(), events) {
    // Set in the body, when the player exists. The lambda holds this, so the fixture must stay
    // where it was built.
    window.forward = [this](const win::Message& message) { player.HandleNotifyMessage(message); };
  }

  // The values in order of arrival, taken from the window's messages and so independent of whether
  // the player accepted them.
  std::vector<NotifyValue> Values() const {
    std::vector<NotifyValue> values;
    for (const win::Message& message : window.notifications) values.push_back(NotifyValue(message.wParam));
    return values;
  }
  // Counts the Notify events, so it succeeds only after a message has gone through the window and
  // been accepted by the player.
  bool PumpUntilNotified(int count) {
    return window.PumpUntil([&] { return events.notifies >= count; });
  }
  // Ends on any mode but Playing, so a paused or closed device satisfies it too.
  bool PumpUntilStopped() {
    return window.PumpUntil([&] { return player.Mode() != MediaMode::Playing; });
  }

  TempDrive drive;
  std::shared_ptr<MidiRecording> recording = std::make_shared<MidiRecording>();
  FakeWaveSink wave;
  NotifyWindow window;
  PlayerEvents events;
  // Declared last: it is built from the outputs, window and events above, and is destroyed before
  // them.
  MediaPlayer player;
};

// -- What holds for both devices --

struct Kind {
  // Also becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  bool wave;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Kind. Failures
// then show the name instead of raw bytes.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class PlayerOfEitherDevice : public PlayerFixture, public ::testing::TestWithParam<Kind> {
 protected:
  bool IsWave() const { return GetParam().wave; }
  std::string WritePiece(std::uint32_t length_ms) {
    if (IsWave()) {
      // The fake sink is told its clip length separately and must match the file: 300 ms become
      // 0.3 seconds.
      wave.clip_seconds = length_ms / 1000.0;
      drive.Write("PIECE.WAV", WaveFile(length_ms));
      return "D:\\PIECE.WAV";
    }
    drive.Write("PIECE.MID", NoteFile(length_ms));
    return "D:\\PIECE.MID";
  }
  // Returns void because the ASSERT macros require it. The length may be off by 10 ms, as the two
  // file formats need not hit the requested time exactly.
  void OpenPiece(std::uint32_t length_ms) {
    player.SetFileName(WritePiece(length_ms));
    ASSERT_TRUE(player.Open()) << player.ErrorMessage();
    ASSERT_EQ(player.Mode(), MediaMode::Stopped);
    ASSERT_NEAR(player.Length(), length_ms, 10);
  }
  // Something reached the output since the last call.
  int Starts() { return IsWave() ? wave.Plays() : recording->NoteOns(); }
};

TEST_P(PlayerOfEitherDevice, PlaysToTheEndAndNotifiesSuccessThroughTheWindow) {
  OpenPiece(300);
  ASSERT_TRUE(player.Play());
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  // The program switches Notify on after Play (its PostClick does).
  player.SetNotify(true);
  ASSERT_TRUE(PumpUntilNotified(1));
  EXPECT_EQ(Values(), std::vector{NotifyValue::Successful});
  EXPECT_EQ(player.GetNotifyValue(), NotifyValue::Successful);
  EXPECT_EQ(window.notifications[0].lParam, static_cast<std::int32_t>(player.DeviceId()));
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  // Exact equality: a finished play rests at the length itself, not at the last position that was
  // measured.
  EXPECT_EQ(player.Position(), player.Length());
  EXPECT_EQ(Starts(), 1);
  if (IsWave()) {
    EXPECT_EQ(wave.LastFile(), drive.Native("PIECE.WAV"));
  }
}

TEST_P(PlayerOfEitherDevice, WithNotifyOffTheEndPostsNothing) {
  OpenPiece(200);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PumpUntilStopped());
  // A message could still be on its way when the mode changes, so the window is pumped a little
  // longer before its absence is checked.
  window.PumpFor(100ms);
  EXPECT_TRUE(window.notifications.empty());
  EXPECT_EQ(events.notifies, 0);
}

TEST_P(PlayerOfEitherDevice, StopKeepsThePositionAndAbortsTheNotification) {
  OpenPiece(3000);
  ASSERT_TRUE(player.Play());
  player.SetNotify(true);
  // Long enough for the position to leave 0 and far short of the 3000 ms, so that both bounds
  // below hold on a slow machine as well.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(player.Stop());
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  const std::uint32_t stopped_at = player.Position();
  EXPECT_GT(stopped_at, 0u);
  EXPECT_LT(stopped_at, player.Length());
  ASSERT_TRUE(PumpUntilNotified(1));
  window.PumpFor(100ms);
  EXPECT_EQ(Values(), std::vector{NotifyValue::Aborted});
  // Asked again after the pumping: a clock that still ran after Stop would have moved the position
  // by now.
  EXPECT_EQ(player.Position(), stopped_at);
}

TEST_P(PlayerOfEitherDevice, PauseAndResumeGoOnFromThePosition) {
  OpenPiece(3000);
  ASSERT_TRUE(player.Play());
  std::this_thread::sleep_for(250ms);
  player.SetNotify(true);
  ASSERT_TRUE(player.Pause());
  EXPECT_EQ(player.Mode(), MediaMode::Paused);
  const std::uint32_t paused_at = player.Position();
  // Well under the 250 ms slept, to leave room for a late start of the output.
  EXPECT_GT(paused_at, 100u);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(player.Position(), paused_at);
  ASSERT_TRUE(PumpUntilNotified(1));
  // A pause ends the play as far as its notification goes, even though the piece can be resumed
  // later.
  EXPECT_EQ(Values(), std::vector{NotifyValue::Aborted});

  ASSERT_TRUE(player.Resume());
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  EXPECT_GE(player.Position(), paused_at);
  EXPECT_TRUE(window.PumpUntil([&] { return player.Position() > paused_at; }));
  EXPECT_LT(player.Position(), player.Length()) << "it went on from the pause, not from elsewhere";
}

TEST_P(PlayerOfEitherDevice, PlayAfterPauseGoesOnWithoutStartingAgain) {
  OpenPiece(3000);
  ASSERT_TRUE(player.Play());
  // Waits for the position and not for a fixed time, so that the pause surely falls after the
  // start has reached the output.
  ASSERT_TRUE(window.PumpUntil([&] { return player.Position() > 150; }));
  ASSERT_TRUE(player.Pause());
  const std::uint32_t paused_at = player.Position();
  ASSERT_TRUE(player.Play());
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  EXPECT_GE(player.Position(), paused_at);
  EXPECT_TRUE(window.PumpUntil([&] { return player.Position() > paused_at; }));
  // Starting over would play the first note, or the clip, a second time and make this 2.
  EXPECT_EQ(Starts(), 1) << "the piece was not started over";
}

TEST_P(PlayerOfEitherDevice, ResumeFailsUnlessPaused) {
  OpenPiece(2000);
  EXPECT_FALSE(player.Resume());
  EXPECT_EQ(player.Error(), kMciErrNonapplicableFunction);
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  ASSERT_TRUE(player.Play());
  EXPECT_FALSE(player.Resume());
  EXPECT_EQ(player.Error(), kMciErrNonapplicableFunction);
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  // Seeking while the piece plays stops it, so the Resume that follows finds nothing paused and
  // fails like the two before it.
  ASSERT_TRUE(player.Seek(500));
  EXPECT_FALSE(player.Resume()) << "a seek leaves the device stopped, not paused";
  EXPECT_NE(player.ErrorMessage(), MciErrorText(kMciNoError));
}

TEST_P(PlayerOfEitherDevice, SeekStopsAtTheTargetAndPlayGoesOnFromThere) {
  OpenPiece(3000);
  ASSERT_TRUE(player.Play());
  player.SetNotify(true);
  ASSERT_TRUE(player.Seek(1200));
  EXPECT_EQ(player.Error(), kMciNoError);
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  // The device stands still after a seek, so the position can be compared exactly.
  EXPECT_EQ(player.Position(), 1200u);
  ASSERT_TRUE(PumpUntilNotified(1));
  EXPECT_EQ(Values(), std::vector{NotifyValue::Aborted});

  ASSERT_TRUE(player.Play());
  EXPECT_GE(player.Position(), 1200u);
  EXPECT_TRUE(window.PumpUntil([&] { return player.Position() > 1200u; }));
  // The upper bound rules out a jump to the end, which would also satisfy the check that the
  // position moved on.
  EXPECT_LT(player.Position(), 2500u);
}

TEST_P(PlayerOfEitherDevice, PlayAtTheEndStartsThePieceAgain) {
  OpenPiece(200);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PumpUntilStopped());
  ASSERT_EQ(player.Position(), player.Length());
  // At the end there is nothing left to play, so Play goes back to the beginning instead of
  // finishing at once.
  ASSERT_TRUE(player.Play());
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  EXPECT_LT(player.Position(), player.Length());
  // Play may return before the note has reached the output, so the second start is waited for.
  ASSERT_TRUE(window.PumpUntil([&] { return Starts() == 2; }));
}

TEST_P(PlayerOfEitherDevice, ASecondPlaySupersedesTheFirst) {
  OpenPiece(3000);
  // Set once before both plays, and it holds for the second as well: each play owes a message of
  // its own.
  player.SetNotify(true);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(player.Stop());
  ASSERT_TRUE(PumpUntilNotified(2));
  // The second Play supersedes the first, and Stop then aborts the second. The order of the
  // messages follows the order of the calls.
  EXPECT_EQ(Values(), (std::vector{NotifyValue::Superseded, NotifyValue::Aborted}));
}

TEST_P(PlayerOfEitherDevice, AnOutputThatGoesAwayEndsThePlayWithFailure) {
  OpenPiece(3000);
  player.SetNotify(true);
  // Gone before the first event leaves (the note at the start).
  if (IsWave()) {
    wave.SetGone(true);
  } else {
    recording->fail = true;
  }
  // Play itself still succeeds. The loss shows only when something is sent to the output, and is
  // reported through the notification.
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PumpUntilNotified(1));
  EXPECT_EQ(Values(), std::vector{NotifyValue::Failure});
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
}

TEST_P(PlayerOfEitherDevice, CloseReleasesTheOutput) {
  OpenPiece(3000);
  ASSERT_TRUE(player.Play());
  player.Close();
  EXPECT_EQ(player.Mode(), MediaMode::NotReady);
  EXPECT_EQ(player.DeviceId(), 0u);
  EXPECT_EQ(player.Length(), 0u);
  if (IsWave()) {
    EXPECT_FALSE(wave.Sounding());
  } else {
    const std::lock_guard lock(recording->mutex);
    // One open and one close: the output was neither kept by the player nor released twice.
    EXPECT_EQ(recording->opened, 1);
    EXPECT_EQ(recording->closed, 1);
  }
  EXPECT_FALSE(player.Play());
  // With no device open the id is 0, and a command fails with this error instead of opening the
  // file again.
  EXPECT_EQ(player.Error(), kMciErrInvalidDeviceId);
}

std::string KindName(const ::testing::TestParamInfo<Kind>& kind) { return kind.param.name; }

// Runs each test of the group twice, once on a MIDI file and once on a wave file.
INSTANTIATE_TEST_SUITE_P(Devices, PlayerOfEitherDevice,
                         ::testing::Values(Kind{"Sequencer", false}, Kind{"WaveAudio", true}), KindName);

// -- Buttons --

class PlayerButtons : public PlayerFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    // Three seconds, so that the piece does not end by itself while buttons are pressed. A failed
    // ASSERT in SetUp keeps the test body from running.
    drive.Write("SONG.MID", NoteFile(3000));
    player.SetFileName("D:\\SONG.MID");
    ASSERT_TRUE(player.Open()) << player.ErrorMessage();
  }
};

TEST_F(PlayerButtons, TheHandlerCanSuppressTheButtonsActionAndPostClickStillRuns) {
  events.let_default = false;
  player.Click(MediaButton::Play);
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  EXPECT_EQ(events.clicks, std::vector{MediaButton::Play});
  // Suppressing the action is not a failure, so PostClick still follows, unlike after an action
  // that fails.
  EXPECT_EQ(events.post_clicks, std::vector{MediaButton::Play});
}

TEST_F(PlayerButtons, EachButtonDoesItsOwnAction) {
  player.Click(MediaButton::Play);
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  std::this_thread::sleep_for(100ms);
  player.Click(MediaButton::Pause);
  EXPECT_EQ(player.Mode(), MediaMode::Paused);
  const std::uint32_t paused_at = player.Position();
  // The same button both pauses and resumes; which one it does depends on the mode at the time of
  // the click.
  player.Click(MediaButton::Pause);
  EXPECT_EQ(player.Mode(), MediaMode::Playing) << "Pause on a paused device resumes";
  EXPECT_GE(player.Position(), paused_at);
  player.Click(MediaButton::Stop);
  EXPECT_EQ(player.Mode(), MediaMode::Stopped);
  // The button goes further than the Stop method, which leaves the position where the piece was
  // stopped.
  EXPECT_EQ(player.Position(), 0u) << "the Stop button rewinds";
  player.Click(MediaButton::Next);
  EXPECT_EQ(player.Position(), player.Length());
  player.Click(MediaButton::Prev);
  EXPECT_EQ(player.Position(), 0u);
  const std::vector<MediaButton> pressed{MediaButton::Play, MediaButton::Pause, MediaButton::Pause,
                                         MediaButton::Stop, MediaButton::Next,  MediaButton::Prev};
  EXPECT_EQ(events.clicks, pressed);
  EXPECT_EQ(events.post_clicks, pressed);
}

TEST_F(PlayerButtons, ADisabledButtonDoesNothing) {
  player.SetEnabledButtons({MediaButton::Play});
  EXPECT_EQ(player.EnabledButtons(), ButtonSet{MediaButton::Play});
  player.Click(MediaButton::Play);
  player.Click(MediaButton::Stop);
  player.Click(MediaButton::Pause);
  // Still playing shows that Stop and Pause had no effect, and the lists below show that they did
  // not even reach the handler.
  EXPECT_EQ(player.Mode(), MediaMode::Playing);
  EXPECT_EQ(events.clicks, std::vector{MediaButton::Play});
  EXPECT_EQ(events.post_clicks, std::vector{MediaButton::Play});
  player.SetEnabledButtons({});
  player.Click(MediaButton::Play);
  EXPECT_EQ(events.clicks.size(), 1u);
}

TEST_F(PlayerButtons, AButtonWhoseActionFailsSkipsPostClick) {
  player.Close();
  player.Click(MediaButton::Play);
  // Click comes before the action is tried, so it is recorded even though the action then fails
  // for want of an open device.
  EXPECT_EQ(events.clicks, std::vector{MediaButton::Play});
  EXPECT_TRUE(events.post_clicks.empty());
  EXPECT_EQ(player.Error(), kMciErrInvalidDeviceId);
}

// -- Opening, errors, notification messages --

class PlayerOpening : public PlayerFixture, public ::testing::Test {};

TEST_F(PlayerOpening, FilesThatCannotBePlayedGiveTheirErrorAndReason) {
  drive.Write("BAD.MID", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
  drive.Write("BAD.WAV", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
  // Good MIDI data under an unknown extension, so the refusal comes from the name and not from the
  // content.
  drive.Write("TUNE.XYZ", NoteFile(100));
  std::filesystem::create_directories(drive.Native("FOLDER.MID"));
  // has_reason tells whether the message goes beyond the standard text of its error number.
  struct Case {
    const char* file;
    DeviceType type;
    MciError error;
    bool has_reason;
  };
  // The last row repeats TUNE.XYZ with a CD audio type: the missing device is reported, and the
  // extension no longer matters. BAD.WAV opened as a sequencer piece is likewise judged by its
  // content.
  const Case cases[] = {
      {"D:\\NONE.MID", DeviceType::AutoSelect, kMciErrFileNotFound, false},
      {"Q:\\SONG.MID", DeviceType::AutoSelect, kMciErrFileNotFound, true},  // no such drive
      {"D:\\BAD.MID", DeviceType::AutoSelect, kMciErrInvalidFile, true},
      {"D:\\BAD.WAV", DeviceType::AutoSelect, kMciErrInvalidFile, true},
      {"D:\\BAD.WAV", DeviceType::Sequencer, kMciErrInvalidFile, true},
      {"D:\\FOLDER.MID", DeviceType::AutoSelect, kMciErrInvalidFile, true},
      {"D:\\TUNE.XYZ", DeviceType::AutoSelect, kMciErrExtensionNotFound, false},
      {"", DeviceType::AutoSelect, kMciErrFilenameRequired, false},
      {"D:\\TUNE.XYZ", DeviceType::CdAudio, kMciErrDeviceNotInstalled, false},
  };
  // One player goes through all the cases, so each failed Open must replace the error left by the
  // one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    player.SetDeviceType(c.type);
    player.SetFileName(c.file);
    EXPECT_FALSE(player.Open());
    EXPECT_EQ(player.Error(), c.error);
    // Compares two truth values: the message may differ from the plain text exactly when a reason
    // is expected. The next check requires the reason to come after that text.
    EXPECT_EQ(player.ErrorMessage() != MciErrorText(c.error), c.has_reason) << player.ErrorMessage();
    EXPECT_TRUE(player.ErrorMessage().starts_with(MciErrorText(c.error)));
    EXPECT_EQ(player.Mode(), MediaMode::NotReady);
    EXPECT_EQ(player.DeviceId(), 0u);
    // Fails because nothing is open, yet must not overwrite the error of Open with one of its own.
    EXPECT_FALSE(player.SetTimeFormatMilliseconds());
    EXPECT_EQ(player.Error(), c.error) << "the open's error stays to be shown";
  }
  player.SetDeviceType(DeviceType::CdAudio);
  player.Open();
  EXPECT_NE(player.ErrorMessage().find("no CD audio device"), std::string::npos);
}

TEST_F(PlayerOpening, AMidiOutputThatCannotBeOpenedIsReportedWithItsReason) {
  // Only the MIDI opener is filled in and no wave sink is set, so the same outputs serve for both
  // failures below.
  MediaOutputs outputs;
  outputs.open_midi = [](std::string* reason) -> std::unique_ptr<MidiSink> {
    *reason = "the card's port is busy";
    return nullptr;
  };
  MediaPlayer refused(outputs, window.handle(), events);
  drive.Write("SONG.MID", NoteFile(500));
  refused.SetFileName("D:\\SONG.MID");
  EXPECT_FALSE(refused.Open());
  EXPECT_EQ(refused.Error(), kMciErrSequencerNoMidiPresent);
  EXPECT_NE(refused.ErrorMessage().find("the card's port is busy"), std::string::npos);

  drive.Write("BEEP.WAV", WaveFile(100));
  refused.SetFileName("D:\\BEEP.WAV");
  EXPECT_FALSE(refused.Open()) << "no wave sink was given";
  EXPECT_EQ(refused.Error(), kMciErrCannotLoadDriver);
}

TEST_F(PlayerOpening, ADeviceTypeChoosesTheDeviceWhateverTheExtension) {
  drive.Write("SONG.XYZ", NoteFile(500));
  drive.Write("MY SONGS\\LONG NAME.RMI", NoteFile(500));
  player.SetDeviceType(DeviceType::Sequencer);
  player.SetFileName("D:\\SONG.XYZ");
  EXPECT_TRUE(player.Open()) << player.ErrorMessage();
  // Back to choosing by extension: .rmi has to lead to the sequencer, and the lower case path has
  // to find the file written in upper case. The player is reopened without a Close in between.
  player.SetDeviceType(DeviceType::AutoSelect);
  player.SetFileName("d:\\my songs\\long name.rmi");
  EXPECT_TRUE(player.Open()) << player.ErrorMessage();
  EXPECT_TRUE(player.SetTimeFormatMilliseconds());
  EXPECT_EQ(player.Error(), kMciNoError);
}

TEST_F(PlayerOpening, NotificationsOfOtherDevicesOrOfAClosedOneAreIgnored) {
  drive.Write("SONG.MID", NoteFile(500));
  player.SetFileName("D:\\SONG.MID");
  ASSERT_TRUE(player.Open());
  const std::uint32_t first_id = player.DeviceId();
  EXPECT_NE(first_id, 0u);
  // Opening again replaces the first device. Its id must not be reused, or a late message from it
  // would be taken for one of the new device.
  ASSERT_TRUE(player.Open());
  const std::uint32_t id = player.DeviceId();
  EXPECT_NE(id, first_id) << "every open device has its own id";

  // Builds messages by hand and passes them straight to the player, so ids and message numbers can
  // be mixed that a real play would not send.
  const auto message = [&](std::uint32_t device, NotifyValue value, std::uint16_t number = kMmMciNotify) {
    return win::Message{window.handle(), number, static_cast<std::uint16_t>(value), static_cast<std::int32_t>(device)};
  };
  player.HandleNotifyMessage(message(first_id, NotifyValue::Successful));
  // The right device but a different message number, so it must be ignored as well.
  player.HandleNotifyMessage(message(id, NotifyValue::Successful, 0x0111));
  EXPECT_EQ(events.notifies, 0);
  player.HandleNotifyMessage(message(id, NotifyValue::Aborted));
  EXPECT_EQ(events.notifies, 1);
  EXPECT_EQ(player.GetNotifyValue(), NotifyValue::Aborted);
  player.Close();
  // The id was valid until Close; the count staying at 1 shows that a message arriving late no
  // longer raises an event.
  player.HandleNotifyMessage(message(id, NotifyValue::Successful));
  EXPECT_EQ(events.notifies, 1);
}

}  // namespace
}  // namespace vantel::media
