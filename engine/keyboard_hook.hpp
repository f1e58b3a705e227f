#pragma once
// The engine's system-wide keyboard hook: while the program is not the
// active application, the platform's hook hands every key to this
// procedure, which sends it synchronously to the keyboard window; the
// window says with KEYWASUSED, while it handles the key, whether the key
// played a note, and a used key is swallowed.

#include <atomic>
#include <cstdint>

#include "engine/input_handler.hpp"
#include "engine/services.hpp"

namespace vantel::engine {

class KeyboardHookProcedure final : public KeyProcedure {
 public:
  KeyboardHookProcedure(WindowMessages& windows, const NotifiedWindows& notified) noexcept
      : windows_(windows), notified_(notified) {}
  ~KeyboardHookProcedure() override;
  KeyboardHookProcedure(const KeyboardHookProcedure&) = delete;
  KeyboardHookProcedure& operator=(const KeyboardHookProcedure&) = delete;

  // The platform's hook; nullptr for none (then Hook fails). Removes the
  // hook installed through the previous one.
  void SetPlatformHook(KeyboardHook* hook);

  // HOOKKEYB: true when the hook is installed. A second call while it is
  // installed keeps the one hook (a second hook would hand every key to the
  // keyboard window twice, and only one could ever be removed).
  bool Hook();
  // UNHOOKKEYB: removes the hook if one is installed.
  void Unhook();
  bool IsHooked() const noexcept { return hooked_; }

  // KEYWASUSED.
  void KeyWasUsed(bool used) noexcept { key_used_.store(used, std::memory_order_relaxed); }

  std::int32_t OnKey(std::int16_t code, std::uint16_t key, std::uint32_t data) override;

 private:
  WindowMessages& windows_;
  const NotifiedWindows& notified_;
  KeyboardHook* platform_ = nullptr;  // window code only
  bool hooked_ = false;               // window code only
  // Set and read within one call of the procedure, on the hook's thread, by
  // the keyboard window it sends to; atomic because that window's thread
  // may be another one.
  std::atomic<bool> key_used_{false};
};

}  // namespace vantel::engine
