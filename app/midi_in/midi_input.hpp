#pragma once

// TMidiInput, the MIDI input port component: one MIDI input device of the
// system, opened with the engine's input callback (MIDIHANDLER) so that
// incoming notes sound at once and every processed message reaches the main
// window as MidiInNotify. The component owns the two records it shares with
// the callback: the callback instance record and the ring buffer for long
// input, both made on the first open.
//
// A port is known by its identity (the system's full port name) and its
// product name, taken when the device number is set. Device numbers are
// only positions in the system's current list, which changes whenever a
// keyboard is plugged in or out; so opening looks the port up again in a
// fresh listing, by identity first and then by exact product name (a
// keyboard plugged back in may get a new identity), and opens whatever
// number it has now. A port found by neither is not opened.
//
// All of it belongs to the program's thread; the callback runs on the MIDI
// backend's thread and touches only the two records.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/input_ring.hpp"
#include "platform/mm/midi_devices.hpp"
#include "platform/mm/midi_header.hpp"
#include "platform/mm/mm_result.hpp"

namespace vantel::midi_in {

// What the component raises: one of its own texts or the system's error text.
class EMidiInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kChangeWhileOpenText = "Change to DeviceID while device was open";
inline constexpr const char* kInvalidDeviceIdText = "Invalid device ID";
// When the system has no text for an error number.
inline constexpr const char* kUnknownErrorText = "Specified error number is out of range";

// The system's text for an input result (asked for with a 128-character
// buffer), or kUnknownErrorText.
std::string MidiInErrorText(mm::MmResult result);

struct MidiInputOptions {
  // The callback the device is opened with; the engine's MIDIHANDLER unless
  // a test listens itself.
  mm::MidiCallback callback = nullptr;  // nullptr: MIDIHANDLER
  // The window told about long input (0: none). The program never queues
  // buffers for long input, so nothing ever arrives there; the owner may
  // still name one of its windows.
  std::uint16_t window = 0;
};

class TMidiInput {
 public:
  static constexpr std::uint16_t kBufferCapacity = engine::InputRing::kDefaultCapacity;  // events

  enum class State : std::uint8_t { Closed, Open };

  // Closed, on device 0 (its capabilities read when there is one), with the
  // system's present count of input devices.
  explicit TMidiInput(MidiInputOptions options = {});
  // Closes the device if it is open (errors are ignored: nothing is left to
  // tell) and frees both records.
  ~TMidiInput();
  TMidiInput(const TMidiInput&) = delete;
  TMidiInput& operator=(const TMidiInput&) = delete;

  State state() const noexcept { return state_; }
  bool IsOpen() const noexcept { return state_ == State::Open; }

  // Throws EMidiInputError: kChangeWhileOpenText while open,
  // kInvalidDeviceIdText for n outside 0..NumDevices() - 1, the system's
  // text when the capabilities cannot be read (then nothing changes).
  void SetDeviceNumber(int device);
  int DeviceNumber() const noexcept { return device_; }

  mm::MidiInHandle Handle() const noexcept { return handle_; }
  mm::MmResult LastError() const noexcept { return last_error_; }
  const std::string& ProductName() const noexcept { return product_name_; }  // at most 31 bytes
  const std::string& PortId() const noexcept { return port_id_; }
  std::uint16_t DriverVersion() const noexcept { return driver_version_; }
  std::uint16_t ManufacturerId() const noexcept { return manufacturer_id_; }
  std::uint16_t ProductId() const noexcept { return product_id_; }
  // The system's input device count when the component was made.
  int NumDevices() const noexcept { return num_devices_; }
  std::uint16_t BufferCapacity() const noexcept { return kBufferCapacity; }
  std::uint16_t Window() const noexcept { return window_; }
  // Null until the first open; the ring buffer again after a close.
  const engine::InputRingBuffer* RingBuffer() const noexcept;
  const engine::InputCallbackRecord* InstanceRecord() const noexcept { return record_.get(); }

  // Finds the port again and opens it with the callback. The result is kept
  // as LastError; a refusal raises nothing and leaves the port closed
  // (kMidiNoDevice when the port is in the list neither by identity nor by
  // name). Already open: nothing happens.
  mm::MmResult Open();
  // Only while open; a failure raises the system's text.
  void Start();
  void Stop();
  // Only while open: resets and closes the device, then frees the ring
  // buffer. A failure raises the system's text and leaves the port open.
  void Close();

  // While open: the port has gone from the system (unplugged, its program
  // ended). Close it as usual.
  bool PortVanished() const;

 private:
  void ReadCapabilities(int device);
  // The device number of this port in a fresh listing, -1 when it is gone.
  int FindPort();

  mm::MidiCallback callback_;
  std::uint16_t window_ = 0;
  State state_ = State::Closed;
  int device_ = 0;
  mm::MidiInHandle handle_ = 0;
  mm::MmResult last_error_ = mm::MmResult::kNoError;
  std::string product_name_;
  std::string port_id_;
  std::uint16_t driver_version_ = 0;
  std::uint16_t manufacturer_id_ = 0;
  std::uint16_t product_id_ = 0;
  int num_devices_ = 0;
  std::unique_ptr<engine::InputRing> ring_;
  std::unique_ptr<engine::InputCallbackRecord> record_;
};

}  // namespace vantel::midi_in
