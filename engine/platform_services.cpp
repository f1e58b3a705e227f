#include "engine/platform_services.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/mm/midi_devices.hpp"
#include "platform/mm/midi_header.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::engine {

namespace {

using mm::MmResult;

std::uint16_t ClampCount(std::uint32_t count) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(count, INT16_MAX));
}

// A long message in flight: the header and the bytes it points to, kept
// until the device has handed the buffer back.
class PlatformLongMessage final : public LongMessage {
 public:
  PlatformLongMessage(mm::MidiOutHandle handle, std::span<const std::uint8_t> bytes)
      : handle_(handle), data_(bytes.begin(), bytes.end()) {
    header_.data = data_.data();
    header_.buffer_length = static_cast<std::uint32_t>(data_.size());
    header_.user = reinterpret_cast<std::uintptr_t>(this);
    prepared_ = mm::MidiOutPrepareHeader(handle_, &header_) == MmResult::kNoError;
    queued_ = prepared_ && mm::MidiOutLongMsg(handle_, &header_) == MmResult::kNoError;
  }
  PlatformLongMessage(const PlatformLongMessage&) = delete;
  PlatformLongMessage& operator=(const PlatformLongMessage&) = delete;

  ~PlatformLongMessage() override {
    if (queued_) WaitUntilDone();
    if (prepared_) mm::MidiOutUnprepareHeader(handle_, &header_);
  }

 private:
  // A slow cable takes about 1 ms a byte; a device that has not given the
  // buffer back long after that never will, and must not hang the program:
  // resetting it returns every buffer it holds.
  static constexpr auto kPatience = std::chrono::seconds(2);

  void WaitUntilDone() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!mm::HeaderIsDone(header_)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        mm::MidiOutReset(handle_);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  mm::MidiOutHandle handle_;
  std::vector<std::uint8_t> data_;
  mm::MidiHeader header_;
  bool prepared_ = false;
  bool queued_ = false;
};

class PlatformOutput final : public OutputDevice {
 public:
  explicit PlatformOutput(mm::MidiOutHandle handle) noexcept
      : handle_(handle), timed_(mm::MidiOutIsTimed(handle)) {}
  PlatformOutput(const PlatformOutput&) = delete;
  PlatformOutput& operator=(const PlatformOutput&) = delete;
  ~PlatformOutput() override { mm::MidiOutClose(handle_); }

  std::uint32_t SendShort(std::uint32_t message) noexcept override {
    return mm::ToCode(mm::MidiOutShortMsg(handle_, message));
  }
  std::uint32_t SendShortAt(std::uint32_t message, std::uint32_t due_ms) noexcept override {
    if (!timed_) return SendShort(message);
    return mm::ToCode(mm::MidiOutShortMsgAt(handle_, message, DueNanoseconds(due_ms)));
  }
  bool Timed() const noexcept override { return timed_; }
  std::unique_ptr<LongMessage> SendLong(std::span<const std::uint8_t> message) override {
    return std::make_unique<PlatformLongMessage>(handle_, message);
  }

 private:
  // The clock's milliseconds (the monotonic clock's, wrapping at 32 bits)
  // as the monotonic nanoseconds a timed port takes: the wrap is resolved
  // against the present, so a time just past it is not taken for 49 days.
  static std::uint64_t DueNanoseconds(std::uint32_t due_ms) noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
    const std::int64_t ahead = static_cast<std::int32_t>(due_ms - static_cast<std::uint32_t>(now_ms));
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(now_ms) + ahead) * 1'000'000u;
  }

  mm::MidiOutHandle handle_;
  bool timed_;
};

}  // namespace

std::uint32_t PlatformClock::Milliseconds() const noexcept { return mm::TimeGetTime(); }

std::uint16_t PlatformMidi::OutputCount() { return ClampCount(mm::MidiOutGetNumDevs()); }

std::uint16_t PlatformMidi::InputCount() { return ClampCount(mm::MidiInGetNumDevs()); }

std::optional<OutputCapabilities> PlatformMidi::OutputCapabilitiesOf(std::int16_t device) {
  mm::MidiOutCaps caps;
  if (mm::MidiOutGetDevCaps(device, caps) != MmResult::kNoError) return std::nullopt;
  return OutputCapabilities{caps.manufacturer_id, caps.product_id, caps.driver_version,
                            std::string(caps.Name())};
}

std::unique_ptr<OutputDevice> PlatformMidi::OpenOutput(std::int16_t device) {
  mm::MidiOutHandle handle = 0;
  if (mm::MidiOutOpen(&handle, device) != MmResult::kNoError) return nullptr;
  return std::make_unique<PlatformOutput>(handle);
}

void PlatformWindows::Post(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
                           std::int32_t lparam) noexcept {
  win::PostMessage(window, message, wparam, lparam);
}

std::int32_t PlatformWindows::Send(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
                                   std::int32_t lparam) {
  return win::SendMessage(window, message, wparam, lparam);
}

std::int16_t PlatformTimer::Start(std::uint16_t period_ms, std::uint16_t resolution_ms, Callback callback,
                                  void* context) {
  if (timer_.Running()) return -1;
  callback_ = callback;
  context_ = context;
  if (!timer_.Start(period_ms, resolution_ms, &PlatformTimer::Tick, reinterpret_cast<std::uintptr_t>(this))) {
    return -1;
  }
  return static_cast<std::int16_t>(timer_.Id() & 0x7FFF);
}

void PlatformTimer::Stop(std::int16_t) { timer_.Stop(); }

void PlatformTimer::Tick(std::uint16_t, std::uint16_t, std::uintptr_t user, std::uintptr_t deadline_ns,
                         std::uintptr_t) {
  auto* self = reinterpret_cast<PlatformTimer*>(user);
  // The deadline is on the monotonic clock, in nanoseconds; the clock's
  // milliseconds are the same count cut the same way.
  const auto due_ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(deadline_ns) / 1'000'000u);
  self->callback_(self->context_, due_ms);
}

}  // namespace vantel::engine
