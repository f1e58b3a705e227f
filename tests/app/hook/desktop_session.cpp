#include "tests/app/hook/desktop_session.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantel::shell::hook_testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the child to end; false when it did not within the time.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid || done < 0) return done == pid;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

std::vector<char*> Pointers(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// execvpe's search of PATH, done before the fork.
std::string Resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::istringstream folders(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + program;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

}  // namespace

bool ProgramOnPath(const std::string& name) { return Resolve(name) != name; }

bool Executable(const std::filesystem::path& file) {
  return !file.empty() && access(file.c_str(), X_OK) == 0;
}

std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!changes.contains(name)) environment.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) environment.push_back(name + "=" + *value);
  }
  return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                           Output output, const std::filesystem::path& log_file, int inherited_fd) {
  int pipe_fds[2] = {-1, -1};
  if (output == Output::Pipe && pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  const int log = open(log_file.empty() ? "/dev/null" : log_file.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls.
  const std::string program = Resolve(command.at(0));
  const std::vector<char*> argv = Pointers(command);
  const std::vector<char*> envp = Pointers(environment);
  const pid_t parent = getpid();
  const int out = output == Output::Pipe ? pipe_fds[1] : null;
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(log >= 0 ? log : null, 2);
    if (inherited_fd >= 0) fcntl(inherited_fd, F_SETFD, 0);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (log >= 0) close(log);
  if (null >= 0) close(null);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (pid < 0) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    return;
  }
  pid_ = pid;
  output_ = pipe_fds[0];
}

ChildProcess::~ChildProcess() {
  Stop();
  if (output_ >= 0) close(output_);
}

bool ChildProcess::Running() { return pid_ > 0 && !Wait(0ms); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  if (!WaitForExit(pid_, timeout, &status)) return std::nullopt;
  pid_ = -1;
  return status;
}

bool ChildProcess::Stop() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  int status = 0;
  bool ended = WaitForExit(pid_, 5s, &status);
  if (!ended) {
    kill(pid_, SIGKILL);
    WaitForExit(pid_, 3s, &status);
  }
  pid_ = -1;
  return ended;
}

bool LineReader::ReadSome(std::chrono::milliseconds timeout) {
  pollfd wait{fd_, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got <= 0) return false;
  partial_.append(buffer, static_cast<std::size_t>(got));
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
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp",
                                           "-noreset", "-screen", "0", "1024x768x24"},
                  ChildEnvironment({}), ChildProcess::Output::Discard, std::filesystem::path(), ready[1]);
  close(ready[1]);
  std::string number;
  const auto deadline = Clock::now() + 10s;
  pollfd wait{ready[0], POLLIN, 0};
  while (server_->Started() && number.find('\n') == std::string::npos && poll(&wait, 1, RemainingMs(deadline)) > 0) {
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    server_.reset();
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

bool Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildProcess xdotool(command, ChildEnvironment({{"DISPLAY", display}}));
  const std::optional<int> status = xdotool.Wait(5s);  // else stopped by its destructor
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

OtherClient::OtherClient(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 600, 500, 64, 64, 0, 0, 0);
  XStoreName(display_, window_, "other client");
  XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
  XMapWindow(display_, window_);
  XEvent event;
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
  XGetInputFocus(display_, &focus, &revert);
  return focus == window;
}

bool OtherClient::WaitForPress(KeySym marker, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  pollfd wait{ConnectionNumber(display_), POLLIN, 0};
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress) continue;
      const KeySym keysym = XLookupKeysym(&event.xkey, 0);
      presses_.push_back(keysym);
      if (keysym == marker) return true;
    }
    if (poll(&wait, 1, RemainingMs(deadline)) <= 0) return false;
  }
}

bool ScrollLockLit(Display* display) {
  Bool on = False;
  XkbGetNamedIndicator(display, XInternAtom(display, "Scroll Lock", False), nullptr, &on, nullptr, nullptr);
  return on != False;
}

namespace {

bool HasClass(Display* display, Window window, const std::string& window_class) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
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
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) is_splash = is_splash || atoms[i] == splash;
  }
  if (data != nullptr) XFree(data);
  return is_splash;
}

std::optional<Window> FindTopLevel(Display* display, const std::string& window_class) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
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
  for (;;) {
    if (const auto window = FindTopLevel(display, window_class)) return window;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace vantel::shell::hook_testing
