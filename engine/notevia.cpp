// The exports of libnotevia.so over the library's one engine, bound to the
// platform's devices, timer and windows. Each export validates what it is
// given and lets no exception out; the interrupt-time ones (MIDIHANDLER,
// ONMIDITIMER and the sends) cannot throw.

#include "engine/notevia.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <string_view>

#include "engine/engine.hpp"
#include "engine/library_binding.hpp"
#include "engine/platform_services.hpp"
#include "platform/mm/midi_devices.hpp"

namespace vantel::engine {

namespace {

// The bridge's send call as a manager route.
class FunctionRoute final : public ManagerRoute {
 public:
  void Send(std::int16_t high_word, std::int16_t low_word) noexcept override { send_(high_word, low_word); }
  // Only while the route is not in use.
  void Set(ManagerSendFunction send) noexcept { send_ = send; }

 private:
  ManagerSendFunction send_ = nullptr;
};

struct Library {
  Library() : engine({midi, clock, windows, timer}) {}

  // Settled first, so that the device layer outlives the engine, which still
  // closes its output when the library goes.
  mm::MidiBackendKind backend = mm::ActiveMidiBackend();
  PlatformClock clock;
  PlatformMidi midi;
  PlatformWindows windows;
  PlatformTimer timer;
  FunctionRoute manager;
  Engine engine;
};

Library& TheLibrary() {
  static Library library;
  return library;
}

// Load-time initialisation: the effect clock counts from here.
[[maybe_unused]] const bool kLoaded = (TheLibrary(), true);

Engine& TheEngine() { return TheLibrary().engine; }

std::span<const std::uint8_t> BytesOf(const std::uint8_t* text) {
  if (text == nullptr) return {};
  return {text + 1, text[0]};
}

void WriteText(std::uint8_t* buffer, std::string_view text) {
  if (buffer == nullptr) return;
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  buffer[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, buffer + 1);
}

std::uint8_t Bool(bool value) { return value ? 1 : 0; }

// Window-code work that may allocate: a failure loses the call (and gives
// `fallback`) instead of crossing the library's boundary.
template <typename Work>
void Guarded(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

template <typename Result, typename Work>
Result Guarded(Result fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return fallback;
  }
}

}  // namespace

void SetManagerRoute(ManagerSendFunction send) noexcept {
  Library& library = TheLibrary();
  library.engine.Output().SetManagerRoute(nullptr);
  library.manager.Set(send);
  if (send != nullptr) library.engine.Output().SetManagerRoute(&library.manager);
}

void SetKeyboardHook(KeyboardHook* hook) { TheEngine().Keyboard().SetPlatformHook(hook); }

Engine& LibraryEngine() { return TheEngine(); }

}  // namespace vantel::engine

using vantel::engine::Bool;
using vantel::engine::Guarded;
using vantel::engine::TheEngine;

extern "C" {

uint8_t STARTMIDI(int16_t device) {
  return Guarded(uint8_t{0}, [&] { return Bool(TheEngine().Output().Start(device)); });
}

void ENDMIDI(void) {
  Guarded([] { TheEngine().Output().End(); });
}

uint8_t MIDIOPEN(void) { return Bool(TheEngine().Output().IsOpen()); }

uint8_t USEAWEMAN(void) { return Bool(TheEngine().Output().UsesManager()); }

void SETUSEAWEMAN(uint8_t on) { TheEngine().Output().SetUseManager(on != 0); }

int16_t MIDIOUTDEVS(void) {
  return Guarded(int16_t{0}, [] { return static_cast<int16_t>(TheEngine().Output().OutputDeviceCount()); });
}

int16_t MIDIINDEVS(void) {
  return Guarded(int16_t{0}, [] { return static_cast<int16_t>(TheEngine().Output().InputDeviceCount()); });
}

void MIDINAME(uint8_t* text, int16_t device) {
  vantel::engine::WriteText(text, "");
  Guarded([&] { vantel::engine::WriteText(text, TheEngine().Output().DeviceName(device)); });
}

int16_t MIDIMANUFACTURER(int16_t device) {
  return Guarded(int16_t{0}, [&] { return static_cast<int16_t>(TheEngine().Output().Manufacturer(device)); });
}

int16_t MIDIPRODUCTID(int16_t device) {
  return Guarded(int16_t{0}, [&] { return static_cast<int16_t>(TheEngine().Output().ProductId(device)); });
}

int32_t MIDIMSG(int16_t kind, int16_t channel, int16_t data1, int16_t data2) {
  return static_cast<int32_t>(TheEngine().Output().Send(kind, channel, data1, data2));
}

void MIDISYSEX(const uint8_t* message) {
  Guarded([&] { TheEngine().Output().SendSysEx(vantel::engine::BytesOf(message)); });
}

int32_t MIDINOTEON(int16_t channel, int16_t octave, int16_t note, int16_t velocity) {
  return static_cast<int32_t>(TheEngine().Output().NoteOn(channel, octave, note, velocity));
}

int32_t MIDINOTEOFF(int16_t channel, int16_t octave, int16_t note, int16_t velocity) {
  return static_cast<int32_t>(TheEngine().Output().NoteOff(channel, octave, note, velocity));
}

int32_t MIDISETPATCH(int16_t channel, int16_t program) {
  return static_cast<int32_t>(TheEngine().Output().SetPatch(channel, program));
}

int32_t MIDIPITCHBEND(int16_t channel, int16_t value) {
  return static_cast<int32_t>(TheEngine().Output().PitchBend(channel, value));
}

void AWE32NRPN(int16_t channel, int16_t parameter, int16_t value) {
  TheEngine().Output().Nrpn(channel, parameter, value);
}

void AWE32DATAENTRY(int16_t channel, int16_t value) { TheEngine().Output().DataEntry(channel, value); }

void MIDIHANDLER(uint16_t device, uint16_t message, uintptr_t instance, uintptr_t param1,
                 uintptr_t param2) {
  TheEngine().Input().Handle(device, message, instance, param1, param2);
}

void SETMIDIINPARAMS(int16_t output_channel, int16_t upper_channel, int16_t lower_channel,
                     int16_t split_point, int16_t upper_velocity, int16_t lower_velocity,
                     int16_t upper_shift, int16_t lower_shift) {
  TheEngine().Input().SetParams({output_channel, upper_channel, lower_channel, split_point,
                                 upper_velocity, lower_velocity, upper_shift, lower_shift});
}

void SETMAINHANDLE(uint16_t window) { TheEngine().Windows().main.store(window); }

void SETRECHANDLE(uint16_t window) { TheEngine().Windows().recorder.store(window); }

void SETWHANDLE(uint16_t window) { TheEngine().Windows().keyboard.store(window); }

uint8_t HOOKKEYB(void) {
  return Guarded(uint8_t{0}, [] { return Bool(TheEngine().Keyboard().Hook()); });
}

void UNHOOKKEYB(void) {
  Guarded([] { TheEngine().Keyboard().Unhook(); });
}

void KEYWASUSED(uint8_t used) { TheEngine().Keyboard().KeyWasUsed(used != 0); }

void SETMIDITIMER(void) {
  Guarded([] { TheEngine().Scheduler().StartTimer(); });
}

void KILLMIDITIMER(void) {
  Guarded([] { TheEngine().Scheduler().KillTimer(); });
}

void ONMIDITIMER(uint16_t, uint16_t, uintptr_t, uintptr_t, uintptr_t) { TheEngine().Scheduler().OnTimer(); }

}  // extern "C"
