#pragma once
// The card's socket server: accepts connections on a listening Unix socket,
// serves each on its own thread (Vantel, PORTULA, awe32ctl and each
// libaweman MIDI connection at once), and passes requests to the card.
//
// Only processes of the card's own user are served (SO_PEERCRED). Every
// frame is checked before anything is done with it; a malformed one, or one
// the connection may not send now, is answered with Error and the connection
// is closed. Nothing a client sends can stop the card serving the others.
//
// A connection that sends nothing for the idle limit, and is not in the
// middle of a port section it holds, is told so (Error, code Idle) and
// closed, so connections that are left open and forgotten cannot take every
// place: clients that stay silent on purpose (a MIDI connection between
// notes, a monitor) send KeepAlive frames, the others connect again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vcard/awe32d/card_service.hpp"
#include "vcard/awe32d/monitor_hub.hpp"
#include "vcard/awe32d/port_section_gate.hpp"
#include "vcard/protocol/socket.hpp"

namespace vantel::vcard::daemon {

inline constexpr std::chrono::milliseconds DefaultIdleLimit{60000};

struct ServerOptions {
  std::string card_name = "awe32d";
  std::size_t max_connections = 32;
  std::chrono::milliseconds section_hold_limit = SectionHoldLimit;
  // How long a new connection may take to say Hello.
  std::chrono::milliseconds hello_limit{10000};
  // How long a connection may then say nothing before it is closed.
  std::chrono::milliseconds idle_limit = DefaultIdleLimit;
};

class Server {
 public:
  // `listener` is a bound, listening socket. Serving begins with Start.
  Server(protocol::UniqueFd listener, CardService& card, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void Start();
  // Closes every connection and waits for their threads; a request being
  // carried out (a bank load) is finished first.
  void Stop();

  // A message from the card's MIDI port (its input thread). No allocation.
  void MidiFromPort(std::uint32_t message) noexcept;

  // What the status answer reports about the card's outputs.
  void SetAudioDescription(std::string text);
  void SetMidiPortName(std::string name);

  std::size_t ConnectionCount() const;
  MonitorHub& Monitor() { return monitor_; }

 private:
  struct Connection;

  void AcceptLoop();
  void Admit(protocol::UniqueFd fd);
  void ReapFinished();
  void Serve(Connection& connection);
  // Hello, then the connection's role; throws ProtocolRefusal for anything
  // the connection may not send.
  void Converse(Connection& connection);
  void ServeControl(Connection& connection, protocol::FrameStream& stream);
  void ServeMidi(Connection& connection, protocol::FrameStream& stream);
  void ServeMonitor(Connection& connection, protocol::FrameStream& stream, MonitorHub::Reader& reader);
  // Reads what a monitor sent (KeepAlive, nothing else is allowed); false
  // when it has gone.
  bool HearMonitor(protocol::FrameStream& stream);
  // The next request, skipping KeepAlive frames; nullopt when the
  // connection has ended. Throws ProtocolRefusal for a malformed frame and
  // for a connection that stayed silent too long.
  std::optional<protocol::Request> NextRequest(Connection& connection, protocol::FrameStream& stream);
  // True while the connection holds the card in a port section of its own:
  // it is not closed for silence then.
  bool HoldsSection(const Connection& connection) const;
  [[noreturn]] void CloseIdle() const;
  // The answer to one control request; throws ProtocolRefusal for a request
  // a control connection may not make.
  protocol::Answer Answer(Connection& connection, const protocol::Request& request);
  protocol::PortAnswer RunBatch(Connection& connection, const protocol::PortBatch& batch);
  protocol::ManagerAnswer RunManager(Connection& connection, const protocol::ManagerRequest& request);
  protocol::StatusSnapshot StatusNow();
  void PlayMidi(protocol::MidiSource source, std::uint32_t message) noexcept;

  protocol::UniqueFd listener_;
  protocol::UniqueFd wake_;  // eventfd that ends the accept loop
  CardService& card_;
  const ServerOptions options_;
  PortSectionGate gate_;
  MonitorHub monitor_;

  mutable std::mutex mutex_;  // the connection list and the descriptions
  std::list<std::unique_ptr<Connection>> connections_;
  std::string audio_;
  std::string midi_port_;
  std::uint64_t next_id_ = 1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

}  // namespace vantel::vcard::daemon
