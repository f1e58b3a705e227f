/*
 * Joins named ports to links of the active backend. Incoming bytes enter through Deliver, which
 * runs them through the parser into a Receiver that calls the user's callback; outgoing messages
 * go straight to the link. Each port has its own mutex, held for a whole delivery or send. Both
 * Open functions create a port only once its link exists, so the other methods use the link
 * without a null check.
 */
#include "platform/mm/virtual_port.hpp"

#include <mutex>
#include <vector>

#include "platform/mm/backend.hpp"
#include "platform/mm/midi_stream_parser.hpp"
#include "platform/mm/timer.hpp"

namespace vantel::mm {

// Receives the port's raw bytes on the backend's thread and hands on whole
// messages.
struct VirtualInputPort::Impl final : detail::InputSink {
  std::string name;
  VirtualInputCallback callback;
  std::unique_ptr<detail::InputLink> link;

  // Held while the callback runs and not recursive, so a callback must not cause a delivery to its
  // own port on the same thread.
  std::mutex mutex;  // loopback senders may deliver from several threads
  MidiStreamParser parser;
  // Kept between deliveries, since one SysEx message may be spread over several.
  std::vector<uint8_t> sysex;
  bool sysex_too_long = false;

  void Deliver(std::span<const uint8_t> bytes) override {
    std::lock_guard lock(mutex);
    // The time is read once per delivery: messages completed in it share one stamp, and a longer
    // SysEx gets that of its last part.
    Receiver receiver{*this, TimeGetTime()};
    parser.Feed(bytes, receiver);
  }

  struct Receiver {
    Impl& port;
    uint32_t now;

    void OnShort(uint32_t packed) {
      // The status is the lowest byte: 0x643C90 becomes 90 3C 64.
      const uint8_t bytes[3] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                static_cast<uint8_t>(packed >> 16)};
      port.callback({std::span<const uint8_t>(bytes, static_cast<size_t>(ShortMessageLength(packed))),
                     packed, false, now});
    }
    void OnSysexByte(uint8_t byte) {
      // A message of exactly 1048576 bytes still passes; one more byte marks it as too long, and
      // the buffer stops growing.
      if (port.sysex.size() < kMaxVirtualSysexBytes) {
        port.sysex.push_back(byte);
      } else {
        port.sysex_too_long = true;
      }
    }
    void OnSysexEnd(bool complete) {
      // The callback's span points into the buffer, so clearing must come after the call.
      if (complete && !port.sysex_too_long) port.callback({port.sysex, 0, true, now});
      port.sysex.clear();
      port.sysex_too_long = false;
    }
    void OnStray(uint32_t) {}
  };
};

std::unique_ptr<VirtualInputPort> VirtualInputPort::Open(std::string_view name,
                                                         VirtualInputCallback callback,
                                                         MmResult* result,
                                                         uint16_t manufacturer_id) {
  // Stays the result when the name or callback is empty, as no link is tried then.
  MmResult status = MmResult::kInvalidParam;
  std::unique_ptr<VirtualInputPort> port;
  if (!name.empty() && callback) {
    auto impl = std::make_unique<Impl>();
    impl->name = std::string(name);
    impl->callback = std::move(callback);
    impl->sysex.reserve(4096);
    // The link gets a reference to the sink, so the callback is set first and Impl stays at one
    // heap address when its pointer moves.
    impl->link = detail::OpenVirtualInputLink(name, manufacturer_id, *impl, status);
    if (impl->link) port = std::make_unique<VirtualInputPort>(std::move(impl));
  }
  if (result != nullptr) *result = status;
  return port;
}

VirtualInputPort::VirtualInputPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Closes the link while the mutex, parser and buffer still exist; plain member destruction would
// end those before the link.
VirtualInputPort::~VirtualInputPort() { detail::CloseVirtualLink(std::move(impl_->link)); }

const std::string& VirtualInputPort::Name() const { return impl_->name; }

struct VirtualOutputPort::Impl {
  std::string name;
  // Send and SendShort both take it, so a short message cannot cut into a Send in progress on this
  // port.
  std::mutex mutex;  // one writer at a time on the backend
  std::unique_ptr<detail::OutputLink> link;
};

std::unique_ptr<VirtualOutputPort> VirtualOutputPort::Open(std::string_view name,
                                                           MmResult* result) {
  MmResult status = MmResult::kInvalidParam;
  std::unique_ptr<VirtualOutputPort> port;
  if (!name.empty()) {
    auto impl = std::make_unique<Impl>();
    impl->name = std::string(name);
    impl->link = detail::OpenVirtualOutputLink(name, status);
    if (impl->link) port = std::make_unique<VirtualOutputPort>(std::move(impl));
  }
  if (result != nullptr) *result = status;
  return port;
}

VirtualOutputPort::VirtualOutputPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VirtualOutputPort::~VirtualOutputPort() { detail::CloseVirtualLink(std::move(impl_->link)); }

const std::string& VirtualOutputPort::Name() const { return impl_->name; }

MmResult VirtualOutputPort::Send(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return MmResult::kInvalidParam;
  std::lock_guard lock(impl_->mutex);
  detail::LongOutcome outcome;
  return impl_->link->SendLong(bytes, 0, nullptr, outcome);
}

MmResult VirtualOutputPort::SendShort(uint32_t message) {
  const int length = ShortMessageLength(message);
  // Rejects a message whose length cannot be told, before the lock is taken.
  if (length == 0) return MmResult::kInvalidParam;
  const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                            static_cast<uint8_t>(message >> 16)};
  std::lock_guard lock(impl_->mutex);
  return impl_->link->SendShort(message, std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
}

}  // namespace vantel::mm
