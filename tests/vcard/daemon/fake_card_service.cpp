/*
 * Plays the card behind a server under test, holding registers, ports and logs in memory so that a
 * test can compare what arrived with what it sent. One mutex guards all changeable state, since
 * the server and the test may call in from different threads. Port accesses first run the test's
 * hook and only then take the mutex. Status and preset answers are fixed values that a test can
 * recognise.
 */
#include "tests/vcard/daemon/fake_card_service.hpp"

namespace vantel::vcard::test {

// Call this before taking mutex_, which is not recursive. The hook is copied under the lock and
// run outside it, so it may sleep or call back into the fake without blocking other threads or
// itself.
void FakeCardService::Touch() {
  std::function<void()> hook;
  {
    const std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (hook) hook();
}

daemon::CardPorts FakeCardService::Ports() {
  const std::lock_guard lock(mutex_);
  return ports_reported_;
}

void FakeCardService::SetPorts(daemon::CardPorts ports) {
  const std::lock_guard lock(mutex_);
  ports_reported_ = ports;
}

// Gives the low byte of the 16-bit cell, so a port never written reads 0xFF.
std::uint8_t FakeCardService::In8(std::uint16_t port) { return static_cast<std::uint8_t>(In16(port)); }

std::uint16_t FakeCardService::In16(std::uint16_t port) {
  Touch();
  const std::lock_guard lock(mutex_);
  if (port == PointerPort) return pointer_;
  const auto& cells = port == DataPort ? registers_ : ports_;
  const auto found = cells.find(port == DataPort ? pointer_ : port);
  // A cell never written reads 0xFFFF here, whereas Register() reports 0 for it.
  return found == cells.end() ? 0xFFFF : found->second;
}

// The byte replaces the whole cell: writing 0x12 over 0xABCD leaves 0x0012.
void FakeCardService::Out8(std::uint16_t port, std::uint8_t value) { Out16(port, value); }

void FakeCardService::Out16(std::uint16_t port, std::uint16_t value) {
  Touch();
  const std::lock_guard lock(mutex_);
  if (port == PointerPort) {
    pointer_ = value;
  } else if (port == DataPort) {
    // The pointer stays where it is after a data access, so a second data write replaces the
    // first.
    registers_[pointer_] = value;
  } else {
    ports_[port] = value;
  }
}

protocol::ManagerAnswer FakeCardService::Manager(const protocol::ManagerRequest& request) {
  const std::lock_guard lock(mutex_);
  manager_requests_.push_back(request);
  // The same answer goes to every request until SetManagerAnswer changes it.
  return manager_answer_;
}

void FakeCardService::ShortMidi(std::uint32_t message) {
  {
    const std::lock_guard lock(mutex_);
    midi_.push_back(message);
  }
  // The message is stored before the notification, and the lock is already released, so a woken
  // waiter can take it at once.
  midi_arrived_.notify_all();
}

protocol::StatusSnapshot FakeCardService::Status() {
  protocol::StatusSnapshot status;
  status.total_words = 14680064;
  status.free_words = 14680000;
  status.emulations = {{0, "GM", "Z:\\GM.SF2", true, true, "Test GM"}};
  status.banks = {{3, "C:\\B.SF2", "Bank three", 2, 64}};
  return status;
}

protocol::PresetList FakeCardService::Presets(std::uint16_t bank) {
  // The bank is echoed back, which lets a test match the answer to its request.
  return {AWEMAN_OK, bank, {{0, "Piano"}, {1, "Organ"}}};
}

protocol::RegisterSnapshot FakeCardService::Registers() {
  protocol::RegisterSnapshot snapshot;
  snapshot.reverb_preset = 4;
  // Register() locks mutex_ itself, so this method must not hold it.
  snapshot.reverb[0] = Register(0x43);
  return snapshot;
}

protocol::WaveAnswer FakeCardService::Wave(const protocol::WaveRequest& request) {
  const std::lock_guard lock(mutex_);
  wave_requests_.push_back(request);
  return {AWEMAN_OK, request.op == protocol::WaveOp::Play, 0.0, 1.5, {}};
}

void FakeCardService::SetManagerAnswer(protocol::ManagerAnswer answer) {
  const std::lock_guard lock(mutex_);
  manager_answer_ = std::move(answer);
}

std::vector<protocol::ManagerRequest> FakeCardService::ManagerRequests() const {
  const std::lock_guard lock(mutex_);
  return manager_requests_;
}

std::vector<std::uint32_t> FakeCardService::Midi() const {
  const std::lock_guard lock(mutex_);
  return midi_;
}

bool FakeCardService::WaitForMidi(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The count covers all messages since construction. If enough have already arrived this returns
  // at once; false means the limit ran out.
  return midi_arrived_.wait_for(lock, limit, [&] { return midi_.size() >= count; });
}

std::uint16_t FakeCardService::Register(std::uint16_t pointer) const {
  const std::lock_guard lock(mutex_);
  const auto found = registers_.find(pointer);
  return found == registers_.end() ? 0 : found->second;
}

void FakeCardService::OnPortAccess(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  // Replaces the previous hook; an empty function removes it. An access that has already copied
  // the old hook still runs it.
  hook_ = std::move(hook);
}

std::vector<protocol::WaveRequest> FakeCardService::WaveRequests() const {
  const std::lock_guard lock(mutex_);
  return wave_requests_;
}

}  // namespace vantel::vcard::test
