/*
 * Picks the channels that the echo's repeats play on, builds the page's label and list texts, and
 * converts the settings and table entries to and from the record payload. Both channel functions
 * mark channels in a 16-bit set and draw the lowest free one from it. Encoding and decoding share
 * one set of offsets, and decoding judges each setting alone and each entry as a whole. No state
 * is kept between calls.
 */
#include "app/fxpages/echo/echo_rules.hpp"

#include <algorithm>
#include <bitset>

namespace vantel::fxpages::echo {
namespace {

// Text already wider than `width` is returned whole, never cut.
std::string PadLeft(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

using ChannelSet = std::bitset<16>;

// Numbers outside 0..15 are skipped, and equal ones share a bit, so fewer than three channels may
// end up reserved.
ChannelSet Reserved(int source, int upper, int lower) {
  ChannelSet reserved;
  for (const int channel : {source, upper, lower}) {
    if (channel >= 0 && channel < 16) reserved.set(std::size_t(channel));
  }
  return reserved;
}

// The lowest channel outside `taken`, the drum channel last; -1 when all are
// taken.
int LowestFree(const ChannelSet& taken) {
  for (int channel = 0; channel < 16; ++channel) {
    if (channel != kDrumChannel && !taken.test(std::size_t(channel))) return channel;
  }
  return taken.test(kDrumChannel) ? -1 : kDrumChannel;
}

std::optional<int> ByteIn(std::uint8_t byte, IntRange range) {
  if (!range.Holds(byte)) return std::nullopt;
  return byte;
}

std::optional<int> WordIn(std::span<const std::uint8_t> payload, std::size_t at, IntRange range) {
  // Low byte first; the cast to 16 bits restores the sign, so the bytes CE FF read as -50.
  const auto value = static_cast<std::int16_t>(payload[at] | (payload[at + 1] << 8));
  if (!range.Holds(value)) return std::nullopt;
  return value;
}

// Bytes 2..255 count as unreadable, not as true.
std::optional<bool> BooleanIn(std::uint8_t byte) {
  if (byte > 1) return std::nullopt;
  return byte == 1;
}

void PutWord(std::span<std::uint8_t> payload, std::size_t at, int value) {
  const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  payload[at] = std::uint8_t(word & 0xFF);
  payload[at + 1] = std::uint8_t(word >> 8);
}

// Offsets within the payload (the record's offset less 16).
constexpr std::size_t kInitAt = 0;
constexpr std::size_t kNextAt = 2;
constexpr std::size_t kDelayAt = 4;
constexpr std::size_t kPannedAt = 6;
constexpr std::size_t kEchoesAt = 7;
constexpr std::size_t kTableAt = 8;
// Twelve entries of four bytes follow the nine bytes of settings: 9 + 12 * 4 = 57.
constexpr std::size_t kEntriesAt = 9;
constexpr std::size_t kEntrySize = 4;
static_assert(kEntriesAt + kMaxEchoes * kEntrySize == kPayloadSize);

constexpr IntRange kChannelRange{0, 15};
constexpr IntRange kByteRange{0, 127};

}  // namespace

std::string SliderLabel(EchoSlider slider, int value) { return std::string(InfoOf(slider).label) + std::to_string(value); }

// The number is appended as given, so the caller passes 1..16, not the 0..15 used elsewhere here.
std::string SourceLabel(int source_channel) { return std::string(kSourceChannelLabel) + std::to_string(source_channel); }

// With source 0 and keyboards on 1 and 2, a count of 7 gives 3, 4, 5, 6, 7, 8 and 10: channel 9 is
// passed over. Slots beyond the count stay 0, which is also a channel number, so callers must go
// by the count.
std::array<int, kMaxEchoes> FreeChannels(int source, int upper, int lower, int count) {
  std::array<int, kMaxEchoes> channels{};
  ChannelSet taken = Reserved(source, upper, lower);
  const int wanted = kEchoesRange.Clamp(count);
  for (int i = 0; i < wanted; ++i) {
    // Three channels reserved leave twelve besides the drum channel.
    const int channel = LowestFree(taken);
    if (channel < 0) break;
    channels[std::size_t(i)] = channel;
    taken.set(std::size_t(channel));
  }
  // Taken in the order LowestFree gives them, the drum channel may come last
  // though lower than others: rising order is what the table shows.
  std::sort(channels.begin(), channels.begin() + wanted);
  return channels;
}

// Works in two passes: channels that may stay are marked first, so a replacement cannot collide
// with an entry further on. With 0, 1 and 2 reserved, entries on 0, 3, 0 become 4, 3, 5.
void ReassignReservedChannels(std::span<EchoEntry> entries, int source, int upper, int lower) {
  const std::size_t used = std::min<std::size_t>(entries.size(), kMaxEchoes);
  const ChannelSet reserved = Reserved(source, upper, lower);
  ChannelSet taken = reserved;
  for (std::size_t i = 0; i < used; ++i) {
    // The mask keeps the index below 16; bitset's test and set throw beyond that.
    if (!reserved.test(entries[i].channel & 0x0F)) taken.set(entries[i].channel & 0x0F);
  }
  for (std::size_t i = 0; i < used; ++i) {
    if (!reserved.test(entries[i].channel & 0x0F)) continue;
    int channel = LowestFree(taken);
    // Every channel in use already: share one rather than play on a
    // keyboard's own channel.
    if (channel < 0) channel = LowestFree(reserved);
    entries[i].channel = std::uint8_t(channel);
    taken.set(std::size_t(channel));
  }
}

// Channel 0, shift -12 and bank 0 give "  1", " -12" and "  0" in their columns.
std::string EchoLine(const EchoEntry& entry, std::string_view program_name) {
  return PadLeft(entry.channel + 1, 3) + "    \t" + PadLeft(entry.note_shift, 4) + "\t" + PadLeft(entry.bank, 3) +
         "\t" + std::string(program_name.substr(0, 30));
}

// A payload that is too short is left untouched. Otherwise it is zeroed first, so entries missing
// from a short table are stored as zeros. An entry's pan is not stored.
void EncodeEchoPayload(const EchoSettings& settings, std::span<const EchoEntry> table, std::span<std::uint8_t> payload) {
  if (payload.size() < kPayloadSize) return;
  std::fill(payload.begin(), payload.end(), 0);
  PutWord(payload, kInitAt, settings.init);
  PutWord(payload, kNextAt, settings.next);
  PutWord(payload, kDelayAt, settings.delay);
  payload[kPannedAt] = settings.panned ? 1 : 0;
  payload[kEchoesAt] = std::uint8_t(kEchoesRange.Clamp(settings.echoes));
  payload[kTableAt] = settings.use_table ? 1 : 0;
  for (std::size_t i = 0; i < kMaxEchoes && i < table.size(); ++i) {
    const std::size_t at = kEntriesAt + i * kEntrySize;
    payload[at] = table[i].channel;
    // The shift keeps its bit pattern: -5 is stored as 251, and the decoder's signed cast turns it
    // back.
    payload[at + 1] = static_cast<std::uint8_t>(table[i].note_shift);
    payload[at + 2] = table[i].bank;
    payload[at + 3] = table[i].program;
  }
}

// Tests whether each value is present, not what it is: a stored 0 or false counts as valid.
bool AllValid(const StoredEcho& stored) {
  const bool settings = stored.init && stored.next && stored.delay && stored.panned && stored.echoes && stored.use_table;
  return settings && std::all_of(stored.entries.begin(), stored.entries.end(),
                                 [](const std::optional<StoredEntry>& entry) { return entry.has_value(); });
}

// A payload that is too short yields a result with every value absent.
StoredEcho DecodeEchoPayload(std::span<const std::uint8_t> payload) {
  StoredEcho stored;
  if (payload.size() < kPayloadSize) return stored;
  stored.init = WordIn(payload, kInitAt, InfoOf(EchoSlider::Init).range);
  stored.next = WordIn(payload, kNextAt, InfoOf(EchoSlider::Next).range);
  stored.delay = WordIn(payload, kDelayAt, InfoOf(EchoSlider::Delay).range);
  stored.panned = BooleanIn(payload[kPannedAt]);
  stored.echoes = ByteIn(payload[kEchoesAt], kEchoesRange);
  stored.use_table = BooleanIn(payload[kTableAt]);
  for (std::size_t i = 0; i < kMaxEchoes; ++i) {
    const std::size_t at = kEntriesAt + i * kEntrySize;
    const std::optional<int> channel = ByteIn(payload[at], kChannelRange);
    const int shift = static_cast<std::int8_t>(payload[at + 1]);
    const std::optional<int> bank = ByteIn(payload[at + 2], kByteRange);
    const std::optional<int> program = ByteIn(payload[at + 3], kByteRange);
    // One field out of range drops the whole entry, so a channel is never paired with a missing
    // bank or program. A shift byte of 128 reads as -128 and fails here.
    if (channel && kTargetNoteShiftRange.Holds(shift) && bank && program) {
      stored.entries[i] = StoredEntry{*channel, shift, *bank, *program};
    }
  }
  return stored;
}

}  // namespace vantel::fxpages::echo
