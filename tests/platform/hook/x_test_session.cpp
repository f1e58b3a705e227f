#include "tests/platform/hook/x_test_session.hpp"

#include <X11/XKBlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantel::hook::testing {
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

// posix_spawnp with stdout and stderr on /dev/null; -1 when it cannot start.
// Descriptors without close-on-exec are inherited.
pid_t Spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Starts the X server so that it ends with this process, even when the
// process dies without cleaning up.
pid_t SpawnServer(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // In the child, only calls that are safe after fork.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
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

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

PrivateXServer::PrivateXServer() {
  if (!ProgramOnPath("Xvfb")) return;
  // Xvfb picks a free display number and writes it to this pipe once it
  // accepts connections.
  int ready[2];
  if (pipe(ready) != 0) return;
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const pid_t pid = SpawnServer(
      {"Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp", "-noreset", "-screen", "0", "320x240x24"});
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    return;
  }
  pid_ = pid;
  std::string number;
  const auto deadline = Clock::now() + 10s;
  pollfd wait{ready[0], POLLIN, 0};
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
  static PrivateXServer server;
  return server;
}

void PrivateXServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitForExit(pid_, 3s, &status)) {
    kill(pid_, SIGKILL);
    WaitForExit(pid_, 3s, &status);
  }
  pid_ = -1;
}

bool Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid = Spawn(command);
  if (pid < 0) return false;
  int status = 0;
  if (!WaitForExit(pid, 5s, &status)) {
    kill(pid, SIGKILL);
    WaitForExit(pid, 1s, &status);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FocusedWindow::FocusedWindow() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0, 0, 0);
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display_, window_);
  // There is no window manager: the window is viewable once mapped, and
  // then it can take the focus itself.
  XEvent event;
  do {
    XNextEvent(display_, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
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
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      const KeySym keysym = XLookupKeysym(&event.xkey, 0);
      const bool released = event.type == KeyRelease;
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
