#pragma once

// Standard MIDI files (format 0 and 1, and the RIFF "RMID" wrapper around
// one), read completely into one time-ordered list of events with their
// times in microseconds from the start of the piece, worked out from the
// file's tempo map.
//
// Every size and count in the file is checked against what is left of the
// file before it is used; a file that is damaged beyond a truncated last
// track is refused with a reason in words. Nothing is allocated beyond what
// the file's own length can account for.
//
// Read as players do: chunks of other kinds are skipped; a track whose size
// runs past the end of the file, an event cut off by the end of its track,
// and tracks the header announces but the file no longer holds, end the
// reading there with `truncated` set. Running status carries on across meta
// and System Exclusive events. System common and real-time messages, which
// have no place in a file, are skipped with their data bytes. A tempo event
// of 0 is ignored.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vantel::media {

// The largest file read (typical MIDI files are a few hundred kilobytes).
inline constexpr std::uintmax_t kMaxMidiFileSize = 32u * 1024u * 1024u;

// One event to send. A channel or system common message is packed as the
// output layer takes it (status in bits 0-7, data bytes above); a System
// Exclusive message is `sysex_length` bytes at `sysex_offset` in the file's
// `sysex_bytes`, F0 to F7 complete (an F7 "escape" packet is kept as the
// raw bytes it carries). Meta events are not listed: tempo changes are in
// the tempo map and in the times, end of track in the length.
struct MidiFileEvent {
  std::int64_t time_us = 0;
  std::uint32_t tick = 0;
  std::uint32_t short_message = 0;  // 0 for System Exclusive
  std::uint32_t sysex_offset = 0;
  std::uint32_t sysex_length = 0;
  std::uint16_t track = 0;
  bool IsSysEx() const { return short_message == 0; }
  friend bool operator==(const MidiFileEvent&, const MidiFileEvent&) = default;
};

// A tempo in force from a tick on (microseconds per quarter note).
struct TempoChange {
  std::uint32_t tick = 0;
  std::int64_t time_us = 0;
  std::uint32_t us_per_quarter = 500000;
  friend bool operator==(const TempoChange&, const TempoChange&) = default;
};

struct MidiFile {
  int format = 0;     // 0 or 1 (a format 2 file is refused)
  int track_count = 0;
  int division = 96;  // ticks per quarter note; SMPTE files: -(frames) << 8 | ticks per frame, as in the file
  std::vector<MidiFileEvent> events;  // by time; equal times keep track order, then file order
  std::vector<std::uint8_t> sysex_bytes;
  std::vector<TempoChange> tempo_map;  // at least one entry, at tick 0
  std::int64_t length_us = 0;          // the latest end of track (or last event)
  bool truncated = false;              // the file or a track ended early; what was read is kept

  std::span<const std::uint8_t> SysEx(const MidiFileEvent& event) const {
    return std::span(sysex_bytes).subspan(event.sysex_offset, event.sysex_length);
  }
  std::uint32_t LengthMs() const { return static_cast<std::uint32_t>((length_us + 999) / 1000); }
};

// Why a file could not be read, in words for the user.
struct MidiFileError {
  std::string reason;
};

using MidiFileResult = std::variant<MidiFile, MidiFileError>;

// The bytes of a whole file: an SMF ("MThd" first) or an RMID file.
MidiFileResult ParseMidiFile(std::span<const std::uint8_t> bytes);

// Reads a regular file (after following links; FIFOs and devices are
// refused without blocking) of at most kMaxMidiFileSize bytes and parses it.
MidiFileResult ReadMidiFile(const std::filesystem::path& native_path);

}  // namespace vantel::media
