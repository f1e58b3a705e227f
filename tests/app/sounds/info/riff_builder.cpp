/*
 * Builds RIFF files in memory from the inside out: the helpers append little-endian numbers and
 * text to a byte vector, Chunk puts an id and a size in front of finished data, and List joins
 * finished chunks behind a type and wraps them with Chunk. Bank and Wave assemble whole files this
 * way. A forged size changes only the size field and never the bytes that follow, so a test can
 * make the two disagree.
 */
#include "tests/app/sounds/info/riff_builder.hpp"

#include <algorithm>

namespace vantel::test::riff {

namespace {

void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(std::byte(value & 0xFF));
  out.push_back(std::byte(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::byte((value >> shift) & 0xFF));
}

void PutText(Bytes& out, std::string_view text) {
  for (char c : text) out.push_back(std::byte(c));
}

}  // namespace

Bytes FromText(std::string_view text) {
  Bytes out;
  PutText(out, text);
  return out;
}

Bytes Chunk(std::string_view id, const Bytes& data, std::optional<std::uint32_t> forged_size) {
  Bytes out;
  PutText(out, id);
  // The size counts the data alone, without the 8-byte header or the pad byte: 3 data bytes give a
  // size of 3 and 12 bytes in all.
  Put32(out, forged_size.value_or(std::uint32_t(data.size())));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 == 1) out.push_back(std::byte{0});
  return out;
}

Bytes List(std::string_view id, std::string_view type, const std::vector<Bytes>& children,
           std::optional<std::uint32_t> forged_size) {
  Bytes data = FromText(type);
  for (const Bytes& child : children) data.insert(data.end(), child.begin(), child.end());
  return Chunk(id, data, forged_size);
}

Bytes PresetRecords(const std::vector<Preset>& presets) {
  Bytes out;
  // 20 name bytes, three 16-bit and three 32-bit numbers make the 38 bytes of a record. Longer
  // names are cut and shorter ones filled with NULs.
  auto record = [&out](std::string_view name, std::uint16_t preset, std::uint16_t bank, std::uint16_t bag) {
    std::string padded(name.substr(0, 20));
    padded.resize(20, '\0');
    PutText(out, padded);
    Put16(out, preset);
    Put16(out, bank);
    Put16(out, bag);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
  };
  std::uint16_t bag = 0;
  for (const Preset& preset : presets) record(preset.name, preset.preset, preset.bank, bag++);
  // The terminal record takes the next bag index: after presets with bags 0, 1 and 2 it holds 3.
  record("EOP", 0, 0, bag);
  return out;
}

Bytes Bank(const Bytes& phdr_data, std::optional<std::uint32_t> phdr_forged_size,
           std::optional<std::uint32_t> pdta_forged_size) {
  Bytes ifil;
  Put16(ifil, 2);
  Put16(ifil, 1);
  return List("RIFF", "sfbk",
              {List("LIST", "INFO", {Chunk("ifil", ifil)}),
               List("LIST", "pdta", {Chunk("phdr", phdr_data, phdr_forged_size)}, pdta_forged_size)});
}

Bytes Wave(std::uint16_t channels, std::uint32_t rate, std::size_t fmt_size) {
  Bytes format;
  Put16(format, 1);
  Put16(format, channels);
  Put32(format, rate);
  Put32(format, rate * 2u * channels);
  Put16(format, std::uint16_t(2 * channels));
  Put16(format, 16);
  // Can only shorten the 16 bytes; a larger fmt_size changes nothing.
  format.resize(std::min(format.size(), fmt_size));
  return List("RIFF", "WAVE", {Chunk("fmt ", format), Chunk("data", Bytes(8))});
}

}  // namespace vantel::test::riff
