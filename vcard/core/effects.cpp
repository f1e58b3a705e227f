#include "vcard/core/effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vantel::vcard {

namespace {

constexpr double SampleRate = 44100.0;

double LowByte(std::uint16_t word) { return static_cast<double>(word & 0xFF) / 255.0; }
int LowNibble(std::uint16_t word) { return word & 0x0F; }

std::uint16_t CellOf(const io::Emu8000Registers& registers, card::EmuRegister reg) {
  return registers.Cell(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port));
}

// Reverb words that carry the six comb feedbacks (left channel; the right
// ones follow each of them).
constexpr std::array<std::size_t, 6> CombFeedbackWords{16, 18, 20, 22, 24, 26};
constexpr std::size_t OutputLevelWord = 0;
constexpr std::size_t DiffusionWord = 1;
constexpr std::size_t StereoModeWord = 3;
constexpr std::size_t DelayLengthWord = 4;
constexpr std::size_t DampingWord = 12;
// Word 3's value for separate left and right echo sums.
constexpr std::uint16_t PanningStereoMode = 0x8474;

// The level the non-Plate variations write into word 0 (0x88 of 0xFF): the
// "normal" wet level against which Plate and the delays stand out.
constexpr double NormalOutputLevel = 0x88 / 255.0;
// The shelf the brightest output level (0xFF: the plate) puts on the tail.
constexpr double BrightestShelfDb = 6.0;

// The chorus line's longest delay and extra right delay, and its strongest
// feedback: beyond it the repeats would hardly die away.
constexpr double LongestChorusDelay = 1.0;
constexpr double StrongestChorusFeedback = 0.9;

}  // namespace

io::EmuPort EmuPortOf(std::uint16_t table_port) {
  return io::DecodeEmuPort(table_port, card::DefaultEmuBase).value_or(io::EmuPort::Data3);
}

double EqualizerDb(int setting) {
  static constexpr std::array<double, card::EqualizerSettingCount> Db{-12, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12};
  return Db[static_cast<std::size_t>(std::clamp(setting, 0, card::EqualizerSettingCount - 1))];
}

// Room size grows with the diffusion (word 1: Room 1 -> 3 and on to the
// halls), with the comb feedback (longer tails) and with the high-frequency
// absorption of word 12, which the largest hall (Hall 2) sets highest: a big
// hall's long tail is also a dark one. An output level above the others'
// (word 0: the plate) makes the tail brighter as well as louder. With every
// comb feedback at zero the chip is a plain multi-tap delay: the Delay
// variations, made here as echoes whose time follows the longest delay
// length (word 4, bits 8..11). The room they echo is as small, as quickly
// absorbed and as narrow as it goes: it only smears each echo, and the
// panning variation sends its echoes from side to side itself.
ReverbSettings DecodeReverb(const card::ReverbBlock& block) {
  ReverbSettings s;
  const double diffusion = LowByte(block[DiffusionWord]);
  const double absorption = LowByte(block[DampingWord]);
  const double output = LowByte(block[OutputLevelWord]);
  int feedback_sum = 0;
  for (std::size_t w : CombFeedbackWords) feedback_sum += LowNibble(block[w]);
  const double feedback = feedback_sum / (15.0 * CombFeedbackWords.size());
  const bool panning = block[StereoModeWord] == PanningStereoMode;

  s.level = std::clamp(0.5 + 0.5 * output, 0.0, 1.0);
  if (feedback_sum == 0) {
    const int length_code = (block[DelayLengthWord] >> 8) & 0x0F;
    s.echo = true;
    s.echo_seconds = std::clamp(0.1 * length_code, 0.05, 1.0);
    s.echo_feedback = std::clamp(0.25 + 0.5 * diffusion, 0.0, 0.85);
    s.ping_pong = panning;
    s.room_size = 0.0;
    s.damping = 1.0;
    s.width = 1.0;
    return s;
  }
  s.room_size = std::clamp(0.1 + 1.6 * (diffusion - 0.3) + 0.8 * (feedback - 0.55) + 0.4 * absorption, 0.0, 1.0);
  const double brightness = std::clamp((output - NormalOutputLevel) / (1.0 - NormalOutputLevel), 0.0, 1.0);
  s.damping = std::clamp(0.1 + 0.6 * absorption - 0.25 * brightness, 0.0, 1.0);
  s.brightness_db = BrightestShelfDb * brightness;
  s.width = panning ? 100.0 : std::clamp(0.5 + diffusion, 0.0, 100.0);
  return s;
}

// The chorus is a delay line: delay offset (word 1) in samples, LFO depth
// (word 2's low byte as a fraction of that offset), LFO rate (doubleword 1,
// a phase step per sample), feedback (word 0's low byte) and an extra
// right-channel delay (doubleword 0, in 1/256 samples).
ChorusSettings DecodeChorus(const card::ChorusBlock& block) {
  ChorusSettings s;
  const double feedback = (block.words[0] & 0xFF) / 256.0;
  s.delay_seconds = std::clamp(block.words[1] / SampleRate, 1.0 / SampleRate, LongestChorusDelay);
  const double depth_seconds = (block.words[2] & 0xFF) / 256.0 * s.delay_seconds;
  s.right_extra_seconds = std::clamp(block.doublewords[0] / 256.0 / SampleRate, 0.0, LongestChorusDelay);
  s.feedback = std::clamp(feedback, 0.0, StrongestChorusFeedback);
  s.level = std::sqrt(1.0 - s.feedback * s.feedback);
  s.speed_hz = std::clamp(block.doublewords[1] * SampleRate / 8388608.0, 0.1, 5.0);
  s.echo = depth_seconds * SampleRate < 1.0;
  s.depth_ms = s.echo ? 0.0 : 1000.0 * depth_seconds;
  // Taps over the LFO's cycle make a lusher chorus; where the feedback
  // shapes the sound (a flanger) one tap keeps its comb clear.
  s.voices = s.echo || s.feedback >= 0.5 ? 1 : (s.feedback > 0.1 ? 2 : 3);
  return s;
}

card::ReverbBlock ReverbBlockOf(const io::Emu8000Registers& registers) {
  card::ReverbBlock block{};
  for (std::size_t i = 0; i < card::ReverbWordCount; ++i) block[i] = CellOf(registers, card::ReverbRegisters[i]);
  return block;
}

card::ChorusBlock ChorusBlockOf(const io::Emu8000Registers& registers) {
  card::ChorusBlock block;
  for (std::size_t i = 0; i < card::ChorusWordCount; ++i) {
    block.words[i] = CellOf(registers, card::ChorusRegisters.words[i]);
  }
  for (std::size_t i = 0; i < card::ChorusDoublewordCount; ++i) {
    const card::EmuRegister reg = card::ChorusRegisters.doublewords[i];
    block.doublewords[i] = registers.Cell32(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port));
  }
  return block;
}

namespace {

template <std::size_t N, std::size_t Width>
int NearestRow(const std::array<std::array<std::uint16_t, Width>, card::EqualizerSettingCount>& table,
               const std::array<std::size_t, N>& positions, const io::Emu8000Registers& registers) {
  int best = 5;
  long best_distance = -1;
  for (int row = 0; row < card::EqualizerSettingCount; ++row) {
    long distance = 0;
    for (std::size_t i = 0; i < N; ++i) {
      const std::uint16_t held = CellOf(registers, card::EngineRegister(positions[i]));
      distance += std::labs(static_cast<long>(held) - static_cast<long>(table[static_cast<std::size_t>(row)][i]));
    }
    if (best_distance < 0 || distance < best_distance) {
      best = row;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

EqualizerSettings DecodeEqualizer(const io::Emu8000Registers& registers) {
  EqualizerSettings eq;
  eq.bass = NearestRow(card::BassTable, card::BassPositions, registers);
  eq.treble = NearestRow(card::TrebleTable, card::TreblePositions, registers);
  eq.bass_db = EqualizerDb(eq.bass);
  eq.treble_db = EqualizerDb(eq.treble);
  return eq;
}

std::optional<int> MatchReverbPreset(const card::ReverbBlock& block) {
  for (std::size_t i = 0; i < card::PresetCount; ++i) {
    if (card::ReverbPresets[i] == block) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<int> MatchChorusPreset(const card::ChorusBlock& block) {
  for (std::size_t i = 0; i < card::PresetCount; ++i) {
    if (card::ChorusPresets[i] == block) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool EngineInitialising(const io::Emu8000Registers& registers) {
  return CellOf(registers, card::EngineRegister(0)) == card::EngineInitA[0];
}

}  // namespace vantel::vcard
