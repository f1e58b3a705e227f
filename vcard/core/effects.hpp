#pragma once
// What the EMU8000's effect registers mean for the synthesizer: the reverb
// block, the chorus block and the equaliser words, decoded into the settings
// of FluidSynth's reverb, the card's own chorus line, the echo lines beside
// the reverb and a two-band shelving equaliser.
//
// The chip's effects algorithm is not documented; the decoding follows what
// the registers are known to do (feedback, diffusion, damping, delay
// lengths, LFO depth and rate) and maps them to settings that keep the eight
// built-in variations of each kind apart and true to their names. Values
// between or beyond the built-in ones land on the nearest sensible setting.

#include <optional>

#include "card/emu8000_tables.hpp"
#include "platform/io/register_files.hpp"

namespace vantel::vcard {

struct ReverbSettings {
  // FluidSynth's reverb: room size 0..1, damping 0..1, width 0..100, level 0..1.
  double room_size = 0.2;
  double damping = 0.0;
  double width = 0.5;
  double level = 0.9;
  // A high shelf on the reverb's return (0: none): the plate's sheen.
  double brightness_db = 0.0;
  // Delay-type variations: the reverb output repeats as echoes instead of
  // standing as a room (then the room is made as small as it goes).
  bool echo = false;
  double echo_seconds = 0.0;
  double echo_feedback = 0.0;
  bool ping_pong = false;  // echoes alternate between left and right, left first
  friend bool operator==(const ReverbSettings&, const ReverbSettings&) = default;
};

// The chip's chorus is one delay line: the chorus send goes in, the line's
// output is fed back into it and returns on both sides, the right side
// tapped later by the extra delay. An LFO sweeps the delay; `voices` taps
// spread over the LFO's cycle thicken the sound where the feedback is low.
// Without a sweep (the "Short Delay" variations) the repeats are echoes.
struct ChorusSettings {
  int voices = 3;
  // The line's input level: lowered as the feedback rises, so that the
  // repeats together are about as loud as the send.
  double level = 1.0;
  double speed_hz = 0.3;
  double depth_ms = 8.0;  // the sweep, from shortest to longest delay
  bool echo = false;      // no sweep
  double delay_seconds = 0.02;
  double right_extra_seconds = 0.0;
  double feedback = 0.0;  // 0..1, each repeat against the one before
  friend bool operator==(const ChorusSettings&, const ChorusSettings&) = default;
};

struct EqualizerSettings {
  int bass = 5;    // 0..11, the table row
  int treble = 5;  // 0..11
  double bass_db = 0.0;
  double treble_db = 0.0;
  friend bool operator==(const EqualizerSettings&, const EqualizerSettings&) = default;
};

// -12, -8, -6, -4, -2, 0, +2, +4, +6, +8, +10, +12 dB for settings 0..11.
double EqualizerDb(int setting);

ReverbSettings DecodeReverb(const card::ReverbBlock& block);
ChorusSettings DecodeChorus(const card::ChorusBlock& block);

// The blocks as they stand in the register file.
card::ReverbBlock ReverbBlockOf(const io::Emu8000Registers& registers);
card::ChorusBlock ChorusBlockOf(const io::Emu8000Registers& registers);
// The equaliser rows whose words the registers hold; words that match no
// row exactly take the nearest row.
EqualizerSettings DecodeEqualizer(const io::Emu8000Registers& registers);

// The built-in variation the block equals, if any.
std::optional<int> MatchReverbPreset(const card::ReverbBlock& block);
std::optional<int> MatchChorusPreset(const card::ChorusBlock& block);

// True while the engine's initialisation sequence is under way: its cells
// then hold initialisation values, not effect settings.
bool EngineInitialising(const io::Emu8000Registers& registers);

// The register file's cell for a table-style register.
io::EmuPort EmuPortOf(std::uint16_t table_port);

}  // namespace vantel::vcard
