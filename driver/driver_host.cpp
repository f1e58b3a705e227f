/*
 * Plays messages arriving on a virtual MIDI input port into a driver reached through two function
 * pointers. The port's handler sends System Exclusive bytes to PlayLong and short messages to
 * PlayShort, and both end in the driver's mod_message entry. Completion travels the other way: the
 * driver calls the static Callback, which finds the device from its instance value and wakes the
 * waiting PlayLong. DriverDevice and DriverPort hold references, so build driver, device, port in
 * that order and destroy them in reverse. Setup failures surface as HostError, play failures as
 * result codes.
 */
#include "driver/driver_host.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "driver/portula.h"
#include "platform/mm/mm_result.hpp"

namespace vantel::driver {
namespace {

// How soon a busy driver is asked again.
constexpr std::chrono::milliseconds kBusyRetry{10};
// The product name's place in the capability record.
constexpr std::size_t kProductNameOffset = 6;
constexpr std::size_t kProductNameSize = 32;

// Falls back to the bare number when the system has no text for the code, so 7 without a text
// gives "error 7".
std::string ResultText(std::int32_t result) {
  const std::string text = mm::MmErrorText(static_cast<std::uint32_t>(result));
  return text.empty() ? "error " + std::to_string(result) : text + " (" + std::to_string(result) + ")";
}

}  // namespace

std::string ProductNameOf(std::span<const std::uint8_t> caps) {
  if (caps.size() < kProductNameOffset) return {};
  // The length is clamped to the bytes present: a 50-byte record gives the full 32, a 20-byte one
  // only 14. Without a zero byte the whole field is the name.
  const auto field = caps.subspan(kProductNameOffset, std::min(kProductNameSize, caps.size() - kProductNameOffset));
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

// ---- MidiOutDriver ------------------------------------------------------------

MidiOutDriver::MidiOutDriver(DriverEntries entries) : entries_(entries) {
  if (entries_.driver_proc == nullptr || entries_.mod_message == nullptr) {
    throw HostError("the driver has no DRIVERPROC or no MODMESSAGE entry");
  }
  loaded_ = Driver(DRV_LOAD) != 0;
  if (!loaded_) throw HostError("the driver refused to load");
  enabled_ = Driver(DRV_ENABLE) != 0;
  if (!enabled_) {
    // A destructor does not run for an object whose constructor throws, so the steps already taken
    // are undone here.
    Undo();
    throw HostError("the driver refused to be enabled");
  }
  const std::int32_t id = Driver(DRV_OPEN);
  if (id == 0) {
    Undo();
    throw HostError("the driver refused to be opened");
  }
  // Stored before any later call, because Driver() passes it each time; DRV_LOAD, DRV_ENABLE and
  // DRV_OPEN itself go out with id 0.
  driver_id_ = static_cast<std::uint32_t>(id);
  open_ = true;
}

MidiOutDriver::~MidiOutDriver() { Undo(); }

// Takes the steps back in reverse order, each only if its flag says it succeeded. Clearing the
// flags makes a second call do nothing.
void MidiOutDriver::Undo() {
  if (open_) Driver(DRV_CLOSE);
  if (enabled_) Driver(DRV_DISABLE);
  if (loaded_) Driver(DRV_FREE);
  open_ = enabled_ = loaded_ = false;
}

bool MidiOutDriver::Configure(std::uint16_t owner_window) {
  if (Driver(DRV_QUERYCONFIGURE, owner_window) == 0) return false;
  Driver(DRV_CONFIGURE, owner_window);
  return true;
}

std::int32_t MidiOutDriver::Driver(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) const {
  return entries_.driver_proc(driver_id_, 0, message, param1, param2);
}

std::int32_t MidiOutDriver::Mod(std::uint16_t device, std::uint16_t message, std::uintptr_t user_data,
                                std::uintptr_t param1, std::uintptr_t param2) const {
  return entries_.mod_message(device, message, user_data, param1, param2);
}

// ---- DriverDevice -------------------------------------------------------------

DriverDevice::DriverDevice(const MidiOutDriver& driver) : driver_(driver) {
  if (Mod(MODM_GETNUMDEVS) < 1) throw HostError("the driver offers no MIDI output device");
  std::array<std::uint8_t, mm::kMidiOutCapsSize> caps{};
  if (const std::int32_t result = Mod(MODM_GETDEVCAPS, reinterpret_cast<std::uintptr_t>(caps.data()), caps.size());
      result != 0) {
    throw HostError("the driver gave no capabilities: " + ResultText(result));
  }
  product_name_ = ProductNameOf(caps);
  if (product_name_.empty()) throw HostError("the driver's device has no name");

  mm::MidiOpenDesc open;
  open.handle = 1;  // the only client handle this host gives out
  open.callback = reinterpret_cast<std::uintptr_t>(&DriverDevice::Callback);
  // The driver hands this pointer back to Callback, so the object must stay at one address while
  // the device is open.
  open.instance = reinterpret_cast<std::uintptr_t>(this);
  // While opening, the user data parameter is where the driver may leave its
  // instance value for the later calls.
  if (const std::int32_t result =
          driver_.Mod(0, MODM_OPEN, reinterpret_cast<std::uintptr_t>(&user_data_),
                      reinterpret_cast<std::uintptr_t>(&open), mm::kCallbackFunction);
      result != 0) {
    throw HostError("the driver's device cannot be opened: " + ResultText(result));
  }
}

DriverDevice::~DriverDevice() { Mod(MODM_CLOSE); }

std::int32_t DriverDevice::Mod(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  return driver_.Mod(0, message, user_data_, param1, param2);
}

// Allows one call at a time: header_ and buffer_ are shared, and the lock is not held while the
// driver works on them.
std::int32_t DriverDevice::PlayLong(std::span<const std::uint8_t> message) {
  std::unique_lock lock(mutex_);
  if (abandoned_) return ToCode(mm::MmResult::kMidiNotReady);
  buffer_.assign(message.begin(), message.end());
  header_ = {};
  header_.data = buffer_.data();
  header_.buffer_length = static_cast<std::uint32_t>(buffer_.size());
  const auto header = reinterpret_cast<std::uintptr_t>(&header_);

  // Callback may run on this same thread inside a driver call, and Done takes the non-recursive
  // mutex_, so holding it here could deadlock.
  lock.unlock();  // the driver's MOM_DONE comes back through Callback
  std::int32_t result = Mod(MODM_PREPARE, header, sizeof header_);
  if (result != 0) return result;
  for (;;) {
    result = Mod(MODM_LONGDATA, header, sizeof header_);
    // Only "not ready" is retried, after up to 10 ms; any other result leaves the loop. Abandon
    // cuts the pause short and "not ready" is then returned.
    if (result != ToCode(mm::MmResult::kMidiNotReady)) break;
    lock.lock();
    const bool abandoned = done_changed_.wait_for(lock, kBusyRetry, [this] { return abandoned_; });
    lock.unlock();
    if (abandoned) break;
  }
  if (result == 0) {
    lock.lock();
    // Testing the header's done flag first covers a driver that finished before MODM_LONGDATA
    // returned, when the notification has already passed.
    done_changed_.wait(lock, [this] { return mm::HeaderIsDone(header_) || abandoned_; });
    lock.unlock();
  }
  // Unprepared only once done: the driver has let go of the buffer.
  if (mm::HeaderIsDone(header_) || result != 0) Mod(MODM_UNPREPARE, header, sizeof header_);
  // A wait ended by Abandon still returns the 0 from MODM_LONGDATA, so 0 means accepted, not
  // necessarily finished.
  return result;
}

std::int32_t DriverDevice::PlayShort(std::uint32_t message) { return Mod(MODM_DATA, message); }

void DriverDevice::Abandon() {
  const std::lock_guard lock(mutex_);
  // Never reset, so every later PlayLong returns "not ready" without reaching the driver;
  // PlayShort does not look at it.
  abandoned_ = true;
  done_changed_.notify_all();
}

void DriverDevice::Callback(std::uint16_t /*handle*/, std::uint16_t message, std::uintptr_t instance,
                            std::uintptr_t param1, std::uintptr_t /*param2*/) {
  if (message != mm::kMomDone || instance == 0) return;
  reinterpret_cast<DriverDevice*>(instance)->Done(reinterpret_cast<const mm::MidiHeader*>(param1));
}

void DriverDevice::Done(const mm::MidiHeader* header) {
  if (header != &header_) return;
  // Taking the lock keeps the notification from falling between PlayLong's check of its condition
  // and its going to sleep.
  const std::lock_guard lock(mutex_);
  done_changed_.notify_all();
}

// ---- DriverPort ---------------------------------------------------------------

DriverPort::DriverPort(DriverDevice& device) : device_(device) {
  mm::MmResult result = mm::MmResult::kNoError;
  port_ = mm::VirtualInputPort::Open(
      device_.ProductName(),
      [this](const mm::VirtualMidiMessage& message) {
        if (message.is_sysex) {
          // Blocks the thread delivering the message until the driver is done or the device is
          // abandoned.
          device_.PlayLong(message.bytes);
        } else {
          device_.PlayShort(message.short_message);
        }
      },
      &result);
  if (!port_) {
    throw HostError("cannot offer the MIDI port \"" + device_.ProductName() + "\": " + ResultText(ToCode(result)));
  }
}

DriverPort::~DriverPort() = default;

const std::string& DriverPort::Name() const { return port_->Name(); }

}  // namespace vantel::driver
