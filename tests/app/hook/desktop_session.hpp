#pragma once
// A small desktop of its own for running the program as a user does: a
// private Xvfb (never the user's display), child processes that end with
// the test, another X client that holds the focus and records the keys it
// gets, and xdotool to type with.

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.hpp"

namespace vantel::shell::hook_testing {

using vantel::test::ProgramOnPath;
bool Executable(const std::filesystem::path& file);

using EnvironmentChanges = vantel::test::EnvironmentChanges;

// A child process that is stopped when the object ends: SIGTERM, a wait,
// then SIGKILL. It also gets SIGTERM should the test process die first.
class ChildProcess : public vantel::test::ChildProcess {
 public:
  enum class Output { Discard, Pipe };
  // This process's environment with `environment` applied. Standard output
  // goes to a pipe (Pipe) or nowhere; standard error to `log_file` when
  // given, else nowhere. `inherited_fd` stays open in the child (for Xvfb's
  // -displayfd).
  ChildProcess(std::vector<std::string> command, const EnvironmentChanges& environment,
               Output output = Output::Discard, const std::filesystem::path& log_file = {}, int inherited_fd = -1);

  // The read end of its standard output (Output::Pipe), else -1.
  int output() const { return output_fd(); }
};

// Lines written to a pipe, read without blocking longer than asked.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // Reads until a line from number `from` on satisfies `wanted` or the
  // time is up; every line read stays in lines().
  template <typename Predicate>
  bool WaitForLine(std::size_t from, Predicate wanted, std::chrono::milliseconds timeout);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Reads what is there, waiting at most `timeout` for something; false at
  // the end of the pipe or the time.
  bool ReadSome(std::chrono::milliseconds timeout);
  int fd_;
  std::string partial_;
  std::vector<std::string> lines_;
};

// An Xvfb on a display number of its own choosing; not Running() when Xvfb
// is missing or does not come up.
class PrivateXServer {
 public:
  PrivateXServer();
  bool Running() const { return server_.has_value(); }
  const std::string& display() const { return display_; }

 private:
  std::optional<ChildProcess> server_;
  std::string display_;
};

// Runs xdotool with the arguments against `display`; true when it succeeded.
bool Xdotool(const std::string& display, const std::vector<std::string>& arguments);

// A mapped top-level window of its own connection, the "other program".
class OtherClient {
 public:
  explicit OtherClient(const std::string& display);
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  bool Ready() const { return ready_; }
  Display* display() const { return display_; }
  // Gives the input focus to `window`, as a window manager would on a click.
  bool GiveFocusTo(Window window);
  bool TakeFocus() { return GiveFocusTo(window_); }
  // Collects key presses until one of `marker` arrives (true) or the time
  // is up. Typing the marker after the keys under test proves that the
  // server has dealt with all of them.
  bool WaitForPress(KeySym marker, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The unshifted keysyms of every press so far, in order.
  const std::vector<KeySym>& presses() const { return presses_; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  bool ready_ = false;
  std::vector<KeySym> presses_;
};

// The keyboard's Scroll Lock light.
bool ScrollLockLit(Display* display);

// The viewable top-level window of class `window_class` that is not a
// splash screen, once there is one.
std::optional<Window> WaitForTopLevel(Display* display, const std::string& window_class,
                                      std::chrono::milliseconds timeout);

// ---- template ----------------------------------------------------------------

template <typename Predicate>
bool LineReader::WaitForLine(std::size_t from, Predicate wanted, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t checked = from;
  for (;;) {
    for (; checked < lines_.size(); ++checked) {
      if (wanted(lines_[checked])) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) {
      for (; checked < lines_.size(); ++checked) {
        if (wanted(lines_[checked])) return true;
      }
      return false;
    }
  }
}

}  // namespace vantel::shell::hook_testing
