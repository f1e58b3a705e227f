// libnotevia.so's keyboard hook on X11: HOOKKEYB grabs the keys of the PC's
// alphanumeric block (every key the platform hook knows but Shift, whose
// every press would stop the keyboard for a moment) and Scroll Lock, and
// hands each one to the engine's hook procedure, which sends it to the
// keyboard window.

#include <memory>
#include <vector>

#include "engine/engine.hpp"
#include "engine/library_binding.hpp"
#include "engine/services.hpp"
#include "platform/hook/key_map.hpp"
#include "platform/hook/keyboard_hook.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::engine {
namespace {

std::vector<std::uint16_t> HookedVirtualKeys() {
  std::vector<std::uint16_t> keys;
  for (const hook::KeyMapping& mapping : hook::KeyMappings()) {
    if (mapping.virtual_key != hook::kVirtualKeyShift) keys.push_back(mapping.virtual_key);
  }
  return keys;
}

class X11KeyboardHook final : public KeyboardHook {
 public:
  bool Install(KeyProcedure& procedure) override {
    hook_ = hook::KeyboardHook::Install(HookedVirtualKeys(), [&procedure](const hook::KeyEvent& key) {
      return procedure.OnKey(0, key.virtual_key, key.key_data) != 0;
    });
    return hook_ != nullptr;
  }

  void Remove() override {
    if (hook_ == nullptr) return;
    // The procedure may be waiting in a send to the keyboard window, whose
    // thread is the one removing the hook: answer it while waiting.
    hook_->Remove([] { win::Pump(LibraryEngine().Windows().keyboard.load()); });
    hook_.reset();
  }

  // Keys the procedure does not take are replayed by the X server itself.
  std::int32_t CallNext(std::int16_t, std::uint16_t, std::uint32_t) override { return 0; }

 private:
  std::unique_ptr<hook::KeyboardHook> hook_;
};

X11KeyboardHook& TheHook() {
  // Never destroyed: the engine may still remove it while the library goes.
  static X11KeyboardHook* const hook = new X11KeyboardHook;
  return *hook;
}

[[maybe_unused]] const bool kHookBound = (SetKeyboardHook(&TheHook()), true);

}  // namespace
}  // namespace vantel::engine
