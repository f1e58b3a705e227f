#include "engine/engine.hpp"

namespace vantel::engine {

Engine::Engine(const EngineServices& services)
    : output_(services.midi),
      input_(output_, services.windows, windows_, switches_),
      keyboard_(services.windows, windows_),
      scheduler_(output_, services.clock, services.timer, switches_, services.event_pool_capacity) {}

}  // namespace vantel::engine
