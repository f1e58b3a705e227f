/*
 * Takes one MIDI input device through its closed and open states. The port is chosen while closed,
 * by reading its capabilities, and Open searches a fresh device list for what was read then. Open
 * fills the record shared with the callback before the device starts using it; Close shuts the
 * device first and frees the ring last. Failures land in last_error_: Open returns them, while
 * SetDeviceNumber, Start, Stop and Close throw them as text.
 */
#include "app/midi_in/midi_input.hpp"

#include <array>
#include <utility>

#include "engine/notevia.hpp"

namespace vantel::midi_in {

namespace {

using mm::MmResult;

constexpr std::size_t kErrorTextSize = 128;

int SystemInputCount() {
  const std::uint32_t count = mm::MidiInGetNumDevs();
  return count > 0x7FFF ? 0x7FFF : static_cast<int>(count);
}

void ThrowOnError(MmResult result) {
  if (result != MmResult::kNoError) throw EMidiInputError(MidiInErrorText(result));
}

}  // namespace

std::string MidiInErrorText(MmResult result) {
  std::array<char, kErrorTextSize> text{};
  if (mm::MidiInGetErrorText(mm::ToCode(result), text) != MmResult::kNoError) return kUnknownErrorText;
  return std::string(text.data());
}

TMidiInput::TMidiInput(MidiInputOptions options)
    : callback_(options.callback != nullptr ? options.callback : notevia::MidiHandler()),
      window_(options.window),
      num_devices_(SystemInputCount()) {
  // Device 0 as the starting choice; with no device there is nothing to read.
  if (num_devices_ > 0) {
    try {
      ReadCapabilities(0);
    } catch (const EMidiInputError&) {
      // The list changed under us; the owner sets the device it wants anyway.
    }
  }
}

TMidiInput::~TMidiInput() {
  // Runs before the members are destroyed, so the ring and the record still exist until the device
  // is closed.
  if (handle_ != 0) {
    mm::MidiInReset(handle_);
    mm::MidiInClose(handle_);
  }
}

const engine::InputRingBuffer* TMidiInput::RingBuffer() const noexcept {
  return ring_ ? &ring_->Buffer() : nullptr;
}

void TMidiInput::SetDeviceNumber(int device) {
  if (IsOpen()) throw EMidiInputError(kChangeWhileOpenText);
  // The limit is the count taken at construction: with 2 devices then, number 2 is refused even if
  // a third has been plugged in since.
  if (device < 0 || device >= num_devices_) throw EMidiInputError(kInvalidDeviceIdText);
  ReadCapabilities(device);
}

void TMidiInput::ReadCapabilities(int device) {
  mm::MidiInCaps caps;
  last_error_ = mm::MidiInGetDevCaps(device, caps);
  // Throws before anything is assigned, so a failed read keeps the previous port's name and
  // identity together.
  ThrowOnError(last_error_);
  device_ = device;
  product_name_ = std::string(caps.Name());
  port_id_ = mm::MidiInGetPortId(device);
  driver_version_ = caps.driver_version;
  manufacturer_id_ = caps.manufacturer_id;
  product_id_ = caps.product_id;
}

int TMidiInput::FindPort() {
  const int count = SystemInputCount();
  // An empty identity would match a device that also reports none, so the search goes by name
  // instead.
  if (!port_id_.empty()) {
    for (int device = 0; device < count; ++device) {
      if (mm::MidiInGetPortId(device) == port_id_) return device;
    }
  }
  if (product_name_.empty()) return -1;
  for (int device = 0; device < count; ++device) {
    mm::MidiInCaps caps;
    if (mm::MidiInGetDevCaps(device, caps) == MmResult::kNoError && caps.Name() == product_name_) {
      // The same product under a new identity (plugged in again): known by
      // that one from now on.
      port_id_ = mm::MidiInGetPortId(device);
      return device;
    }
  }
  return -1;
}

MmResult TMidiInput::Open() {
  if (IsOpen()) return MmResult::kNoError;
  try {
    // After a close the record is still there and only the ring is made anew.
    if (!ring_) ring_ = std::make_unique<engine::InputRing>(kBufferCapacity);
    if (!record_) record_ = std::make_unique<engine::InputCallbackRecord>();
  } catch (...) {
    ring_.reset();
    record_.reset();
    throw;
  }
  record_->ring = &ring_->Buffer();
  record_->window = window_;

  const int device = FindPort();
  if (device < 0) {
    last_error_ = MmResult::kMidiNoDevice;
    return last_error_;
  }
  device_ = device;
  mm::MidiInHandle handle = 0;
  // A local handle receives the result, so a refused open leaves handle_ at 0; the ring and record
  // stay for the next try.
  last_error_ = mm::MidiInOpen(&handle, device, callback_, reinterpret_cast<std::uintptr_t>(record_.get()));
  if (last_error_ == MmResult::kNoError) {
    handle_ = handle;
    state_ = State::Open;
  }
  return last_error_;
}

void TMidiInput::Start() {
  if (!IsOpen()) return;
  last_error_ = mm::MidiInStart(handle_);
  ThrowOnError(last_error_);
}

void TMidiInput::Stop() {
  if (!IsOpen()) return;
  last_error_ = mm::MidiInStop(handle_);
  ThrowOnError(last_error_);
}

void TMidiInput::Close() {
  if (!IsOpen()) return;
  last_error_ = mm::MidiInReset(handle_);
  // The device is closed only after a successful reset. If either call fails, the throw below
  // leaves state, handle and ring untouched, so Close can be called again.
  if (last_error_ == MmResult::kNoError) last_error_ = mm::MidiInClose(handle_);
  ThrowOnError(last_error_);
  // No callback runs once the device is closed, so the ring can go.
  state_ = State::Closed;
  handle_ = 0;
  record_->ring = nullptr;
  ring_.reset();
}

bool TMidiInput::PortVanished() const {
  return IsOpen() && mm::MidiInCheck(handle_) == MmResult::kMidiNoDevice;
}

}  // namespace vantel::midi_in
