#pragma once

// Where a MIDI file's events go: an output device of the system's MIDI
// services (the card's MIDI port), or a recording sink in tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/mm/midi_devices.hpp"

namespace vantel::media {

class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // Called on the sequencer's thread only. False when the message could not
  // be sent (the port has gone); the sequencer then stops with a failure.
  virtual bool SendShort(std::uint32_t message) = 0;
  virtual bool SendSysEx(std::span<const std::uint8_t> message) = 0;
};

// An output device of platform/mm, open for as long as the object lives.
class MmMidiSink final : public MidiSink {
 public:
  // `device` is a device number or mm::kMidiMapper. Null and a reason in
  // words when the device cannot be opened.
  static std::unique_ptr<MmMidiSink> Open(std::int32_t device, std::string* reason);

  // Only Open makes one (the key is private to the class).
  class Key {
    friend class MmMidiSink;
    Key() = default;
  };
  MmMidiSink(Key, mm::MidiOutHandle handle) : handle_(handle) {}
  ~MmMidiSink() override;
  MmMidiSink(const MmMidiSink&) = delete;
  MmMidiSink& operator=(const MmMidiSink&) = delete;

  bool SendShort(std::uint32_t message) override;
  // Waits until the device has taken the message (at once on the RtMidi
  // backends and the loopback); a device that holds it for seconds is reset.
  bool SendSysEx(std::span<const std::uint8_t> message) override;

 private:
  mm::MidiOutHandle handle_;
};

}  // namespace vantel::media
