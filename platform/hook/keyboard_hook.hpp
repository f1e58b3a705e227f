#pragma once
// The system-wide keyboard hook on X11: while the program is not the active
// application, its keys keep playing. Each hooked key is grabbed on the root
// window in synchronous mode, so the X server holds the keyboard still while
// the hook procedure decides about the key: a key the procedure marks used is
// swallowed, any other is replayed to the program that has the focus as if
// nothing had been in the way.
//
// What the procedure sees:
// - every press of a hooked key, with or without Shift, Control or Alt, and
//   regardless of Caps Lock, Num Lock and a Scroll Lock bound to a modifier
//   (other modifiers, such as the Super key, are left to the desktop);
// - the release of every key whose press it swallowed. From a swallowed
//   press until the last swallowed key is released the hook holds the whole
//   keyboard, so releases of overlapping keys (legato) still come here; keys
//   pressed in that time (those of key_map.hpp) are offered to the procedure
//   as well, and no key then reaches the focused program, whatever the
//   procedure answers;
// - not the release of a replayed key: that belongs to the focused program.
// Repeats from holding a key arrive as presses with the previous-state bit
// (30) of the key data set. For a replayed key the hook learns of its
// release by looking at the keyboard every 20 ms, so a second press within
// that time of the release may count as a repeat.
//
// Scroll Lock: the usual X keyboard maps leave the Scroll Lock light alone.
// Where they do, the hook turns the light over itself on every first press of
// Scroll Lock it sees (before the procedure runs), so Scroll Lock toggles as
// on a PC and ScrollLockOn reads the toggle.
//
// Refused (Install gives nullptr) in a Wayland session, where grabs through
// XWayland would only see X programs, and without a reachable X display.
//
// Threads: the hook runs on a thread of its own with its own connection to
// the X server; the procedure is called there, synchronously, one key at a
// time. The keyboard stays frozen for the whole desktop until it returns, so
// it must answer promptly.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantel::hook {

struct KeyEvent {
  std::uint16_t virtual_key = 0;  // see key_map.hpp
  std::uint32_t key_data = 0;     // MakeKeyData: scan code, previous state, transition
  bool key_up = false;
  // Modifiers held when the key went down or up.
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// Returns true when the key was used (it is then swallowed). Called on the
// hook's thread; an exception counts as "not used".
using HookProcedure = std::function<bool(const KeyEvent&)>;

// What decides whether this session can be hooked.
struct SessionEnvironment {
  std::string display;          // $DISPLAY
  std::string wayland_display;  // $WAYLAND_DISPLAY
  std::string session_type;     // $XDG_SESSION_TYPE
  static SessionEnvironment FromProcess();
};

// True for an X display outside a Wayland session.
bool SessionAllowsHook(const SessionEnvironment& session);

// True when the session allows the hook and its X server answers.
bool HookAvailable();

class KeyboardHook {
 public:
  // Grabs the keys carrying the given virtual keys (see key_map.hpp; Shift
  // is better left out: every press of it would stop the keyboard for a
  // moment) and starts the hook. Keys another program has grabbed already
  // are left out; nullptr when none could be hooked, when the procedure is
  // empty, or when the session is refused.
  static std::unique_ptr<KeyboardHook> Install(const std::vector<std::uint16_t>& virtual_keys, HookProcedure procedure);

  ~KeyboardHook();  // Remove()
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // Releases every grab and ends the hook's thread; returns once a procedure
  // call in progress has finished. A procedure may be waiting for the very
  // thread that removes the hook (it sends the key to a window of that
  // thread): `serve` is then called over and over while waiting, to answer
  // it. Not to be called from inside the procedure. Later calls do nothing.
  void Remove(const std::function<void()>& serve = {});

  // The virtual keys actually grabbed, in the order asked for.
  std::vector<std::uint16_t> HookedKeys() const;

 private:
  class Worker;
  // Only Install makes hooks.
  struct Token {
    explicit Token() = default;
  };

 public:
  KeyboardHook(Token, std::unique_ptr<Worker> worker);

 private:
  std::unique_ptr<Worker> worker_;
};

// Whether Scroll Lock is toggled on (the Scroll Lock light); false without
// an X display.
bool ScrollLockOn();

// For a program that sees a first press of Scroll Lock itself (while it has
// the focus and no hook is installed; the hook follows the presses it sees
// on its own): toggles the light where the keyboard map does not (see
// above). Returns the state after the press.
bool FollowScrollLockPress();

}  // namespace vantel::hook
