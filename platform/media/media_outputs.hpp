#pragma once

// What the media layer plays into: the card's MIDI device for MIDI files,
// the card's voice channel for wave files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/smf/midi_sink.hpp"
#include "platform/media/wave_sink.hpp"

namespace vantel::media {

struct MediaOutputs {
  // Opens the MIDI output a sequencer plays to (the program: the card's
  // device, AweOutDevice, else the mapper); null and a reason when it
  // cannot. Called on the window thread when a MIDI file is opened; the
  // sink is closed when the file is.
  std::function<std::unique_ptr<MidiSink>(std::string* reason)> open_midi;
  // The card's voice channel; may be null (wave files then fail to open).
  // Outlives every player and interpreter made with it.
  WaveSink* wave = nullptr;
};

// The MmMidiSink of a device number, as MediaOutputs::open_midi wants it.
std::function<std::unique_ptr<MidiSink>(std::string* reason)> OpenMmDevice(std::int32_t device);

}  // namespace vantel::media
