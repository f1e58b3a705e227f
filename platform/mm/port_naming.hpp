#pragma once
// How ALSA and JACK port names become device names and manufacturer ids.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::mm {

struct PortName {
  std::string client;
  std::string port;
};

// RtMidi's ALSA form "Client name:Port name 128:0".
PortName SplitAlsaPortName(std::string_view full);
// JACK's "client:port".
PortName SplitJackPortName(std::string_view full);

// The device's product name before it is cut to 31 bytes: the port's name
// when it starts with the client name's first word ("Midi Through:Midi
// Through Port-0" -> "Midi Through Port-0", "Emu8000 WaveTable:Emu8000 Port
// 0" -> "Emu8000 Port 0", "AWE32 MIDI Synth:AWE32 MIDI Synth" -> "AWE32 MIDI
// Synth"), else "client:port".
std::string ProductNameFor(const PortName& name);

// kManufacturerCreative (2) for the virtual card ("AWE32 MIDI Synth" in the
// client or port name) and the kernel's EMU8000 synthesizer ("EMU8000" in
// the client name), compared without regard to case; 0 for every other port.
uint16_t ManufacturerFor(const PortName& name);

// The client name of the connections this library makes to open devices.
// Ports of such clients are never listed as devices (they are the other end
// of some process's open device, not something to play to).
inline constexpr std::string_view kLinkClientName = "vantel-mm";
bool IsLinkClient(std::string_view client);

}  // namespace vantel::mm
