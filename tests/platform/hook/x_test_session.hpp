#pragma once
// What the hook's tests need of X: a private Xvfb per test process (never the
// user's desktop, and never a display shared with the other test processes
// that CTest runs at the same time), a small window of another client that
// has the focus and records the keys it gets, and xdotool to type.

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.hpp"

namespace vantel::hook::testing {

// Sets an environment variable (or unsets it for nullopt) for its lifetime.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

using vantel::test::ProgramOnPath;

// An Xvfb on a display number of its own choosing; not running when Xvfb is
// missing or does not come up.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // One server for all tests of this process.
  static PrivateXServer& Shared();

  bool Running() const { return server_.has_value(); }
  const std::string& display() const { return display_; }
  void Stop();

 private:
  std::optional<vantel::test::ChildProcess> server_;
  std::string display_;
};

// Runs xdotool with the arguments against $DISPLAY; true when it succeeded.
bool Xdotool(const std::vector<std::string>& arguments);

struct SeenKey {
  KeySym keysym = 0;  // unshifted
  unsigned state = 0;
  bool released = false;
};

// A mapped top-level window of its own connection, holding the focus.
class FocusedWindow {
 public:
  FocusedWindow();
  ~FocusedWindow();
  FocusedWindow(const FocusedWindow&) = delete;
  FocusedWindow& operator=(const FocusedWindow&) = delete;

  bool Ready() const { return ready_; }
  // Sets the server's key repeat (for the whole, private, server) until
  // RestoreAutoRepeat or the end of the window.
  bool SetAutoRepeat(unsigned delay_ms, unsigned interval_ms);
  void RestoreAutoRepeat();
  Display* display() const { return display_; }
  // Collects key events until a press of `marker` arrives (true) or the
  // time is up (false). Typing the marker after the keys under test proves
  // that the server has dealt with all of them.
  bool WaitForPress(KeySym marker, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::vector<KeySym> PressedKeysyms() const { return Keysyms(false); }
  std::vector<KeySym> ReleasedKeysyms() const { return Keysyms(true); }
  // Presses only, in order.
  std::vector<SeenKey> presses() const;

 private:
  std::vector<KeySym> Keysyms(bool released) const;
  Display* display_ = nullptr;
  Window window_ = 0;
  bool ready_ = false;
  std::optional<std::pair<unsigned, unsigned>> saved_repeat_;
  std::vector<SeenKey> seen_;
};

}  // namespace vantel::hook::testing
