#pragma once
// The card as one deliverable sees it: the two port bases, the current
// effect blocks, the engine image the equaliser patches, and the port-I/O
// backend that reaches the chips. Vantel and PORTULA each own one Card;
// nothing is shared between them, and both may program the same chip.
//
// A Card is used by one thread at a time (its owner serialises calls). Each
// EMU8000 pointer write and its data access run inside InterruptsDisabled,
// so other threads of the process that reach the same ports cannot come
// between them. A backend that loses the ports altogether (the virtual card
// gone, permission refused) throws io::PortIoError out of the operation; the
// blocks keep their values and the next operation sends them again.

#include <chrono>
#include <cstdint>
#include <functional>

#include "card/emu8000_tables.hpp"
#include "card/mixer_registers.hpp"
#include "platform/io/port_io.hpp"

namespace vantel::card {

// How a sample wait ended. TimedOut: the counter did not reach the count in
// time (no chip answering at EmuBase); the caller goes on regardless.
enum class WaitResult { Reached, TimedOut };

inline constexpr unsigned SampleRate = 44100;
// A sample wait gives up when the counter has not moved for this long, or
// when it has taken this much longer than the samples should.
inline constexpr std::chrono::milliseconds SampleWaitLimit{100};

// The time source of sample waits; tests supply one that moves on its own.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

class Card {
 public:
  // The backend must outlive the Card.
  explicit Card(io::PortIo& ports, Clock clock = &std::chrono::steady_clock::now);
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  // --- State the owner sets and the pages fill --------------------------
  std::uint16_t EmuBase = DefaultEmuBase;
  std::uint16_t SbPort = DefaultSbPort;
  ReverbBlock CurrentReverb{};
  ChorusBlock CurrentChorus{};
  // Starts as InitialEngineImage; changed only by ApplyEqualizer.
  const EngineWords& EngineImage() const { return engine_image_; }

  // --- Port-level primitives (table-style ports, relocated by EmuBase) ---
  void EmuWrite16(std::uint16_t pointer, std::uint16_t port, std::uint16_t value);
  void EmuWrite32(std::uint16_t pointer, std::uint16_t port, std::uint32_t value);
  std::uint16_t EmuRead16(std::uint16_t pointer, std::uint16_t port);
  // Polls the sample counter until it has advanced by n (modulo 65536).
  WaitResult EmuWaitSamples(std::uint16_t n);

  // --- Effects ------------------------------------------------------------
  // Copy a built-in variation into the current block; no hardware access.
  // False (nothing changed) for a type outside 0..7.
  bool LoadReverbPreset(int type);
  bool LoadChorusPreset(int type);
  // Write the current block to the chip: 28 words; 3 words and 4 doublewords.
  void ApplyReverb();
  void ApplyChorus();
  // Patches the engine image for bass and treble 0..11 and sends all of it,
  // then one closing write. This also rewrites the reverb and chorus
  // registers that lie in the image. False (nothing written) when a setting
  // is out of range.
  bool ApplyEqualizer(int bass, int treble);
  // The engine's full initialisation sequence. It always runs to the end;
  // TimedOut says the settling wait found no running sample counter.
  WaitResult ResetEffectsEngine();

  // --- Mixer ----------------------------------------------------------------
  // Level 0..31 (0..15 for treble and bass) to both registers of the channel;
  // false (nothing written) when out of range.
  bool MixerSetLevel(MixerChannel channel, int level);
  int MixerGetLevel(MixerChannel channel);
  // Factor 1, 2, 4 or 8 to both gain registers. Other factors 0..9 follow the
  // same rule (factor div 2, with 4 taken as 3); 10 and above, or negative,
  // are refused.
  bool MixerSetGain(int factor);
  // 1, 2, 4 or 8 for the bytes MixerSetGain writes; any other register
  // contents give the top three bits as they stand.
  int MixerGetGain();
  void MixerSwitchLine(bool on);
  void MixerSwitchCD(bool on);
  // Register 0x3C read back: an input counts as on when either of its two
  // bits (left, right) is set.
  struct MixerSwitches {
    bool line = false;
    bool cd = false;
    friend bool operator==(const MixerSwitches&, const MixerSwitches&) = default;
  };
  MixerSwitches MixerGetSwitches();

 private:
  enum class OddChannelBit { Keep, Set };
  void SendEngineWords(const EngineWords& words, OddChannelBit odd_channel_bit);
  std::uint16_t Relocated(std::uint16_t table_port) const { return RelocateEmuPort(table_port, EmuBase); }
  void MixerWrite(std::uint8_t reg, std::uint8_t value);
  std::uint8_t MixerRead(std::uint8_t reg);
  void MixerSwitch(std::uint8_t bits, bool on);

  io::PortIo* ports_;
  Clock clock_;
  EngineWords engine_image_ = InitialEngineImage;
};

}  // namespace vantel::card
