#pragma once
// What the driver does with one special SysEx message: reverb, chorus and
// mixer settings go straight to the card's ports, user banks and emulations
// to the synthesizer manager. Failures are shown in message boxes owned by
// the driver's owner window and change nothing further; no error leaves
// CarryOut.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "bridge/manager_bridge.hpp"
#include "card/card.hpp"
#include "driver/port_route.hpp"
#include "sysex/collector.hpp"

namespace vantel::driver {

// The owner window of the boxes, as the driver knows it at the moment.
using OwnerWindow = std::function<std::uint16_t()>;

// Shows an error box (caption "Error") through the message-box service.
void ShowDriverError(std::string text, std::uint16_t owner);

class SpecialActions {
 public:
  // All three must outlive the actions.
  SpecialActions(card::Card& card, CardConnection& connection, bridge::ManagerBridge& manager,
                 OwnerWindow owner);

  void CarryOut(const sysex::SpecialMessage& message);

 private:
  void Dispatch(const sysex::SpecialMessage& message);
  void Reverb(std::span<const std::uint8_t> body);
  void Chorus(std::span<const std::uint8_t> body);
  void Mixer(std::span<const std::uint8_t> body);
  void Emulation(std::span<const std::uint8_t> body);
  void UserBank(std::span<const std::uint8_t> body);

  // Connects the card's ports when they are not; false (and a box) when
  // that is not possible.
  bool PortsReady();
  // Runs a write to SBWIN.INI; a write that fails is shown, not thrown.
  void WriteSetting(const std::function<void()>& write);
  void ShowError(std::string text);

  card::Card& card_;
  CardConnection& connection_;
  bridge::ManagerBridge& manager_;
  OwnerWindow owner_;
};

}  // namespace vantel::driver
