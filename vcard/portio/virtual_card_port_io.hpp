#pragma once
// The port-I/O backend "card": the program's and the special SysEx driver's
// port accesses reach the virtual AWE32's registers (awe32d) over its socket.
//
// Outside a section every access is one round trip. Inside a section
// ("interrupts disabled") writes are collected and sent together when the
// section ends or a read needs an answer, and the card keeps the whole
// section together against every other client: so a pointer write and its
// data access stay one unit, as on the card, while a block of 28 register
// writes costs one round trip instead of 56.
//
// The card is not started from here (the manager, libaweman, starts it): a
// backend opened while no card answers fails with PortIoError.
//
// The card closes a connection that has been silent for its idle limit (a
// program may leave its ports alone for hours). The next access then
// connects again and is sent as if nothing had happened: the card carried
// out nothing sent after it closed, and a section can only have been open
// across the silence if the card had already let other clients in.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/io/port_io.hpp"
#include "vcard/protocol/client.hpp"

namespace vantel::vcard {

class VirtualCardPortIo final : public io::PortIo {
 public:
  // Throws io::PortIoError when no card answers at `socket` (or it is not
  // this user's).
  explicit VirtualCardPortIo(const std::filesystem::path& socket);

  // The base ports the card greeted this connection with; kept when the
  // connection is lost later.
  std::optional<io::ReportedAddresses> CardAddresses() override { return addresses_; }

 protected:
  std::uint8_t Read8(std::uint16_t port) override;
  std::uint16_t Read16(std::uint16_t port) override;
  void Write8(std::uint16_t port, std::uint8_t value) override;
  void Write16(std::uint16_t port, std::uint16_t value) override;
  void SectionBegins() override;
  void SectionEnds() override;

 private:
  std::uint16_t Read(protocol::PortOpKind kind, std::uint16_t port);
  void Write(protocol::PortOpKind kind, std::uint16_t port, std::uint16_t value);
  // Sends the collected accesses (ending the section on the card when
  // asked); the read values come back. Throws io::PortIoError.
  std::vector<std::uint16_t> Flush(bool end_section);
  // The card's answer to the pending batch, connecting again once when the
  // card had closed the connection for silence. Throws CardError.
  protocol::PortAnswer Send(bool end_section);
  [[noreturn]] void Lost(const std::string& why);

  std::filesystem::path socket_;
  std::optional<protocol::CardConnection> card_;
  io::ReportedAddresses addresses_;
  protocol::PortBatch pending_;
  bool in_section_ = false;       // between SectionBegins and SectionEnds
  bool card_in_section_ = false;  // the card holds a section for us
  // A failure found where no exception may leave (the end of a section):
  // reported by the next access.
  std::optional<std::string> deferred_failure_;
};

// Registers the backend "card" with platform/io, connecting to the card at
// $AWE32_SOCKET (or the default place) each time one is opened.
void RegisterVirtualCardPortIo();

}  // namespace vantel::vcard
