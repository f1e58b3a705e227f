#pragma once
// The MIDI input callback (MIDIHANDLER) and the windows the engine notifies.
//
// Every incoming short message is redirected, split, shifted and given its
// velocity override here, on the MIDI backend's thread; notes are played at
// once through the output layer and the processed message is posted to the
// main window, which does everything else. Long input goes into the input
// component's ring buffer. The callback reads only atomics, the output's
// send path and the post service: it never waits and never allocates.

#include <atomic>
#include <cstdint>

#include "engine/effect_switches.hpp"
#include "engine/input_params.hpp"
#include "engine/output_layer.hpp"
#include "engine/services.hpp"

namespace vantel::engine {

// The windows the program registered with the engine.
struct NotifiedWindows {
  std::atomic<std::uint16_t> main{0};      // MidiInNotify for every processed input message
  std::atomic<std::uint16_t> recorder{0};  // RecordNoteNotify for every recorded note
  std::atomic<std::uint16_t> keyboard{0};  // key-down and key-up from the keyboard hook
};

class InputHandler {
 public:
  InputHandler(OutputLayer& output, WindowMessages& windows, const NotifiedWindows& notified,
               const EffectSwitches& switches) noexcept
      : output_(output), windows_(windows), notified_(notified), switches_(switches) {}

  void SetParams(const InputParams& params) noexcept;

  // The callback itself, with the device's message number and parameters.
  void Handle(std::uint16_t device, std::uint16_t message, std::uintptr_t instance,
              std::uintptr_t param1, std::uintptr_t param2) noexcept;

 private:
  struct Settings {
    std::atomic<std::int8_t> output_channel{0};
    std::atomic<std::int8_t> upper_channel{0};
    std::atomic<std::int8_t> lower_channel{0};
    std::atomic<std::int8_t> split_point{0};
    std::atomic<std::int8_t> upper_velocity{0};
    std::atomic<std::int8_t> lower_velocity{0};
    std::atomic<std::int8_t> upper_shift{0};
    std::atomic<std::int8_t> lower_shift{0};
  };

  void ProcessShort(std::uint32_t message) noexcept;
  void QueueLong(std::uintptr_t instance, std::uintptr_t header, std::uintptr_t time) noexcept;
  void Notify(std::uint32_t message) noexcept;

  OutputLayer& output_;
  WindowMessages& windows_;
  const NotifiedWindows& notified_;
  const EffectSwitches& switches_;
  Settings settings_;
};

}  // namespace vantel::engine
