#pragma once
// The virtual card (vcard/core) behind the server's CardService: manager
// messages become the card's manager operations, snapshots are read from
// its state.

#include <optional>
#include <string_view>

#include "vcard/awe32d/card_service.hpp"
#include "vcard/core/card.hpp"

namespace vantel::vcard::daemon {

class CoreCardService final : public CardService {
 public:
  explicit CoreCardService(Card& card) : card_(card) {}

  CardPorts Ports() override { return {card_.Config().sb_port, card_.Config().emu_base}; }

  std::uint8_t In8(std::uint16_t port) override { return card_.In8(port); }
  std::uint16_t In16(std::uint16_t port) override { return card_.In16(port); }
  void Out8(std::uint16_t port, std::uint8_t value) override { card_.Out8(port, value); }
  void Out16(std::uint16_t port, std::uint16_t value) override { card_.Out16(port, value); }

  protocol::ManagerAnswer Manager(const protocol::ManagerRequest& request) override;
  void ShortMidi(std::uint32_t message) override { card_.SendMidi(message); }

  protocol::StatusSnapshot Status() override;
  protocol::PresetList Presets(std::uint16_t bank) override;
  protocol::RegisterSnapshot Registers() override;
  protocol::WaveAnswer Wave(const protocol::WaveRequest& request) override;

 private:
  protocol::ManagerAnswer Carry(const protocol::ManagerRequest& request);

  Card& card_;
};

// The file names of manager requests: absolute native paths only. The
// manager (libaweman) resolves its caller's DOS paths through the caller's
// own drive map before they reach the card; anything else names no file.
std::optional<std::filesystem::path> ResolveRequestPath(std::string_view name);

// The emulation bank files the card starts with (FluidR3 GM and GS where
// installed), native paths as the card keeps and reports every path.
std::array<std::string, EmulationCount> DefaultEmulationPaths();

}  // namespace vantel::vcard::daemon
