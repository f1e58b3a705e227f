// The media player on a device of the system's MIDI services, through the
// in-process loopback ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/media/media_outputs.hpp"
#include "platform/media/media_player.hpp"
#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/platform/media/media_test_support.hpp"

namespace vantel::media {
namespace {

using namespace testing;

// Plays a short MIDI file through a loopback backend and checks which port hears it, then checks
// the error left by a device number with no port behind it. The fixture selects the backend before
// each test body. It also owns the drive, window and do-nothing event handler, which therefore
// outlive each test's local player.
struct Quiet final : MediaPlayer::Events {
  void Click(MediaButton, bool&) override {}
  void PostClick(MediaButton) override {}
  void Notify() override {}
};

class MmOutput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mm::SelectMidiBackend(mm::MidiBackendKind::kLoopback), mm::MmResult::kNoError); }

  TempDrive drive;
  NotifyWindow window;
  Quiet events;
};

TEST_F(MmOutput, APieceReachesTheDeviceOfItsNumber) {
  mm::LoopbackOutputPort other("Other synth");
  mm::LoopbackOutputPort card("AWE32 MIDI Synth", 2);
  drive.Write("SONG.MID", NoteFile(250));
  MediaOutputs outputs;
  // Numbers count from zero in order of port creation, so 1 is `card` and `other` must stay
  // silent.
  outputs.open_midi = OpenMmDevice(1);
  MediaPlayer player(outputs, window.handle(), events);
  player.SetFileName("D:\\SONG.MID");
  ASSERT_TRUE(player.Open()) << player.ErrorMessage();
  ASSERT_TRUE(player.Play());
  // The messages are copied only after the player reports Stopped; copied earlier, they could lack
  // the note off that falls at 250 ms.
  ASSERT_TRUE(window.PumpUntil([&] { return player.Mode() == MediaMode::Stopped; }));
  const std::vector<mm::LoopbackMessage> received = card.Messages();
  const auto has = [&](std::uint32_t message) {
    return std::find(received.begin(), received.end(), mm::LoopbackMessage::Short(message)) != received.end();
  };
  EXPECT_TRUE(has(0x643C90)) << "note on, middle C";
  EXPECT_TRUE(has(0x003C80)) << "its note off";
  EXPECT_EQ(other.Count(), 0u);
}

TEST_F(MmOutput, ADeviceThatCannotBeOpenedIsReportedWithTheSystemsReason) {
  drive.Write("SONG.MID", NoteFile(250));
  MediaOutputs outputs;
  outputs.open_midi = OpenMmDevice(7);  // no port at all
  MediaPlayer player(outputs, window.handle(), events);
  player.SetFileName("D:\\SONG.MID");
  EXPECT_FALSE(player.Open());
  EXPECT_EQ(player.Error(), kMciErrSequencerNoMidiPresent);
  // Strictly longer than the plain MCI text, so the message must carry something beyond it.
  EXPECT_GT(player.ErrorMessage().size(), MciErrorText(kMciErrSequencerNoMidiPresent).size());
}

}  // namespace
}  // namespace vantel::media
