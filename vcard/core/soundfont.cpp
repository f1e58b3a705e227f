/*
 * Reads SoundFont files into SoundFont values, cuts or builds small ones, and writes a value back
 * out as version 2.1 bytes. ParseSoundFont (memory) and ReadSoundFont (disk) only locate the LIST
 * areas. Both hand them to Assemble, which needs INFO first because the version decides how sample
 * headers are read. Chunks and records are views into the caller's bytes, so those bytes must stay
 * alive until Assemble returns; the resulting font owns copies. Broken content raises FormatError
 * and failed file access FileError. ExtractPreset and OneSampleFont lay out sample data through
 * AppendSample, and WriteSoundFont expects that data to be present in the font.
 */
#include "vcard/core/soundfont.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "vcard/core/regular_file.hpp"

namespace vantel::vcard::sf {

namespace {

// --- Little-endian bytes -------------------------------------------------

using FourCC = std::array<char, 4>;

// The array parameter has exactly five elements, so only a four-character literal compiles. The
// terminating zero is dropped, which is why messages build their text with an explicit length of
// 4.
constexpr FourCC Id(const char (&text)[5]) { return {text[0], text[1], text[2], text[3]}; }

// None of these readers checks bounds: the caller must know that the bytes from `at` on exist.
// Bytes 0x34 0x12 give 0x1234.
std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | (std::to_integer<unsigned>(b[at + 1]) << 8));
}

std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

FourCC ReadId(std::span<const std::byte> b, std::size_t at) {
  FourCC id{};
  for (std::size_t i = 0; i < 4; ++i) id[i] = static_cast<char>(b[at + i]);
  return id;
}

// A fixed-size, zero-padded name field.
std::string FixedString(std::span<const std::byte> b, std::size_t at, std::size_t size) {
  // A name that fills the whole field has no zero in it, so the loop is bounded by `size` as well
  // as by the first zero.
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(b[at + i]);
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

// An INFO text: zero-terminated within its chunk.
std::string ChunkString(std::span<const std::byte> b) { return FixedString(b, 0, b.size()); }

// Grows a byte vector with little-endian values, the mirror image of U16 and U32 above. Nested
// chunks are built inside out: a body is finished in its own writer and then wrapped, because the
// size comes before the body.
class ByteWriter {
 public:
  void Tag(const FourCC& id) {
    for (char c : id) bytes_.push_back(static_cast<std::byte>(c));
  }
  void U8(std::uint8_t v) { bytes_.push_back(static_cast<std::byte>(v)); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v & 0xFFFF));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  // Longer text is cut to `size` without a closing zero and shorter text is filled with zeros, so
  // a record always keeps its length.
  void Fixed(std::string_view text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) U8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  void Append(std::span<const std::byte> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }

  // A chunk: id, size, body, pad byte to an even size.
  void Chunk(const FourCC& id, std::span<const std::byte> body) {
    Tag(id);
    // The size leaves out the pad byte. A body of 5 bytes is stored as size 5 and takes 8 + 5 + 1
    // = 14 bytes; SubChunks skips the pad by the same rule.
    U32(static_cast<std::uint32_t>(body.size()));
    Append(body);
    if (body.size() % 2 != 0) U8(0);
  }
  void List(const FourCC& type, std::span<const std::byte> body) {
    ByteWriter list;
    // The list type belongs to the body, so it counts in the size: 10 bytes of sub-chunks give a
    // LIST of size 14.
    list.Tag(type);
    list.Append(body);
    Chunk(Id("LIST"), list.bytes());
  }

  const std::vector<std::byte>& bytes() const { return bytes_; }
  std::vector<std::byte>& bytes() { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

// --- Chunk walking ---------------------------------------------------------

struct Chunk {
  FourCC id;
  // A view into the bytes that were walked, not a copy.
  std::span<const std::byte> body;
};

// The chunks laid out one after another in `area`. A chunk that runs past the
// end of the area is cut to what is there: truncated files are still read as
// far as they go, and the structure checks catch what is missing.
std::vector<Chunk> SubChunks(std::span<const std::byte> area) {
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  while (at + 8 <= area.size()) {
    const FourCC id = ReadId(area, at);
    // Held in 64 bits so that comparing it with the space left works for each value the file can
    // state.
    const std::uint64_t size = U32(area, at + 4);
    const std::size_t available = area.size() - (at + 8);
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, available));
    chunks.push_back({id, area.subspan(at + 8, taken)});
    // With 5 bytes taken the next header is at 8 + 5 + 1 = 14. If the area ends before the pad
    // byte, `at` lands one past the end and the loop condition stops the walk.
    at += 8 + taken + (taken % 2);
  }
  return chunks;
}

// The first chunk with the id wins; later ones of the same id are ignored.
std::optional<std::span<const std::byte>> Find(const std::vector<Chunk>& chunks, const FourCC& id) {
  for (const Chunk& chunk : chunks) {
    if (chunk.id == id) return chunk.body;
  }
  return std::nullopt;
}

// --- Structure ------------------------------------------------------------

struct Records {
  std::span<const std::byte> bytes;
  // Must not be zero, since Count divides by it. RecordsOf passes it on even when the records are
  // absent, so Count gives 0 there.
  std::size_t size;
  std::size_t Count() const { return bytes.size() / size; }
  std::span<const std::byte> At(std::size_t i) const { return bytes.subspan(i * size, size); }
};

// Returns the records of one pdta chunk as fixed-size slices. An absent optional chunk reads as an
// empty list; a present one must be a whole number of records, so At never yields a short slice
// for an index below Count.
Records RecordsOf(const std::vector<Chunk>& pdta, const FourCC& id, std::size_t size, bool required) {
  const auto body = Find(pdta, id);
  if (!body) {
    if (required) throw FormatError("SoundFont has no '" + std::string(id.data(), 4) + "' records");
    return {{}, size};
  }
  if (body->size() % size != 0) {
    throw FormatError("SoundFont '" + std::string(id.data(), 4) + "' records have a broken size");
  }
  return {*body, size};
}

// Zones of the headers [first, first + count): header i owns bags
// [bag(i), bag(i + 1)); bag j owns generators [gen(j), gen(j + 1)) and
// modulators [mod(j), mod(j + 1)).
std::vector<std::vector<Zone>> ReadZones(const std::vector<std::uint16_t>& bag_index, const Records& bags,
                                         const Records& gens, const Records& mods) {
  std::vector<std::vector<Zone>> result;
  // One index per header is needed plus a closing one, so N entries give N - 1 zone lists. Indices
  // 0, 2, 3 mean that the first header owns bags 0 and 1 and the second owns bag 2; the terminal
  // header itself gets no list.
  if (bag_index.size() < 2) return result;
  const std::size_t bag_count = bags.Count();
  for (std::size_t h = 0; h + 1 < bag_index.size(); ++h) {
    const std::size_t first_bag = bag_index[h];
    const std::size_t last_bag = bag_index[h + 1];
    // Equal indices are allowed and give a header without zones. This check also keeps bags.At(b)
    // below in range.
    if (first_bag > last_bag || last_bag > bag_count) {
      throw FormatError("SoundFont zone index out of order");
    }
    std::vector<Zone> zones;
    for (std::size_t b = first_bag; b < last_bag; ++b) {
      const std::size_t gen_first = U16(bags.At(b), 0);
      const std::size_t mod_first = U16(bags.At(b), 2);
      // A bag ends where the next one begins. The file's very last bag has no successor, so it
      // runs to the end of the records.
      const std::size_t gen_last = b + 1 < bag_count ? U16(bags.At(b + 1), 0) : gens.Count();
      const std::size_t mod_last = b + 1 < bag_count ? U16(bags.At(b + 1), 2) : mods.Count();
      // Must come before the loops below, which read the records without further checks.
      if (gen_first > gen_last || gen_last > gens.Count() || mod_first > mod_last || mod_last > mods.Count()) {
        throw FormatError("SoundFont generator index out of order");
      }
      Zone zone;
      for (std::size_t g = gen_first; g < gen_last; ++g) {
        zone.generators.push_back({U16(gens.At(g), 0), U16(gens.At(g), 2)});
      }
      for (std::size_t m = mod_first; m < mod_last; ++m) {
        const auto r = mods.At(m);
        zone.modulators.push_back(
            {U16(r, 0), U16(r, 2), static_cast<std::int16_t>(U16(r, 4)), U16(r, 6), U16(r, 8)});
      }
      zones.push_back(std::move(zone));
    }
    result.push_back(std::move(zones));
  }
  return result;
}

// Gives the zone's first generator of that kind, or nothing. A zone without an instrument or
// sample generator is how a global zone looks, so callers treat nothing as normal rather than as
// an error.
std::optional<std::uint16_t> GeneratorValue(const Zone& zone, std::uint16_t oper) {
  for (const Generator& g : zone.generators) {
    if (g.oper == oper) return g.amount;
  }
  return std::nullopt;
}

// Needs font.format and font.sample_words to be set already: the first picks the record layout,
// the second decides which SoundFont 1 samples lie in the file.
void ReadSampleHeaders(SoundFont& font, const std::vector<Chunk>& pdta) {
  if (font.format == Format::SoundFont2) {
    const Records shdr = RecordsOf(pdta, Id("shdr"), 46, true);
    // The test for zero keeps the unsigned subtraction from wrapping round when the chunk is
    // empty.
    const std::size_t count = shdr.Count() > 0 ? shdr.Count() - 1 : 0;  // without the terminal record
    for (std::size_t i = 0; i < count; ++i) {
      const auto r = shdr.At(i);
      SampleHeader s;
      s.name = FixedString(r, 0, 20);
      s.start = U32(r, 20);
      s.end = U32(r, 24);
      s.loop_start = U32(r, 28);
      s.loop_end = U32(r, 32);
      s.sample_rate = U32(r, 36);
      s.original_pitch = static_cast<std::uint8_t>(r[40]);
      s.pitch_correction = static_cast<std::int8_t>(r[41]);
      s.link = U16(r, 42);
      s.type = U16(r, 44);
      font.samples.push_back(std::move(s));
    }
    return;
  }
  // SoundFont 1: four addresses per sample, the names in their own list.
  // Rate, root key and type were not recorded: the chip ran at 44 100 Hz and
  // a sample outside the file's data is one of the card's ROM samples.
  const Records shdr = RecordsOf(pdta, Id("shdr"), 16, true);
  const Records snam = RecordsOf(pdta, Id("snam"), 20, false);
  for (std::size_t i = 0; i < shdr.Count(); ++i) {
    const auto r = shdr.At(i);
    SampleHeader s;
    s.name = i < snam.Count() ? FixedString(snam.At(i), 0, 20) : "Sample " + std::to_string(i);
    s.start = U32(r, 0);
    s.end = U32(r, 4);
    s.loop_start = U32(r, 8);
    s.loop_end = U32(r, 12);
    // The end is exclusive, so a sample may end exactly at sample_words. With 1000 words, 900 to
    // 1000 is in the file and 900 to 1001 is marked as ROM.
    const bool in_file = s.start <= s.end && s.end <= font.sample_words;
    s.type = in_file ? SampleMono : static_cast<std::uint16_t>(SampleRomFlag | SampleMono);
    font.samples.push_back(std::move(s));
  }
}

// Reads presets, instruments and samples in turn and only then checks the references between them,
// because a preset names an instrument by index and an instrument a sample, and those lists are
// filled later than their users.
void ReadStructure(SoundFont& font, std::span<const std::byte> pdta_area) {
  const std::vector<Chunk> pdta = SubChunks(pdta_area);
  const Records phdr = RecordsOf(pdta, Id("phdr"), 38, true);
  const Records pbag = RecordsOf(pdta, Id("pbag"), 4, true);
  const Records pmod = RecordsOf(pdta, Id("pmod"), 10, false);
  const Records pgen = RecordsOf(pdta, Id("pgen"), 4, true);
  const Records inst = RecordsOf(pdta, Id("inst"), 22, true);
  const Records ibag = RecordsOf(pdta, Id("ibag"), 4, true);
  const Records imod = RecordsOf(pdta, Id("imod"), 10, false);
  const Records igen = RecordsOf(pdta, Id("igen"), 4, true);

  std::vector<std::uint16_t> preset_bags;
  // The terminal header is included on purpose: its bag index closes the last real preset.
  // ReadZones then returns one list fewer than there are records, so the loop below never turns
  // the terminal record into a preset.
  for (std::size_t i = 0; i < phdr.Count(); ++i) preset_bags.push_back(U16(phdr.At(i), 24));
  const auto preset_zones = ReadZones(preset_bags, pbag, pgen, pmod);
  for (std::size_t i = 0; i < preset_zones.size(); ++i) {
    const auto r = phdr.At(i);
    Preset p;
    p.name = FixedString(r, 0, 20);
    p.program = U16(r, 20);
    p.bank = U16(r, 22);
    p.library = U32(r, 26);
    p.genre = U32(r, 30);
    p.morphology = U32(r, 34);
    p.zones = preset_zones[i];
    font.presets.push_back(std::move(p));
  }

  std::vector<std::uint16_t> instrument_bags;
  for (std::size_t i = 0; i < inst.Count(); ++i) instrument_bags.push_back(U16(inst.At(i), 20));
  const auto instrument_zones = ReadZones(instrument_bags, ibag, igen, imod);
  for (std::size_t i = 0; i < instrument_zones.size(); ++i) {
    font.instruments.push_back({FixedString(inst.At(i), 0, 20), instrument_zones[i]});
  }

  ReadSampleHeaders(font, pdta);

  // Later code indexes instruments and samples with these values. A zone without the generator
  // passes, while an index equal to the list's size is already out of range.
  for (const Preset& p : font.presets) {
    for (const Zone& z : p.zones) {
      const auto index = GeneratorValue(z, GenInstrument);
      if (index && *index >= font.instruments.size()) throw FormatError("SoundFont preset refers to no instrument");
    }
  }
  for (const Instrument& i : font.instruments) {
    for (const Zone& z : i.zones) {
      const auto index = GeneratorValue(z, GenSampleId);
      if (index && *index >= font.samples.size()) throw FormatError("SoundFont instrument refers to no sample");
    }
  }
}

void ReadInfo(SoundFont& font, std::span<const std::byte> info_area) {
  const std::vector<Chunk> info = SubChunks(info_area);
  const auto ifil = Find(info, Id("ifil"));
  if (!ifil || ifil->size() < 4) throw FormatError("SoundFont has no version");
  font.version_major = U16(*ifil, 0);
  font.version_minor = U16(*ifil, 2);
  // Major version 1 selects the 16-byte sample headers; 2 and anything above it are read with the
  // 46-byte layout. Version 0 is refused.
  if (font.version_major == 1) {
    font.format = Format::SoundFont1;
  } else if (font.version_major >= 2) {
    font.format = Format::SoundFont2;
  } else {
    throw FormatError("SoundFont version is not supported");
  }
  if (const auto inam = Find(info, Id("INAM"))) font.name = ChunkString(*inam);
  if (const auto irom = Find(info, Id("irom"))) font.rom_name = ChunkString(*irom);
}

std::vector<std::int16_t> DecodeSamples(std::span<const std::byte> bytes) {
  // An odd last byte is dropped: 5 bytes give 2 samples. Assemble rounds smpl_size down in the
  // same way, so both agree on the number of words.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(U16(bytes, 2 * i));
  return samples;
}

// The three LIST areas of a SoundFont, wherever their bytes come from.
struct Layout {
  // The areas exclude the four-byte list type. They stay unset when the list is absent, which
  // Assemble reports as a format error.
  std::optional<std::span<const std::byte>> info;
  std::optional<std::span<const std::byte>> pdta;
  std::uint64_t smpl_offset = 0;  // relative to the start of the file
  std::uint64_t smpl_size = 0;
  bool has_sdta = false;
};

// The order matters: ReadInfo sets the format and sample_words must be known before ReadStructure
// reaches the sample headers. The sample data itself is not decoded here, since the two readers
// get at it differently.
SoundFont Assemble(const Layout& layout) {
  if (!layout.info) throw FormatError("SoundFont has no INFO list");
  if (!layout.pdta) throw FormatError("SoundFont has no preset data");
  SoundFont font;
  ReadInfo(font, *layout.info);
  font.sample_words = static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.smpl_size / 2, UINT32_MAX));
  font.sample_data_offset = layout.smpl_offset;
  ReadStructure(font, *layout.pdta);
  return font;
}

void CheckRiffHeader(std::span<const std::byte> header) {
  // The length is tested first because ReadId does not check bounds.
  if (header.size() < 12 || ReadId(header, 0) != Id("RIFF") || ReadId(header, 8) != Id("sfbk")) {
    throw FormatError("not a SoundFont file");
  }
}

}  // namespace

// Compares bank and program exactly. When two presets share both, the one listed first is found;
// -1 means there is none.
int SoundFont::FindPreset(int bank, int program) const {
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (presets[i].bank == bank && presets[i].program == program) return static_cast<int>(i);
  }
  return -1;
}

// Works on a file that is wholly in memory and always decodes its samples. If a list type occurs
// twice the later list replaces the earlier one, as in ReadSoundFont.
SoundFont ParseSoundFont(std::span<const std::byte> bytes) {
  CheckRiffHeader(bytes);
  const std::size_t riff_end = static_cast<std::size_t>(std::min<std::uint64_t>(8ull + U32(bytes, 4), bytes.size()));
  Layout layout;
  std::span<const std::byte> smpl;
  for (const Chunk& chunk : SubChunks(bytes.subspan(12, riff_end - 12))) {
    if (chunk.id != Id("LIST") || chunk.body.size() < 4) continue;
    const FourCC type = ReadId(chunk.body, 0);
    const auto area = chunk.body.subspan(4);
    if (type == Id("INFO")) layout.info = area;
    if (type == Id("pdta")) layout.pdta = area;
    if (type == Id("sdta")) {
      layout.has_sdta = true;
      if (const auto s = Find(SubChunks(area), Id("smpl"))) {
        smpl = *s;
        // The chunk is a view into `bytes`, so the pointer difference is its offset from the start
        // of the file, the same quantity ReadSoundFont records.
        layout.smpl_offset = static_cast<std::uint64_t>(s->data() - bytes.data());
        layout.smpl_size = s->size();
      }
    }
  }
  SoundFont font = Assemble(layout);
  font.sample_data = DecodeSamples(smpl);
  return font;
}

namespace {
// Sixteen-bit record indices keep a SoundFont's preset data to a few
// megabytes and its INFO list smaller still: a list far beyond that is a
// broken or foreign file, and is not read into memory.
constexpr std::uint64_t MaxListBytes = 32ull << 20;
}  // namespace

// Walks the chunks by file offset and loads just the parts it needs. Without SampleData::Load the
// samples are not decoded, but sample_words and sample_data_offset are still set, which is what
// FileSampleReader needs to fetch single samples later.
SoundFont ReadSoundFont(const std::filesystem::path& path, SampleData samples) {
  std::optional<RegularFile> opened;
  try {
    opened.emplace(path);
  } catch (const InputFileError& e) {
    throw FileError(e.what());
  }
  const RegularFile& file = *opened;
  const std::uint64_t file_size = file.Size();

  // Turns the file layer's error into FileError, so callers can tell a failed read from broken
  // content. The buffer is allocated before the read, so sizes must be limited to the file
  // beforehand.
  const auto read_at = [&](std::uint64_t offset, std::uint64_t size) {
    std::vector<std::byte> buffer(static_cast<std::size_t>(size));
    try {
      file.ReadAt(offset, buffer);
    } catch (const InputFileError& e) {
      throw FileError(e.what());
    }
    return buffer;
  };

  if (file_size < 12) throw FormatError("not a SoundFont file");
  const std::vector<std::byte> header = read_at(0, 12);
  CheckRiffHeader(header);
  // The stated size does not count the first 8 bytes. The 64-bit sum cannot wrap for sizes near 4
  // GB, and the limit to the real file size lets a truncated file be read as far as it goes.
  const std::uint64_t riff_end = std::min<std::uint64_t>(8ull + U32(header, 4), file_size);

  // Only the INFO and preset lists are read; the sample data is skipped
  // unless asked for, so a 140 MB bank costs a few hundred kilobytes here.
  std::vector<std::byte> info_bytes;
  std::vector<std::byte> pdta_bytes;
  std::vector<std::byte> smpl_bytes;
  Layout layout;
  std::uint64_t at = 12;
  // Twelve bytes are read at once: id, size and the list type. For a chunk that is not a LIST the
  // last four are simply the start of its body and go unused.
  while (at + 12 <= riff_end) {
    const std::vector<std::byte> chunk_header = read_at(at, 12);
    const FourCC id = ReadId(chunk_header, 0);
    // Cuts an overlong chunk to the space left: in a 1000-byte file, a chunk at 900 that claims
    // 500 bytes gets 1000 - 908 = 92.
    const std::uint64_t size = std::min<std::uint64_t>(U32(chunk_header, 4), riff_end - (at + 8));
    const FourCC type = ReadId(chunk_header, 8);
    if (id == Id("LIST") && size >= 4) {
      const std::uint64_t body = at + 12;
      const std::uint64_t body_size = size - 4;
      // Tested before read_at, which would otherwise allocate whatever size the list states.
      if ((type == Id("INFO") || type == Id("pdta")) && body_size > MaxListBytes) {
        throw FormatError("SoundFont has a broken " + std::string(type.data(), 4) + " list (" +
                          std::to_string(body_size) + " bytes)");
      }
      if (type == Id("INFO")) info_bytes = read_at(body, body_size);
      if (type == Id("pdta")) pdta_bytes = read_at(body, body_size);
      if (type == Id("sdta")) {
        layout.has_sdta = true;
        std::uint64_t sub = body;
        while (sub + 8 <= body + body_size) {
          const std::vector<std::byte> sub_header = read_at(sub, 8);
          // Limited to the enclosing list, not just to the file, so a broken size cannot reach
          // into the list that follows.
          const std::uint64_t sub_size = std::min<std::uint64_t>(U32(sub_header, 4), body + body_size - (sub + 8));
          if (ReadId(sub_header, 0) == Id("smpl")) {
            layout.smpl_offset = sub + 8;
            layout.smpl_size = sub_size;
            if (samples == SampleData::Load) smpl_bytes = read_at(sub + 8, sub_size);
            // The first smpl chunk counts, matching what Find does for ParseSoundFont.
            break;
          }
          sub += 8 + sub_size + (sub_size % 2);
        }
      }
    }
    at += 8 + size + (size % 2);
  }
  // The views are set only after the walk, because a second list of the same type would replace
  // the vector's contents. An empty body leaves the area unset and is reported as a missing list.
  if (!info_bytes.empty()) layout.info = std::span<const std::byte>(info_bytes);
  if (!pdta_bytes.empty()) layout.pdta = std::span<const std::byte>(pdta_bytes);
  SoundFont font = Assemble(layout);
  if (samples == SampleData::Load) font.sample_data = DecodeSamples(smpl_bytes);
  return font;
}

// --- Queries ----------------------------------------------------------------

std::vector<std::uint16_t> SamplesOfPreset(const SoundFont& font, std::size_t preset) {
  // A set keeps each sample once, however many zones play it, and in ascending order.
  // ExtractPreset relies on that order when it numbers the samples.
  std::set<std::uint16_t> used;
  for (const Zone& pz : font.presets.at(preset).zones) {
    const auto instrument = GeneratorValue(pz, GenInstrument);
    if (!instrument || *instrument >= font.instruments.size()) continue;
    for (const Zone& iz : font.instruments[*instrument].zones) {
      const auto sample = GeneratorValue(iz, GenSampleId);
      if (sample && *sample < font.samples.size()) used.insert(*sample);
    }
  }
  return {used.begin(), used.end()};
}

std::uint32_t PresetSampleWords(const SoundFont& font, std::size_t preset) {
  std::uint64_t words = 0;
  // A sample shared by several zones counts once. The sum is kept in 64 bits and limited to the
  // 32-bit maximum on return instead of wrapping.
  for (std::uint16_t s : SamplesOfPreset(font, preset)) words += font.samples[s].Length();
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(words, UINT32_MAX));
}

namespace {
// True when the points cannot be taken from this file: the sample is marked as ROM, its range is
// reversed, or it ends beyond sample_words.
bool IsMissing(const SoundFont& font, const SampleHeader& s) {
  return s.InRom() || s.start > s.end || s.end > font.sample_words;
}
}  // namespace

// Looks only at samples that some preset reaches, so a missing sample that nothing plays does not
// count.
bool UsesMissingSamples(const SoundFont& font) {
  for (std::size_t p = 0; p < font.presets.size(); ++p) {
    for (std::uint16_t s : SamplesOfPreset(font, p)) {
      if (IsMissing(font, font.samples[s])) return true;
    }
  }
  return false;
}

SampleReader FileSampleReader(const std::filesystem::path& path, const SoundFont& font) {
  const std::uint64_t offset = font.sample_data_offset;
  const std::uint32_t words = font.sample_words;
  // Everything is captured by value, so the reader may outlive the font. It opens the file anew on
  // each call, so the file must still be there, unchanged, when a sample is fetched.
  return [path, offset, words](std::uint32_t start, std::uint32_t end) {
    if (start > end || end > words) throw FormatError("sample lies outside the sample data");
    // Positions are in 16-bit words and the file offset in bytes. Words 100 to 150 are the 100
    // bytes that begin 200 bytes into the sample data.
    std::vector<std::byte> bytes(2 * static_cast<std::size_t>(end - start));
    try {
      RegularFile(path).ReadAt(offset + 2ull * start, bytes);
    } catch (const InputFileError& e) {
      throw FileError(e.what());
    }
    return DecodeSamples(bytes);
  };
}

// --- Building ---------------------------------------------------------------

namespace {

// SoundFont 2.01 files keep 46 zero points after each sample so
// that interpolation past the end reads silence.
constexpr std::uint32_t SampleGuardPoints = 46;

std::uint32_t Clamp(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
  return std::min(std::max(value, low), high);
}

// Puts the points at the end of the font's data and moves the header's addresses along. With 1000
// words present, a sample of 300 points from 5000 with its loop at 5100 to 5200 moves by -4000: it
// becomes 1000 to 1300 with the loop at 1100 to 1200. The 46 guard points follow, so the next
// sample starts at 1346.
void AppendSample(SoundFont& font, SampleHeader header, std::span<const std::int16_t> points) {
  const std::uint32_t start = static_cast<std::uint32_t>(font.sample_data.size());
  const std::uint32_t length = static_cast<std::uint32_t>(points.size());
  const std::int64_t shift = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(header.start);
  const auto moved = [&](std::uint32_t point) {
    const std::int64_t p = static_cast<std::int64_t>(point) + shift;
    // A negative position is raised to 0 before the cast, which would otherwise make it a huge
    // number. The clamp then keeps loop points inside the sample even if the file placed them
    // outside.
    return Clamp(static_cast<std::uint32_t>(std::max<std::int64_t>(p, 0)), start, start + length);
  };
  header.loop_start = moved(header.loop_start);
  header.loop_end = moved(header.loop_end);
  header.start = start;
  header.end = start + length;
  font.sample_data.insert(font.sample_data.end(), points.begin(), points.end());
  font.sample_data.insert(font.sample_data.end(), SampleGuardPoints, 0);
  font.samples.push_back(std::move(header));
}

}  // namespace

// Builds a font with just one preset, at bank 0 program 0, plus the instruments and samples it
// reaches. The maps take old indices to new ones, and each list must be filled in the order of its
// new numbers. Sample points come through `read`, so the source font need not hold its sample
// data.
SoundFont ExtractPreset(const SoundFont& font, std::size_t preset, const SampleReader& read) {
  const Preset& source = font.presets.at(preset);
  SoundFont out;
  out.name = font.name;

  std::map<std::uint16_t, std::uint16_t> instrument_map;
  std::map<std::uint16_t, std::uint16_t> sample_map;
  for (const Zone& pz : source.zones) {
    const auto instrument = GeneratorValue(pz, GenInstrument);
    if (!instrument || instrument_map.contains(*instrument)) continue;
    // The right side is evaluated before the left inserts the key, so the first instrument gets 0.
    // Zones that use instruments 7, 3, 7 give 7 -> 0 and 3 -> 1.
    instrument_map[*instrument] = static_cast<std::uint16_t>(instrument_map.size());
  }
  for (std::uint16_t s : SamplesOfPreset(font, preset)) {
    sample_map[s] = static_cast<std::uint16_t>(sample_map.size());
  }

  // The map runs by old index, and the new numbers were given out in that same order, so each
  // appended sample lands at its new index.
  for (const auto& [old_index, new_index] : sample_map) {
    (void)new_index;
    const SampleHeader& header = font.samples[old_index];
    if (IsMissing(font, header)) throw FormatError("preset plays a sample that is not in the file");
    AppendSample(out, header, read(header.start, header.end));
    SampleHeader& added = out.samples.back();
    const auto partner = sample_map.find(header.link);
    // The bits 2, 4 and 8 are SoundFont's right, left and linked sample types; only for these does
    // the link field name a partner.
    const bool linked = (header.type & 0x0E) != 0;
    if (linked && partner != sample_map.end()) {
      added.link = partner->second;
    } else {
      // The stereo partner stayed behind: the sample plays on its own.
      added.link = 0;
      added.type = SampleMono;
    }
  }

  std::vector<std::pair<std::uint16_t, std::uint16_t>> instruments(instrument_map.begin(), instrument_map.end());
  // The map is ordered by old index, but new numbers follow first use. In the example above it
  // would yield 3 before 7, so sorting by new index is what puts each copy at the place the preset
  // will refer to.
  std::sort(instruments.begin(), instruments.end(), [](auto a, auto b) { return a.second < b.second; });
  for (const auto& [old_index, new_index] : instruments) {
    (void)new_index;
    Instrument copy = font.instruments[old_index];
    for (Zone& z : copy.zones) {
      for (Generator& g : z.generators) {
        // Only the index is rewritten; all other generators and the modulators are kept as they
        // were.
        if (g.oper == GenSampleId) g.amount = sample_map.at(g.amount);
      }
    }
    out.instruments.push_back(std::move(copy));
  }

  Preset copy = source;
  copy.bank = 0;
  copy.program = 0;
  for (Zone& z : copy.zones) {
    for (Generator& g : z.generators) {
      if (g.oper == GenInstrument) g.amount = instrument_map.at(g.amount);
    }
  }
  out.presets.push_back(std::move(copy));
  // Counts the guard points too, since they are part of the data that will be written.
  out.sample_words = static_cast<std::uint32_t>(out.sample_data.size());
  return out;
}

// Works on its own copy. Samples that are not in the file become empty but keep their place in the
// list, so the sample indices in instrument zones remain valid.
SoundFont AsSoundFont2(SoundFont font) {
  font.format = Format::SoundFont2;
  font.version_major = 2;
  font.version_minor = 1;
  for (SampleHeader& s : font.samples) {
    if (IsMissing(font, s)) {
      s.start = s.end = s.loop_start = s.loop_end = 0;
      s.type = SampleMono;
      s.link = 0;
    }
  }
  return font;
}

// Wraps raw points in the smallest playable chain: one preset, one instrument and one sample, each
// referred to by index 0. The preset's bank and program are left at their defaults.
SoundFont OneSampleFont(std::string name, std::span<const std::int16_t> sample, std::uint32_t sample_rate) {
  SoundFont font;
  font.name = name;
  SampleHeader header;
  header.name = name.substr(0, 20);
  header.sample_rate = sample_rate;
  AppendSample(font, header, sample);

  // A short release (about 0.1 s) so that a note-off does not click.
  constexpr std::uint16_t ReleaseVolEnv = 38;
  // Timecents are 1200 times the base-2 logarithm of the seconds, and 2 to the power of -3986 /
  // 1200 is about 0.1. The cast below keeps the same 16 bits, since generator amounts are stored
  // unsigned.
  const std::int16_t release_timecents = -3986;
  Zone instrument_zone;
  // The sample generator must stay last: SoundFont 2 ignores generators that follow it in a zone.
  instrument_zone.generators = {{ReleaseVolEnv, static_cast<std::uint16_t>(release_timecents)}, {GenSampleId, 0}};
  font.instruments.push_back({name.substr(0, 20), {instrument_zone}});

  Zone preset_zone;
  preset_zone.generators = {{GenInstrument, 0}};
  Preset preset;
  preset.name = name.substr(0, 20);
  preset.zones = {preset_zone};
  font.presets.push_back(std::move(preset));
  font.sample_words = static_cast<std::uint32_t>(font.sample_data.size());
  return font;
}

// --- Writing ----------------------------------------------------------------

namespace {

void CheckCount(std::size_t count, const char* what) {
  // Refuses 65535 itself as well, so there is still room for the terminal record and its index
  // fits in 16 bits.
  if (count >= std::numeric_limits<std::uint16_t>::max()) {
    throw FormatError(std::string("SoundFont has too many ") + what);
  }
}

std::vector<std::byte> InfoString(std::string_view text) {
  // Zero-terminated, even length, at most 256 bytes.
  std::string s(text.substr(0, 254));
  // The 254 characters and one zero make 255 bytes, and the pad brings that to 256. "EMU8000"
  // needs 7 + 1 = 8 and gets no second zero.
  s.push_back('\0');
  if (s.size() % 2 != 0) s.push_back('\0');
  std::vector<std::byte> bytes;
  for (char c : s) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

// Bags, generators and modulators of a list of zoned headers.
struct ZoneRecords {
  ByteWriter bags;
  ByteWriter gens;
  ByteWriter mods;
  std::size_t bag_count = 0;
  std::size_t gen_count = 0;
  std::size_t mod_count = 0;

  // Appends one header's zones and returns the index of its first bag, which the caller stores in
  // the header. Two headers with 2 and 1 zones get 0 and 2. The zones must be added in the order
  // of the headers, as each header ends where the next begins.
  std::uint16_t Add(const std::vector<Zone>& zones) {
    const auto first_bag = static_cast<std::uint16_t>(bag_count);
    for (const Zone& z : zones) {
      bags.U16(static_cast<std::uint16_t>(gen_count));
      bags.U16(static_cast<std::uint16_t>(mod_count));
      ++bag_count;
      for (const Generator& g : z.generators) {
        gens.U16(g.oper);
        gens.U16(g.amount);
        ++gen_count;
      }
      for (const Modulator& m : z.modulators) {
        mods.U16(m.source);
        mods.U16(m.destination);
        mods.U16(static_cast<std::uint16_t>(m.amount));
        mods.U16(m.amount_source);
        mods.U16(m.transform);
        ++mod_count;
      }
      // Checked after each zone, so the counts cast to 16 bits for the next bag, or in Close,
      // still fit.
      CheckCount(bag_count, "zones");
      CheckCount(gen_count, "generators");
      CheckCount(mod_count, "modulators");
    }
    return first_bag;
  }

  // Terminal records.
  void Close() {
    // The closing bag holds the final counts and so marks the end of the last real zone. The zeros
    // after it are one whole generator (4 bytes) and one whole modulator (10 bytes). Call this
    // once, after the last Add.
    bags.U16(static_cast<std::uint16_t>(gen_count));
    bags.U16(static_cast<std::uint16_t>(mod_count));
    gens.U32(0);
    for (int i = 0; i < 5; ++i) mods.U16(0);
  }
};

}  // namespace

// Checks counts, references and sample ranges before writing anything, then builds the three lists
// and wraps them in one RIFF chunk. The output is version 2.1 whatever the font's own version
// fields say.
std::vector<std::byte> WriteSoundFont(const SoundFont& font) {
  CheckCount(font.presets.size(), "presets");
  CheckCount(font.instruments.size(), "instruments");
  CheckCount(font.samples.size(), "samples");
  for (const Preset& p : font.presets) {
    for (const Zone& z : p.zones) {
      const auto i = GeneratorValue(z, GenInstrument);
      if (i && *i >= font.instruments.size()) throw FormatError("preset refers to no instrument");
    }
  }
  for (const Instrument& in : font.instruments) {
    for (const Zone& z : in.zones) {
      const auto s = GeneratorValue(z, GenSampleId);
      if (s && *s >= font.samples.size()) throw FormatError("instrument refers to no sample");
    }
  }
  for (const SampleHeader& s : font.samples) {
    // Tested against the data in memory, not sample_words: a font read without its samples is
    // refused here unless its samples are empty.
    if (s.start > s.end || s.end > font.sample_data.size()) throw FormatError("sample lies outside the sample data");
  }

  ByteWriter info;
  {
    ByteWriter version;
    version.U16(2);
    version.U16(1);
    info.Chunk(Id("ifil"), version.bytes());
    info.Chunk(Id("isng"), InfoString("EMU8000"));
    info.Chunk(Id("INAM"), InfoString(font.name.empty() ? "Untitled" : font.name));
    info.Chunk(Id("ISFT"), InfoString("Vantel virtual AWE32"));
  }

  ByteWriter sdta;
  {
    ByteWriter smpl;
    smpl.bytes().reserve(font.sample_data.size() * 2);
    for (std::int16_t point : font.sample_data) smpl.U16(static_cast<std::uint16_t>(point));
    sdta.Chunk(Id("smpl"), smpl.bytes());
  }

  ZoneRecords preset_zones;
  ByteWriter phdr;
  for (const Preset& p : font.presets) {
    phdr.Fixed(p.name, 20);
    phdr.U16(p.program);
    phdr.U16(p.bank);
    phdr.U16(preset_zones.Add(p.zones));
    phdr.U32(p.library);
    phdr.U32(p.genre);
    phdr.U32(p.morphology);
  }
  // The terminal preset has the same 38 bytes as the others (20 + 3 * 2 + 3 * 4). Its bag index is
  // the total number of zones, which closes the last preset for a reader such as ReadZones.
  phdr.Fixed("EOP", 20);
  phdr.U16(0);
  phdr.U16(0);
  phdr.U16(static_cast<std::uint16_t>(preset_zones.bag_count));
  phdr.U32(0);
  phdr.U32(0);
  phdr.U32(0);
  preset_zones.Close();

  ZoneRecords instrument_zones;
  ByteWriter inst;
  for (const Instrument& in : font.instruments) {
    inst.Fixed(in.name, 20);
    inst.U16(instrument_zones.Add(in.zones));
  }
  inst.Fixed("EOI", 20);
  inst.U16(static_cast<std::uint16_t>(instrument_zones.bag_count));
  instrument_zones.Close();

  ByteWriter shdr;
  for (const SampleHeader& s : font.samples) {
    shdr.Fixed(s.name, 20);
    shdr.U32(s.start);
    shdr.U32(s.end);
    shdr.U32(s.loop_start);
    shdr.U32(s.loop_end);
    shdr.U32(s.sample_rate);
    shdr.U8(s.original_pitch);
    shdr.U8(static_cast<std::uint8_t>(s.pitch_correction));
    shdr.U16(s.link);
    // The points are all in this file's own data, so no sample may still claim to be in ROM.
    shdr.U16(static_cast<std::uint16_t>(s.type & ~SampleRomFlag));
  }
  shdr.Fixed("EOS", 20);
  // 20 bytes of name and 26 zeros make the 46-byte terminal record that ReadSampleHeaders leaves
  // out.
  for (int i = 0; i < 26; ++i) shdr.U8(0);

  ByteWriter pdta;
  pdta.Chunk(Id("phdr"), phdr.bytes());
  pdta.Chunk(Id("pbag"), preset_zones.bags.bytes());
  pdta.Chunk(Id("pmod"), preset_zones.mods.bytes());
  pdta.Chunk(Id("pgen"), preset_zones.gens.bytes());
  pdta.Chunk(Id("inst"), inst.bytes());
  pdta.Chunk(Id("ibag"), instrument_zones.bags.bytes());
  pdta.Chunk(Id("imod"), instrument_zones.mods.bytes());
  pdta.Chunk(Id("igen"), instrument_zones.gens.bytes());
  pdta.Chunk(Id("shdr"), shdr.bytes());

  ByteWriter body;
  body.Tag(Id("sfbk"));
  body.List(Id("INFO"), info.bytes());
  body.List(Id("sdta"), sdta.bytes());
  body.List(Id("pdta"), pdta.bytes());

  ByteWriter riff;
  riff.Chunk(Id("RIFF"), body.bytes());
  // bytes() returns a reference, so without the move the whole file image would be copied on
  // return.
  return std::move(riff.bytes());
}

}  // namespace vantel::vcard::sf
