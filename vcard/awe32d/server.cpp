/*
 * Accepts clients on the listening socket and gives each a thread, which expects a Hello, greets
 * the client and then loops as its role demands: answering control requests one by one, playing
 * MIDI frames or sending events to a monitor. Refusals and failures in a conversation are thrown,
 * and Serve turns them into an error answer before it ends the connection. The gate keeps clients'
 * port batches apart, while mutex_ guards the connection list and the texts shown in the status.
 * Stop ends the acceptor first and the connections after it.
 */
#include "vcard/awe32d/server.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "vcard/protocol/manager_calls.hpp"

namespace vantel::vcard::daemon {

using protocol::ErrorCode;
using protocol::FrameStream;
using protocol::FrameView;
using protocol::ProtocolError;

namespace {

// A request that is well formed but not allowed on this connection now.
struct ProtocolRefusal {
  // The type does not derive from std::exception, so Serve catches it on its own and sends this
  // code instead of Internal.
  ErrorCode code;
  std::string message;
};

// The result of the send is ignored, because each caller ends the connection next anyway.
void SendError(int fd, ErrorCode code, std::string message) {
  protocol::SendAll(fd, protocol::EncodeAnswer(protocol::ErrorAnswer{code, std::move(message)}));
}

// Messages whose work reaches the effect registers: they must not come
// between another client's pointer write and its data access.
bool TouchesRegisters(std::uint16_t message) {
  return message == AWEMAN_GET_EFFECTS || message == AWEMAN_SET_EFFECTS || message == AWEMAN_SET_EFFECTS_EQ;
}

}  // namespace

// One accepted client. Its thread works on this object by reference, so the object is kept on the
// heap and must not be destroyed before that thread has been joined.
struct Server::Connection {
  std::uint64_t id = 0;
  protocol::UniqueFd fd;
  std::thread thread;
  std::atomic<bool> finished{false};
  bool in_section = false;  // only its own thread reads and writes this
};

// The eventfd starts at 0 and so is not readable. The write in Stop makes it readable for good,
// since nothing reads it back.
Server::Server(protocol::UniqueFd listener, CardService& card, ServerOptions options)
    : listener_(std::move(listener)),
      wake_(::eventfd(0, EFD_CLOEXEC)),
      card_(card),
      options_(std::move(options)),
      gate_(options_.section_hold_limit) {
  if (!wake_) throw std::runtime_error(std::string("Cannot make an eventfd: ") + std::strerror(errno));
}

Server::~Server() { Stop(); }

void Server::Start() { acceptor_ = std::thread([this] { AcceptLoop(); }); }

void Server::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop. A second
  // caller returns at once, without waiting for the first to finish.
  if (stopping_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
  // The acceptor has to be gone before the list is taken, or it could still admit a connection
  // that nobody shuts down or joins. It is not joinable when Start was never called.
  if (acceptor_.joinable()) acceptor_.join();
  std::list<std::unique_ptr<Connection>> connections;
  {
    const std::lock_guard lock(mutex_);
    // Blocked reads return at once; a request being carried out finishes.
    for (const auto& connection : connections_) ::shutdown(connection->fd.get(), SHUT_RDWR);
    connections.swap(connections_);
  }
  // Monitor threads sleep on the hub and not on their socket, so the shutdown above does not wake
  // them.
  monitor_.Stop();
  // Joined without mutex_ held: a thread finishing a status request needs that mutex, and waiting
  // for it under the lock would never end.
  for (const auto& connection : connections) {
    if (connection->thread.joinable()) connection->thread.join();
  }
}

void Server::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("awe32d: poll");
      return;
    }
    // Looked at before the listener, so a client that arrives during a stop is not admitted.
    if ((waits[1].revents & POLLIN) != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;
    protocol::UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // When descriptors run out, the waiting connection stays in the queue and poll reports it
    // again at once; the short sleep keeps the loop from spinning.
    if (!fd) {
      // Out of descriptors or a connection that went before it was taken:
      // nothing to do but go on listening.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // Finished connections stay in the list until this call, and Admit counts the whole list. With
    // a limit of 32, a full list holding one finished entry would otherwise turn the newcomer
    // away.
    ReapFinished();
    Admit(std::move(fd));
  }
}

void Server::Admit(protocol::UniqueFd fd) {
  // The card is per user: a process of another user gets nothing from it.
  const std::optional<uid_t> peer = protocol::PeerUid(fd.get());
  // A peer whose user cannot be found out is treated like a stranger.
  if (!peer || *peer != geteuid()) {
    SendError(fd.get(), ErrorCode::NotPermitted, "this card belongs to another user");
    return;
  }
  const std::lock_guard lock(mutex_);
  if (connections_.size() >= options_.max_connections) {
    SendError(fd.get(), ErrorCode::Busy, "too many connections to the card");
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->id = next_id_++;
  connection->fd = std::move(fd);
  // Taken before the move, which empties the pointer; the object itself stays where it is.
  Connection& served = *connection;
  connections_.push_back(std::move(connection));
  served.thread = std::thread([this, &served] {
    Serve(served);
    // This must be the thread's last use of the object: from here on ReapFinished may join the
    // thread and destroy the connection.
    served.finished.store(true);
  });
}

void Server::ReapFinished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    const std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Fetched first, because splice moves the node into the other list and stepping from it
      // afterwards would walk that list instead.
      auto next = std::next(it);
      if ((*it)->finished.load()) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (const auto& connection : finished) connection->thread.join();
}

std::size_t Server::ConnectionCount() const {
  const std::lock_guard lock(mutex_);
  std::size_t live = 0;
  for (const auto& connection : connections_) live += connection->finished.load() ? 0 : 1;
  return live;
}

void Server::SetAudioDescription(std::string text) {
  const std::lock_guard lock(mutex_);
  audio_ = std::move(text);
}

void Server::SetMidiPortName(std::string name) {
  const std::lock_guard lock(mutex_);
  midi_port_ = std::move(name);
}

// Runs on the connection's own thread and lets no exception out, since one that escaped a thread
// would end the whole process. The descriptor is shut down but not closed, because Stop may still
// use its number from another thread.
void Server::Serve(Connection& connection) {
  const int fd = connection.fd.get();
  try {
    Converse(connection);
  } catch (const ProtocolRefusal& refusal) {
    SendError(fd, refusal.code, refusal.message);
  } catch (const std::exception& failure) {
    SendError(fd, ErrorCode::Internal, failure.what());
  } catch (...) {
    SendError(fd, ErrorCode::Internal, "the card failed");
  }
  // Releases a section left open, however the conversation ended; without it the other clients
  // would wait out the hold limit. It does nothing when this connection does not hold the gate.
  gate_.Forget(connection.id);
  // The peer sees the end now; the descriptor itself goes when the
  // connection is reaped.
  ::shutdown(fd, SHUT_RDWR);
}

// The handshake comes first and has its own time limit. A peer that closes before its Hello gets
// no error, while a bad, late or wrong first frame is refused by a throw. The role named in the
// Hello fixes which loop serves the connection until its end.
void Server::Converse(Connection& connection) {
  const int fd = connection.fd.get();
  FrameStream stream(fd);
  FrameView frame{};
  ProtocolError error{};
  switch (stream.Next(frame, error, options_.hello_limit)) {
    case FrameStream::Status::Frame: break;
    case FrameStream::Status::Invalid: throw ProtocolRefusal{error.code, error.message};
    case FrameStream::Status::Timeout: throw ProtocolRefusal{ErrorCode::Unexpected, "no Hello in time"};
    case FrameStream::Status::Closed: return;
  }
  protocol::Decoded<protocol::Request> decoded = protocol::DecodeRequest(frame);
  if (auto* failure = std::get_if<ProtocolError>(&decoded)) throw ProtocolRefusal{failure->code, failure->message};
  const auto* hello = std::get_if<protocol::Hello>(&std::get<protocol::Request>(decoded));
  if (hello == nullptr) throw ProtocolRefusal{ErrorCode::Unexpected, "a connection begins with Hello"};
  if (hello->version != protocol::ProtocolVersion) {
    throw ProtocolRefusal{ErrorCode::BadVersion, "protocol version " + std::to_string(hello->version) +
                                                     " is not supported (this card speaks " +
                                                     std::to_string(protocol::ProtocolVersion) + ")"};
  }
  const protocol::Role role = hello->role;
  // A monitor's place in the stream is taken before it is greeted, so it
  // sees every message sent after its Hello was answered.
  std::optional<MonitorHub::Reader> reader;
  if (role == protocol::Role::Monitor) reader.emplace(monitor_);
  const CardPorts ports = card_.Ports();
  const protocol::HelloAnswer greeting{protocol::ProtocolVersion,
                                       static_cast<std::uint32_t>(::getpid()),
                                       options_.card_name,
                                       ports.sb_port,
                                       ports.emu_base,
                                       static_cast<std::uint32_t>(options_.idle_limit.count())};
  if (!protocol::SendAll(fd, protocol::EncodeAnswer(greeting))) return;
  switch (role) {
    case protocol::Role::Control: ServeControl(connection, stream); break;
    case protocol::Role::Midi: ServeMidi(connection, stream); break;
    case protocol::Role::Monitor: ServeMonitor(connection, stream, *reader); break;
  }
}

// Both tests are needed: the flag records what this client asked for, but the gate may have passed
// to another client once the hold limit ran out.
bool Server::HoldsSection(const Connection& connection) const {
  return connection.in_section && gate_.HeldBy(connection.id);
}

// Always throws. NextRequest relies on that, as going on after the call would decode a frame that
// never came.
void Server::CloseIdle() const {
  const auto seconds = std::chrono::duration<double>(options_.idle_limit).count();
  char text[128];
  std::snprintf(text, sizeof text, "closed: nothing was sent for %g s (the card's idle limit)", seconds);
  throw ProtocolRefusal{ErrorCode::Idle, text};
}

// Gives the next request that needs work, or nullopt when the peer has closed or the server is
// stopping. KeepAlive frames are swallowed here, and each one starts the idle wait afresh. An idle
// limit of 0 means that no limit is passed on.
std::optional<protocol::Request> Server::NextRequest(Connection& connection, FrameStream& stream) {
  const std::optional<std::chrono::milliseconds> limit =
      options_.idle_limit.count() > 0 ? std::optional(options_.idle_limit) : std::nullopt;
  for (;;) {
    FrameView frame{};
    ProtocolError error{};
    switch (stream.Next(frame, error, limit)) {
      case FrameStream::Status::Frame: break;
      case FrameStream::Status::Invalid: throw ProtocolRefusal{error.code, error.message};
      case FrameStream::Status::Closed: return std::nullopt;
      case FrameStream::Status::Timeout:
        if (stopping_.load()) return std::nullopt;
        // A client that still holds its section is not closed for being idle but gets another full
        // wait. Once the gate has been taken from it, the next timeout closes it.
        if (HoldsSection(connection)) continue;
        CloseIdle();
    }
    protocol::Decoded<protocol::Request> decoded = protocol::DecodeRequest(frame);
    if (auto* failure = std::get_if<ProtocolError>(&decoded)) throw ProtocolRefusal{failure->code, failure->message};
    protocol::Request& request = std::get<protocol::Request>(decoded);
    if (std::holds_alternative<protocol::KeepAlive>(request)) continue;
    return std::move(request);
  }
}

void Server::ServeControl(Connection& connection, FrameStream& stream) {
  const int fd = connection.fd.get();
  // The next request is not read until this answer has been sent, so answers keep the order of the
  // requests.
  while (const std::optional<protocol::Request> request = NextRequest(connection, stream)) {
    const protocol::Answer answer = Answer(connection, *request);
    if (!protocol::SendAll(fd, protocol::EncodeAnswer(answer))) return;
  }
}

protocol::Answer Server::Answer(Connection& connection, const protocol::Request& request) {
  return std::visit(
      [&](const auto& message) -> protocol::Answer {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, protocol::Hello>) {
          throw ProtocolRefusal{ErrorCode::Unexpected, "Hello was already said"};
        } else if constexpr (std::is_same_v<T, protocol::KeepAlive>) {
          // NextRequest filters these out, but the visitor has to cover every kind of request.
          throw ProtocolRefusal{ErrorCode::Unexpected, "a KeepAlive has no answer"};
        } else if constexpr (std::is_same_v<T, protocol::ShortMidi>) {
          throw ProtocolRefusal{ErrorCode::Unexpected, "short MIDI frames belong on a MIDI connection"};
        } else if constexpr (std::is_same_v<T, protocol::PortBatch>) {
          return RunBatch(connection, message);
        } else if constexpr (std::is_same_v<T, protocol::ManagerRequest>) {
          return RunManager(connection, message);
        } else if constexpr (std::is_same_v<T, protocol::StatusRequest>) {
          return StatusNow();
        } else if constexpr (std::is_same_v<T, protocol::PresetsRequest>) {
          return card_.Presets(message.bank);
        } else if constexpr (std::is_same_v<T, protocol::RegistersRequest>) {
          return card_.Registers();
        } else {
          // Makes a request type without a branch of its own fail to compile instead of being
          // handled as a wave request.
          static_assert(std::is_same_v<T, protocol::WaveRequest>);
          return card_.Wave(message);
        }
      },
      request);
}

protocol::PortAnswer Server::RunBatch(Connection& connection, const protocol::PortBatch& batch) {
  // A batch that begins a section leaves it open, later batches without flags keep it open, and
  // one with end_section closes it. A batch with both flags holds the gate for itself alone.
  const bool in_section_after = (connection.in_section || batch.begin_section) && !batch.end_section;
  protocol::PortAnswer answer;
  {
    // The scope passes this flag on when it is destroyed, which is why it is worked out
    // beforehand. If an access throws, the gate is still left, and Serve then forgets the owner
    // altogether.
    const GateScope held(gate_, connection.id, in_section_after);
    for (const protocol::PortOp& op : batch.ops) {
      switch (op.kind) {
        // Only reads add a value, in batch order, so Out16, In16, In8 gives two values. The client
        // has to match them to its reads by position.
        case protocol::PortOpKind::In8: answer.values.push_back(card_.In8(op.port)); break;
        case protocol::PortOpKind::In16: answer.values.push_back(card_.In16(op.port)); break;
        case protocol::PortOpKind::Out8: card_.Out8(op.port, static_cast<std::uint8_t>(op.value)); break;
        case protocol::PortOpKind::Out16: card_.Out16(op.port, op.value); break;
      }
    }
  }
  connection.in_section = in_section_after;
  return answer;
}

protocol::ManagerAnswer Server::RunManager(Connection& connection, const protocol::ManagerRequest& request) {
  protocol::ManagerAnswer answer;
  answer.result = protocol::CheckManagerRequest(request);
  // A request that fails the check is answered with its result code and not by a throw, so the
  // connection stays open.
  if (answer.result != AWEMAN_OK) return answer;
  // Goes through PlayMidi so that monitors see the message and it is counted. The answer stays
  // AWEMAN_OK even if the card drops the message.
  if (request.message == AWEMAN_SEND_MIDI) {
    PlayMidi(protocol::MidiSource::Socket, request.number1);
    return answer;
  }
  if (TouchesRegisters(request.message)) {
    // Passing the current flag keeps a section this client already has open; false would end it in
    // the middle.
    const GateScope held(gate_, connection.id, connection.in_section);
    return card_.Manager(request);
  }
  return card_.Manager(request);
}

protocol::StatusSnapshot Server::StatusNow() {
  protocol::StatusSnapshot status = card_.Status();
  status.card = options_.card_name;
  status.pid = static_cast<std::uint32_t>(::getpid());
  status.midi_messages = static_cast<std::uint32_t>(monitor_.Count());
  // Has to come before the lock below, because ConnectionCount takes mutex_ itself.
  status.clients = static_cast<std::uint16_t>(ConnectionCount());
  const std::lock_guard lock(mutex_);
  status.audio = audio_;
  status.midi_port = midi_port_;
  return status;
}

// Nothing is sent back for a message that was played; the client hears from this loop only when it
// is refused.
void Server::ServeMidi(Connection& connection, FrameStream& stream) {
  while (const std::optional<protocol::Request> request = NextRequest(connection, stream)) {
    const auto* midi = std::get_if<protocol::ShortMidi>(&*request);
    if (midi == nullptr) throw ProtocolRefusal{ErrorCode::Unexpected, "a MIDI connection carries short MIDI frames only"};
    PlayMidi(protocol::MidiSource::Socket, midi->message);
  }
}

// Reads what a monitor has sent until nothing more is waiting. True means the connection goes on,
// false that the peer has closed it.
bool Server::HearMonitor(FrameStream& stream) {
  // The first frame may still be arriving; those behind it have.
  std::chrono::milliseconds wait(100);
  for (;;) {
    FrameView frame{};
    ProtocolError error{};
    switch (stream.Next(frame, error, wait)) {
      case FrameStream::Status::Frame: break;
      case FrameStream::Status::Invalid: throw ProtocolRefusal{error.code, error.message};
      case FrameStream::Status::Closed: return false;
      case FrameStream::Status::Timeout: return true;
    }
    const protocol::Decoded<protocol::Request> decoded = protocol::DecodeRequest(frame);
    if (const auto* failure = std::get_if<ProtocolError>(&decoded)) throw ProtocolRefusal{failure->code, failure->message};
    if (!std::holds_alternative<protocol::KeepAlive>(std::get<protocol::Request>(decoded))) {
      throw ProtocolRefusal{ErrorCode::Unexpected, "a monitor connection sends nothing but KeepAlive"};
    }
    wait = std::chrono::milliseconds(0);
  }
}

void Server::ServeMonitor(Connection& connection, FrameStream& stream, MonitorHub::Reader& reader) {
  const int fd = connection.fd.get();
  std::vector<protocol::MonitorEvent> events;
  std::vector<std::uint8_t> frames;
  // Moves forward only when something is received. Sending events does not count, so even a busy
  // monitor needs its KeepAlive.
  auto heard = std::chrono::steady_clock::now();
  for (;;) {
    events.clear();
    // The half-second limit lets the loop notice a closed peer or an idle one while no MIDI
    // arrives. A backlog of 1000 events goes out in four turns, three of 256 and one of 232.
    if (!reader.Wait(events, 256, std::chrono::milliseconds(500))) return;
    // A monitor sends nothing but KeepAlive after Hello: whatever else
    // arrives ends the connection, and so does its end.
    pollfd probe{fd, POLLIN | POLLRDHUP, 0};
    // The zero timeout only looks at the socket, so a silent monitor does not delay its events.
    if (::poll(&probe, 1, 0) > 0) {
      if (!HearMonitor(stream)) return;
      heard = std::chrono::steady_clock::now();
    } else if (options_.idle_limit.count() > 0 && std::chrono::steady_clock::now() - heard >= options_.idle_limit) {
      CloseIdle();
    }
    frames.clear();
    for (const protocol::MonitorEvent& event : events) {
      const std::vector<std::uint8_t> frame = protocol::EncodeAnswer(event);
      frames.insert(frames.end(), frame.begin(), frame.end());
    }
    if (!frames.empty() && !protocol::SendAll(fd, frames)) return;
  }
}

void Server::MidiFromPort(std::uint32_t message) noexcept { PlayMidi(protocol::MidiSource::Port, message); }

void Server::PlayMidi(protocol::MidiSource source, std::uint32_t message) noexcept {
  // Published before the card is asked, so monitors also see a message that the card then drops.
  monitor_.Publish(source, message);
  try {
    card_.ShortMidi(message);
  } catch (...) {
    // A message the card cannot take is dropped; the MIDI paths go on.
  }
}

}  // namespace vantel::vcard::daemon
