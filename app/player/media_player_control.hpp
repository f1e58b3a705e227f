#pragma once

// The player's ports over the platform's media layer: MediaPlayerControl is
// MDPlayer, the media player control (media::MediaPlayer) as the player's
// logic sees it; PlayerEvents hands the control's events to the logic;
// MciInterpreterLink sends a PlayScript's MCI command strings with the
// PlayScript editor as the callback window.
//
// The main window makes the media::MediaPlayer (it owns the notify window)
// with a PlayerEvents as its events, then the MediaPlayerControl over it and
// the PlayerController over that, and attaches the controller to the
// events last.

#include <functional>

#include "app/player/player_controller.hpp"
#include "app/player/player_ports.hpp"
#include "platform/media/mci.hpp"
#include "platform/media/media_player.hpp"

namespace vantel::player {

class MediaPlayerControl final : public MediaPlayerPort {
 public:
  explicit MediaPlayerControl(media::MediaPlayer& player) : player_(player) {}

  void SetDeviceType(PlayerDevice device) override;
  void SetFileName(std::string dos_path) override;
  std::string FileName() const override;
  void SetEnabledButtons(PlayerButtons buttons) override;
  PlayerButtons EnabledButtons() const override;
  void SetNotify(bool on) override;
  bool Notify() const override;
  PlayerNotifyValue NotifyValue() const override;
  bool SetTimeFormatMilliseconds() override;
  PlayerMode Mode() const override;
  std::uint32_t Length() const override;
  std::uint32_t Position() const override;
  std::uint32_t Error() const override;
  std::string ErrorMessage() const override;
  bool Open() override;
  void Close() override;
  bool Play() override;
  bool Stop() override;
  bool Resume() override;
  bool Seek(std::uint32_t position_ms) override;
  void Press(PlayerButton button) override;
  void HandleNotifyMessage(const win::Message& message) override;

 private:
  media::MediaPlayer& player_;
};

// The control's Click, PostClick and Notify events, for the controller
// attached (none before: the buttons then act on their own). Only the
// visible buttons reach the controller.
class PlayerEvents final : public media::MediaPlayer::Events {
 public:
  void Attach(PlayerController* controller) { controller_ = controller; }

  void Click(media::MediaButton button, bool& do_default) override;
  void PostClick(media::MediaButton button) override;
  void Notify() override;

 private:
  PlayerController* controller_ = nullptr;
};

class MciInterpreterLink final : public MciLink {
 public:
  // `callback_window` gives the PlayScript editor's window handle when a
  // command is sent (0: no notification).
  MciInterpreterLink(media::MciInterpreter& interpreter, std::function<win::Handle()> callback_window)
      : interpreter_(interpreter), callback_window_(std::move(callback_window)) {}

  std::uint32_t SendString(std::string_view command) override;
  std::string ErrorString(std::uint32_t error) override;

 private:
  media::MciInterpreter& interpreter_;
  std::function<win::Handle()> callback_window_;
};

}  // namespace vantel::player
