#pragma once
// What the EMU8000's effect registers mean for the synthesizer: the reverb
// block, the chorus block and the equaliser words, decoded into the settings
// of FluidSynth's reverb and chorus, the echo lines beside them and a
// two-band shelving equaliser.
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
  // Delay-type variations: the reverb output repeats as echoes instead of
  // standing as a room (then the room is made as small as it goes).
  bool echo = false;
  double echo_seconds = 0.0;
  double echo_feedback = 0.0;
  bool ping_pong = false;  // echoes alternate between left and right
  friend bool operator==(const ReverbSettings&, const ReverbSettings&) = default;
};

struct ChorusSettings {
  // FluidSynth's chorus: voices 1..99, level 0..10, speed 0.1..5 Hz, depth in ms.
  int voices = 3;
  double level = 2.0;
  double speed_hz = 0.3;
  double depth_ms = 8.0;
  // "Short Delay" variations: no LFO depth, a long delay offset: the chorus
  // output repeats as echoes, the right one later by the extra delay.
  bool echo = false;
  double echo_seconds = 0.0;
  double echo_right_extra_seconds = 0.0;
  double echo_feedback = 0.0;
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
