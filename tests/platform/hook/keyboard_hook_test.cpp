#include "platform/hook/keyboard_hook.hpp"

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/hook/key_map.hpp"
#include "tests/platform/hook/x_test_session.hpp"

namespace vantel::hook {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FocusedWindow;
using testing::PrivateXServer;
using testing::ScopedEnvironment;
using testing::Xdotool;

constexpr std::uint16_t kQ = 'Q';
constexpr std::uint16_t kW = 'W';

TEST(SessionTest, AllowsOnlyAnXDisplayOutsideWayland) {
  struct Case {
    SessionEnvironment session;
    bool allowed;
  };
  const Case cases[] = {
      {{":0", "", ""}, true},           {{":0", "", "x11"}, true},
      {{"", "", "x11"}, false},         {{":0", "wayland-0", "wayland"}, false},  // XWayland
      {{":0", "wayland-0", ""}, false}, {{":0", "", "Wayland"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SessionAllowsHook(c.session), c.allowed)
        << c.session.display << "|" << c.session.wayland_display << "|" << c.session.session_type;
  }
}

TEST(SessionTest, WithoutAReachableDisplayNothingIsHookedOrRead) {
  // No display at all, and one where no server answers.
  for (const std::optional<std::string>& name : {std::optional<std::string>(), std::optional<std::string>(":9876")}) {
    const ScopedEnvironment display("DISPLAY", name);
    EXPECT_FALSE(HookAvailable());
    EXPECT_EQ(KeyboardHook::Install({kQ}, [](const KeyEvent&) { return true; }), nullptr);
    EXPECT_FALSE(ScrollLockOn());
  }
}

// Collects what the hook hands to its procedure, on the hook's thread.
class Recorder {
 public:
  HookProcedure Procedure(std::function<bool(const KeyEvent&)> verdict) {
    return [this, verdict = std::move(verdict)](const KeyEvent& event) {
      const bool used = verdict(event);
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
      return used;
    };
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // The events, once at least `count` have come (or after five seconds).
  std::vector<KeyEvent> WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<KeyEvent> events_;
};

struct Seen {
  std::uint16_t virtual_key;
  std::uint32_t key_data;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << std::hex << "{0x" << seen.virtual_key << ", 0x" << seen.key_data << "}";
}

std::vector<Seen> Keys(const std::vector<KeyEvent>& events) {
  std::vector<Seen> keys;
  for (const KeyEvent& event : events) keys.push_back({event.virtual_key, event.key_data});
  return keys;
}

// Each test types on a private Xvfb into a window of another client that
// has the focus.
class KeyboardHookX : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateXServer& server = PrivateXServer::Shared();
    if (!server.Running()) GTEST_SKIP() << "no Xvfb to run an X server";
    if (!testing::ProgramOnPath("xdotool")) GTEST_SKIP() << "no xdotool to type with";
    display_.emplace("DISPLAY", server.display());
    wayland_.emplace("WAYLAND_DISPLAY", std::nullopt);
    session_.emplace("XDG_SESSION_TYPE", "x11");
    window_.emplace();
    ASSERT_TRUE(window_->Ready());
  }

  FocusedWindow& window() { return *window_; }

  // The class's optionals end in reverse order: the window before the
  // environment is put back.
  std::optional<ScopedEnvironment> display_, wayland_, session_;
  std::optional<FocusedWindow> window_;
};

TEST_F(KeyboardHookX, SwallowsUsedKeysAndReplaysTheOthersToTheFocusedProgram) {
  Recorder recorder;
  auto hook =
      KeyboardHook::Install({kQ, kW}, recorder.Procedure([](const KeyEvent& e) { return e.virtual_key == kQ; }));
  ASSERT_NE(hook, nullptr);
  EXPECT_THAT(hook->HookedKeys(), ElementsAre(kQ, kW));

  ASSERT_TRUE(Xdotool({"key", "q", "w", "Return"}));
  ASSERT_TRUE(window().WaitForPress(XK_Return));
  EXPECT_THAT(window().PressedKeysyms(), ElementsAre(XK_w, XK_Return));
  EXPECT_THAT(window().ReleasedKeysyms(), ElementsAre(XK_w));
  // The release of the replayed W belongs to the focused program alone.
  EXPECT_THAT(Keys(recorder.WaitFor(3)), ElementsAre(Seen{kQ, 0x00100001}, Seen{kQ, 0xC0100001}, Seen{kW, 0x00110001}));
}

TEST_F(KeyboardHookX, KeysWithShiftControlAndTheLocksReachTheProcedure) {
  Recorder recorder;
  auto hook = KeyboardHook::Install({kQ}, recorder.Procedure([](const KeyEvent& e) { return !e.shift; }));
  ASSERT_NE(hook, nullptr);

  ASSERT_TRUE(Xdotool({"key", "shift+q", "ctrl+q", "Num_Lock", "Caps_Lock", "q", "Caps_Lock", "Num_Lock", "Return"}));
  ASSERT_TRUE(window().WaitForPress(XK_Return));
  EXPECT_THAT(window().PressedKeysyms(), ElementsAre(XK_Shift_L, XK_q, XK_Control_L, XK_Num_Lock, XK_Caps_Lock,
                                                     XK_Caps_Lock, XK_Num_Lock, XK_Return));
  EXPECT_NE(window().presses()[1].state & ShiftMask, 0u);

  const std::vector<KeyEvent> events = recorder.WaitFor(5);
  ASSERT_EQ(events.size(), 5u);  // shift+q down; ctrl+q down, up; q down, up
  EXPECT_TRUE(events[0].shift);
  EXPECT_TRUE(events[1].control);
  EXPECT_FALSE(events[3].shift || events[3].control || events[3].alt);
}

TEST_F(KeyboardHookX, OverlappingKeysAreAllReleasedToTheHookBeforeTheKeyboardIsFree) {
  Recorder recorder;
  auto hook = KeyboardHook::Install({kQ, kW}, recorder.Procedure([](const KeyEvent&) { return true; }));
  ASSERT_NE(hook, nullptr);

  // Legato: W goes down before Q comes up, so the grab Q set off alone
  // would hand W's release to the focused program.
  ASSERT_TRUE(Xdotool({"keydown", "q", "keydown", "w", "keyup", "q", "keyup", "w", "key", "Return"}));
  ASSERT_TRUE(window().WaitForPress(XK_Return));
  EXPECT_THAT(window().PressedKeysyms(), ElementsAre(XK_Return));
  EXPECT_THAT(window().ReleasedKeysyms(), ::testing::IsEmpty());
  EXPECT_THAT(Keys(recorder.WaitFor(4)),
              ElementsAre(Seen{kQ, 0x00100001}, Seen{kW, 0x00110001}, Seen{kQ, 0xC0100001}, Seen{kW, 0xC0110001}));
}

TEST_F(KeyboardHookX, HeldKeysRepeatWithThePreviousStateSet) {
  // Quick repeats on this private server: 60 ms before the first, then every 20 ms.
  ASSERT_TRUE(window().SetAutoRepeat(60, 20));
  Recorder recorder;
  auto hook =
      KeyboardHook::Install({kQ, kW}, recorder.Procedure([](const KeyEvent& e) { return e.virtual_key == kQ; }));
  ASSERT_NE(hook, nullptr);

  // W is replayed, so its repeats are told apart without ever seeing its
  // release; Q is swallowed and held by the hook.
  for (const char* key : {"w", "q"}) {
    ASSERT_TRUE(Xdotool({"keydown", key}));
    recorder.WaitFor(recorder.Count() + 3);
    ASSERT_TRUE(Xdotool({"keyup", key}));
  }
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(window().WaitForPress(XK_Return));
  window().RestoreAutoRepeat();
  const std::vector<KeyEvent> events = recorder.WaitFor(0);
  for (const std::uint16_t vk : {kW, kQ}) {
    std::vector<bool> previous_state;
    for (const KeyEvent& e : events) {
      if (e.virtual_key == vk && !e.key_up) previous_state.push_back((e.key_data & (1u << 30)) != 0);
    }
    ASSERT_GE(previous_state.size(), 3u) << vk;
    EXPECT_FALSE(previous_state.front()) << vk;
    EXPECT_EQ(std::count(previous_state.begin(), previous_state.end(), false), 1) << vk;
  }
}

TEST_F(KeyboardHookX, ScrollLockTogglesAndIsReadInsideTheProcedure) {
  std::atomic<int> presses{0};
  std::atomic<bool> seen_on{false};
  auto hook = KeyboardHook::Install({kVirtualKeyScrollLock}, [&](const KeyEvent& e) {
    if (!e.key_up) {
      seen_on = ScrollLockOn();
      ++presses;
    }
    return false;  // the other program gets Scroll Lock as well
  });
  ASSERT_NE(hook, nullptr);
  const bool before = ScrollLockOn();

  for (int press = 1; press <= 2; ++press) {
    ASSERT_TRUE(Xdotool({"key", "Scroll_Lock", "Return"}));
    ASSERT_TRUE(window().WaitForPress(XK_Return));
    ASSERT_EQ(presses.load(), press);
    const bool expected = press == 1 ? !before : before;
    EXPECT_EQ(seen_on.load(), expected);
    EXPECT_EQ(ScrollLockOn(), expected);
  }
  EXPECT_THAT(window().PressedKeysyms(), ElementsAre(XK_Scroll_Lock, XK_Return, XK_Scroll_Lock, XK_Return));
}

TEST_F(KeyboardHookX, KeysAnotherProgramHasGrabbedAreLeftOut) {
  Display* other = window().display();
  const KeyCode q = XKeysymToKeycode(other, XK_q);
  XGrabKey(other, q, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto hook = KeyboardHook::Install({kQ, kW}, [](const KeyEvent&) { return true; });
  ASSERT_NE(hook, nullptr);
  EXPECT_THAT(hook->HookedKeys(), ElementsAre(kW));
  EXPECT_EQ(KeyboardHook::Install({kQ}, [](const KeyEvent&) { return true; }), nullptr);

  XUngrabKey(other, q, 0, DefaultRootWindow(other));
  XSync(other, False);
}

TEST_F(KeyboardHookX, IsRefusedInAWaylandSessionEvenWithAWorkingDisplay) {
  auto fine = KeyboardHook::Install({kQ}, [](const KeyEvent&) { return true; });
  EXPECT_NE(fine, nullptr);
  fine.reset();
  {
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(HookAvailable());
    EXPECT_EQ(KeyboardHook::Install({kQ}, [](const KeyEvent&) { return true; }), nullptr);
  }
  const ScopedEnvironment session("XDG_SESSION_TYPE", "wayland");
  EXPECT_EQ(KeyboardHook::Install({kQ}, [](const KeyEvent&) { return true; }), nullptr);
}

TEST_F(KeyboardHookX, RemoveServesAProcedureThatWaitsForTheRemovingThread) {
  std::atomic<bool> entered{false};
  std::atomic<bool> served{false};
  auto hook = KeyboardHook::Install({kQ}, [&](const KeyEvent&) {
    entered = true;
    // Like a key sent to a window of the thread that is removing the hook.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!served && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return true;
  });
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(Xdotool({"keydown", "q"}));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!entered && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(entered);

  hook->Remove([&] { served = true; });
  EXPECT_TRUE(served);
  // Nothing of the hook is left holding the keyboard.
  ASSERT_TRUE(Xdotool({"keyup", "q", "key", "Return"}));
  EXPECT_TRUE(window().WaitForPress(XK_Return));
}

TEST_F(KeyboardHookX, OutlivesItsXServer) {
  PrivateXServer doomed;
  ASSERT_TRUE(doomed.Running());
  const ScopedEnvironment display("DISPLAY", doomed.display());
  auto hook = KeyboardHook::Install({kQ}, [](const KeyEvent&) { return true; });
  ASSERT_NE(hook, nullptr);
  doomed.Stop();
  // Xlib's default would have ended the process; the hook's thread ends
  // instead, and removing the hook neither hangs nor touches the lost
  // connection. (The display number may already serve another test's server.)
  hook->Remove();
  EXPECT_TRUE(hook->HookedKeys().empty());
}

}  // namespace
}  // namespace vantel::hook
