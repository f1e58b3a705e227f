// libaweman.so: the synthesizer manager of the virtual AWE32. Its one entry,
// AWEManager, forwards every message to the card (awe32d) over the card's
// socket; the open message connects (starting the card when none answers)
// and hands out a handle, the close message lets go of it.
//
// Each handle has two connections: one for the short MIDI message 401, which
// is called at interrupt time (the MIDI input callback, the effect timer) and
// so only ever writes one frame (waiting for room only when the card has
// fallen a whole socket buffer behind, and then briefly), and one for
// everything else, where each message waits for its answer. The MIDI
// connection's lock inherits priority, so a real-time thread waits at most
// for one write.
//
// File names are resolved here, in the caller's process, through its drive
// map (manager_paths.hpp): the card only ever sees absolute native paths.
//
// The card closes connections that stay silent for its idle limit. A handle
// may sit unused for hours (a program left open), and both its connections
// must then still work at once:
// - the MIDI connection is kept open by a KeepAlive frame well within the
//   limit, sent by a thread of this library: its sender runs at interrupt
//   time, where connecting again (a round trip, allocation) has no place,
//   and the first note after a pause would be late or lost;
// - the control connection connects again when the card turns out to have
//   closed it: its callers wait for answers anyway, and the card carries
//   out nothing sent after it decided to close, so sending the message
//   again can never carry it out twice.
//
// Why a message failed, in words, is kept per calling thread (as the
// result is by the bridge) and answered by AWEMAN_GET_LAST_ERROR.

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/aweman_abi.h"
#include "vcard/aweman/manager_paths.hpp"
#include "vcard/protocol/client.hpp"
#include "vcard/protocol/daemon_launcher.hpp"
#include "vcard/protocol/manager_calls.hpp"
#include "vcard/protocol/socket_path.hpp"

namespace {

using vantel::vcard::protocol::CardConnection;
using vantel::vcard::protocol::CardError;
using vantel::vcard::protocol::ManagerAnswer;
using vantel::vcard::protocol::Role;
namespace protocol = vantel::vcard::protocol;

// A mutex whose holder runs at the priority of its highest waiter.
class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~PriorityInheritingMutex() { pthread_mutex_destroy(&mutex_); }
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;
  void lock() { pthread_mutex_lock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

// One opened manager handle. The slots live as long as the library, so a
// handle can be looked up from any thread without anything being freed
// under it; a closed slot's handle no longer matches.
struct Session {
  std::atomic<AweManHandle> handle{0};  // 0: free
  PriorityInheritingMutex midi_lock;
  std::optional<CardConnection> midi;  // guarded by midi_lock
  // How often the MIDI connection says KeepAlive; 0: the card never closes it.
  std::atomic<std::int64_t> keep_alive_ms{0};
  std::mutex control_lock;
  std::optional<CardConnection> control;  // guarded by control_lock
  std::filesystem::path socket;           // guarded by control_lock
};

// --- Why the calling thread's last message (not a short MIDI one) failed ---
constexpr std::size_t ReasonRoom = 512;
constinit thread_local char thread_reason[ReasonRoom] = {};

void KeepReason(std::string_view reason) noexcept {
  const std::size_t length = std::min(reason.size(), ReasonRoom - 1);
  // An empty view may have no data at all, which memcpy must not be given.
  if (length != 0) std::memcpy(thread_reason, reason.data(), length);
  thread_reason[length] = 0;
}

AweManResult Failure(AweManResult result, std::string_view reason) noexcept {
  KeepReason(reason);
  return result;
}

AweManResult AnswerLastError(std::uintptr_t text_address) {
  if (text_address == 0) return AWEMAN_ERR_BAD_PARAMETER;
  ManagerText& record = *reinterpret_cast<ManagerText*>(text_address);
  if (record.text == nullptr || record.size == 0) return AWEMAN_ERR_BAD_PARAMETER;
  const std::size_t length = std::min<std::size_t>(std::strlen(thread_reason), record.size - 1);
  std::memcpy(record.text, thread_reason, length);
  record.text[length] = 0;
  record.returned_length = static_cast<std::uint32_t>(length + 1);
  return AWEMAN_OK;
}

constexpr AweManHandle SessionCount = 16;

// Room for a burst of short messages the card has not read yet (a thousand
// and more where the system allows), and how long a message waits for room
// when even that is full: the card is then far behind, and a short wait
// loses nothing where dropping would lose notes.
constexpr int MidiSendBuffer = 1 << 20;
constexpr std::chrono::milliseconds MidiRoomWait{10};
std::array<Session, SessionCount> sessions;
std::mutex open_close_lock;     // handing out and taking back slots
AweManHandle handle_round = 0;  // guarded by open_close_lock; makes old handles stale

// Sends KeepAlive on every open session's MIDI connection, a little more
// often than the card needs. One thread for the library, running while any
// session is open; it takes no lock but a free MIDI lock, so it never holds
// up a sender (a sender that has the lock is not silent anyway).
class KeepAliveSender {
 public:
  ~KeepAliveSender() { Stop(); }

  // Both with open_close_lock held.
  void Start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  void Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
  }

 private:
  void Run(const std::stop_token& stop) {
    using Clock = std::chrono::steady_clock;
    // When each slot's handle says KeepAlive next.
    std::array<AweManHandle, SessionCount> handles{};
    std::array<Clock::time_point, SessionCount> due{};
    std::mutex mutex;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
      wake_.wait_for(lock, stop, Tick(), [] { return false; });
      if (stop.stop_requested()) return;
      const Clock::time_point now = Clock::now();
      for (std::size_t slot = 0; slot < SessionCount; ++slot) {
        Session& session = sessions[slot];
        const AweManHandle handle = session.handle.load();
        const std::chrono::milliseconds interval(session.keep_alive_ms.load());
        if (handle == 0 || interval.count() == 0) continue;
        if (handles[slot] != handle) {  // a session opened since
          handles[slot] = handle;
          due[slot] = now + interval;
        }
        if (now < due[slot] || !session.midi_lock.try_lock()) continue;
        if (session.midi) session.midi->SendKeepAlive();
        session.midi_lock.unlock();
        due[slot] = now + interval;
      }
    }
  }

  // How often to look: often enough for the shortest interval any open
  // session needs, and at least once a second for sessions opened since.
  static std::chrono::milliseconds Tick() {
    std::int64_t shortest = 1000;
    for (const Session& session : sessions) {
      const std::int64_t ms = session.keep_alive_ms.load();
      if (session.handle.load() != 0 && ms > 0) shortest = std::min(shortest, ms);
    }
    return std::chrono::milliseconds(shortest);
  }

  std::condition_variable_any wake_;
  std::jthread thread_;
};

KeepAliveSender keep_alive_sender;  // started and stopped under open_close_lock

Session* Find(AweManHandle handle) {
  if (handle == 0) return nullptr;
  Session& session = sessions[handle % SessionCount];
  return session.handle.load() == handle ? &session : nullptr;
}

// The folder this library was loaded from: the card program is looked for
// beside it first.
std::filesystem::path LibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&AWEManager), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ignored;
  const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ignored);
  return library.empty() ? std::filesystem::path() : library.parent_path();
}

AweManResult Open(std::uintptr_t handle_address) {
  if (handle_address == 0) return AWEMAN_ERR_BAD_PARAMETER;
  const std::lock_guard lock(open_close_lock);
  Session* free_slot = nullptr;
  for (Session& session : sessions) {
    if (session.handle.load() == 0) {
      free_slot = &session;
      break;
    }
  }
  if (free_slot == nullptr) return Failure(AWEMAN_ERR_FAILED, "the manager has no more handles to give out");
  try {
    const std::filesystem::path socket = protocol::DefaultSocketPath();
    CardConnection control =
        protocol::ConnectOrStartCard(socket, Role::Control, "libaweman", protocol::DaemonCandidates(LibraryFolder()));
    CardConnection midi = CardConnection::Open(socket, Role::Midi, "libaweman midi");
    midi.SetSendBuffer(MidiSendBuffer);
    const std::int64_t keep_alive =
        midi.Card().idle_limit_ms == 0 ? 0 : protocol::KeepAliveInterval(midi.Card()).count();
    {
      const std::lock_guard midi_lock(free_slot->midi_lock);
      free_slot->midi = std::move(midi);
    }
    free_slot->keep_alive_ms.store(keep_alive);
    {
      const std::lock_guard control_lock(free_slot->control_lock);
      free_slot->control = std::move(control);
      free_slot->socket = socket;
    }
  } catch (const CardError& error) {
    return Failure(AWEMAN_ERR_NO_CARD, error.what());
  }
  const auto slot = static_cast<AweManHandle>(free_slot - sessions.data());
  AweManHandle handle = 0;
  while (handle == 0) handle = ++handle_round * SessionCount + slot;  // 0 marks a free slot
  free_slot->handle.store(handle);
  *reinterpret_cast<AweManHandle*>(handle_address) = handle;
  keep_alive_sender.Start();
  KeepReason({});
  return AWEMAN_OK;
}

AweManResult Close(AweManHandle handle) {
  const std::lock_guard lock(open_close_lock);
  Session* session = Find(handle);
  if (session == nullptr) return Failure(AWEMAN_ERR_BAD_HANDLE, "the manager is not open with this handle");
  session->handle.store(0);
  session->keep_alive_ms.store(0);
  {
    const std::lock_guard midi_lock(session->midi_lock);
    session->midi.reset();
  }
  {
    const std::lock_guard control_lock(session->control_lock);
    session->control.reset();
  }
  const bool any_open = std::any_of(sessions.begin(), sessions.end(), [](const Session& s) { return s.handle.load() != 0; });
  if (!any_open) keep_alive_sender.Stop();
  KeepReason({});
  return AWEMAN_OK;
}

// The interrupt-time path: one non-blocking write, no allocation.
// It keeps no reason: the first touch of a thread's own variables in a
// library loaded at run time may allocate them.
AweManResult SendMidi(AweManHandle handle, std::uintptr_t message) noexcept {
  Session* session = Find(handle);
  if (session == nullptr) return AWEMAN_ERR_BAD_HANDLE;
  const std::lock_guard lock(session->midi_lock);
  if (session->handle.load() != handle || !session->midi) return AWEMAN_ERR_BAD_HANDLE;
  return session->midi->SendShortMidi(static_cast<std::uint32_t>(message), MidiRoomWait) ? AWEMAN_OK
                                                                                         : AWEMAN_ERR_NO_CARD;
}

// The card's answer on the session's control connection, connecting again
// once when the card had closed it for silence. Throws CardError.
ManagerAnswer CallCard(Session& session, const protocol::ManagerRequest& request) {
  try {
    return session.control->CallFor<ManagerAnswer>(request);
  } catch (const CardError& error) {
    if (!protocol::ClosedForSilence(error)) throw;
  }
  session.control.reset();
  session.control = CardConnection::Open(session.socket, Role::Control, "libaweman");
  return session.control->CallFor<ManagerAnswer>(request);
}

AweManResult Forward(AweManHandle handle, std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  const std::optional<protocol::ManagerLayout> layout = protocol::LayoutOf(message);
  if (!layout) return Failure(AWEMAN_ERR_UNKNOWN_MESSAGE, "the manager has no message " + std::to_string(message));
  Session* session = Find(handle);
  if (session == nullptr) return Failure(AWEMAN_ERR_BAD_HANDLE, "the manager is not open with this handle");
  std::optional<protocol::ManagerRequest> request = protocol::ReadManagerCall(message, *layout, param1, param2);
  if (!request) return Failure(AWEMAN_ERR_BAD_PARAMETER, "a record or text the message needs is missing");
  // The file as the caller named it, for the reasons the card gives.
  const std::string given = request->text ? request->text->text : std::string();
  // Resolved before the session is locked: it reads this process's folders.
  if (const AweManResult refused = vantel::vcard::aweman::PrepareForCard(*request); refused != AWEMAN_OK) {
    return Failure(refused, refused == AWEMAN_ERR_FILE ? given + " names no file here (no such drive, or a name no file can have)"
                                                       : "the file name " + given + " is too long");
  }
  const std::string native = request->text && vantel::vcard::aweman::PassesPath(message) ? request->text->text
                                                                                          : std::string();
  const std::lock_guard lock(session->control_lock);
  if (session->handle.load() != handle) return Failure(AWEMAN_ERR_BAD_HANDLE, "the manager is not open with this handle");
  if (!session->control) return Failure(AWEMAN_ERR_NO_CARD, "the card has gone; open the manager again");
  try {
    ManagerAnswer answer = CallCard(*session, *request);
    vantel::vcard::aweman::PrepareForCaller(message, answer);
    protocol::WriteManagerAnswer(answer, *layout, param1, param2);
    KeepReason(answer.result == AWEMAN_OK ? std::string()
                                          : vantel::vcard::aweman::ReasonForCaller(answer.reason, native, given));
    return answer.result;
  } catch (const CardError& error) {
    // The card has gone; this handle stays unusable until it is closed and
    // the manager opened again (which starts a new card).
    session->control.reset();
    return Failure(AWEMAN_ERR_NO_CARD, std::string("the card does not answer: ") + error.what());
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AweManResult AWEManager(AweManHandle handle, uint16_t message,
                                                                          uintptr_t param1, uintptr_t param2) {
  if (message == AWEMAN_SEND_MIDI) return SendMidi(handle, param1);
  // No exception leaves the library.
  try {
    switch (message) {
      case AWEMAN_OPEN: return Open(param1);
      case AWEMAN_CLOSE: return Close(handle);
      case AWEMAN_GET_LAST_ERROR: return AnswerLastError(param1);
      default: return Forward(handle, message, param1, param2);
    }
  } catch (const std::exception& failure) {
    return Failure(AWEMAN_ERR_FAILED, failure.what());
  } catch (...) {
    return Failure(AWEMAN_ERR_FAILED, "the manager failed");
  }
}
