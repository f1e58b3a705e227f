#pragma once
// The MIDI engine: one object holding the output layer, the input callback,
// the keyboard hook, the effect scheduler and the three real-time effects
// with their note entry, over the services it is given.
// The shared library keeps one of these bound to the platform; tests make
// their own with a manual clock and recording devices.

#include <cstdint>

#include "engine/arpeggiator.hpp"
#include "engine/chord_effect.hpp"
#include "engine/effect_router.hpp"
#include "engine/effect_scheduler.hpp"
#include "engine/effect_switches.hpp"
#include "engine/input_handler.hpp"
#include "engine/keyboard_hook.hpp"
#include "engine/output_layer.hpp"
#include "engine/pseudo_echo.hpp"
#include "engine/services.hpp"

namespace vantel::engine {

// Enough for dozens of held notes each turned into the largest runs of
// chord notes with every one of them echoed; 16 bytes an event, 1 MiB.
inline constexpr std::uint32_t kDefaultEventPoolCapacity = 65536;

struct EngineServices {
  MidiSystem& midi;
  const Clock& clock;
  WindowMessages& windows;
  TimerService& timer;
  std::uint32_t event_pool_capacity = kDefaultEventPoolCapacity;
};

class Engine {
 public:
  explicit Engine(const EngineServices& services);
  // Stops the timer (flushing the queues), removes the hook, closes the
  // output.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  OutputLayer& Output() noexcept { return output_; }
  InputHandler& Input() noexcept { return input_; }
  KeyboardHookProcedure& Keyboard() noexcept { return keyboard_; }
  EffectScheduler& Scheduler() noexcept { return scheduler_; }
  EffectSwitches& Switches() noexcept { return switches_; }
  NotifiedWindows& Windows() noexcept { return windows_; }
  PseudoEcho& Echo() noexcept { return echo_; }
  ChordEffect& Chords() noexcept { return chords_; }
  Arpeggiator& Arpeggio() noexcept { return arpeggiator_; }
  // FXNOTEIN and the effects' switches.
  EffectRouter& Effects() noexcept { return effects_; }

 private:
  // In this order: whatever is destroyed first may still send through the
  // output layer.
  EffectSwitches switches_;
  NotifiedWindows windows_;
  OutputLayer output_;
  InputHandler input_;
  KeyboardHookProcedure keyboard_;
  EffectScheduler scheduler_;
  PseudoEcho echo_;
  ChordEffect chords_;
  Arpeggiator arpeggiator_;
  EffectRouter effects_;
};

}  // namespace vantel::engine
