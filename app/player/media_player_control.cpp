/*
 * Translates between the player's own types and the platform's media layer in both directions.
 * Calls go down through MediaPlayerControl, which converts enumerations and button sets and
 * otherwise forwards to the media player it refers to. Button and notify events come up through
 * PlayerEvents, which drops them while no controller is attached. MciInterpreterLink is a separate
 * path that sends command strings to an interpreter without going through the media player.
 */
#include "app/player/media_player_control.hpp"

#include <optional>

namespace vantel::player {
namespace {

// Play and Pause have their own results; Stop, and a value outside the enumeration, leave the
// switch and give Stop.
media::MediaButton ToMedia(PlayerButton button) {
  switch (button) {
    case PlayerButton::Play:
      return media::MediaButton::Play;
    case PlayerButton::Pause:
      return media::MediaButton::Pause;
    case PlayerButton::Stop:
      break;
  }
  return media::MediaButton::Stop;
}

media::ButtonSet ToMedia(PlayerButtons buttons) {
  using B = media::MediaButton;
  // Packs the flags into one number, play 1, pause 2 and stop 4, so that each combination has its
  // own case. Play and stop without pause give 1 | 4 = 5, hence {Play, Stop}; no flag at all gives
  // 0 and the empty set.
  switch ((buttons.play ? 1 : 0) | (buttons.pause ? 2 : 0) | (buttons.stop ? 4 : 0)) {
    case 1:
      return {B::Play};
    case 2:
      return {B::Pause};
    case 3:
      return {B::Play, B::Pause};
    case 4:
      return {B::Stop};
    case 5:
      return {B::Play, B::Stop};
    case 6:
      return {B::Pause, B::Stop};
    case 7:
      return {B::Play, B::Pause, B::Stop};
    default:
      return {};
  }
}

// A media button with no counterpart in PlayerButton gives nullopt, which PlayerEvents takes as
// the sign to ignore the event.
std::optional<PlayerButton> FromMedia(media::MediaButton button) {
  switch (button) {
    case media::MediaButton::Play:
      return PlayerButton::Play;
    case media::MediaButton::Pause:
      return PlayerButton::Pause;
    case media::MediaButton::Stop:
      return PlayerButton::Stop;
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- MediaPlayerControl ------------------------------------------------------------

void MediaPlayerControl::SetDeviceType(PlayerDevice device) {
  // Any device other than the sequencer is left to automatic selection.
  player_.SetDeviceType(device == PlayerDevice::Sequencer ? media::DeviceType::Sequencer
                                                          : media::DeviceType::AutoSelect);
}

void MediaPlayerControl::SetFileName(std::string dos_path) { player_.SetFileName(std::move(dos_path)); }
std::string MediaPlayerControl::FileName() const { return player_.FileName(); }

void MediaPlayerControl::SetEnabledButtons(PlayerButtons buttons) { player_.SetEnabledButtons(ToMedia(buttons)); }

PlayerButtons MediaPlayerControl::EnabledButtons() const {
  const media::ButtonSet set = player_.EnabledButtons();
  // Filled by position as play, pause, stop; since all three are bool, a different order would
  // still compile and mix the flags up.
  return {set.Has(media::MediaButton::Play), set.Has(media::MediaButton::Pause), set.Has(media::MediaButton::Stop)};
}

void MediaPlayerControl::SetNotify(bool on) { player_.SetNotify(on); }
bool MediaPlayerControl::Notify() const { return player_.Notify(); }

PlayerNotifyValue MediaPlayerControl::NotifyValue() const {
  // None is also the fallback, so a value the switch does not list is not mistaken for a success,
  // which would make a running script go on.
  switch (player_.GetNotifyValue()) {
    case media::NotifyValue::Successful:
      return PlayerNotifyValue::Successful;
    case media::NotifyValue::Superseded:
      return PlayerNotifyValue::Superseded;
    case media::NotifyValue::Aborted:
      return PlayerNotifyValue::Aborted;
    case media::NotifyValue::Failure:
      return PlayerNotifyValue::Failure;
    case media::NotifyValue::None:
      break;
  }
  return PlayerNotifyValue::None;
}

bool MediaPlayerControl::SetTimeFormatMilliseconds() { return player_.SetTimeFormatMilliseconds(); }

PlayerMode MediaPlayerControl::Mode() const {
  switch (player_.Mode()) {
    case media::MediaMode::Stopped:
      return PlayerMode::Stopped;
    case media::MediaMode::Playing:
      return PlayerMode::Playing;
    case media::MediaMode::Recording:
      return PlayerMode::Recording;
    case media::MediaMode::Seeking:
      return PlayerMode::Seeking;
    case media::MediaMode::Paused:
      return PlayerMode::Paused;
    case media::MediaMode::Open:
      return PlayerMode::Open;
    case media::MediaMode::NotReady:
      // NotReady shares its result with any mode not listed, so an unknown mode is not taken for a
      // playing or stopped one.
      break;
  }
  return PlayerMode::NotReady;
}

std::uint32_t MediaPlayerControl::Length() const { return player_.Length(); }
std::uint32_t MediaPlayerControl::Position() const { return player_.Position(); }
std::uint32_t MediaPlayerControl::Error() const { return player_.Error(); }
std::string MediaPlayerControl::ErrorMessage() const { return player_.ErrorMessage(); }
bool MediaPlayerControl::Open() { return player_.Open(); }
void MediaPlayerControl::Close() { player_.Close(); }
bool MediaPlayerControl::Play() { return player_.Play(); }
bool MediaPlayerControl::Stop() { return player_.Stop(); }
bool MediaPlayerControl::Resume() { return player_.Resume(); }
bool MediaPlayerControl::Seek(std::uint32_t position_ms) { return player_.Seek(position_ms); }
void MediaPlayerControl::Press(PlayerButton button) { player_.Click(ToMedia(button)); }
void MediaPlayerControl::HandleNotifyMessage(const win::Message& message) { player_.HandleNotifyMessage(message); }

// ---- PlayerEvents ------------------------------------------------------------------

void PlayerEvents::Click(media::MediaButton button, bool& do_default) {
  const std::optional<PlayerButton> visible = FromMedia(button);
  // When the event is dropped, do_default keeps the caller's value, so the button's own action is
  // not suppressed from here.
  if (controller_ && visible) controller_->MPlayerClick(*visible, do_default);
}

void PlayerEvents::PostClick(media::MediaButton button) {
  const std::optional<PlayerButton> visible = FromMedia(button);
  if (controller_ && visible) controller_->MPlayerPostClick(*visible);
}

void PlayerEvents::Notify() {
  if (controller_) controller_->MPlayerNotify();
}

// ---- MciInterpreterLink ------------------------------------------------------------

std::uint32_t MciInterpreterLink::SendString(std::string_view command) {
  // The window is asked for at every send, so a handle that changed since the last command is
  // picked up; an empty function gives handle 0.
  const win::Handle callback = callback_window_ ? callback_window_() : win::Handle{0};
  return interpreter_.SendString(command, nullptr, callback);
}

std::string MciInterpreterLink::ErrorString(std::uint32_t error) { return media::MciGetErrorString(error); }

}  // namespace vantel::player
