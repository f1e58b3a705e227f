/*
 * Converts effect settings between the page's texts, the record files' bytes and the layouts of
 * imported files. It keeps no state, so calls need no order, but the two directions of a
 * conversion must agree: what ReverbRow writes, RowName and RowValue take apart, and what
 * ChorusRecord lays out, ChorusValuesOf reads back. An import is first classified by ImportKindOf,
 * whose answer tells which reader fits its contents. The low-level byte helpers check no bounds;
 * their callers compare sizes before reading and size the record before writing.
 */
#include "app/effects/fx_manager/fx_manager_rules.hpp"

#include <algorithm>

#include "sysex/messages.hpp"

namespace vantel::fx_manager {

namespace {

constexpr char kRegisteredMark = '\xAE';
constexpr char kTab = '\t';
constexpr std::size_t kSyxNameCharacters = 8;

constexpr std::string_view kFxWorkshopChorus = "AWEFXCP";
constexpr std::string_view kFxWorkshopReverb = "AWEFXRP";
constexpr std::size_t kSignatureSize = 7;
constexpr std::size_t kFxWorkshopWordsOffset = 8;

// Leaves bytes outside a..z alone whatever the locale, so Windows-1252 accented letters keep their
// case: 0xE9 and 0xC9 stay different.
char FoldAtoZ(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SyxNameCharacter(char c) {
  return c == '!' || c == '-' || c == '@' || c == '~' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char upper = FoldAtoZ(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// Low byte first: 0x1234 is stored as 34 12. The record must already reach offset + 1, as nothing
// is checked here.
void PutWord(store::Record& record, std::size_t offset, std::uint16_t value) {
  record[offset] = std::uint8_t(value & 0xFF);
  record[offset + 1] = std::uint8_t(value >> 8);
}

void PutDoubleword(store::Record& record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = std::uint8_t(value >> (8 * i));
}

std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t DoublewordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // The byte is widened before the shift, so the top byte moves by 24 bits in unsigned arithmetic
  // and cannot disturb a sign bit.
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(bytes[offset + i]) << (8 * i);
  return value;
}

template <std::size_t Count>
std::optional<std::array<std::uint16_t, Count>> WordsFrom(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Five words from offset 8 need 18 bytes and 28 words need 64. Bytes beyond that are ignored, so
  // a longer file is accepted.
  if (bytes.size() < offset + 2 * Count) return std::nullopt;
  std::array<std::uint16_t, Count> words{};
  for (std::size_t i = 0; i < Count; ++i) words[i] = WordAt(bytes, offset + 2 * i);
  return words;
}

bool StartsWith(std::span<const std::uint8_t> contents, std::string_view signature) {
  // The size test must come first: std::equal gets no end for the contents and would read past a
  // short file.
  return contents.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), contents.begin(),
                    [](char expected, std::uint8_t byte) { return std::uint8_t(expected) == byte; });
}

}  // namespace

const store::RecordFile& FileOf(EffectKind kind) {
  return kind == EffectKind::Reverb ? store::kReverbFile : store::kChorusFile;
}

std::vector<std::string> BuiltInEntries(EffectKind kind) {
  std::vector<std::string> entries;
  const auto& names = kind == EffectKind::Reverb ? card::ReverbPresetNames : card::ChorusPresetNames;
  // With the mark appended, a custom variation typed as "Room 1" does not match the built-in entry
  // in SameName.
  for (const std::string_view name : names) entries.push_back(std::string(name) + kRegisteredMark);
  return entries;
}

std::string StoredName(EffectKind kind, std::string_view name) {
  return std::string(name.substr(0, FileOf(kind).name_capacity));
}

bool SameName(EffectKind kind, std::string_view a, std::string_view b) {
  const std::string stored_a = StoredName(kind, a);
  const std::string stored_b = StoredName(kind, b);
  // Both ends are passed, so names of different length are unequal and a prefix is no match. Names
  // that differ only beyond the stored capacity do count as the same, since the file could not
  // tell them apart.
  return std::equal(stored_a.begin(), stored_a.end(), stored_b.begin(), stored_b.end(),
                    [](char x, char y) { return FoldAtoZ(x) == FoldAtoZ(y); });
}

int FindEntry(EffectKind kind, const std::vector<std::string>& entries, std::string_view name) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The first match wins, so with duplicate entries the lowest index is returned.
    if (SameName(kind, entries[i], name)) return int(i);
  }
  return -1;
}

std::string SyxFileNameFor(std::string_view entry) {
  // Cutting comes before replacing: "Delay+Feedback" becomes "Delay+Fe", then "Delay_Fe.syx".
  // Different variations can therefore propose the same file name.
  std::string name(entry.substr(0, kSyxNameCharacters));
  for (char& c : name) {
    if (!SyxNameCharacter(c)) c = '_';
  }
  return name + ".syx";
}

std::string Hex4(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  // Fills from the right, taking the lowest four bits each time: 0x1A2F yields F, 2, A, then 1.
  // Small values keep their leading zeros.
  for (int i = 3; i >= 0; --i) {
    text[std::size_t(i)] = kDigits[value & 0xF];
    value = std::uint16_t(value >> 4);
  }
  return text;
}

std::string ReverbRow(std::string_view name, std::uint16_t value) { return std::string(name) + kTab + Hex4(value); }

std::string RowWithValue(std::string_view row, std::uint16_t value) {
  const std::size_t tab = row.find(kTab);
  // A row without a tab counts wholly as name, so it gains a tab and a value instead of losing
  // text.
  const std::string_view head = tab == std::string_view::npos ? row : row.substr(0, tab);
  return ReverbRow(head, value);
}

std::string RowName(std::string_view row) { return std::string(row.substr(0, row.find(kTab))); }

std::uint16_t RowValue(std::string_view row) {
  const std::size_t tab = row.find(kTab);
  if (tab == std::string_view::npos) return 0;
  std::uint32_t value = 0;
  // Reads at most four digits, which keeps the value within 16 bits, and stops at the first
  // character that is no digit: "12G4" gives 0x12, and an empty value gives 0.
  for (const char c : row.substr(tab + 1, 4)) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = value * 16 + std::uint32_t(digit);
  }
  return std::uint16_t(value);
}

std::vector<std::string> ReverbRowNames(const std::vector<std::string>& keys) {
  std::vector<std::string> names;
  // The result has kReverbRowCount names however many keys come in: surplus keys are dropped and
  // missing ones are filled in, so row i can stand for reverb word i.
  for (int i = 0; i < kReverbRowCount; ++i) {
    std::string name = std::size_t(i) < keys.size() ? keys[std::size_t(i)] : "Parameter " + std::to_string(i);
    std::replace(name.begin(), name.end(), kTab, ' ');
    names.push_back(std::move(name));
  }
  return names;
}

store::Record ReverbRecord(std::string_view name, const card::ReverbBlock& words) {
  const store::RecordFile& file = store::kReverbFile;
  store::Record record(file.record_size, 0);
  store::SetRecordName(record, file.name_capacity, name);
  // The payload starts at byte 21 of the 77, so word 27 goes to bytes 75 and 76 and ends the
  // record exactly.
  for (std::size_t i = 0; i < words.size(); ++i) PutWord(record, file.PayloadOffset() + 2 * i, words[i]);
  return record;
}

std::optional<card::ReverbBlock> ReverbWordsOf(std::span<const std::uint8_t> record) {
  const store::RecordFile& file = store::kReverbFile;
  // The size must match exactly, unlike in WordsFrom, which would also accept a longer record.
  if (record.size() != file.record_size) return std::nullopt;
  return WordsFrom<card::ReverbWordCount>(record, file.PayloadOffset());
}

store::Record ChorusRecord(std::string_view name, const ChorusValues& values) {
  const store::RecordFile& file = store::kChorusFile;
  store::Record record(file.record_size, 0);
  store::SetRecordName(record, file.name_capacity, name);
  // One running offset places the words at 21, 23 and 25 and the doublewords at 27 and 31, ending
  // at 35. ChorusValuesOf walks the same order; changing only one of them would misread stored
  // records.
  std::size_t offset = file.PayloadOffset();
  for (const std::uint16_t word : values.words) {
    PutWord(record, offset, word);
    offset += 2;
  }
  for (const std::uint32_t doubleword : values.doublewords) {
    PutDoubleword(record, offset, doubleword);
    offset += 4;
  }
  return record;
}

std::optional<ChorusValues> ChorusValuesOf(std::span<const std::uint8_t> record) {
  const store::RecordFile& file = store::kChorusFile;
  if (record.size() != file.record_size) return std::nullopt;
  ChorusValues values;
  std::size_t offset = file.PayloadOffset();
  for (std::uint16_t& word : values.words) {
    word = WordAt(record, offset);
    offset += 2;
  }
  for (std::uint32_t& doubleword : values.doublewords) {
    doubleword = DoublewordAt(record, offset);
    offset += 4;
  }
  return values;
}

ImportKind ImportKindOf(std::span<const std::uint8_t> contents) {
  if (StartsWith(contents, kFxWorkshopChorus)) return ImportKind::FxWorkshopChorus;
  if (StartsWith(contents, kFxWorkshopReverb)) return ImportKind::FxWorkshopReverb;
  // The length is tested before the comparison and before the type byte behind the header is read,
  // so short or empty contents end as Unknown.
  if (contents.size() < kSignatureSize ||
      !std::equal(sysex::kSpecialHeader.begin(), sysex::kSpecialHeader.end(), contents.begin())) {
    return ImportKind::Unknown;
  }
  switch (contents[sysex::kSpecialHeader.size()]) {
    case std::uint8_t(sysex::MessageType::Reverb):
      return ImportKind::SysExReverb;
    case std::uint8_t(sysex::MessageType::Chorus):
      return ImportKind::SysExChorus;
    default:
      return ImportKind::Unknown;
  }
}

std::optional<std::array<std::uint16_t, 5>> FxWorkshopChorusWords(std::span<const std::uint8_t> contents) {
  return WordsFrom<5>(contents, kFxWorkshopWordsOffset);
}

std::optional<card::ReverbBlock> FxWorkshopReverbWords(std::span<const std::uint8_t> contents) {
  return WordsFrom<card::ReverbWordCount>(contents, kFxWorkshopWordsOffset);
}

std::span<const std::uint8_t> FirstSysExMessage(std::span<const std::uint8_t> contents) {
  if (contents.size() <= kSignatureSize) return contents;
  // The search skips the header bytes. With F7 at index 10 of the contents, the distance in body
  // is 3 and the result is 7 + 3 + 1 = 11 bytes. It is a view, valid only while the contents live.
  const auto body = contents.subspan(kSignatureSize);
  const auto end = std::find(body.begin(), body.end(), sysex::kEndOfExclusive);
  if (end == body.end()) return contents;
  return contents.first(kSignatureSize + std::size_t(end - body.begin()) + 1);
}

}  // namespace vantel::fx_manager
