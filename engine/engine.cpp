/*
 * Builds the engine's parts over the given services, connects the effects to the scheduler's tick,
 * and disconnects them again before any part is destroyed.
 */
#include "engine/engine.hpp"

namespace vantel::engine {

Engine::Engine(const EngineServices& services)
    : output_(services.midi),
      input_(output_, services.windows, windows_, switches_),
      keyboard_(services.windows, windows_),
      scheduler_(output_, services.clock, services.timer, switches_, services.event_pool_capacity),
      echo_(scheduler_, output_),
      chords_(scheduler_, switches_, echo_, services.windows, windows_),
      arpeggiator_(scheduler_, switches_, echo_),
      effects_(scheduler_, switches_, echo_, chords_, arpeggiator_) {
  scheduler_.SetTickSteps(&effects_);
}

Engine::~Engine() {
  // No tick may reach the effects once they begin to go.
  scheduler_.KillTimer();
  // The scheduler is destroyed after the effects and its destructor flushes once more, so by then
  // it must no longer point to them.
  scheduler_.SetTickSteps(nullptr);
}

}  // namespace vantel::engine
