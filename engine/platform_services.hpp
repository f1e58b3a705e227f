#pragma once
// The engine's services bound to the platform layer: the monotonic
// millisecond clock, the numbered MIDI devices and the periodic timer of
// platform/mm, and the window messages of platform/win.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/services.hpp"
#include "platform/mm/timer.hpp"

namespace vantel::engine {

class PlatformClock final : public Clock {
 public:
  std::uint32_t Milliseconds() const noexcept override;
};

class PlatformMidi final : public MidiSystem {
 public:
  std::uint16_t OutputCount() override;
  std::uint16_t InputCount() override;
  std::optional<OutputCapabilities> OutputCapabilitiesOf(std::int16_t device) override;
  std::unique_ptr<OutputDevice> OpenOutput(std::int16_t device) override;
};

class PlatformWindows final : public WindowMessages {
 public:
  void Post(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
            std::int32_t lparam) noexcept override;
  std::int32_t Send(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
                    std::int32_t lparam) override;
};

// One periodic timer at a time, which is all the engine asks for.
class PlatformTimer final : public TimerService {
 public:
  std::int16_t Start(std::uint16_t period_ms, std::uint16_t resolution_ms, Callback callback,
                     void* context) override;
  void Stop(std::int16_t id) override;

 private:
  static void Tick(std::uint16_t timer_id, std::uint16_t message, std::uintptr_t user,
                   std::uintptr_t param1, std::uintptr_t param2);

  mm::PeriodicTimer timer_;
  Callback callback_ = nullptr;  // written only while the timer is stopped
  void* context_ = nullptr;
};

}  // namespace vantel::engine
