#pragma once
// How the other parts linked into libnotevia.so reach its one engine: the
// manager bridge hands over its send call, the platform's keyboard hook
// offers itself to HOOKKEYB. Not exported from the library.

#include <cstdint>

#include "engine/services.hpp"

namespace vantel::engine {

class Engine;

// The bridge's AWESENDMIDI.
using ManagerSendFunction = void (*)(std::int16_t high_word, std::int16_t low_word);

// Routes the manager route's messages to `send`; nullptr for none (they are
// then lost). Once this returns, the previous function is no longer called.
void SetManagerRoute(ManagerSendFunction send) noexcept;

// The hook HOOKKEYB installs; nullptr for none (HOOKKEYB then fails). Removes
// the hook installed through the previous one. The caller keeps the hook
// alive while it is set.
void SetKeyboardHook(KeyboardHook* hook);

// The library's engine, made when the library is loaded.
Engine& LibraryEngine();

}  // namespace vantel::engine
