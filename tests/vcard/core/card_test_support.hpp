/*
 * Drives a virtual Card from both of its sides and measures what comes out. Register accesses made
 * by card::Card pass through CardPorts to the card's In and Out calls, while the note and
 * controller helpers pack MIDI messages and send them to the same Card. Render then draws the next
 * stretch of sound, so the order of sends and renders sets the timing. The measuring functions
 * keep no state and work on one channel's samples.
 */
#pragma once
// Shared by the virtual card's tests: a port-I/O backend that reaches a Card,
// offline rendering, and the little signal measurement the audio tests need.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "platform/io/port_io.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/core/card.hpp"

namespace vantel::vcard::test {

using namespace vantel::test;

// The program's card code (card::Card) writing into the virtual card.
class CardPorts final : public io::PortIo {
 public:
  // Keeps only a reference, so the Card must outlive this object.
  explicit CardPorts(Card& card) : card_(card) {}

 protected:
  std::uint8_t Read8(std::uint16_t port) override { return card_.In8(port); }
  std::uint16_t Read16(std::uint16_t port) override { return card_.In16(port); }
  void Write8(std::uint16_t port, std::uint8_t value) override { card_.Out8(port, value); }
  void Write16(std::uint16_t port, std::uint16_t value) override { card_.Out16(port, value); }

 private:
  Card& card_;
};

// The status goes in the low byte: Midi(0x90, 60, 100) gives 0x643C90. Nothing is masked, so each
// argument must fit its byte.
inline std::uint32_t Midi(int status, int d1, int d2 = 0) {
  return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
         (static_cast<std::uint32_t>(d2) << 16);
}

inline void NoteOn(Card& card, int channel, int key, int velocity = 100) {
  card.SendMidi(Midi(0x90 | channel, key, velocity));
}
inline void NoteOff(Card& card, int channel, int key) { card.SendMidi(Midi(0x80 | channel, key, 0)); }
inline void Controller(Card& card, int channel, int controller, int value) {
  card.SendMidi(Midi(0xB0 | channel, controller, value));
}
inline void Program(Card& card, int channel, int bank, int program) {
  // The bank goes first, because in MIDI a bank select takes effect with the next program change.
  Controller(card, channel, 0, bank);
  card.SendMidi(Midi(0xC0 | channel, program));
}
// The card NRPN sequence: 99 = 127, 98 = n, 6 and 38 with value + 8192.
inline void AweNrpn(Card& card, int channel, int parameter, int value) {
  // The parameter must be selected before its data arrives. A value of 255 becomes 8447, sent as
  // 65 and 127; values from -8192 to 8191 fit the two 7-bit halves.
  Controller(card, channel, 99, 127);
  Controller(card, channel, 98, parameter);
  Controller(card, channel, 6, (value + 8192) / 128);
  Controller(card, channel, 38, (value + 8192) % 128);
}

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

inline Stereo Render(Card& card, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * CardSampleRate);
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  card.Render(out.left, out.right);
  return out;
}

inline double Rms(std::span<const float> x) {
  double sum = 0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

inline double Peak(std::span<const float> x) {
  double peak = 0;
  for (float v : x) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

// Amplitude of one frequency in the signal (Goertzel).
inline double ToneLevel(std::span<const float> x, double hz, double rate = CardSampleRate) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude at hz; rounding can push it just below zero, hence the clamp before the
  // root. Scaling by 2 / N turns a sine of amplitude 0.5 over whole periods into 0.5. The signal
  // must not be empty.
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size());
}

// For amplitude ratios, not power: 0.5 gives about -6 dB, and 0 gives minus infinity.
inline double Db(double ratio) { return 20 * std::log10(ratio); }

// Writes a fixture bank into `dir` and gives its path.
inline std::string WriteSf2(const TempDir& dir, const std::string& name, const FixtureFont& font) {
  const auto path = dir / name;
  WriteFile(path, BuildSf2(font));
  return path.string();
}

}  // namespace vantel::vcard::test
