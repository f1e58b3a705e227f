#pragma once
// What the engine needs from the world around it, as small interfaces: the
// system's millisecond clock, MIDI devices, window messages, a periodic
// timer, the keyboard hook and the synthesizer manager's send call. The
// shared library binds them to the platform layer; tests bind them to
// manual clocks and recording devices and drive every tick by hand.
//
// Interrupt time here means the MIDI input thread and the timer thread: the
// calls marked noexcept below are the ones reached from there and must not
// wait, allocate or throw.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vantel::engine {

// The system's millisecond time: a 32-bit count that wraps after 49.7 days.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t Milliseconds() const noexcept = 0;
};

// What the device queries read from an output device's capabilities.
struct OutputCapabilities {
  std::uint16_t manufacturer = 0;
  std::uint16_t product = 0;
  std::uint16_t driver_version = 0;
  std::string name;  // the product name, at most 31 characters
};

// A long message handed to a device. Destroying it waits until the device
// has finished with the buffer and then gives the buffer back.
class LongMessage {
 public:
  virtual ~LongMessage() = default;
};

// One open output device; destroying it closes the device.
class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  // Sends one packed short message; 0 on success, else the system's result
  // code. Called from several threads at once.
  virtual std::uint32_t SendShort(std::uint32_t message) noexcept = 0;
  // The same for a message due at `due_ms` on the clock's scale
  // (Clock::Milliseconds): a device that can place messages in time (a
  // JACK port, at that time's frame one period later) keeps it; any other
  // sends it at once.
  virtual std::uint32_t SendShortAt(std::uint32_t message, std::uint32_t due_ms) noexcept {
    static_cast<void>(due_ms);
    return SendShort(message);
  }
  // Whether SendShortAt keeps the time.
  virtual bool Timed() const noexcept { return false; }
  // Window code only: copies the bytes into a prepared buffer and sends them
  // as one long message. Returns the buffer, or nullptr when none could be
  // prepared (the message is then lost, as long-message errors are).
  virtual std::unique_ptr<LongMessage> SendLong(std::span<const std::uint8_t> message) = 0;
};

// The numbered MIDI devices. Window code only.
class MidiSystem {
 public:
  virtual ~MidiSystem() = default;
  virtual std::uint16_t OutputCount() = 0;
  virtual std::uint16_t InputCount() = 0;
  // nullopt when the query fails (for example a number out of range).
  virtual std::optional<OutputCapabilities> OutputCapabilitiesOf(std::int16_t device) = 0;
  // nullptr when the device cannot be opened.
  virtual std::unique_ptr<OutputDevice> OpenOutput(std::int16_t device) = 0;
};

// Windows the program registered. A 0 or stale handle loses the message.
class WindowMessages {
 public:
  virtual ~WindowMessages() = default;
  // Any thread, interrupt time included; never waits.
  virtual void Post(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
                    std::int32_t lparam) noexcept = 0;
  // Synchronous: returns the window's answer. Never from interrupt time.
  virtual std::int32_t Send(std::uint16_t window, std::uint16_t message, std::uint16_t wparam,
                            std::int32_t lparam) = 0;
};

// A periodic timer calling back on a thread of its own. Each call carries
// the tick's nominal time when the timer knows it: the system's millisecond
// time (Clock) at which the tick was due, however late its thread woke up.
// Ticks due on a fixed grid keep effects that count in ticks on that grid.
class TimerService {
 public:
  using Callback = void (*)(void* context, std::optional<std::uint32_t> due_ms) noexcept;
  virtual ~TimerService() = default;
  // Starts the timer; its id (not negative), or -1 when the system refuses.
  virtual std::int16_t Start(std::uint16_t period_ms, std::uint16_t resolution_ms, Callback callback,
                             void* context) = 0;
  // Stops it; returns after the last callback has finished. Never called
  // from the callback itself.
  virtual void Stop(std::int16_t id) = 0;
};

// The engine's keyboard hook procedure, called by the platform's hook for
// every key while it is installed.
class KeyProcedure {
 public:
  virtual ~KeyProcedure() = default;
  // 1 when the key is to be swallowed, 0 when it goes on to the program
  // that has the focus.
  virtual std::int32_t OnKey(std::int16_t code, std::uint16_t key, std::uint32_t data) = 0;
};

// The platform's system-wide keyboard hook.
class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;
  // False when the system refuses the hook.
  virtual bool Install(KeyProcedure& procedure) = 0;
  // Returns after a procedure call in progress has finished.
  virtual void Remove() = 0;
  // Hands a key the procedure does not take on to the next hook.
  virtual std::int32_t CallNext(std::int16_t code, std::uint16_t key, std::uint32_t data) = 0;
};

// The synthesizer manager's send call (the bridge's AWESENDMIDI).
class ManagerRoute {
 public:
  virtual ~ManagerRoute() = default;
  // Any thread, interrupt time included.
  virtual void Send(std::int16_t high_word, std::int16_t low_word) noexcept = 0;
};

}  // namespace vantel::engine
