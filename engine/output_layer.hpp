#pragma once
// The engine's single MIDI output. Short messages go either to the one open
// device (the device route) or, while the manager route is on, to the
// synthesizer manager's send call, even while a device is open; long
// (System Exclusive) messages only ever go to the device.
//
// Threads: the send path (Send and the helpers built on it) is called at the
// same time from window code, the MIDI input thread and the timer thread. It
// takes no lock and allocates nothing: it announces itself in a counter of
// sends in progress and reads the live device and route from atomics.
// Closing the device or replacing the route first withdraws it, then waits
// for the sends in progress to finish before the old one is destroyed, so a
// send never reaches a device that is being closed. Everything else is window
// code.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/services.hpp"

namespace vantel::engine {

class OutputLayer {
 public:
  explicit OutputLayer(MidiSystem& system) noexcept : system_(system) {}
  ~OutputLayer();
  OutputLayer(const OutputLayer&) = delete;
  OutputLayer& operator=(const OutputLayer&) = delete;

  // Opens the device; false when one is open already (which stays) or the
  // device cannot be opened.
  bool Start(std::int16_t device);
  // Releases the long-message buffer and closes the device, if one is open.
  void End();
  bool IsOpen() const noexcept { return live_device_.load(std::memory_order_acquire) != nullptr; }

  bool UsesManager() const noexcept { return use_manager_.load(std::memory_order_acquire); }
  // Switches the route only; opens or closes nothing.
  void SetUseManager(bool on) noexcept { use_manager_.store(on, std::memory_order_release); }
  // The manager's send call; nullptr while there is none (manager-route
  // messages are then lost). The previous route is no longer called once
  // this returns.
  void SetManagerRoute(ManagerRoute* route) noexcept;

  std::uint16_t OutputDeviceCount() { return system_.OutputCount(); }
  std::uint16_t InputDeviceCount() { return system_.InputCount(); }
  // Empty, 0 and 0 when the capabilities query fails.
  std::string DeviceName(std::int16_t device);
  std::uint16_t Manufacturer(std::int16_t device);
  std::uint16_t ProductId(std::int16_t device);

  // MIDIMSG: 0 when nothing was sent or the manager took it, else the
  // device's result code.
  std::uint32_t Send(int kind, int channel, int data1, int data2) noexcept;
  std::uint32_t SendPacked(std::uint32_t message) noexcept;
  // The same for a message due at `due_ms` on the engine clock's scale
  // (Clock::Milliseconds): an open device that can place messages in time
  // keeps it (Timed), anything else sends it at once.
  std::uint32_t SendAt(int kind, int channel, int data1, int data2, std::uint32_t due_ms) noexcept;
  // Whether the device route is on and its device keeps the times of SendAt.
  bool Timed() const noexcept;
  std::uint32_t NoteOn(int channel, int octave, int note, int velocity) noexcept;
  std::uint32_t NoteOff(int channel, int octave, int note, int velocity) noexcept;
  // A program change alone, no bank select.
  std::uint32_t SetPatch(int channel, int program) noexcept;
  // value 0..16383, 8192 the centre.
  std::uint32_t PitchBend(int channel, int value) noexcept;
  // The card's NRPN: controllers 99 = 127, 98 = parameter, then the data
  // entry of value (-8192..8191, sent offset by 8192 as two 7-bit halves).
  void Nrpn(int channel, int parameter, int value) noexcept;
  // Controllers 6 and 38 alone: changes the parameter last selected.
  void DataEntry(int channel, int value) noexcept;

  // Window code: sends the bytes (0xF0 .. 0xF7, supplied whole by the
  // caller) as one long message to the open device; nothing without one.
  // Only one long message is in flight: the previous buffer is released,
  // after the device has finished with it, before the next one is sent.
  void SendSysEx(std::span<const std::uint8_t> message);

 private:
  std::uint32_t Deliver(std::uint32_t message, const std::uint32_t* due_ms) noexcept;
  // Waits until no send that may have read the old device or route is left.
  void WaitForSendsInProgress() const noexcept;

  MidiSystem& system_;
  std::unique_ptr<OutputDevice> device_;         // window code only
  std::unique_ptr<LongMessage> long_message_;    // window code only
  std::atomic<OutputDevice*> live_device_{nullptr};
  std::atomic<ManagerRoute*> route_{nullptr};
  std::atomic<bool> use_manager_{false};
  mutable std::atomic<std::uint32_t> sends_in_progress_{0};
};

}  // namespace vantel::engine
