#include "platform/hook/keyboard_hook.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/hook/key_map.hpp"
#include "platform/hook/x_connection.hpp"

namespace vantel::hook {
namespace {

using detail::XConnection;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNotDue = Clock::time_point::min();

// While a replayed key may still be down we look at the keyboard this often,
// so that its next press can be told apart from a repeat (its release went
// to the focused program, not to us).
constexpr int kReplayedKeyPollMs = 20;
// While the hook holds the keyboard, a release it somehow missed would leave
// the whole desktop without keyboard; this often it checks.
constexpr auto kHeldKeyPoll = 250ms;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Wakes the hook's thread out of poll() to end it.
class WakeEvent {
 public:
  WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeEvent() {
    if (fd_ >= 0) close(fd_);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  bool Valid() const noexcept { return fd_ >= 0; }
  int fd() const noexcept { return fd_; }
  void Signal() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
  }
  void Drain() const noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read_bytes = read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
};

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};
struct ModifierMapDeleter {
  void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};

KeycodeLayout ReadLayout(Display* display) {
  KeycodeLayout layout{};
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  min_keycode = std::max(min_keycode, static_cast<int>(kScanCodeToKeycode));
  max_keycode = std::min(max_keycode, static_cast<int>(kKeycodeCount) - 1);
  if (max_keycode < min_keycode) return layout;
  int per_keycode = 0;
  const std::unique_ptr<KeySym, XFreeDeleter> keysyms(
      XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1, &per_keycode));
  if (!keysyms || per_keycode < 1) return layout;
  for (int keycode = min_keycode; keycode <= max_keycode; ++keycode) {
    layout[static_cast<unsigned>(keycode)] =
        static_cast<std::uint32_t>(keysyms.get()[(keycode - min_keycode) * per_keycode]);
  }
  return layout;
}

// The modifier bit a key is bound to (0 when none).
unsigned ModifierOf(Display* display, const KeycodeLayout& layout, std::uint32_t keysym) {
  const std::unique_ptr<XModifierKeymap, ModifierMapDeleter> map(XGetModifierMapping(display));
  if (!map) return 0;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
      if (keycode != 0 && layout[keycode] == keysym) return 1u << modifier;
    }
  }
  return 0;
}

// Every combination of the modifiers a hooked key may come with: the ones
// the procedure judges (Shift, Control, Alt) and the locks, which must not
// keep a key from being hooked. A passive grab matches one exact set. The
// first combination is the empty one.
std::vector<unsigned> ModifierCombinations(Display* display, const KeycodeLayout& layout) {
  std::vector<unsigned> bits{ShiftMask, ControlMask, Mod1Mask, LockMask};
  for (const std::uint32_t lock : {std::uint32_t{XK_Num_Lock}, std::uint32_t{XK_Scroll_Lock}}) {
    const unsigned bit = ModifierOf(display, layout, lock);
    if (bit != 0 && std::ranges::find(bits, bit) == bits.end()) bits.push_back(bit);
  }
  std::vector<unsigned> combinations;
  for (unsigned subset = 0; subset < (1u << bits.size()); ++subset) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if ((subset & (1u << i)) != 0) mask |= bits[i];
    }
    combinations.push_back(mask);
  }
  return combinations;
}

}  // namespace

SessionEnvironment SessionEnvironment::FromProcess() {
  return {Environment("DISPLAY"), Environment("WAYLAND_DISPLAY"), Environment("XDG_SESSION_TYPE")};
}

bool SessionAllowsHook(const SessionEnvironment& session) {
  std::string type = session.session_type;
  std::ranges::transform(type, type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return !session.display.empty() && session.wayland_display.empty() && type != "wayland";
}

bool HookAvailable() { return SessionAllowsHook(SessionEnvironment::FromProcess()) && XConnection::Open() != nullptr; }

bool ScrollLockOn() {
  const auto connection = XConnection::Open();
  if (!connection) return false;
  const bool on = detail::ReadScrollLock(connection->display());
  return on && !connection->Broken();
}

bool FollowScrollLockPress() {
  const auto connection = XConnection::Open();
  if (!connection) return false;
  const bool on = detail::FollowScrollLockPress(connection->display());
  return on && !connection->Broken();
}

// The hook's thread and everything it owns. Only that thread touches the
// connection once it runs; the grabs are made before, by the installing
// thread.
class KeyboardHook::Worker {
 public:
  Worker(std::unique_ptr<XConnection> connection, HookProcedure procedure, std::vector<std::uint16_t> wanted)
      : connection_(std::move(connection)),
        display_(connection_->display()),
        root_(DefaultRootWindow(display_)),
        procedure_(std::move(procedure)),
        wanted_(std::move(wanted)) {}
  ~Worker() { Stop({}); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool Ready() const noexcept { return wake_.Valid(); }

  // (Re)grabs the wanted keys; true when at least one is hooked.
  bool GrabKeys();
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop(const std::function<void()>& serve);

  std::vector<std::uint16_t> HookedKeys() const {
    std::lock_guard lock(hooked_mutex_);
    return hooked_keys_;
  }

 private:
  // How the keyboard is held after a swallowed press.
  enum class Hold {
    kNone,      // not held: our passive grabs wait for the next hooked key
    kExplicit,  // held by our own keyboard grab until every held key is up
    kPassive,   // held by the grab the press set off, which ends with that key
  };

  void Run();
  void Dispatch(XEvent& event);
  void OnPress(const XKeyEvent& key);
  void OnRelease(const XKeyEvent& key);
  void HoldKeyboard(KeyCode pressed);
  // The passive grab ended with its key.
  void EndHold();
  // Lets go of the keyboard once no held key is down any more.
  void FinishHoldIfDone();
  // Forgets replayed keys that are up again and, with `check_held`, ends
  // held keys whose release was missed.
  void CheckKeysStillDown(bool check_held);
  void LookAfterWatchedKeys();
  int PollTimeoutMs() const;
  std::uint16_t VirtualKeyOf(KeyCode keycode) const;
  // Hands the key to the procedure; true when it was used.
  bool Offer(KeyCode keycode, bool key_up, bool was_down, unsigned state);

  std::unique_ptr<XConnection> connection_;
  Display* display_;
  Window root_;
  HookProcedure procedure_;
  std::vector<std::uint16_t> wanted_;

  // The hook's thread only (and the installing thread before it starts).
  KeycodeLayout layout_{};
  std::array<std::uint16_t, kKeycodeCount> grabbed_{};  // virtual key per grabbed keycode
  std::bitset<kKeycodeCount> held_;                     // swallowed presses not released yet
  std::bitset<kKeycodeCount> elsewhere_;                // replayed presses, maybe still down
  Hold hold_ = Hold::kNone;
  KeyCode passive_key_ = 0;
  Clock::time_point held_check_due_ = kNotDue;

  mutable std::mutex hooked_mutex_;
  std::vector<std::uint16_t> hooked_keys_;

  WakeEvent wake_;
  std::atomic<bool> stop_{false};
  std::mutex finished_mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
  std::thread thread_;
};

bool KeyboardHook::Worker::GrabKeys() {
  XUngrabKey(display_, AnyKey, AnyModifier, root_);
  grabbed_.fill(0);
  layout_ = ReadLayout(display_);
  // Holding a key then gives presses only, no release between them.
  XkbSetDetectableAutoRepeat(display_, True, nullptr);

  const std::vector<unsigned> combinations = ModifierCombinations(display_, layout_);
  const std::vector<KeyAssignment> keys = AssignKeycodes(layout_, wanted_);
  // The unmodified grab (the first combination) decides whether a key counts
  // as hooked; its request serial tells its failure apart from the others.
  std::vector<unsigned long> plain_serials;
  for (const KeyAssignment& key : keys) {
    plain_serials.push_back(NextRequest(display_));
    for (const unsigned modifiers : combinations) {
      XGrabKey(display_, key.keycode, modifiers, root_, False, GrabModeAsync, GrabModeSync);
    }
  }
  XSync(display_, False);
  const std::vector<unsigned long> failed = connection_->TakeFailedRequests();

  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (std::ranges::find(failed, plain_serials[i]) == failed.end()) {
      grabbed_[keys[i].keycode] = keys[i].virtual_key;
    } else {
      // Another program has this key; give back what we did get of it.
      XUngrabKey(display_, keys[i].keycode, AnyModifier, root_);
    }
  }
  XSync(display_, False);
  connection_->TakeFailedRequests();

  std::vector<std::uint16_t> hooked;
  for (const std::uint16_t vk : wanted_) {
    const bool grabbed = vk != 0 && std::ranges::find(grabbed_, vk) != grabbed_.end();
    if (grabbed && std::ranges::find(hooked, vk) == hooked.end()) hooked.push_back(vk);
  }
  std::lock_guard lock(hooked_mutex_);
  hooked_keys_ = std::move(hooked);
  return !hooked_keys_.empty() && !connection_->Broken();
}

void KeyboardHook::Worker::Stop(const std::function<void()>& serve) {
  if (!thread_.joinable()) return;
  stop_.store(true);
  wake_.Signal();
  if (serve) {
    std::unique_lock lock(finished_mutex_);
    while (!finished_) {
      lock.unlock();
      serve();
      lock.lock();
      finished_changed_.wait_for(lock, 1ms, [&] { return finished_; });
    }
  }
  thread_.join();
}

void KeyboardHook::Worker::Run() {
  std::array<pollfd, 2> watched{pollfd{ConnectionNumber(display_), POLLIN, 0}, pollfd{wake_.fd(), POLLIN, 0}};
  while (!connection_->Broken()) {
    // Every key that arrived is answered before stopping, so none is left
    // holding the keyboard.
    while (!connection_->Broken() && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      Dispatch(event);
    }
    FinishHoldIfDone();
    if (stop_.load() || connection_->Broken()) break;
    XFlush(display_);
    poll(watched.data(), watched.size(), PollTimeoutMs());
    if ((watched[1].revents & POLLIN) != 0) wake_.Drain();
    LookAfterWatchedKeys();
  }
  // Closing the connection ends every grab. It is done here because a
  // connection found broken can only be closed by the thread that found it.
  connection_.reset();
  std::lock_guard lock(finished_mutex_);
  finished_ = true;
  finished_changed_.notify_all();
}

void KeyboardHook::Worker::LookAfterWatchedKeys() {
  // A held key's release comes here, so it counts as lost only when it is
  // overdue: one interval after the hold began, then every interval. A
  // replayed key's release never comes here; the sooner it is noticed, the
  // better a quick second press is told from a repeat.
  const auto now = Clock::now();
  bool check_held = false;
  if (held_.none()) {
    held_check_due_ = kNotDue;
  } else if (held_check_due_ == kNotDue) {
    held_check_due_ = now + kHeldKeyPoll;
  } else if (now >= held_check_due_) {
    check_held = true;
    held_check_due_ = now + kHeldKeyPoll;
  }
  if (check_held || elsewhere_.any()) CheckKeysStillDown(check_held);
}

void KeyboardHook::Worker::Dispatch(XEvent& event) {
  switch (event.type) {
    case KeyPress:
      OnPress(event.xkey);
      break;
    case KeyRelease:
      OnRelease(event.xkey);
      break;
    case MappingNotify:
      // Another layout moves the keys: grab them where they are now.
      if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier) {
        XRefreshKeyboardMapping(&event.xmapping);
        GrabKeys();
      }
      break;
    default:
      break;
  }
}

void KeyboardHook::Worker::OnPress(const XKeyEvent& key) {
  const auto keycode = static_cast<KeyCode>(key.keycode);
  if (hold_ != Hold::kNone) {
    // Part of the hold: the key is ours whatever the procedure says.
    const bool was_down = held_.test(keycode) || elsewhere_.test(keycode);
    elsewhere_.reset(keycode);
    held_.set(keycode);
    Offer(keycode, false, was_down, key.state);
    return;
  }
  // One of our grabs went off and the keyboard waits for the answer.
  const bool was_down = elsewhere_.test(keycode);
  if (!Offer(keycode, false, was_down, key.state)) {
    XAllowEvents(display_, ReplayKeyboard, CurrentTime);
    elsewhere_.set(keycode);
    return;
  }
  elsewhere_.reset(keycode);
  held_.set(keycode);
  HoldKeyboard(keycode);
}

void KeyboardHook::Worker::OnRelease(const XKeyEvent& key) {
  const auto keycode = static_cast<KeyCode>(key.keycode);
  elsewhere_.reset(keycode);
  if (!held_.test(keycode)) return;  // its press went elsewhere
  held_.reset(keycode);
  Offer(keycode, true, true, key.state);
  if (hold_ == Hold::kPassive && keycode == passive_key_) EndHold();
}

void KeyboardHook::Worker::HoldKeyboard(KeyCode pressed) {
  // The grab the press set off would end with that key's release, and the
  // release of a key pressed after it would then go to the focused program:
  // a note left sounding. Our own grab lasts until every held key is up.
  if (XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
    hold_ = Hold::kExplicit;
    return;
  }
  XAllowEvents(display_, AsyncKeyboard, CurrentTime);
  hold_ = Hold::kPassive;
  passive_key_ = pressed;
}

void KeyboardHook::Worker::EndHold() {
  // The server ended the grab with that release; what is still held will be
  // released to the focused program, so let those notes end now.
  for (unsigned keycode = 0; keycode < kKeycodeCount; ++keycode) {
    if (held_.test(keycode)) Offer(static_cast<KeyCode>(keycode), true, true, 0);
  }
  held_.reset();
  hold_ = Hold::kNone;
}

void KeyboardHook::Worker::CheckKeysStillDown(bool check_held) {
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  const auto down = [&](unsigned keycode) { return (keys[keycode / 8] & (1 << (keycode % 8))) != 0; };
  for (unsigned keycode = 0; keycode < kKeycodeCount; ++keycode) {
    if (elsewhere_.test(keycode) && !down(keycode)) elsewhere_.reset(keycode);
    if (check_held && held_.test(keycode) && !down(keycode)) {
      held_.reset(keycode);
      Offer(static_cast<KeyCode>(keycode), true, true, 0);
    }
  }
  if (hold_ == Hold::kPassive && !held_.test(passive_key_)) EndHold();
}

void KeyboardHook::Worker::FinishHoldIfDone() {
  // Only once every key that has come in is dealt with: a press still
  // waiting here was made under the hold, and if it is used its release
  // must come here too.
  if (hold_ == Hold::kExplicit && held_.none()) {
    XUngrabKeyboard(display_, CurrentTime);
    hold_ = Hold::kNone;
  }
}

int KeyboardHook::Worker::PollTimeoutMs() const {
  if (elsewhere_.any()) return kReplayedKeyPollMs;
  if (held_.any()) return static_cast<int>(kHeldKeyPoll.count());
  return -1;
}

std::uint16_t KeyboardHook::Worker::VirtualKeyOf(KeyCode keycode) const {
  if (grabbed_[keycode] != 0) return grabbed_[keycode];
  // A key that reaches us only because the keyboard is held.
  const auto mapping = MappingForKeysym(layout_[keycode]);
  return mapping ? mapping->virtual_key : 0;
}

bool KeyboardHook::Worker::Offer(KeyCode keycode, bool key_up, bool was_down, unsigned state) {
  const std::uint16_t virtual_key = VirtualKeyOf(keycode);
  if (virtual_key == 0) return false;
  if (virtual_key == kVirtualKeyScrollLock && !key_up && !was_down) detail::FollowScrollLockPress(display_);
  KeyEvent event;
  event.virtual_key = virtual_key;
  event.key_up = key_up;
  event.shift = (state & ShiftMask) != 0;
  event.control = (state & ControlMask) != 0;
  event.alt = (state & Mod1Mask) != 0;
  // The PC scan code is where the key sits: keycode - 8.
  event.key_data = MakeKeyData(static_cast<std::uint8_t>(keycode - kScanCodeToKeycode), key_up, was_down, event.alt);
  try {
    return procedure_(event);
  } catch (...) {
    return false;
  }
}

KeyboardHook::KeyboardHook(Token, std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

KeyboardHook::~KeyboardHook() { Remove(); }

std::unique_ptr<KeyboardHook> KeyboardHook::Install(const std::vector<std::uint16_t>& virtual_keys,
                                                    HookProcedure procedure) {
  if (!procedure || virtual_keys.empty()) return nullptr;
  if (!SessionAllowsHook(SessionEnvironment::FromProcess())) return nullptr;
  auto connection = XConnection::Open();
  if (!connection) return nullptr;
  auto worker = std::make_unique<Worker>(std::move(connection), std::move(procedure), virtual_keys);
  if (!worker->Ready() || !worker->GrabKeys()) return nullptr;
  worker->Start();
  return std::make_unique<KeyboardHook>(Token{}, std::move(worker));
}

void KeyboardHook::Remove(const std::function<void()>& serve) {
  if (worker_) worker_->Stop(serve);
  worker_.reset();
}

std::vector<std::uint16_t> KeyboardHook::HookedKeys() const {
  return worker_ ? worker_->HookedKeys() : std::vector<std::uint16_t>{};
}

}  // namespace vantel::hook
