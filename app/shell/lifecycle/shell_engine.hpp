#pragma once

// The MIDI engine as start-up and shutdown use it: the NOTEVIA calls the
// program's life cycle makes beyond the Keyboard page's own
// (keyboard::KeyboardEngine). NoteviaShellEngine is the real one, over
// libnotevia.so; tests put a recording one in its place.

#include <cstdint>
#include <vector>

#include "app/shell/lifecycle/output_devices.hpp"

namespace vantel::lifecycle {

class ShellEngine {
 public:
  virtual ~ShellEngine() = default;

  virtual bool OpenAweMan() = 0;    // OPENAWEMAN
  virtual void CloseAweMan() = 0;   // CLOSEAWEMAN
  virtual int AweGetVer() = 0;      // AWEGETVER, 143 for 1.43
  virtual bool HookKeyb() = 0;      // HOOKKEYB
  virtual void UnhookKeyb() = 0;    // UNHOOKKEYB
  virtual void KillMidiTimer() = 0; // KILLMIDITIMER
  virtual void SetFxChord(bool on) = 0;   // SETFXCHORD
  virtual void SetFxEcho(bool on) = 0;    // SETFXECHO
  virtual void SetFxArpegg(bool on) = 0;  // SETFXARPEGG
  virtual void FreeChords() = 0;          // FREECHORDS
  // MIDIOUTDEVS, and MIDINAME and MIDIMANUFACTURER of each device.
  virtual std::vector<OutputDevice> OutputDevices() = 0;
  virtual int MidiInDevs() = 0;     // MIDIINDEVS
  virtual void SetMainHandle(std::uint16_t window) = 0;  // SETMAINHANDLE
  virtual void SetWHandle(std::uint16_t window) = 0;     // SETWHANDLE
};

class NoteviaShellEngine final : public ShellEngine {
 public:
  bool OpenAweMan() override;
  void CloseAweMan() override;
  int AweGetVer() override;
  bool HookKeyb() override;
  void UnhookKeyb() override;
  void KillMidiTimer() override;
  void SetFxChord(bool on) override;
  void SetFxEcho(bool on) override;
  void SetFxArpegg(bool on) override;
  void FreeChords() override;
  std::vector<OutputDevice> OutputDevices() override;
  int MidiInDevs() override;
  void SetMainHandle(std::uint16_t window) override;
  void SetWHandle(std::uint16_t window) override;
};

}  // namespace vantel::lifecycle
