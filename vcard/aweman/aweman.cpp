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

#include <dlfcn.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>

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
  std::mutex control_lock;
  std::optional<CardConnection> control;  // guarded by control_lock
};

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
  if (free_slot == nullptr) return AWEMAN_ERR_FAILED;
  try {
    const std::filesystem::path socket = protocol::DefaultSocketPath();
    CardConnection control =
        protocol::ConnectOrStartCard(socket, Role::Control, "libaweman", protocol::DaemonCandidates(LibraryFolder()));
    CardConnection midi = CardConnection::Open(socket, Role::Midi, "libaweman midi");
    midi.SetSendBuffer(MidiSendBuffer);
    {
      const std::lock_guard midi_lock(free_slot->midi_lock);
      free_slot->midi = std::move(midi);
    }
    {
      const std::lock_guard control_lock(free_slot->control_lock);
      free_slot->control = std::move(control);
    }
  } catch (const CardError&) {
    return AWEMAN_ERR_NO_CARD;
  }
  const auto slot = static_cast<AweManHandle>(free_slot - sessions.data());
  AweManHandle handle = 0;
  while (handle == 0) handle = ++handle_round * SessionCount + slot;  // 0 marks a free slot
  free_slot->handle.store(handle);
  *reinterpret_cast<AweManHandle*>(handle_address) = handle;
  return AWEMAN_OK;
}

AweManResult Close(AweManHandle handle) {
  const std::lock_guard lock(open_close_lock);
  Session* session = Find(handle);
  if (session == nullptr) return AWEMAN_ERR_BAD_HANDLE;
  session->handle.store(0);
  {
    const std::lock_guard midi_lock(session->midi_lock);
    session->midi.reset();
  }
  const std::lock_guard control_lock(session->control_lock);
  session->control.reset();
  return AWEMAN_OK;
}

// The interrupt-time path: one non-blocking write, no allocation.
AweManResult SendMidi(AweManHandle handle, std::uintptr_t message) noexcept {
  Session* session = Find(handle);
  if (session == nullptr) return AWEMAN_ERR_BAD_HANDLE;
  const std::lock_guard lock(session->midi_lock);
  if (session->handle.load() != handle || !session->midi) return AWEMAN_ERR_BAD_HANDLE;
  return session->midi->SendShortMidi(static_cast<std::uint32_t>(message), MidiRoomWait) ? AWEMAN_OK
                                                                                         : AWEMAN_ERR_NO_CARD;
}

AweManResult Forward(AweManHandle handle, std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  const std::optional<protocol::ManagerLayout> layout = protocol::LayoutOf(message);
  if (!layout) return AWEMAN_ERR_UNKNOWN_MESSAGE;
  Session* session = Find(handle);
  if (session == nullptr) return AWEMAN_ERR_BAD_HANDLE;
  std::optional<protocol::ManagerRequest> request = protocol::ReadManagerCall(message, *layout, param1, param2);
  if (!request) return AWEMAN_ERR_BAD_PARAMETER;
  // Resolved before the session is locked: it reads this process's folders.
  if (const AweManResult refused = vantel::vcard::aweman::PrepareForCard(*request); refused != AWEMAN_OK) {
    return refused;
  }
  const std::lock_guard lock(session->control_lock);
  if (session->handle.load() != handle) return AWEMAN_ERR_BAD_HANDLE;
  if (!session->control) return AWEMAN_ERR_NO_CARD;
  try {
    ManagerAnswer answer = session->control->CallFor<ManagerAnswer>(*request);
    vantel::vcard::aweman::PrepareForCaller(message, answer);
    protocol::WriteManagerAnswer(answer, *layout, param1, param2);
    return answer.result;
  } catch (const CardError&) {
    // The card has gone; this handle stays unusable until it is closed and
    // the manager opened again (which starts a new card).
    session->control.reset();
    return AWEMAN_ERR_NO_CARD;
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
      default: return Forward(handle, message, param1, param2);
    }
  } catch (...) {
    return AWEMAN_ERR_FAILED;
  }
}
