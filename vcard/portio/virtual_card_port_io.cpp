/*
 * Queues port reads and writes in pending_ and sends them to the card as batches. Read and Write
 * append an operation, and Flush passes the queue to Send, turning connection errors into
 * PortIoError. in_section_ follows the caller's section and card_in_section_ what the card has
 * been told; the begin and end flags of a batch come from comparing the two.
 */
#include "vcard/portio/virtual_card_port_io.hpp"

#include "vcard/protocol/socket_path.hpp"

namespace vantel::vcard {

using protocol::PortOpKind;

VirtualCardPortIo::VirtualCardPortIo(const std::filesystem::path& socket) : socket_(socket) {
  try {
    card_ = protocol::CardConnection::Open(socket, protocol::Role::Control, "port-io");
    addresses_ = {card_->Card().sb_port, card_->Card().emu_base};
  } catch (const protocol::CardError& error) {
    throw io::PortIoError(std::string("The virtual AWE32 cannot be reached: ") + error.what() +
                          " (start awe32d, or open the card manager first)");
  }
}

// Gives the connection up for good: card_ stays empty, so a later Flush ends here again.
// Reconnecting happens only in Send, which Flush does not reach without a card_.
void VirtualCardPortIo::Lost(const std::string& why) {
  card_.reset();
  throw io::PortIoError("The virtual AWE32 no longer answers: " + why);
}

std::vector<std::uint16_t> VirtualCardPortIo::Flush(bool end_section) {
  // This failure belongs to an earlier section. It is cleared before the throw so that it is
  // reported once, and the accesses queued since then are dropped unsent.
  if (deferred_failure_) {
    const std::string failure = *deferred_failure_;
    deferred_failure_.reset();
    pending_.ops.clear();
    throw io::PortIoError(failure);
  }
  if (!card_) Lost("the connection was lost earlier");
  try {
    protocol::PortAnswer answer = Send(end_section);
    // A section that writes, reads and writes again sends two batches: the first sets begin,
    // leaving this true, and the second sets end, making it false.
    card_in_section_ = (card_in_section_ || pending_.begin_section) && !pending_.end_section;
    pending_.ops.clear();
    return std::move(answer.values);
  } catch (const protocol::CardError& error) {
    pending_.ops.clear();
    card_in_section_ = false;
    Lost(error.what());
  }
}

protocol::PortAnswer VirtualCardPortIo::Send(bool end_section) {
  const auto mark = [&] {
    pending_.begin_section = in_section_ && !card_in_section_;
    pending_.end_section = end_section && (card_in_section_ || pending_.begin_section);
  };
  mark();
  try {
    return card_->CallFor<protocol::PortAnswer>(pending_);
  } catch (const protocol::CardError& error) {
    // Other errors leave open whether the card carried out the batch, and sending it again could
    // repeat register writes.
    if (!protocol::ClosedForSilence(error)) throw;
  }
  // A new connection holds no section yet: the batch begins one again when
  // it is inside one.
  card_.reset();
  card_in_section_ = false;
  card_ = protocol::CardConnection::Open(socket_, protocol::Role::Control, "port-io");
  mark();
  return card_->CallFor<protocol::PortAnswer>(pending_);
}

std::uint16_t VirtualCardPortIo::Read(PortOpKind kind, std::uint16_t port) {
  pending_.ops.push_back({kind, port, 0});
  // Outside a section the read is a section of its own.
  const std::vector<std::uint16_t> values = Flush(!in_section_);
  if (values.empty()) Lost("the card sent no value for a read");
  // Each read flushes at once, so a batch holds at most one read, as its last operation.
  return values.back();
}

void VirtualCardPortIo::Write(PortOpKind kind, std::uint16_t port, std::uint16_t value) {
  if (deferred_failure_) Flush(false);  // reports it
  pending_.ops.push_back({kind, port, value});
  // A full queue inside a section goes out without the end flag, so the card keeps the section
  // open for the rest.
  if (!in_section_ || pending_.ops.size() >= protocol::MaxPortOps) Flush(!in_section_);
}

std::uint8_t VirtualCardPortIo::Read8(std::uint16_t port) {
  return static_cast<std::uint8_t>(Read(PortOpKind::In8, port));
}

std::uint16_t VirtualCardPortIo::Read16(std::uint16_t port) { return Read(PortOpKind::In16, port); }

void VirtualCardPortIo::Write8(std::uint16_t port, std::uint8_t value) { Write(PortOpKind::Out8, port, value); }

void VirtualCardPortIo::Write16(std::uint16_t port, std::uint16_t value) { Write(PortOpKind::Out16, port, value); }

void VirtualCardPortIo::SectionBegins() { in_section_ = true; }

void VirtualCardPortIo::SectionEnds() {
  in_section_ = false;
  // After a section whose last access was a read the queue is empty but the card still holds the
  // section; an empty batch then carries the end flag.
  if (pending_.ops.empty() && !card_in_section_) return;
  // Called from the end of a section, where nothing may throw: a failure
  // here is kept and reported by the next access.
  try {
    Flush(true);
  } catch (const io::PortIoError& error) {
    deferred_failure_ = error.what();
  }
}

void RegisterVirtualCardPortIo() {
  io::RegisterPortIoBackend("card", [] {
    std::filesystem::path socket;
    try {
      socket = protocol::DefaultSocketPath();
    } catch (const std::exception& error) {
      throw io::PortIoError(error.what());
    }
    return std::make_unique<VirtualCardPortIo>(socket);
  });
}

}  // namespace vantel::vcard
