#pragma once
// The records and numbers shared by MIDI devices, their users and MIDI
// drivers: the long-message header, the callback messages, the capability
// records and the open description. They keep the field order of the
// system's records, with native pointers and pointer-sized values where the
// system had far pointers and 32-bit parameters holding addresses.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantel::mm {

// ---- Long-message header (MIDIHDR) -----------------------------------------

// One buffer of long (System Exclusive) data travelling between a program
// and a device. The program owns the header and the data; the device only
// borrows them between "long message"/"add buffer" and the done flag.
struct MidiHeader {
  uint8_t* data = nullptr;      // the message bytes
  uint32_t buffer_length = 0;   // size of `data` in bytes
  uint32_t bytes_recorded = 0;  // input: bytes the device wrote into `data`
  uintptr_t user = 0;           // the program's own value, never touched
  uint32_t flags = 0;           // kMidiHeader* bits below
  MidiHeader* next = nullptr;   // reserved for the device (queue link)
  uintptr_t reserved = 0;       // reserved for the device
};

inline constexpr uint32_t kMidiHeaderDone = 0x1;      // MHDR_DONE
inline constexpr uint32_t kMidiHeaderPrepared = 0x2;  // MHDR_PREPARED
inline constexpr uint32_t kMidiHeaderInQueue = 0x4;   // MHDR_INQUEUE

// The device sets and clears flags from its own thread while the program
// polls them, so both sides go through these.
inline uint32_t LoadHeaderFlags(const MidiHeader& header) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(header.flags))
      .load(std::memory_order_acquire);
}
inline bool HeaderIsDone(const MidiHeader& header) {
  return (LoadHeaderFlags(header) & kMidiHeaderDone) != 0;
}

// ---- Callback messages -----------------------------------------------------

// To an output's callback. MOM_DONE carries the header's address in param1.
inline constexpr uint16_t kMomOpen = 0x3C7;   // 967
inline constexpr uint16_t kMomClose = 0x3C8;  // 968
inline constexpr uint16_t kMomDone = 0x3C9;   // 969

// To an input's callback.
//   MIM_DATA:      param1 = packed short message, param2 = milliseconds since
//                  MidiInStart
//   MIM_LONGDATA:  param1 = the header's address (bytes_recorded set, done),
//                  param2 = milliseconds since MidiInStart
//   MIM_ERROR:     bytes that formed no message, packed like MIM_DATA
//   MIM_LONGERROR: a System Exclusive message cut short by a status byte;
//                  param1/param2 as for MIM_LONGDATA
inline constexpr uint16_t kMimOpen = 961;
inline constexpr uint16_t kMimClose = 962;
inline constexpr uint16_t kMimData = 963;
inline constexpr uint16_t kMimLongData = 964;
inline constexpr uint16_t kMimError = 965;
inline constexpr uint16_t kMimLongError = 966;

// A device callback: (device handle, message, instance given at open, param1,
// param2). The engine's MIDIHANDLER has exactly this shape.
using MidiCallback = void (*)(uint16_t handle, uint16_t message, uintptr_t instance,
                              uintptr_t param1, uintptr_t param2);

// ---- Open description (MIDIOPENDESC), for MIDI drivers ---------------------

// Where a driver's client wants its notifications. Bits 16..18 of the open
// flags say how `callback` is to be used.
struct MidiOpenDesc {
  uint16_t handle = 0;     // the client's MIDI handle
  uintptr_t callback = 0;  // function address, or window/task handle
  uintptr_t instance = 0;  // passed back with every notification
};

inline constexpr uint32_t kCallbackTypeMask = 0x00070000;
inline constexpr uint32_t kCallbackNull = 0x00000000;
inline constexpr uint32_t kCallbackWindow = 0x00010000;
inline constexpr uint32_t kCallbackTask = 0x00020000;
inline constexpr uint32_t kCallbackFunction = 0x00030000;

// ---- Capabilities ----------------------------------------------------------

inline constexpr uint16_t kTechnologyMidiPort = 1;  // MOD_MIDIPORT
inline constexpr uint16_t kTechnologySynth = 2;     // MOD_SYNTH

// The card maker's identifier. Ports of the virtual card ("AWE32 MIDI Synth")
// and of the kernel's EMU8000 synthesizer report it; every other port 0.
inline constexpr uint16_t kManufacturerCreative = 2;

// MIDIOUTCAPS: the output capability record, 50 bytes on the wire.
struct MidiOutCaps {
  uint16_t manufacturer_id = 0;
  uint16_t product_id = 0;
  uint16_t driver_version = 0;             // major in the high byte
  std::array<char, 32> product_name = {};  // zero-terminated
  uint16_t technology = 0;
  uint16_t voices = 0;
  uint16_t notes = 0;
  uint16_t channel_mask = 0;
  uint32_t support = 0;

  std::string_view Name() const;  // up to the terminating zero
};

// MIDIINCAPS: the input capability record, 38 bytes on the wire.
struct MidiInCaps {
  uint16_t manufacturer_id = 0;
  uint16_t product_id = 0;
  uint16_t driver_version = 0;
  std::array<char, 32> product_name = {};

  std::string_view Name() const;
};

inline constexpr size_t kMidiOutCapsSize = 50;
inline constexpr size_t kMidiInCapsSize = 38;

// The little-endian wire forms, as a driver copies them into a caller's
// buffer.
std::array<uint8_t, kMidiOutCapsSize> EncodeMidiOutCaps(const MidiOutCaps& caps);
std::array<uint8_t, kMidiInCapsSize> EncodeMidiInCaps(const MidiInCaps& caps);

// Copies `name` into a product-name field, cut to 31 bytes (never inside a
// UTF-8 sequence) and zero-terminated.
void SetProductName(std::array<char, 32>& field, std::string_view name);

}  // namespace vantel::mm
