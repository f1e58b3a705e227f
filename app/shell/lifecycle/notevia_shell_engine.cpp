/*
 * Forwards the shell's engine calls to the bridge functions and to the notevia namespace, turning
 * bool arguments into 1 or 0 and OPENAWEMAN's nonzero result into true. No state is used here.
 */
#include "app/shell/lifecycle/shell_engine.hpp"

#include "bridge/notevia_bridge.h"
#include "engine/notevia.hpp"

namespace vantel::lifecycle {

bool NoteviaShellEngine::OpenAweMan() { return OPENAWEMAN() != 0; }
void NoteviaShellEngine::CloseAweMan() { CLOSEAWEMAN(); }
int NoteviaShellEngine::AweGetVer() { return AWEGETVER(); }

bool NoteviaShellEngine::HookKeyb() { return notevia::HookKeyb(); }
void NoteviaShellEngine::UnhookKeyb() { notevia::UnhookKeyb(); }
void NoteviaShellEngine::KillMidiTimer() { notevia::KillMidiTimer(); }
void NoteviaShellEngine::SetFxChord(bool on) { SETFXCHORD(on ? 1 : 0); }
void NoteviaShellEngine::SetFxEcho(bool on) { SETFXECHO(on ? 1 : 0); }
void NoteviaShellEngine::SetFxArpegg(bool on) { SETFXARPEGG(on ? 1 : 0); }
void NoteviaShellEngine::FreeChords() { FREECHORDS(); }

// Asks for the devices anew at each call. The position in the vector is the device number, which
// ListOutputDevices relies on, so no device may be left out or moved.
std::vector<OutputDevice> NoteviaShellEngine::OutputDevices() {
  std::vector<OutputDevice> devices;
  const int count = notevia::MidiOutDevs();
  for (int i = 0; i < count; ++i) {
    const auto device = static_cast<std::int16_t>(i);
    devices.push_back({notevia::MidiName(device), notevia::MidiManufacturer(device)});
  }
  return devices;
}

int NoteviaShellEngine::MidiInDevs() { return notevia::MidiInDevs(); }
void NoteviaShellEngine::SetMainHandle(std::uint16_t window) { notevia::SetMainHandle(window); }
void NoteviaShellEngine::SetWHandle(std::uint16_t window) { notevia::SetWHandle(window); }

}  // namespace vantel::lifecycle
