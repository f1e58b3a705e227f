/*
 * Gives the hook tests a keyboard world of their own: an X server started as a child process, a
 * focused window that records key events, and typing through xdotool. The parts meet only in the
 * DISPLAY variable, so a test sets it to the server's display before it opens the window or types.
 * The window then reads its events on the test's own thread, and only while WaitForPress runs.
 */
#include "tests/platform/hook/x_test_session.hpp"

#include <X11/XKBlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace vantel::hook::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Clamped at 0 because poll takes a negative timeout as "wait forever". Fractions are cut off, so
// 0.4 ms left also gives 0 and poll only looks once.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change, since setenv may invalidate the pointer from getenv. An empty saved_
  // means the variable was unset, which differs from set to an empty text.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

PrivateXServer::PrivateXServer() {
  if (!ProgramOnPath("Xvfb")) return;
  // Xvfb picks a free display number and writes it to this pipe once it
  // accepts connections.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  // It ends with this process, even when the process dies without cleaning
  // up.
  vantel::test::ChildOptions options;
  options.input = vantel::test::ChildStream::Inherit;
  options.output = vantel::test::ChildStream::Null;
  options.errors = vantel::test::ChildStream::Null;
  options.inherited_fd = ready[1];
  options.end_with_parent = true;
  // -noreset keeps the server from resetting when its last client leaves, which could otherwise
  // happen between one xdotool run and the next.
  server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp",
                                           "-noreset", "-screen", "0", "320x240x24"},
                  std::move(options));
  // The parent's copy of the write end has to go, or read would never report end of file if Xvfb
  // died before writing its number.
  close(ready[1]);
  if (!server_->Started()) {
    close(ready[0]);
    server_.reset();
    return;
  }
  std::string number;
  const auto deadline = Clock::now() + 10s;
  pollfd wait{ready[0], POLLIN, 0};
  // The number may arrive in pieces, such as "12" and then "3\n", so only the newline shows that
  // it is complete.
  while (number.find('\n') == std::string::npos && poll(&wait, 1, RemainingMs(deadline)) > 0) {
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    Stop();
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

PrivateXServer::~PrivateXServer() { Stop(); }

PrivateXServer& PrivateXServer::Shared() {
  // Started at the first call and kept until the process exits. A failed start is not tried again;
  // Running() then stays false for every test.
  static PrivateXServer server;
  return server;
}

// Harmless when repeated, as the destructor does after an explicit Stop. display_ keeps its old
// value, so Running() is what tells whether a server is there.
void PrivateXServer::Stop() { server_.reset(); }

bool Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  vantel::test::ChildOptions options;
  options.input = vantel::test::ChildStream::Inherit;
  options.output = vantel::test::ChildStream::Null;
  options.errors = vantel::test::ChildStream::Null;
  vantel::test::ChildProcess xdotool(std::move(command), std::move(options));
  return xdotool.Wait(5s) == 0;  // else stopped by its destructor
}

FocusedWindow::FocusedWindow() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0, 0, 0);
  // Selected before mapping; otherwise the MapNotify could be missed and the loop below would
  // block for good.
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display_, window_);
  // There is no window manager: the window is viewable once mapped, and
  // then it can take the focus itself.
  XEvent event;
  do {
    XNextEvent(display_, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
  // The round trip makes sure the server has handled the focus request before another client
  // starts typing.
  XSync(display_, False);
  ready_ = true;
}

FocusedWindow::~FocusedWindow() {
  if (display_ == nullptr) return;
  RestoreAutoRepeat();
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool FocusedWindow::SetAutoRepeat(unsigned delay_ms, unsigned interval_ms) {
  // Only the first call saves the rate, so a second call cannot replace the server's original with
  // a test's value.
  if (!saved_repeat_) {
    unsigned delay = 0;
    unsigned interval = 0;
    if (!XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval)) return false;
    saved_repeat_.emplace(delay, interval);
  }
  const bool set = XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay_ms, interval_ms) != False;
  XSync(display_, False);
  return set;
}

void FocusedWindow::RestoreAutoRepeat() {
  if (!saved_repeat_) return;
  XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, saved_repeat_->first, saved_repeat_->second);
  XSync(display_, False);
  saved_repeat_.reset();
}

bool FocusedWindow::WaitForPress(KeySym marker, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  pollfd wait{ConnectionNumber(display_), POLLIN, 0};
  for (;;) {
    // Xlib may already have moved events from the socket into its own queue, where poll cannot see
    // them, so the queue is emptied before each wait.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      // Index 0 ignores the modifiers: Shift+Q is recorded as XK_q, with ShiftMask in its state.
      const KeySym keysym = XLookupKeysym(&event.xkey, 0);
      const bool released = event.type == KeyRelease;
      // Recorded before the marker check, so the marker's press is in the list too. Its release
      // usually is not, as it stays queued for a later call; seen_ grows over all calls and is not
      // cleared.
      seen_.push_back({keysym, event.xkey.state, released});
      if (keysym == marker && !released) return true;
    }
    if (poll(&wait, 1, RemainingMs(deadline)) <= 0) return false;
  }
}

std::vector<SeenKey> FocusedWindow::presses() const {
  std::vector<SeenKey> presses;
  for (const SeenKey& key : seen_) {
    if (!key.released) presses.push_back(key);
  }
  return presses;
}

std::vector<KeySym> FocusedWindow::Keysyms(bool released) const {
  std::vector<KeySym> keysyms;
  for (const SeenKey& key : seen_) {
    if (key.released == released) keysyms.push_back(key.keysym);
  }
  return keysyms;
}

}  // namespace vantel::hook::testing
