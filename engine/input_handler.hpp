#pragma once
// The MIDI input callback (MIDIHANDLER) and the windows the engine notifies.
//
// Every incoming short message is redirected, split, shifted and given its
// velocity override here, on the MIDI backend's thread; notes are played at
// once through the output layer and the processed message is posted to the
// main window, which does everything else. Long input goes into the input
// component's ring buffer. The callback reads only atomics, the output's
// send path and the post service: it never waits and never allocates.
//
// On an output that places messages in time (a JACK port, OutputLayer::Timed)
// every note played through goes with the time it arrived at on its input
// device (the device's start time plus the callback's millisecond stamp), so
// a forwarded note keeps its place against the others and the latency is the
// output's constant one rather than however late the callback ran. Without
// a timed output, or when the device's start time is not known, they go at
// once.
//
// A held key must be released where it was played, whatever the settings
// have become meanwhile (the user moves the split or an octave shift while
// holding a key of the external keyboard): each incoming key keeps the
// channel and note its note-on went to, and its release follows that record.

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/effect_switches.hpp"
#include "engine/input_params.hpp"
#include "engine/output_layer.hpp"
#include "engine/services.hpp"

namespace vantel::engine {

// The windows the program registered with the engine.
struct NotifiedWindows {
  std::atomic<std::uint16_t> main{0};      // MidiInNotify for every processed input message
  std::atomic<std::uint16_t> recorder{0};  // RecordNoteNotify for every recorded note
  std::atomic<std::uint16_t> keyboard{0};  // key-down and key-up from the keyboard hook
};

class InputHandler {
 public:
  // When input `device` was started, in milliseconds of the engine clock's
  // scale; false when that is not known. Called on the callback's thread for
  // the callback's own device: no allocation, no wait. The platform binding
  // installs the device services' answer; without one (null, the default)
  // every note goes at once.
  using StartTimeQuery = bool (*)(std::uint16_t device, std::uint32_t& start_ms) noexcept;

  InputHandler(OutputLayer& output, WindowMessages& windows, const NotifiedWindows& notified,
               const EffectSwitches& switches) noexcept
      : output_(output), windows_(windows), notified_(notified), switches_(switches) {}

  // Window code, before input devices are opened.
  void SetStartTimeQuery(StartTimeQuery query) noexcept { start_time_.store(query, std::memory_order_release); }

  void SetParams(const InputParams& params) noexcept;

  // The callback itself, with the device's message number and parameters.
  void Handle(std::uint16_t device, std::uint16_t message, std::uintptr_t instance,
              std::uintptr_t param1, std::uintptr_t param2) noexcept;

 private:
  struct Settings {
    std::atomic<std::int8_t> output_channel{0};
    std::atomic<std::int8_t> upper_channel{0};
    std::atomic<std::int8_t> lower_channel{0};
    std::atomic<std::int8_t> split_point{0};
    std::atomic<std::int8_t> upper_velocity{0};
    std::atomic<std::int8_t> lower_velocity{0};
    std::atomic<std::int8_t> upper_shift{0};
    std::atomic<std::int8_t> lower_shift{0};
  };

  // Where a message of the given kind is sent under the current settings.
  struct Routed {
    int channel = 0;
    int note = 0;
    int velocity = 0;
    bool OnKeyboard() const noexcept { return note >= 0 && note <= 127; }
  };

  // One incoming key's note-on as it was played: 0 while the key has no
  // note-on of its own (released, or pressed before the port was opened);
  // kDropped when the octave shift took it off the keyboard; otherwise
  // kSounding with the channel in bits 8-11 and the note in bits 0-6.
  using KeyRecord = std::uint16_t;
  static constexpr KeyRecord kSounding = 0x8000;
  static constexpr KeyRecord kDropped = 0x4000;
  static constexpr int kKeys = 16 * 128;

  // When the message being handled arrived, on the engine clock's scale;
  // no value (send at once) without a timed output or a known start.
  struct Arrival {
    bool known = false;
    std::uint32_t ms = 0;
  };
  Arrival ArrivalOf(std::uint16_t device, std::uintptr_t stamp) const noexcept;

  void ProcessShort(std::uint32_t message, Arrival arrival) noexcept;
  Routed Route(unsigned kind, int note, int velocity) const noexcept;
  void NoteOn(std::atomic<KeyRecord>& key, int note, int velocity, Arrival arrival) noexcept;
  void NoteOff(std::atomic<KeyRecord>& key, int note, int velocity, Arrival arrival) noexcept;
  void PlayNote(unsigned kind, int channel, int note, int velocity, Arrival arrival) noexcept;
  void QueueLong(std::uintptr_t instance, std::uintptr_t header, std::uintptr_t time) noexcept;
  void Notify(std::uint32_t message) noexcept;

  OutputLayer& output_;
  WindowMessages& windows_;
  const NotifiedWindows& notified_;
  const EffectSwitches& switches_;
  std::atomic<StartTimeQuery> start_time_{nullptr};
  Settings settings_;
  // Indexed by incoming channel × 128 + incoming note. Only the callback
  // reads and writes it; atomics keep two input devices delivering at once
  // from tearing a record.
  std::array<std::atomic<KeyRecord>, kKeys> keys_{};
};

}  // namespace vantel::engine
