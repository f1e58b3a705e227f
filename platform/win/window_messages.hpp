#pragma once
// Window handles and window messages, in place of the Windows 3.1 window
// manager's message queues. The program registers a message sink for each of
// its windows and gets a 16-bit handle back; code below the program (the MIDI
// engine's input callback, its timer, the keyboard hook) posts or sends
// messages to that handle without knowing anything about the program's GUI.
//
// Threads: every window belongs to the thread that registered it (its
// "window thread"); Deliver and Send of its sink run only there (from Pump,
// or directly for a SendMessage made on that thread).
// PostMessage may be called from any thread, including the MIDI input and
// timer threads: it takes no lock, allocates nothing and never waits for the
// window thread. A posted message goes into the window's bounded queue; when
// the queue is full the message is lost and PostMessage returns false.
// After a post the sink's Wake() is called (from the posting thread) so the
// program can schedule a Pump in its event loop; wakes are coalesced: Wake is
// called again only after the next Pump has started.
//
// A 0 or stale handle (the window was unregistered) loses the message without
// error. A handle is a slot number (low byte) and a generation 1..255 (high
// byte); slots are handed out in turn, so a freed handle comes back only after
// its slot has been reused 255 times (some 65 000 registrations when few
// windows are open).

#include <cstddef>
#include <cstdint>

namespace vantel::win {

using Handle = std::uint16_t;

struct Message {
  Handle window = 0;
  std::uint16_t message = 0;
  std::uint16_t wParam = 0;
  std::int32_t lParam = 0;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Called from any thread (interrupt-time paths included) after a message
  // was queued for this window (posted, or sent from another thread). Must
  // return at once: no waiting, no call back into this library. Typical: set
  // an event or post a "pump now" event to the window thread's loop.
  virtual void Wake() = 0;
  // A sent message, on the window thread; the result goes back to the sender.
  virtual std::int32_t Send(const Message& message) = 0;
  // A posted message, on the window thread, in the order of posting.
  virtual void Deliver(const Message& message) = 0;
};

// How many messages a window's queue holds before posts are lost.
inline constexpr std::size_t kQueueCapacity = 1024;
// How many windows may be registered at once.
inline constexpr std::size_t kMaxWindows = 256;

// Registers the sink for a new window owned by the calling thread and returns
// its handle (never 0), or 0 when all kMaxWindows handles are in use. The sink
// must stay alive until UnregisterWindow returns.
Handle RegisterWindow(MessageSink& sink);

// Ends the window: its handle becomes stale at once, queued messages are
// dropped, senders still waiting get 0. Waits only for posts that are inside
// the sink's Wake at that moment. Call it on the window thread (it may be
// called from inside the sink's Deliver or Send). Unknown handles are ignored.
void UnregisterWindow(Handle window);

// Queues the message for the window; false when the handle is 0 or stale or
// the window's queue is full (the message is lost).
bool PostMessage(Handle window, std::uint16_t message, std::uint16_t wParam, std::int32_t lParam);

// Hands the message to the sink's Send on the window thread and returns its
// result. On the window thread itself the sink is called directly; from any
// other thread the message waits for the window thread's next Pump, and the
// caller blocks until then (while blocked it still serves messages sent to
// its own windows, so two threads sending to each other do not deadlock).
// Returns 0 for a 0 or stale handle, or when the window is unregistered
// before the message was handled. Never call it from an interrupt-time path.
std::int32_t SendMessage(Handle window, std::uint16_t message, std::uint16_t wParam, std::int32_t lParam);

// On the window thread: first answers the messages other threads are sending
// to this window, then delivers its posted messages in order. Returns how
// many messages were handled. Delivers at most kQueueCapacity posted messages
// per call (so a flood of posts cannot starve the event loop) and wakes the
// sink again when more are waiting. Returns 0 on any other thread or for a
// 0 or stale handle.
std::size_t Pump(Handle window);

// True while the handle names a registered window.
bool IsWindow(Handle window);

}  // namespace vantel::win
