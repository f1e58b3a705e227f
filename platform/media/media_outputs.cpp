/*
 * Wraps a device number in a callable that opens its MIDI sink when called.
 */
#include "platform/media/media_outputs.hpp"

namespace vantel::media {

std::function<std::unique_ptr<MidiSink>(std::string* reason)> OpenMmDevice(std::int32_t device) {
  return [device](std::string* reason) -> std::unique_ptr<MidiSink> { return MmMidiSink::Open(device, reason); };
}

}  // namespace vantel::media
