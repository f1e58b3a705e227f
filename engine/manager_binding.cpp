// libnotevia.so holds the synthesizer-manager bridge: the output layer's
// manager route is the bridge's send call, bound when the library loads.

#include "bridge/notevia_bridge.h"
#include "engine/library_binding.hpp"

namespace {

[[maybe_unused]] const bool kManagerRouteBound = (vantel::engine::SetManagerRoute(&AWESENDMIDI), true);

}  // namespace
