#pragma once
// A card for server tests: a pointer/data register pair at two ports (a data
// access goes to the register the last pointer write selected, as on the
// EMU8000), plain memory at every other port, and logs of the manager
// requests and MIDI it was given. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "vcard/awe32d/card_service.hpp"

namespace vantel::vcard::test {

class FakeCardService final : public daemon::CardService {
 public:
  static constexpr std::uint16_t PointerPort = 0x0E22;
  static constexpr std::uint16_t DataPort = 0x0A20;

  // The card's base ports its greeting reports (as jumpered: 220h, 620h).
  daemon::CardPorts Ports() override;

  std::uint8_t In8(std::uint16_t port) override;
  std::uint16_t In16(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  void Out16(std::uint16_t port, std::uint16_t value) override;

  // Answers with `manager_answer` (result and all) and keeps the request.
  protocol::ManagerAnswer Manager(const protocol::ManagerRequest& request) override;
  void ShortMidi(std::uint32_t message) override;

  protocol::StatusSnapshot Status() override;
  protocol::PresetList Presets(std::uint16_t bank) override;
  protocol::RegisterSnapshot Registers() override;
  protocol::WaveAnswer Wave(const protocol::WaveRequest& request) override;

  // --- For the test ---
  void SetManagerAnswer(protocol::ManagerAnswer answer);
  void SetPorts(daemon::CardPorts ports);
  std::vector<protocol::ManagerRequest> ManagerRequests() const;
  std::vector<std::uint32_t> Midi() const;
  // Waits until at least `count` MIDI messages have arrived.
  bool WaitForMidi(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  std::uint16_t Register(std::uint16_t pointer) const;
  // Called (without the fake's lock) before every port access, e.g. to
  // make accesses slow.
  void OnPortAccess(std::function<void()> hook);
  std::vector<protocol::WaveRequest> WaveRequests() const;

 private:
  void Touch();

  mutable std::mutex mutex_;
  mutable std::condition_variable midi_arrived_;
  daemon::CardPorts ports_reported_{0x220, 0x620};
  std::uint16_t pointer_ = 0;
  std::map<std::uint16_t, std::uint16_t> registers_;  // by pointer
  std::map<std::uint16_t, std::uint16_t> ports_;      // every other port
  protocol::ManagerAnswer manager_answer_;
  std::vector<protocol::ManagerRequest> manager_requests_;
  std::vector<std::uint32_t> midi_;
  std::vector<protocol::WaveRequest> wave_requests_;
  std::function<void()> hook_;
};

}  // namespace vantel::vcard::test
