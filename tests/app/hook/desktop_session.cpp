/*
 * Gives a test its own X desktop from three sorts of parts: child processes, a line reader over a
 * child's pipe, and Xlib calls on a display connection. The server comes first, since its display
 * name is what the typing tool and the other client connect with. The client then maps a window,
 * moves the input focus and gathers key presses from its own event queue, while the window search
 * and the Scroll Lock query work on whatever connection they are handed. Waits with a time limit
 * work against a fixed deadline, so several short reads cannot add up to more than the limit.
 */
#include "tests/app/hook/desktop_session.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace vantel::shell::hook_testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The result is clamped at 0 because poll takes a negative timeout as "wait for ever". Past the
// deadline poll still looks once without blocking, so input that is already there is not lost.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool Executable(const std::filesystem::path& file) {
  // An empty path means the build gave no such program, and X_OK asks whether this user may run
  // the file, not only whether it exists.
  return !file.empty() && access(file.c_str(), X_OK) == 0;
}

namespace {

// Translates the two-way choice of this wrapper into the fixture's options. Standard input is
// always the null device, and errors are dropped unless a log file is named.
vantel::test::ChildOptions Options(const EnvironmentChanges& environment, ChildProcess::Output output,
                                   const std::filesystem::path& log_file, int inherited_fd) {
  vantel::test::ChildOptions options;
  options.environment = environment;
  options.input = vantel::test::ChildStream::Null;
  options.output = output == ChildProcess::Output::Pipe ? vantel::test::ChildStream::Pipe : vantel::test::ChildStream::Null;
  options.errors = log_file.empty() ? vantel::test::ChildStream::Null : vantel::test::ChildStream::File;
  options.errors_file = log_file;
  options.inherited_fd = inherited_fd;
  options.end_with_parent = true;
  return options;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> command, const EnvironmentChanges& environment, Output output,
                           const std::filesystem::path& log_file, int inherited_fd)
    : vantel::test::ChildProcess(std::move(command), Options(environment, output, log_file, inherited_fd)) {}

bool LineReader::ReadSome(std::chrono::milliseconds timeout) {
  pollfd wait{fd_, POLLIN, 0};
  // 0 is a timeout and -1 an error; both end the wait for the caller.
  if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  // At the end of the pipe, text after the last newline stays in partial_ and never becomes a
  // line.
  if (got <= 0) return false;
  partial_.append(buffer, static_cast<std::size_t>(got));
  // Cuts off complete lines and keeps the rest for the next read: "ab\ncd" adds "ab" and leaves
  // "cd". A successful read may therefore add no line at all, or several.
  for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1)) {
    lines_.push_back(partial_.substr(0, end));
  }
  return true;
}

PrivateXServer::PrivateXServer() {
  if (!ProgramOnPath("Xvfb")) return;
  // Xvfb picks a free display number and writes it to this pipe once it
  // accepts connections.
  int ready[2];
  // O_CLOEXEC keeps both ends out of unrelated children; Xvfb gets the write end because it is
  // named as the inherited descriptor.
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp",
                                           "-noreset", "-screen", "0", "1024x768x24"},
                  EnvironmentChanges{}, ChildProcess::Output::Discard, std::filesystem::path(), ready[1]);
  // This process must drop its own write end. Otherwise the pipe would stay open after Xvfb died,
  // and the loop below would wait out its 10 seconds instead of reading the end of the pipe.
  close(ready[1]);
  std::string number;
  const auto deadline = Clock::now() + 10s;
  pollfd wait{ready[0], POLLIN, 0};
  // The number may arrive in pieces, so only the newline shows that it is complete.
  while (server_->Started() && number.find('\n') == std::string::npos && poll(&wait, 1, RemainingMs(deadline)) > 0) {
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    // Emptying the optional stops the child and makes Running() answer false.
    server_.reset();
    return;
  }
  // "7\n" from Xvfb becomes the display name ":7".
  display_ = ":" + number.substr(0, number.find('\n'));
}

bool Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildProcess xdotool(command, {{"DISPLAY", display}});
  return xdotool.Wait(5s) == 0;  // else stopped by its destructor
}

OtherClient::OtherClient(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 600, 500, 64, 64, 0, 0, 0);
  XStoreName(display_, window_, "other client");
  // The events must be selected before the window is mapped, or MapNotify would not be sent and
  // the loop below would block.
  XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
  XMapWindow(display_, window_);
  XEvent event;
  // The server refuses the focus to a window that is not viewable, so the client is ready only
  // after the mapping is confirmed.
  do {
    XNextEvent(display_, &event);
  } while (event.type != MapNotify);
  ready_ = true;
}

OtherClient::~OtherClient() {
  if (display_ == nullptr) return;
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool OtherClient::GiveFocusTo(Window window) {
  // There is no window manager: whoever asks moves the focus.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  Window focus = 0;
  int revert = 0;
  // XSetInputFocus returns no result, so the focus is read back to learn whether the move took
  // place.
  XGetInputFocus(display_, &focus, &revert);
  return focus == window;
}

bool OtherClient::WaitForPress(KeySym marker, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  pollfd wait{ConnectionNumber(display_), POLLIN, 0};
  for (;;) {
    // Xlib may already have moved events from the socket into its own queue, where poll cannot see
    // them. The queue is therefore emptied before each wait.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress) continue;
      const KeySym keysym = XLookupKeysym(&event.xkey, 0);
      presses_.push_back(keysym);
      // Presses behind the marker stay queued and are collected by the next call.
      if (keysym == marker) return true;
    }
    if (poll(&wait, 1, RemainingMs(deadline)) <= 0) return false;
  }
}

bool ScrollLockLit(Display* display) {
  // The result of the query is not looked at; if it leaves `on` alone, the light counts as off.
  Bool on = False;
  XkbGetNamedIndicator(display, XInternAtom(display, "Scroll Lock", False), nullptr, &on, nullptr, nullptr);
  return on != False;
}

namespace {

bool HasClass(Display* display, Window window, const std::string& window_class) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  // The comparison comes before the frees, because both strings belong to the caller and are gone
  // afterwards.
  const bool same = hint.res_class != nullptr && window_class == hint.res_class;
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return same;
}

bool IsSplash(Display* display, Window window) {
  const Atom type_property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom splash = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool is_splash = false;
  if (XGetWindowProperty(display, window, type_property, 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    // The property is a list, read up to 16 entries. Xlib hands out 32-bit items as an array of
    // long, which is the size of Atom, so the cast fits on 64-bit systems too.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) is_splash = is_splash || atoms[i] == splash;
  }
  if (data != nullptr) XFree(data);
  return is_splash;
}

// Windows come and go while they are looked at (the splash closes as the
// main window opens): an error about a window that is gone only means it is
// not the one looked for, and must not end the test program, as Xlib's own
// handler would.
int IgnoreVanishedWindow(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// The error handler is shared by the whole process and errors arrive late. The first XSync lets
// errors of earlier requests reach the old handler; the second collects those of this scope before
// the old handler returns. Without it they could end the test.
class VanishedWindowsIgnored {
 public:
  explicit VanishedWindowsIgnored(Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(&IgnoreVanishedWindow);
  }
  ~VanishedWindowsIgnored() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  VanishedWindowsIgnored(const VanishedWindowsIgnored&) = delete;
  VanishedWindowsIgnored& operator=(const VanishedWindowsIgnored&) = delete;

 private:
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

std::optional<Window> FindTopLevel(Display* display, const std::string& window_class) {
  const VanishedWindowsIgnored ignored(display);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are searched. That is enough without a window manager, which
  // might put windows inside frames of its own.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    // A window that closed after the tree was read fails here and is passed over.
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    if (HasClass(display, children[i], window_class) && !IsSplash(display, children[i])) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::optional<Window> WaitForTopLevel(Display* display, const std::string& window_class,
                                      std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The search runs before the time is checked, so even a zero timeout gets one look.
  for (;;) {
    if (const auto window = FindTopLevel(display, window_class)) return window;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace vantel::shell::hook_testing
