/*
 * Turns the card's kept state into a checksummed little-endian byte image and back. Encoding
 * appends header, cells, mixer bytes and effect types to one growing buffer, then seals it with a
 * CRC over all that came before. Decoding judges the bytes from the outside in, magic, version,
 * length field, size, checksum and value ranges, and stops at the first failure with a reason and
 * a sentence fragment for the user. A state is filled in after the size and checksum have passed,
 * so the unchecked reads stay inside the span.
 */
#include "vcard/core/card_state.hpp"

#include <algorithm>

#include "card/emu8000_tables.hpp"

namespace vantel::vcard {

namespace {

constexpr std::array<std::uint8_t, 8> Magic{'A', 'W', 'E', '3', '2', 'S', 'T', 0x1A};
constexpr std::size_t VersionAt = 8;
constexpr std::size_t LengthAt = 10;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Eight shift steps per byte value, low bit first: the polynomial is in its bit-reversed form,
    // so bits leave at the right. For n = 1 the first step gives 0xEDB88320 and seven more follow.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();

class Writer {
 public:
  void Bytes(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void U8(std::uint8_t value) { out_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFF));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  std::vector<std::uint8_t>& Out() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads from a span whose length the caller has checked.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}
  std::uint8_t U8() { return bytes_[at_++]; }
  std::uint16_t U16() {
    // The low byte is read in a statement of its own because the operands of | have no fixed
    // evaluation order, and each read moves the position.
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
};

DecodedCardState Problem(CardStateProblem problem, std::string why) { return {std::nullopt, problem, std::move(why)}; }

// Both this and the other reasons lack a subject, so that the caller can put the file's name in
// front.
std::string CutShort(std::size_t size, std::size_t needed) {
  if (size == 0) return "is empty";
  return "is cut short (" + std::to_string(size) + " of " + std::to_string(needed) + " bytes)";
}

bool EffectTypesInRange(const EffectTypes& types) {
  const auto preset = [](std::uint16_t type) { return type < card::PresetCount; };
  const auto setting = [](std::uint16_t value) { return value < card::EqualizerSettingCount; };
  return preset(types.reverb) && preset(types.chorus) && setting(types.bass) && setting(types.treble);
}

}  // namespace

// The table folds eight bits into each step. An empty span gives 0, as the initial and final
// inversions cancel.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) crc = CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> EncodeCardState(const CardState& state) {
  Writer w;
  w.Bytes(Magic);
  w.U16(CardStateVersion);
  w.U32(static_cast<std::uint32_t>(CardStatePayloadBytes));
  for (const auto& cells : state.emu) {
    for (const std::uint16_t cell : cells) w.U16(cell);
  }
  w.Bytes(state.mixer);
  for (const std::uint16_t type : {state.manager_effects.reverb, state.manager_effects.chorus,
                                   state.manager_effects.bass, state.manager_effects.treble}) {
    w.U16(type);
  }
  // The checksum is computed before U32 appends anything, so it covers the header and payload but
  // not itself.
  w.U32(Crc32(w.Out()));
  return std::move(w.Out());
}

DecodedCardState DecodeCardState(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  // Just the magic bytes that are present get compared: a file holding only "AWE" counts as cut
  // short, not as foreign, and an empty one passes here to be reported as empty below.
  const std::size_t magic_part = std::min(size, Magic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magic_part), Magic.begin())) {
    return Problem(CardStateProblem::NotAStateFile, "is not a card state file");
  }
  if (size < CardStateHeaderBytes) return Problem(CardStateProblem::Truncated, CutShort(size, CardStateFileBytes));
  // The version comes before the length, so a file in another format is named as such even if its
  // payload has another size.
  const std::uint16_t version = Reader(bytes, VersionAt).U16();
  if (version != CardStateVersion) {
    return Problem(CardStateProblem::OtherVersion, "is in format version " + std::to_string(version) +
                                                       "; this card reads version " +
                                                       std::to_string(CardStateVersion));
  }
  const std::uint32_t length = Reader(bytes, LengthAt).U32();
  if (length != CardStatePayloadBytes) {
    return Problem(CardStateProblem::Damaged, "is damaged (its header announces " + std::to_string(length) +
                                                  " bytes of settings instead of " +
                                                  std::to_string(CardStatePayloadBytes) + ")");
  }
  if (size < CardStateFileBytes) return Problem(CardStateProblem::Truncated, CutShort(size, CardStateFileBytes));
  if (size > CardStateFileBytes) {
    return Problem(CardStateProblem::TrailingBytes,
                   "has " + std::to_string(size - CardStateFileBytes) + " bytes more than its header announces");
  }
  // With 2842 bytes in the file, the CRC covers bytes 0 to 2837 and is stored in the last four.
  const std::size_t checked = CardStateFileBytes - 4;
  if (Reader(bytes, checked).U32() != Crc32(bytes.first(checked))) {
    return Problem(CardStateProblem::Damaged, "is damaged (its checksum does not match its contents)");
  }

  CardState state;
  Reader r(bytes, CardStateHeaderBytes);
  // The reads must follow the order of the writes in EncodeCardState; a change to either needs the
  // other and a new version number.
  for (auto& cells : state.emu) {
    for (std::uint16_t& cell : cells) cell = r.U16();
  }
  for (std::uint8_t& reg : state.mixer) reg = r.U8();
  state.manager_effects.reverb = r.U16();
  state.manager_effects.chorus = r.U16();
  state.manager_effects.bass = r.U16();
  state.manager_effects.treble = r.U16();
  // A matching checksum shows only that the bytes are as written, not that the values can be used
  // as preset or setting numbers.
  if (!EffectTypesInRange(state.manager_effects)) {
    return Problem(CardStateProblem::Damaged, "is damaged (an effect type or equaliser setting is out of range)");
  }
  return {std::move(state), {}, {}};
}

}  // namespace vantel::vcard
