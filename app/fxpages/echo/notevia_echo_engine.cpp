/*
 * Passes each EchoEngine call on to its notevia function, narrowing the page's ints to the
 * engine's smaller types. Channels, the delay, the repeat count and controller data are clamped
 * before narrowing, so an excessive value lands on the nearest limit instead of wrapping. The
 * class holds no state of its own.
 */
#include <algorithm>
#include <array>

#include "app/fxpages/echo/echo_ports.hpp"
#include "engine/notevia.hpp"

namespace vantel::fxpages::echo {
namespace {

static_assert(keyboard::kChannelTableBytes == notevia::kChannelStateBytes);
// SetEchoNrChannels admits up to kEchoRepeatsMax repeats, and each needs its own table entry.
static_assert(kTableEntries >= notevia::kEchoRepeatsMax);

// Every byte that reaches the output is a MIDI data byte.
std::int16_t DataByte(int value) { return std::int16_t(std::clamp(value, 0, 127)); }
std::int16_t Channel(int channel) { return std::int16_t(std::clamp(channel, 0, 15)); }

}  // namespace

void NoteviaEchoEngine::SetFxEcho(bool on) { notevia::SetFxEcho(on); }
// Amounts may be negative; the sliders' -50..100 fits 16 bits.
void NoteviaEchoEngine::SetEchoFirstDecay(int amount) { notevia::SetEchoFirstDecay(std::int16_t(amount)); }
void NoteviaEchoEngine::SetEchoDecay(int amount) { notevia::SetEchoDecay(std::int16_t(amount)); }
void NoteviaEchoEngine::SetEchoDelay(int milliseconds) {
  // Clamped before the unsigned cast, which would turn -1 into 65535.
  notevia::SetEchoDelay(std::uint16_t(std::clamp(milliseconds, 0, 65535)));
}
void NoteviaEchoEngine::SetEchoPanned(bool on) { notevia::SetEchoPanned(on); }
void NoteviaEchoEngine::SetEchoSrcChannel(int channel) { notevia::SetEchoSrcChannel(Channel(channel)); }
void NoteviaEchoEngine::SetEchoNrChannels(int count) {
  notevia::SetEchoNrChannels(std::int16_t(std::clamp<int>(count, 1, int(notevia::kEchoRepeatsMax))));
}

void NoteviaEchoEngine::EchoChanTable(std::span<const EchoEntry, kTableEntries> table) {
  // The engine writes nothing with direction false, but takes a mutable
  // table: it gets a copy in its own entry type.
  std::array<notevia::EchoChannelEntry, kTableEntries> entries{};
  // Only the channel is clamped; shift, bank, program and pan are copied as they are.
  std::transform(table.begin(), table.end(), entries.begin(), [](const EchoEntry& entry) {
    return notevia::EchoChannelEntry{std::uint8_t(Channel(entry.channel)), entry.note_shift, entry.bank,
                                     entry.program, entry.pan};
  });
  notevia::EchoChanTable(entries, false);
}

void NoteviaEchoEngine::EchoInit(std::span<std::uint8_t, keyboard::kChannelTableBytes> channel_state) {
  // The caller's span is handed on, not a copy as in EchoChanTable, because the repeats' pans are
  // written into it.
  notevia::EchoInit(-1, -1, channel_state);
}

void NoteviaEchoEngine::ArpeggStop() { notevia::ArpeggStop(); }

void NoteviaEchoEngine::Controller(int channel, int controller, int value) {
  notevia::MidiMsg(notevia::MessageKind::Controller, Channel(channel), DataByte(controller), DataByte(value));
}

void NoteviaEchoEngine::SetPatch(int channel, int program) {
  notevia::MidiSetPatch(Channel(channel), DataByte(program));
}

}  // namespace vantel::fxpages::echo
