#include "platform/hook/x_connection.hpp"

#include <X11/XKBlib.h>

#include <algorithm>
#include <mutex>
#include <utility>

// XESetError, an error hook for one connection only. Last: its macros would
// break the standard headers.
#include <X11/Xlibint.h>

namespace vantel::hook::detail {
namespace {

// Which of our connections a Display belongs to, for the error hook (Xlib
// hands it the Display alone).
class Registry {
 public:
  static Registry& Instance() {
    static Registry registry;
    return registry;
  }
  void Add(Display* display, XConnection* connection) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(display, connection);
  }
  void Remove(Display* display) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == display; });
  }
  XConnection* Find(Display* display) {
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(entries_, display, &std::pair<Display*, XConnection*>::first);
    return it == entries_.end() ? nullptr : it->second;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<Display*, XConnection*>> entries_;
};

// Runs before the process-wide handler; answering "handled" keeps a failed
// request of ours from ending the process.
int OnRequestFailed(Display* display, xError*, XExtCodes*, int* result) {
  // Xlib has already advanced the last request read to the failed one.
  if (XConnection* connection = Registry::Instance().Find(display)) {
    connection->NoteFailedRequest(LastKnownRequestProcessed(display));
  }
  *result = 0;
  return 1;
}

// Xlib's default reaction to a lost connection ends the process, and only
// a process-wide handler can keep it from doing so. This one speaks for our
// connections alone and leaves every other to the handler that was there
// before it.
XIOErrorHandler previous_io_handler = nullptr;

int OnConnectionLost(Display* display) {
  if (Registry::Instance().Find(display) != nullptr) return 0;
  return previous_io_handler != nullptr ? previous_io_handler(display) : 0;
}

// Called after the handler above; instead of exiting, mark the connection.
void OnConnectionLostExit(Display*, void* connection) { static_cast<XConnection*>(connection)->NoteBroken(); }

Atom ScrollLockAtom(Display* display) { return XInternAtom(display, "Scroll Lock", False); }

}  // namespace

std::unique_ptr<XConnection> XConnection::Open() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Thread-safe Xlib; a no-op where the library already is (libX11 >= 1.8).
    XInitThreads();
    previous_io_handler = XSetIOErrorHandler(OnConnectionLost);
  });

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  XExtCodes* codes = XAddExtension(display);
  if (codes == nullptr) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto connection = std::make_unique<XConnection>(display);
  XSetIOErrorExitHandler(display, OnConnectionLostExit, connection.get());
  XESetError(display, codes->extension, OnRequestFailed);
  Registry::Instance().Add(display, connection.get());
  return connection;
}

XConnection::~XConnection() {
  XCloseDisplay(display_);
  Registry::Instance().Remove(display_);
}

std::vector<unsigned long> XConnection::TakeFailedRequests() { return std::exchange(failed_, {}); }

bool ReadScrollLock(Display* display) {
  Bool on = False;
  if (XkbGetNamedIndicator(display, ScrollLockAtom(display), nullptr, &on, nullptr, nullptr)) {
    return on != False;
  }
  // No keyboard extension: the core LED mask, where LED 3 is Scroll Lock.
  XKeyboardState state{};
  XGetKeyboardControl(display, &state);
  return (state.led_mask & 0x4) != 0;
}

bool FollowScrollLockPress(Display* display) {
  const Atom name = ScrollLockAtom(display);
  Bool on = False;
  XkbIndicatorMapRec map{};
  if (!XkbGetNamedIndicator(display, name, nullptr, &on, &map, nullptr)) return ReadScrollLock(display);
  // The keyboard map drives the light itself (Scroll Lock bound to a
  // modifier, or the light showing the layout group): leave it be.
  const bool driven =
      (map.which_mods != 0 && map.mods.mask != 0) || (map.which_groups != 0 && map.groups != 0) || map.ctrls != 0;
  if (driven || (map.flags & XkbIM_NoExplicit) != 0) return on != False;
  XkbSetNamedIndicator(display, name, True, on ? False : True, False, nullptr);
  XSync(display, False);
  return ReadScrollLock(display);
}

}  // namespace vantel::hook::detail
