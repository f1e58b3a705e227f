#pragma once

// Inside the media layer: an open device (a MIDI file on the sequencer, or a
// wave file on the card's voice channel) as the media player and the
// command-string interpreter both drive it, and the one notification a play
// owes its caller.
//
// Threads: the window thread calls every method; the device's own thread
// (the sequencer's, or the wave device's poller) only ends a play and posts
// its notification.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/media_outputs.hpp"
#include "platform/media/media_player.hpp"
#include "platform/media/mci_errors.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::media::detail {

// Where the completion of a play goes: MM_MCINOTIFY to `window`, while
// `gate` (the media player's Notify switch) is on at the moment the play
// ends; a null gate always lets it through.
struct NotifyTarget {
  win::Handle window = 0;
  const std::atomic<bool>* gate = nullptr;
};

// MM_MCINOTIFY with `value` to the target (gate permitting), for the device.
void PostNotify(NotifyTarget target, NotifyValue value, std::uint32_t device_id);

// A play's notification is owed exactly once: whoever ends the play (its
// end on the device's thread, or a command on the window thread) takes it.
class PendingNotify {
 public:
  explicit PendingNotify(std::uint32_t device_id) : device_id_(device_id) {}
  // A new play: a play still owed a notification gets Superseded.
  void Arm(NotifyTarget target);
  // The play ended with `value`; nothing happens when none is owed.
  void Fire(NotifyValue value);

 private:
  const std::uint32_t device_id_;
  std::mutex mutex_;
  std::optional<NotifyTarget> armed_;
};

enum class DeviceKind : std::uint8_t { Sequencer, WaveAudio };

class MediaDevice {
 public:
  virtual ~MediaDevice() = default;  // no notification
  MediaDevice(const MediaDevice&) = delete;
  MediaDevice& operator=(const MediaDevice&) = delete;

  std::uint32_t Id() const { return id_; }
  virtual DeviceKind Kind() const = 0;
  virtual MediaMode Mode() const = 0;
  virtual std::uint32_t LengthMs() const = 0;
  virtual std::uint32_t PositionMs() const = 0;

  // Each returns 0 or an error number; Reason() then says more, in words
  // (empty when the number says it all).
  // Plays from `from` (else the current position) to `to` (else the end);
  // while playing, only the range changes.
  virtual MciError Play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to, NotifyTarget target) = 0;
  virtual MciError Pause() = 0;
  // Only from pause; the resumed play notifies `target` at its end.
  virtual MciError Resume(NotifyTarget target) = 0;
  virtual MciError Stop() = 0;  // keeps the position
  // Stops at `position_ms` (beyond the end: kMciErrOutOfRange).
  virtual MciError Seek(std::uint32_t position_ms) = 0;

  const std::string& Reason() const { return reason_; }
  PendingNotify& Notifications() { return notify_; }

 protected:
  MediaDevice();
  MciError Fail(MciError error, std::string reason);
  MciError Succeed();
  // kMciErrOutOfRange when `from`/`to` lie beyond the length or from > to.
  MciError CheckRange(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to);

  PendingNotify notify_;

 private:
  explicit MediaDevice(std::uint32_t id);

  const std::uint32_t id_;
  std::string reason_;
};

// Non-zero and unique in the process (MM_MCINOTIFY's lParam).
std::uint32_t NewDeviceId();

// .MID and .RMI: sequencer; .WAV: waveaudio; otherwise none.
std::optional<DeviceKind> KindOfFile(std::string_view dos_path);

struct OpenResult {
  std::unique_ptr<MediaDevice> device;  // null on failure
  MciError error = kMciNoError;
  std::string reason;
};

// Opens the DOS path as a device of that kind (the file is read and checked
// now, the MIDI output opened now).
OpenResult OpenDevice(DeviceKind kind, std::string_view dos_path, const MediaOutputs& outputs);

// Behind OpenDevice, for a file already resolved.
OpenResult OpenSequencerDevice(const std::filesystem::path& native, const MediaOutputs& outputs);
OpenResult OpenWaveDevice(const std::filesystem::path& native, WaveSink* sink);

}  // namespace vantel::media::detail
