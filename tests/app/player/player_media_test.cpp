// The player over the real media player control: a script's PLAY plays a
// MIDI file to its end, the end notification comes back through the notify
// window, and the script goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/player/media_player_control.hpp"
#include "platform/media/media_outputs.hpp"
#include "tests/app/player/player_fixture.hpp"

namespace vantel::player::testing {
namespace {

using namespace std::chrono_literals;

// Takes whatever the sequencer sends.
class SilentSink final : public media::MidiSink {
 public:
  bool SendShort(std::uint32_t) override { return true; }
  bool SendSysEx(std::span<const std::uint8_t>) override { return true; }
};

// The media player's notify window: what it is posted goes to the player.
class NotifyWindow final : public win::MessageSink {
 public:
  PlayerController* controller = nullptr;
  int notifications = 0;
  void Wake() override {}
  std::int32_t Send(const win::Message&) override { return 0; }
  void Deliver(const win::Message& message) override {
    ++notifications;
    if (controller && message.message == media::kMmMciNotify) controller->HandleNotifyMessage(message);
  }
};

// A format 0 file at 96 ticks per quarter, 120 beats per minute: one note
// of about 100 ms.
std::string ShortMidiFile() {
  const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                 0x00, 0x90, 60, 100, 19, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class PlayerMediaTest : public PlayerTest {
 protected:
  PlayerMediaTest()
      : window_handle_(win::RegisterWindow(window_)),
        media_(media::MediaOutputs{[](std::string*) { return std::make_unique<SilentSink>(); }, nullptr},
               window_handle_, events_),
        control_(media_) {
    Build(control_, view_);
    events_.Attach(controller_.get());
    window_.controller = controller_.get();
  }
  ~PlayerMediaTest() override {
    events_.Attach(nullptr);
    win::UnregisterWindow(window_handle_);
  }

  // Pumps the notify window until `done` or five seconds have passed.
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      win::Pump(window_handle_);
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  NotifyWindow window_;
  win::Handle window_handle_;
  PlayerEvents events_;
  media::MediaPlayer media_;
  MediaPlayerControl control_;
};

TEST_F(PlayerMediaTest, ScriptPlaysAPieceToItsEndAndGoesOn) {
  ASSERT_NE(window_handle_, 0);
  WriteFile("SCRIPTS/SONG.MID", ShortMidiFile());
  LoadScript({"PLAY SONG.MID", "MIXER -,20"});
  EXPECT_EQ(control_.EnabledButtons(), kOnlyPlay);

  media_.Click(media::MediaButton::Play);
  EXPECT_EQ(view_.lmidf, "SONG.MID");
  EXPECT_EQ(media_.Mode(), media::MediaMode::Playing);
  EXPECT_EQ(control_.EnabledButtons(), kPauseAndStop);
  EXPECT_TRUE(media_.Notify());
  EXPECT_EQ(media_.GetDeviceType(), media::DeviceType::AutoSelect);

  ASSERT_TRUE(PumpUntil([&] { return !mixer_.calls.empty(); })) << "the end of the piece was not notified";
  EXPECT_EQ(mixer_.calls, std::vector<std::string>{"control 0 20"});
  EXPECT_EQ(view_.lmidf, "-playscript stopped-");
  EXPECT_EQ(media_.GetDeviceType(), media::DeviceType::Sequencer);
  EXPECT_EQ(control_.EnabledButtons(), kOnlyPlay);
}

TEST_F(PlayerMediaTest, StopDuringAPlayEndsTheScriptWithoutGoingOn) {
  WriteFile("SCRIPTS/SONG.MID", ShortMidiFile());
  LoadScript({"PLAY SONG.MID", "MIXER -,20"});
  media_.Click(media::MediaButton::Play);
  media_.Click(media::MediaButton::Stop);
  EXPECT_EQ(view_.lmidf, "-playscript stopped-");
  EXPECT_EQ(media_.Mode(), media::MediaMode::Stopped);
  std::this_thread::sleep_for(300ms);  // past the piece's end
  win::Pump(window_handle_);
  EXPECT_TRUE(mixer_.calls.empty());
  EXPECT_EQ(control_.EnabledButtons(), kOnlyPlay);
}

}  // namespace
}  // namespace vantel::player::testing
