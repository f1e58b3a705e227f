/*
 * Drives one media device on behalf of a window's player control. Open picks a device kind, opens
 * the file and keeps the device; the playback commands go to that device, and their outcome is
 * stored as an error number with an optional reason. Button clicks run through the event handler
 * first and then through the same public commands. A play's end comes back as a window message,
 * which the owner must pass to HandleNotifyMessage before the notify value changes.
 */
#include "platform/media/media_player.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/media/media_device.hpp"

namespace vantel::media {

struct MediaPlayer::Impl {
  Impl(MediaOutputs o, win::Handle w, Events& e) : outputs(std::move(o)), window(w), events(e) {}

  // Records the outcome of a command; true on success.
  bool Result(MciError result, std::string why = {}) {
    error = result;
    // A success drops the reason, so ErrorMessage cannot pair an old reason with a new outcome.
    reason = result == kMciNoError ? std::string() : std::move(why);
    return result == kMciNoError;
  }
  // Reads the device when the result is an error, so it may be called only while one is open.
  bool DeviceResult(MciError result) { return Result(result, result ? device->Reason() : std::string()); }
  bool NotOpen() { return Result(kMciErrInvalidDeviceId, "No file is open in the player."); }

  // Hands out the address of the switch, not its value, so SetNotify also affects a play already
  // running.
  detail::NotifyTarget Target() const { return {window, &notify_on}; }

  // An empty return means the error is already recorded, so Open just returns false. A fixed type
  // skips the file name check here; OpenDevice makes it.
  std::optional<detail::DeviceKind> ChosenKind() {
    switch (type) {
      case DeviceType::Sequencer: return detail::DeviceKind::Sequencer;
      case DeviceType::WaveAudio: return detail::DeviceKind::WaveAudio;
      case DeviceType::CdAudio: Result(kMciErrDeviceNotInstalled); return std::nullopt;
      case DeviceType::AutoSelect: break;
    }
    if (file.empty()) {
      Result(kMciErrFilenameRequired);
      return std::nullopt;
    }
    std::optional<detail::DeviceKind> kind = detail::KindOfFile(file);
    if (!kind) Result(kMciErrExtensionNotFound);
    return kind;
  }

  bool RunButton(MediaButton button, MediaPlayer& player) {
    switch (button) {
      case MediaButton::Play: return player.Play();
      case MediaButton::Pause: return player.Mode() == MediaMode::Paused ? player.Resume() : player.Pause();
      // If Stop fails, the rewind is skipped and its error is the one kept.
      case MediaButton::Stop: return player.Stop() && player.Rewind();
      // With nothing open Length gives 0, and Seek then reports the missing device.
      case MediaButton::Next: return player.Seek(player.Length());
      case MediaButton::Prev: return player.Rewind();
      case MediaButton::Step:
      case MediaButton::Back:
      case MediaButton::Record:
      case MediaButton::Eject: break;
    }
    if (!device) return NotOpen();
    return Result(kMciErrUnsupportedFunction, "The player steps, records and ejects nothing.");
  }

  MediaOutputs outputs;
  win::Handle window;
  Events& events;
  DeviceType type = DeviceType::AutoSelect;
  std::string file;
  ButtonSet buttons{MediaButton::Play, MediaButton::Pause, MediaButton::Stop, MediaButton::Next, MediaButton::Prev,
                    MediaButton::Step, MediaButton::Back, MediaButton::Record, MediaButton::Eject};
  // Read by the device's thread when a play ends.
  std::atomic<bool> notify_on{false};
  NotifyValue notify_value = NotifyValue::None;
  MciError error = kMciNoError;
  std::string reason;
  // Declared last so that it is destroyed first: the device may hold a pointer to notify_on, which
  // has to outlive it.
  std::unique_ptr<detail::MediaDevice> device;
};

MediaPlayer::MediaPlayer(MediaOutputs outputs, win::Handle notify_window, Events& events)
    : impl_(std::make_unique<Impl>(std::move(outputs), notify_window, events)) {}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::SetDeviceType(DeviceType type) { impl_->type = type; }
DeviceType MediaPlayer::GetDeviceType() const { return impl_->type; }
void MediaPlayer::SetFileName(std::string dos_path) { impl_->file = std::move(dos_path); }
const std::string& MediaPlayer::FileName() const { return impl_->file; }
void MediaPlayer::SetEnabledButtons(ButtonSet buttons) { impl_->buttons = buttons; }
ButtonSet MediaPlayer::EnabledButtons() const { return impl_->buttons; }
void MediaPlayer::SetNotify(bool on) { impl_->notify_on = on; }
bool MediaPlayer::Notify() const { return impl_->notify_on; }
NotifyValue MediaPlayer::GetNotifyValue() const { return impl_->notify_value; }

bool MediaPlayer::SetTimeFormatMilliseconds() {
  if (!impl_->device) return false;
  return impl_->Result(kMciNoError);
}

MediaMode MediaPlayer::Mode() const { return impl_->device ? impl_->device->Mode() : MediaMode::NotReady; }
std::uint32_t MediaPlayer::Length() const { return impl_->device ? impl_->device->LengthMs() : 0; }
std::uint32_t MediaPlayer::Position() const { return impl_->device ? impl_->device->PositionMs() : 0; }
MciError MediaPlayer::Error() const { return impl_->error; }

std::string MediaPlayer::ErrorMessage() const {
  std::string message = MciErrorText(impl_->error);
  if (!impl_->reason.empty()) message += " " + impl_->reason;
  return message;
}

std::uint32_t MediaPlayer::DeviceId() const { return impl_->device ? impl_->device->Id() : 0; }

bool MediaPlayer::Open() {
  // Runs before the kind is chosen, so a failed Open also leaves the earlier device closed. It
  // resets the error too, and must not come after a failure is recorded.
  Close();
  const std::optional<detail::DeviceKind> kind = impl_->ChosenKind();
  if (!kind) return false;
  detail::OpenResult opened = detail::OpenDevice(*kind, impl_->file, impl_->outputs);
  // Null when opening failed, which leaves the player in its closed state.
  impl_->device = std::move(opened.device);
  return impl_->Result(opened.error, std::move(opened.reason));
}

void MediaPlayer::Close() {
  if (impl_->device) {
    // Destroying a device sends no notification, so a play in progress has to be ended by Stop
    // first.
    impl_->device->Stop();
    impl_->device.reset();
  }
  impl_->Result(kMciNoError);
}

bool MediaPlayer::Play() {
  detail::MediaDevice* device = impl_->device.get();
  if (!device) return impl_->NotOpen();
  // At the end a play would have nothing to play: the control rewinds.
  if (device->Mode() != MediaMode::Playing && device->PositionMs() >= device->LengthMs()) {
    // For a piece of 5000 ms standing at 5000, this moves to 0 before playing; if the seek fails,
    // no play is started.
    if (const MciError error = device->Seek(0)) return impl_->DeviceResult(error);
  }
  return impl_->DeviceResult(device->Play(std::nullopt, std::nullopt, impl_->Target()));
}

bool MediaPlayer::Pause() {
  if (!impl_->device) return impl_->NotOpen();
  return impl_->DeviceResult(impl_->device->Pause());
}

bool MediaPlayer::Resume() {
  if (!impl_->device) return impl_->NotOpen();
  return impl_->DeviceResult(impl_->device->Resume(impl_->Target()));
}

bool MediaPlayer::Stop() {
  if (!impl_->device) return impl_->NotOpen();
  return impl_->DeviceResult(impl_->device->Stop());
}

bool MediaPlayer::Seek(std::uint32_t position_ms) {
  if (!impl_->device) return impl_->NotOpen();
  // Clamped to the length, so 9000 in a 5000 ms piece goes to 5000 instead of failing as out of
  // range.
  return impl_->DeviceResult(impl_->device->Seek(std::min(position_ms, impl_->device->LengthMs())));
}

bool MediaPlayer::Rewind() { return Seek(0); }

void MediaPlayer::Click(MediaButton button) {
  if (!impl_->buttons.Has(button)) return;
  bool do_default = true;
  impl_->events.Click(button, do_default);
  // A handler that clears the flag skips the button's action but still gets PostClick.
  if (do_default && !impl_->RunButton(button, *this)) return;
  impl_->events.PostClick(button);
}

void MediaPlayer::HandleNotifyMessage(const win::Message& message) {
  if (message.message != kMmMciNotify || !impl_->device) return;
  // Every opened device has its own id, so a late message from the file played before is dropped.
  if (message.lParam != static_cast<std::int32_t>(impl_->device->Id())) return;
  // Stored before the event runs, so the handler can read it through GetNotifyValue.
  impl_->notify_value = static_cast<NotifyValue>(message.wParam);
  impl_->events.Notify();
}

}  // namespace vantel::media
