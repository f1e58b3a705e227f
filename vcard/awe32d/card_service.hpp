#pragma once
// What the card server needs of a card: port I/O, manager messages, short
// MIDI messages and snapshots of its state. The daemon binds the virtual
// card (vcard/core) behind it; tests bind a small fake.
//
// Every call may come from any connection's thread, and MIDI from the port's
// thread besides: an implementation is thread-safe. The server keeps a
// client's port-I/O section together itself and calls nothing in between
// that reaches the registers.

#include <cstdint>

#include "vcard/protocol/messages.hpp"

namespace vantel::vcard::daemon {

// The card's base ports, as its greeting reports them to every client.
struct CardPorts {
  std::uint16_t sb_port = 0;
  std::uint16_t emu_base = 0;
};

class CardService {
 public:
  CardService() = default;
  CardService(const CardService&) = delete;
  CardService& operator=(const CardService&) = delete;
  virtual ~CardService() = default;

  virtual CardPorts Ports() = 0;

  virtual std::uint8_t In8(std::uint16_t port) = 0;
  virtual std::uint16_t In16(std::uint16_t port) = 0;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual void Out16(std::uint16_t port, std::uint16_t value) = 0;

  // A manager message that passed CheckManagerRequest (never 401, which
  // arrives as ShortMidi, nor 901/902).
  virtual protocol::ManagerAnswer Manager(const protocol::ManagerRequest& request) = 0;

  // One short MIDI message, from the card's port or a socket.
  virtual void ShortMidi(std::uint32_t message) = 0;

  // The server fills in what it knows itself (card name, pid, audio, MIDI
  // port, counters, clients).
  virtual protocol::StatusSnapshot Status() = 0;
  virtual protocol::PresetList Presets(std::uint16_t bank) = 0;
  virtual protocol::RegisterSnapshot Registers() = 0;
  virtual protocol::WaveAnswer Wave(const protocol::WaveRequest& request) = 0;
};

}  // namespace vantel::vcard::daemon
