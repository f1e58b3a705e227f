// Feeds arbitrary bytes to the MIDI file reader, then walks what it read the
// way the sequencer does (events, their System Exclusive spans, the tempo
// map, the chase at a few positions): whatever the sizes and counts in the
// bytes say, everything read must stay inside what was read, in time order,
// and made of sendable messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "platform/media/smf/midi_chase.hpp"
#include "platform/media/smf/midi_file.hpp"

namespace {

using namespace vantel::media;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A packed channel message: a status below F0, data bytes below 80, and
// nothing above the bytes its status takes.
void CheckShort(std::uint32_t message) {
  const std::uint32_t status = message & 0xFF;
  Check(status >= 0x80 && status < 0xF0);
  const bool one_data_byte = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
  Check(((message >> 8) & 0x80) == 0);
  Check(((message >> 16) & 0x80) == 0);
  Check((message >> (one_data_byte ? 16 : 24)) == 0);
}

void CheckEvent(const MidiFile& file, const MidiFileEvent& event) {
  if (event.IsSysEx()) {
    Check(event.sysex_length > 0);
    Check(std::size_t{event.sysex_offset} + event.sysex_length <= file.sysex_bytes.size());
    const std::span<const std::uint8_t> bytes = file.SysEx(event);
    Check(bytes.size() == event.sysex_length);
  } else {
    CheckShort(event.short_message);
  }
}

void CheckFile(const MidiFile& file, std::size_t size) {
  Check(file.format == 0 || file.format == 1);
  Check(file.track_count > 0);
  Check(file.division != 0);
  // Bounded by the input: every event takes at least two bytes of it, and
  // System Exclusive data at most one byte more than it took.
  Check(file.events.size() <= size / 2);
  Check(file.sysex_bytes.size() <= size);

  Check(!file.tempo_map.empty());
  Check(file.tempo_map.front().tick == 0 && file.tempo_map.front().time_us == 0);
  for (std::size_t i = 1; i < file.tempo_map.size(); ++i) {
    Check(file.tempo_map[i].tick > file.tempo_map[i - 1].tick);
    Check(file.tempo_map[i].time_us >= file.tempo_map[i - 1].time_us);
    Check(file.tempo_map[i].us_per_quarter > 0);
  }

  for (std::size_t i = 0; i < file.events.size(); ++i) {
    const MidiFileEvent& event = file.events[i];
    Check(event.time_us >= 0);
    Check(event.track < file.track_count);
    if (i > 0) {
      const MidiFileEvent& before = file.events[i - 1];
      Check(event.tick >= before.tick);
      Check(event.time_us >= before.time_us);
      if (event.tick == before.tick) Check(event.track >= before.track);
    }
    CheckEvent(file, event);
  }
  if (!file.events.empty()) Check(file.length_us >= file.events.back().time_us);

  for (const std::int64_t position : {std::int64_t{0}, file.length_us / 2, file.length_us + 1}) {
    for (const MidiFileEvent& event : ChaseMessages(file, position)) CheckEvent(file, event);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MidiFileResult result = ParseMidiFile(std::span(data, size));
  if (const auto* file = std::get_if<MidiFile>(&result)) {
    CheckFile(*file, size);
  } else {
    Check(!std::get<MidiFileError>(result).reason.empty());
  }
  return 0;
}
