/*
 * Holds what sequencer and wave devices share: handing over a play's notification, recording
 * failures, checking ranges, giving out ids and opening a file by kind. Opening turns the DOS path
 * into a native one and checks the file before the kind's own opener runs. The notification slot
 * is the state shared between threads, so it is swapped under a mutex.
 */
#include "platform/media/media_device.hpp"

#include <system_error>
#include <utility>

#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::media::detail {

void PendingNotify::Arm(NotifyTarget target) {
  std::optional<NotifyTarget> replaced;
  {
    const std::lock_guard lock(mutex_);
    replaced = std::exchange(armed_, target);
  }
  // Posted after the lock is released, so the mutex guards just the swap; the message goes to the
  // earlier play's target.
  if (replaced) PostNotify(*replaced, NotifyValue::Superseded, device_id_);
}

void PendingNotify::Fire(NotifyValue value) {
  std::optional<NotifyTarget> owed;
  {
    const std::lock_guard lock(mutex_);
    // Emptying the slot in the same step as reading it lets one of two racing callers win; the
    // other finds nothing owed.
    owed = std::exchange(armed_, std::nullopt);
  }
  if (owed) PostNotify(*owed, value, device_id_);
}

void PostNotify(NotifyTarget target, NotifyValue value, std::uint32_t device_id) {
  // The gate is read now, not when the play was armed, so switching it during a play still counts.
  if (target.window == 0 || (target.gate != nullptr && !target.gate->load())) return;
  // A window that has gone loses the message, as it should.
  win::PostMessage(target.window, kMmMciNotify, static_cast<std::uint16_t>(value), static_cast<std::int32_t>(device_id));
}

MediaDevice::MediaDevice() : MediaDevice(NewDeviceId()) {}

// Both members take the parameter because notify_ is initialised before id_.
MediaDevice::MediaDevice(std::uint32_t id) : notify_(id), id_(id) {}

MciError MediaDevice::Fail(MciError error, std::string reason) {
  reason_ = std::move(reason);
  return error;
}

MciError MediaDevice::Succeed() {
  reason_.clear();
  return kMciNoError;
}

MciError MediaDevice::CheckRange(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) {
  const std::uint32_t length = LengthMs();
  // With a length of 5000, a position of 5000 passes and 5001 fails.
  if ((from && *from > length) || (to && *to > length)) {
    return Fail(kMciErrOutOfRange, "The piece is " + std::to_string(length) + " ms long.");
  }
  if (from && to && *from > *to) return Fail(kMciErrOutOfRange, {});
  return kMciNoError;
}

std::uint32_t NewDeviceId() {
  static std::atomic<std::uint32_t> next{1};
  // The id travels in a signed 32-bit lParam; 0 means "no device".
  for (;;) {
    const std::uint32_t id = next.fetch_add(1) & 0x7FFFFFFFu;
    // Counter value 0x80000000 masks to 0 and is skipped.
    if (id != 0) return id;
  }
}

std::optional<DeviceKind> KindOfFile(std::string_view dos_path) {
  // Separators are searched too, so the dot in "C:\A.B\TUNE" is not taken for an extension.
  const std::size_t dot = dos_path.find_last_of(".\\/:");
  if (dot == std::string_view::npos || dos_path[dot] != '.') return std::nullopt;
  const std::string_view extension = dos_path.substr(dot);
  if (text::EqualsIgnoreCase(extension, ".mid") || text::EqualsIgnoreCase(extension, ".rmi")) {
    return DeviceKind::Sequencer;
  }
  if (text::EqualsIgnoreCase(extension, ".wav")) return DeviceKind::WaveAudio;
  return std::nullopt;
}

namespace {

OpenResult Failure(MciError error, std::string reason) {
  OpenResult result;
  result.error = error;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

OpenResult OpenDevice(DeviceKind kind, std::string_view dos_path, const MediaOutputs& outputs) {
  if (dos_path.empty()) return Failure(kMciErrFilenameRequired, {});
  std::filesystem::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    return Failure(kMciErrFileNotFound, error.what());
  }
  std::error_code code;
  // With an error code passed, a failed lookup does not throw but counts as not found.
  if (!std::filesystem::exists(native, code)) return Failure(kMciErrFileNotFound, {});
  if (!std::filesystem::is_regular_file(native, code)) {
    return Failure(kMciErrInvalidFile, "It is not a regular file.");
  }
  return kind == DeviceKind::Sequencer ? OpenSequencerDevice(native, outputs) : OpenWaveDevice(native, outputs.wave);
}

}  // namespace vantel::media::detail
