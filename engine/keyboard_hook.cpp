/*
 * Keeps at most one platform hook installed and turns each key it delivers into a synchronous
 * window message, whose handler's answer becomes the return value.
 */
#include "engine/keyboard_hook.hpp"

#include "engine/message_numbers.hpp"

namespace vantel::engine {

KeyboardHookProcedure::~KeyboardHookProcedure() { Unhook(); }

void KeyboardHookProcedure::SetPlatformHook(KeyboardHook* hook) {
  // Must come before the assignment: Unhook calls Remove through the old pointer.
  Unhook();
  platform_ = hook;
}

bool KeyboardHookProcedure::Hook() {
  if (hooked_) return true;
  hooked_ = platform_ != nullptr && platform_->Install(*this);
  return hooked_;
}

void KeyboardHookProcedure::Unhook() {
  if (!hooked_) return;
  platform_->Remove();
  hooked_ = false;
}

std::int32_t KeyboardHookProcedure::OnKey(std::int16_t code, std::uint16_t key, std::uint32_t data) {
  if (code < 0) return platform_->CallNext(code, key, data);
  // Bit 31 marks a release: 0xC0000001 gives KeyUp, 0x00000001 KeyDown.
  const bool released = (data & 0x80000000u) != 0;
  // Cleared before sending, so an earlier key's answer cannot swallow this one.
  key_used_.store(false, std::memory_order_relaxed);
  windows_.Send(notified_.keyboard.load(std::memory_order_relaxed),
                ToNumber(released ? WindowMessage::KeyUp : WindowMessage::KeyDown), key,
                static_cast<std::int32_t>(data));
  return key_used_.exchange(false, std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace vantel::engine
