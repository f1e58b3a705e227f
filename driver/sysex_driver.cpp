/*
 * Answers the driver and device messages and carries out long MIDI messages on the card. A long
 * message runs from LongData through Process, where the collector extracts the special message and
 * the actions perform it; then the header is marked done and the client notified. The busy flag
 * admits one long message at a time, and a mutex guards the client record. Port bases and the
 * owner window are atomics, so a driver message on another thread can change them meanwhile.
 */
#include "driver/sysex_driver.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "driver/driver_settings.hpp"
#include "driver/portula.h"
#include "platform/dialogs/message_box.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::driver {
namespace {

constexpr std::int32_t kOk = 0;

// What the system's default driver procedure answers for the messages a
// driver leaves to it.
std::int32_t DefaultDriverProc(std::uint16_t /*message*/) { return 0; }

// The address is taken on trust as that of a Record; zero becomes a null pointer, which callers
// test before use.
template <typename Record>
Record* RecordAt(std::uintptr_t address) {
  return reinterpret_cast<Record*>(address);
}

// Sets and clears bits in one atomic step. With flags 6, set 1 and clear 2, the result is 5: bit 2
// goes, bit 4 stays, bit 1 is added.
void SetHeaderFlags(mm::MidiHeader& header, std::uint32_t set, std::uint32_t clear) {
  // The client may poll the flags from another thread.
  std::atomic_ref<std::uint32_t> flags(header.flags);
  std::uint32_t current = flags.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the new value is computed again from what another thread
  // has just stored and none of its bits are lost. Release order makes earlier writes visible to a
  // client that reads the flag with acquire order.
  while (!flags.compare_exchange_weak(current, (current & ~clear) | set, std::memory_order_release)) {
  }
}

void ShowInformation(std::string text, std::uint16_t owner) {
  dialogs::Message message;
  message.text = std::move(text);
  message.caption = "Driver information";
  message.kind = dialogs::MessageKind::Information;
  message.buttons = dialogs::Buttons::Ok;
  message.owner = owner;
  dialogs::Current().Show(message);
}

// Holds the busy flag for one long message, if it was free.
class BusyGuard {
 public:
  // The exchange returns the previous value, so just the caller that found false acquires the
  // flag.
  explicit BusyGuard(std::atomic<bool>& busy) : busy_(busy), acquired_(!busy.exchange(true)) {}
  // A guard that failed to acquire must leave the flag alone; clearing it would admit another
  // message while the first is still running.
  ~BusyGuard() {
    if (acquired_) busy_.store(false);
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool Acquired() const { return acquired_; }

 private:
  std::atomic<bool>& busy_;
  bool acquired_;
};

}  // namespace

std::array<std::uint8_t, mm::kMidiOutCapsSize> DeviceCapabilities() {
  mm::MidiOutCaps caps;
  caps.manufacturer_id = 0;
  caps.product_id = 0;
  caps.driver_version = 2;
  mm::SetProductName(caps.product_name, kDeviceName);
  caps.technology = mm::kTechnologyMidiPort;
  caps.voices = 1;
  caps.notes = 1;
  caps.channel_mask = 0xFFFF;
  caps.support = 0;
  return mm::EncodeMidiOutCaps(caps);
}

// The card code works on the route owned by connection_, which stays the same object across
// reconnects. The lambda reads the owner window at each call, so a box uses the one from the
// latest driver message.
SpecialSysExDriver::SpecialSysExDriver(DriverOptions options)
    : connection_(std::move(options.open_ports)),
      card_(connection_.Ports()),
      manager_(options.manager_library),
      actions_(card_, connection_, manager_, [this] { return owner_window_.load(); }) {}

std::int32_t SpecialSysExDriver::DriverProc(std::uint32_t /*driver_id*/, std::uint16_t /*driver_handle*/,
                                            std::uint16_t message, std::uintptr_t param1,
                                            std::uintptr_t /*param2*/) {
  // Stored for every message, even those that show no box, so a later call with param1 0 replaces
  // an earlier window. Only the low 16 bits are kept: 0x12345 becomes 0x2345.
  owner_window_.store(static_cast<std::uint16_t>(param1));
  switch (message) {
    case DRV_LOAD:
    case DRV_ENABLE:
    case DRV_OPEN:
    case DRV_CLOSE:
    case DRV_DISABLE:
    case DRV_FREE:
      return 1;
    case DRV_CONFIGURE:
      return Configure();
    case DRV_QUERYCONFIGURE:
      return 1;
    case DRV_INSTALL:
    case DRV_REMOVE:
      return DRVCNF_RESTART;
    default:
      return DefaultDriverProc(message);
  }
}

// With both keys unusable the user gets two error boxes and then the information box, which shows
// the defaults 220h and 620h.
std::int32_t SpecialSysExDriver::Configure() {
  const ConfiguredPorts ports = ReadConfiguredPorts();
  const std::uint16_t owner = owner_window_.load();
  // One box per key that is missing, before the information box.
  for (const ConfiguredPort* port : {&ports.sb_port, &ports.emu_base}) {
    if (!port->from_file) ShowDriverError("Incorrect or missing PORTULA.INI in your windows dir", owner);
  }
  // Only the atomics change here; card_ receives the values when Process handles the next special
  // message, so one already under way keeps its bases.
  sb_port_.store(ports.sb_port.value);
  emu_base_.store(ports.emu_base.value);
  ShowInformation(std::string(kDriverInformation) + "\rSBPort=" + ports.sb_port.text + "h, EMUBase=" +
                      ports.emu_base.text + "h",
                  owner);
  return 0;
}

std::int32_t SpecialSysExDriver::ModMessage(std::uint16_t device_id, std::uint16_t message,
                                            std::uintptr_t /*user_data*/, std::uintptr_t param1,
                                            std::uintptr_t param2) {
  if (device_id != 0) return PORTULA_BAD_DEVICE_ID;
  switch (message) {
    case MODM_GETNUMDEVS:
      return 1;
    case MODM_GETDEVCAPS:
      return GetDevCaps(param1, param2);
    case MODM_OPEN:
      return Open(param1, param2);
    case MODM_CLOSE:
      return Close();
    case MODM_PREPARE:
    case MODM_UNPREPARE: {
      auto* header = RecordAt<mm::MidiHeader>(param1);
      if (header == nullptr) return PORTULA_INVALID_PARAM;
      if (message == MODM_PREPARE) {
        SetHeaderFlags(*header, mm::kMidiHeaderPrepared, 0);
      } else {
        SetHeaderFlags(*header, 0, mm::kMidiHeaderPrepared);
      }
      return kOk;
    }
    case MODM_DATA:
      return kOk;  // ordinary MIDI is accepted and dropped
    case MODM_LONGDATA:
      return LongData(RecordAt<mm::MidiHeader>(param1));
    case MODM_RESET:
      return kOk;
    default:
      return PORTULA_NOT_SUPPORTED;
  }
}

std::int32_t SpecialSysExDriver::GetDevCaps(std::uintptr_t buffer, std::uintptr_t size) {
  const auto caps = DeviceCapabilities();
  // A size of 20 copies the first 20 bytes, and a larger size than the record copies just the
  // record. Size 0 succeeds even with a null buffer, because it is tested first.
  const std::size_t count = std::min<std::uintptr_t>(size, caps.size());
  if (count == 0) return kOk;
  if (buffer == 0) return PORTULA_INVALID_PARAM;
  std::memcpy(reinterpret_cast<void*>(buffer), caps.data(), count);
  return kOk;
}

std::int32_t SpecialSysExDriver::Open(std::uintptr_t description, std::uintptr_t flags) {
  const auto* open = RecordAt<const mm::MidiOpenDesc>(description);
  if (open == nullptr) return PORTULA_INVALID_PARAM;
  {
    // A nonzero handle marks the device as taken. Test and assignment share one lock, so two
    // clients opening at once cannot both succeed; it is released before Notify, which locks the
    // same mutex.
    const std::lock_guard lock(client_mutex_);
    if (client_.handle != 0) return PORTULA_ALLOCATED;  // the first client keeps it
    client_ = {open->callback, open->instance, open->handle, static_cast<std::uint32_t>(flags)};
  }
  // Reach for the card now, so that the first message finds it ready; a
  // failure is reported when a message needs the ports.
  connection_.Connect();
  Notify(mm::kMomOpen, 0, 0);
  return kOk;
}

std::int32_t SpecialSysExDriver::Close() {
  // This must come before the handle is cleared, since Notify sends nothing once it is 0.
  Notify(mm::kMomClose, 0, 0);
  {
    const std::lock_guard lock(client_mutex_);
    client_.handle = 0;
  }
  // A long message in progress keeps its backend. That includes a Close made from the MOM_DONE
  // callback, as LongData holds the flag until it returns; the next Open then finds the ports
  // still attached.
  if (!busy_.load()) connection_.Disconnect();
  return kOk;
}

std::int32_t SpecialSysExDriver::LongData(mm::MidiHeader* header) {
  // Taken before the null test, so a null header sent during another message gets
  // PORTULA_NOT_READY.
  BusyGuard busy(busy_);
  if (!busy.Acquired()) return PORTULA_NOT_READY;  // the header is not touched
  if (header == nullptr) return PORTULA_INVALID_PARAM;
  try {
    Process(*header);
  } catch (const std::exception& error) {
    // Nothing the message does may keep the header from being completed.
    ShowDriverError(error.what(), owner_window_.load());
  }
  // Set before the notification, so the client finds the header done inside its callback. Messages
  // that were ignored or failed are completed in the same way.
  SetHeaderFlags(*header, mm::kMidiHeaderDone, 0);
  Notify(mm::kMomDone, reinterpret_cast<std::uintptr_t>(header), 0);
  return kOk;
}

void SpecialSysExDriver::Process(const mm::MidiHeader& header) {
  // Each header starts a new collection, even one without data, so bytes of an earlier buffer do
  // not count towards this message.
  collector_.Reset();
  if (header.data != nullptr) collector_.Feed(std::span<const std::uint8_t>(header.data, header.buffer_length));
  const auto message = collector_.Message();
  if (!message) return;  // not a special message, or nothing after the header
  // The bases as last configured, for this message's port accesses.
  card_.SbPort = sb_port_.load();
  card_.EmuBase = emu_base_.load();
  actions_.CarryOut(*message);
}

void SpecialSysExDriver::Notify(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  Client client;
  {
    // The copy keeps callback, handle and flags consistent with each other if the client changes
    // after the lock is released.
    const std::lock_guard lock(client_mutex_);
    client = client_;
  }
  // Called without the lock: a client may call back into the driver.
  if (client.callback == 0 || client.handle == 0) return;
  switch (client.flags & mm::kCallbackTypeMask) {
    case mm::kCallbackFunction:
      reinterpret_cast<mm::MidiCallback>(client.callback)(client.handle, message, client.instance, param1, param2);
      break;
    case mm::kCallbackWindow:
    case mm::kCallbackTask:
      // On a 64-bit system a header at 0x7F0012345678 arrives as 0x12345678.
      win::PostMessage(static_cast<win::Handle>(client.callback), message, client.handle,
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(param1)));
      break;
    default:
      break;
  }
}

}  // namespace vantel::driver
