/*
 * Sends short MIDI messages from several threads at once, without a lock, to one open device or to
 * the manager call. The short-message helpers all end in Deliver, which counts itself in
 * sends_in_progress_, picks the route and only then reads the pointer it will use. Start publishes
 * the owned device through live_device_. End and SetManagerRoute change the published pointer
 * first and then wait for the counter to reach zero, and that order is what keeps a send off a
 * destroyed object. SendSysEx bypasses Deliver and uses device_ directly, so it must not overlap
 * Start or End.
 */
#include "engine/output_layer.hpp"

#include <thread>

#include "engine/short_message.hpp"

namespace vantel::engine {

namespace {

// Counts one send in progress for as long as it lives.
class SendScope {
 public:
  explicit SendScope(std::atomic<std::uint32_t>& counter) noexcept : counter_(counter) {
    // Weaker ordering would let the pointer load that follows overtake this increment. A closing
    // thread could then read 0 while the send still picks up the old pointer.
    counter_.fetch_add(1, std::memory_order_seq_cst);
  }
  // Release pairs with the waiter's load, so all that the send did with the device happens before
  // the device is destroyed.
  ~SendScope() { counter_.fetch_sub(1, std::memory_order_release); }
  SendScope(const SendScope&) = delete;
  SendScope& operator=(const SendScope&) = delete;

 private:
  std::atomic<std::uint32_t>& counter_;
};

constexpr int kControllerKind = 11;

}  // namespace

OutputLayer::~OutputLayer() { End(); }

bool OutputLayer::Start(std::int16_t device) {
  if (device_) return false;
  // A failed open leaves device_ null, so Start can be tried again.
  device_ = system_.OpenOutput(device);
  if (!device_) return false;
  live_device_.store(device_.get(), std::memory_order_seq_cst);
  return true;
}

void OutputLayer::End() {
  if (!device_) return;
  // The buffer goes first: releasing it may wait for the device and unprepare the header, which
  // needs a handle that is still open.
  long_message_.reset();
  // Sends that begin after this store find null and return 0; the wait below drains the earlier
  // ones before the device closes.
  live_device_.store(nullptr, std::memory_order_seq_cst);
  WaitForSendsInProgress();
  device_.reset();
}

void OutputLayer::SetManagerRoute(ManagerRoute* route) noexcept {
  // Must not be called from inside a route's own Send: that send stays counted, so the wait would
  // never end.
  route_.store(route, std::memory_order_seq_cst);
  WaitForSendsInProgress();
}

void OutputLayer::WaitForSendsInProgress() const noexcept {
  // A send announces itself before it reads the device or the route; both
  // sides use sequentially consistent operations, so a send that still sees
  // the old pointer is counted here. Sends are a few microseconds long.
  while (sends_in_progress_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

std::string OutputLayer::DeviceName(std::int16_t device) {
  auto capabilities = system_.OutputCapabilitiesOf(device);
  return capabilities ? capabilities->name : std::string();
}

std::uint16_t OutputLayer::Manufacturer(std::int16_t device) {
  auto capabilities = system_.OutputCapabilitiesOf(device);
  return capabilities ? capabilities->manufacturer : 0;
}

std::uint16_t OutputLayer::ProductId(std::int16_t device) {
  auto capabilities = system_.OutputCapabilitiesOf(device);
  return capabilities ? capabilities->product : 0;
}

std::uint32_t OutputLayer::Send(int kind, int channel, int data1, int data2) noexcept {
  return SendPacked(PackShortMessage(static_cast<unsigned>(kind), static_cast<unsigned>(channel),
                                     static_cast<unsigned>(data1), static_cast<unsigned>(data2)));
}

std::uint32_t OutputLayer::SendPacked(std::uint32_t message) noexcept { return Deliver(message, nullptr); }

std::uint32_t OutputLayer::SendAt(int kind, int channel, int data1, int data2, std::uint32_t due_ms) noexcept {
  return Deliver(PackShortMessage(static_cast<unsigned>(kind), static_cast<unsigned>(channel),
                                  static_cast<unsigned>(data1), static_cast<unsigned>(data2)),
                 &due_ms);
}

bool OutputLayer::Timed() const noexcept {
  if (use_manager_.load(std::memory_order_acquire)) return false;
  // The scope keeps the device alive during the query, just as for a send; this is why the counter
  // is mutable.
  SendScope scope(sends_in_progress_);
  const OutputDevice* device = live_device_.load(std::memory_order_seq_cst);
  return device != nullptr && device->Timed();
}

std::uint32_t OutputLayer::Deliver(std::uint32_t message, const std::uint32_t* due_ms) noexcept {
  SendScope scope(sends_in_progress_);
  if (use_manager_.load(std::memory_order_acquire)) {
    if (ManagerRoute* route = route_.load(std::memory_order_seq_cst)) {
      // The message goes over as its high and low 16-bit words: 0x00643C90 becomes 0x0064 and
      // 0x3C90. A due time is dropped on this route.
      route->Send(static_cast<std::int16_t>(message >> 16), static_cast<std::int16_t>(message & 0xFFFFu));
    }
    return 0;
  }
  OutputDevice* device = live_device_.load(std::memory_order_seq_cst);
  if (device == nullptr) return 0;
  return due_ms ? device->SendShortAt(message, *due_ms) : device->SendShort(message);
}

std::uint32_t OutputLayer::NoteOn(int channel, int octave, int note, int velocity) noexcept {
  // Octave 5 with note 0 gives note number 60.
  return Send(static_cast<int>(MessageKind::NoteOn), channel, octave * 12 + note, velocity);
}

std::uint32_t OutputLayer::NoteOff(int channel, int octave, int note, int velocity) noexcept {
  return Send(static_cast<int>(MessageKind::NoteOff), channel, octave * 12 + note, velocity);
}

std::uint32_t OutputLayer::SetPatch(int channel, int program) noexcept {
  return Send(static_cast<int>(MessageKind::ProgramChange), channel, program, 0);
}

std::uint32_t OutputLayer::PitchBend(int channel, int value) noexcept {
  const auto bend = static_cast<std::uint16_t>(value);
  // Low seven bits first, then the high ones: the centre 8192 goes out as 0 and 64.
  return Send(static_cast<int>(MessageKind::PitchBend), channel, bend & 0x7F, bend >> 7);
}

void OutputLayer::Nrpn(int channel, int parameter, int value) noexcept {
  // The parameter must be selected before the data entry, which acts on whichever one was selected
  // last.
  Send(kControllerKind, channel, 99, 127);
  Send(kControllerKind, channel, 98, parameter & 0xFF);
  DataEntry(channel, value);
}

void OutputLayer::DataEntry(int channel, int value) noexcept {
  // The offset makes the range unsigned: -8192 is sent as 0 and 0, 0 as 64 and 0, 8191 as 127 and
  // 127.
  const auto offset = static_cast<std::uint16_t>(value + 8192);
  Send(kControllerKind, channel, 6, offset >> 7);
  Send(kControllerKind, channel, 38, offset & 0x7F);
}

void OutputLayer::SendSysEx(std::span<const std::uint8_t> message) {
  if (!device_) return;
  // Runs before the empty check, so an empty message sends nothing but still releases the previous
  // buffer.
  long_message_.reset();
  if (message.empty()) return;
  long_message_ = device_->SendLong(message);
}

}  // namespace vantel::engine
