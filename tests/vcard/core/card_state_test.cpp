// What the card keeps across a restart: the state file's format, and the
// card giving its registers and taking them back.

#include "vcard/core/card_state.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <string_view>

#include "card/card.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

// A state with different values everywhere, so a cell read from the wrong
// place shows.
CardState ScrambledState() {
  // The fixed seed gives the same values on every run, because the standard fixes the output of
  // std::mt19937.
  std::mt19937 random(12);
  CardState state;
  for (auto& cells : state.emu) {
    for (std::uint16_t& cell : cells) cell = static_cast<std::uint16_t>(random());
  }
  for (std::uint8_t& reg : state.mixer) reg = static_cast<std::uint8_t>(random());
  // These stay in range instead of being random: DecodeCardState refuses an effect type of 8 or a
  // treble of 12, so random values would break the round trip.
  state.manager_effects = {7, 6, 11, 0};
  return state;
}

// Stores the low byte first, as the file does: 0xB488 becomes 0x88, then 0xB4. Both at and at + 1
// must lie inside bytes.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Makes the checksum fit again, so only the change itself is judged.
void Reseal(std::vector<std::uint8_t>& bytes) {
  // The checksum is the last four bytes and covers everything before them, header included, so
  // this must run after the change and on a file that still has its full tail.
  const std::size_t at = bytes.size() - 4;
  const std::uint32_t crc = Crc32(std::span(bytes).first(at));
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

TEST(CardStateFormat, RoundTripsEveryCell) {
  const CardState state = ScrambledState();
  const std::vector<std::uint8_t> bytes = EncodeCardState(state);
  EXPECT_EQ(bytes.size(), CardStateFileBytes);
  const DecodedCardState decoded = DecodeCardState(bytes);
  ASSERT_TRUE(decoded.state) << decoded.why;
  EXPECT_EQ(*decoded.state, state);
  EXPECT_EQ(DecodeCardState(EncodeCardState(CardState{})).state, CardState{});
}

// Files written by this version must stay readable: the layout is fixed.
TEST(CardStateFormat, KeepsItsLayout) {
  // Sets a few known cells, so each expected offset can be worked out by hand; a round trip alone
  // would still pass if encoder and decoder moved together.
  CardState state;
  state.emu[0x43][2] = 0xB488;  // reverb word 0: pointer 0x43 on data port 1
  state.mixer[0x30] = 0xA0;     // master left 20
  state.manager_effects = {4, 2, 9, 3};
  const std::vector<std::uint8_t> bytes = EncodeCardState(state);
  // 14 header bytes, 256 x 5 register cells of two bytes (2560), 256 mixer bytes, four 16-bit
  // effect values (8) and a 4-byte checksum make 2842.
  ASSERT_EQ(bytes.size(), 2842u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), 7), "AWE32ST");
  EXPECT_EQ(bytes[7], 0x1A);
  EXPECT_EQ(bytes[8], 1);  // version 1
  EXPECT_EQ(bytes[9], 0);
  // The length field leaves out header and checksum: 2560 + 256 + 8 = 2824.
  EXPECT_EQ(bytes[10] | bytes[11] << 8 | bytes[12] << 16 | bytes[13] << 24, 2824);
  // Cells run pointer by pointer, five to each: cell 0x43 x 5 + 2 = 337, so byte 14 + 674 = 688.
  const std::size_t reverb0 = 14 + (0x43 * 5 + 2) * 2;
  EXPECT_EQ(bytes[reverb0], 0x88);
  EXPECT_EQ(bytes[reverb0 + 1], 0xB4);
  EXPECT_EQ(bytes[14 + 2560 + 0x30], 0xA0);
  const std::size_t effects = 14 + 2560 + 256;
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + effects, bytes.begin() + effects + 8),
            (std::vector<std::uint8_t>{4, 0, 2, 0, 9, 0, 3, 0}));
  // The well-known check value of the common CRC-32, which pins the algorithm apart from the file
  // layout.
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const std::uint8_t*>("123456789"), 9)), 0xCBF43926u);
}

// One way to spoil an encoded file, with the problem the decoder must report. The text in says is
// searched for in the message, not compared whole, so the rest of the wording may change.
struct Corruption {
  const char* what;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  CardStateProblem problem;
  const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Corruption's namespace.
void PrintTo(const Corruption& corruption, std::ostream* out) { *out << corruption.what; }

class CardStateCorruption : public testing::TestWithParam<Corruption> {};

TEST_P(CardStateCorruption, GivesNoStateAndSaysWhy) {
  std::vector<std::uint8_t> bytes = EncodeCardState(ScrambledState());
  GetParam().damage(bytes);
  const DecodedCardState decoded = DecodeCardState(bytes);
  EXPECT_FALSE(decoded.state);
  EXPECT_EQ(decoded.problem, GetParam().problem);
  EXPECT_NE(decoded.why.find(GetParam().says), std::string::npos) << decoded.why;
}

// The cases also fix the order of the decoder's checks. A foreign 12-byte file is NotAStateFile
// and a 20-byte file of version 0 is OtherVersion, so magic and version are judged before the
// length; extra bytes are reported as such, not as a checksum failure. Cases that call Reseal aim
// at a check which a stale checksum could hide.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CardStateCorruption,
    testing::Values(
        Corruption{"empty", [](auto& b) { b.clear(); }, CardStateProblem::Truncated, "is empty"},
        Corruption{"cut in the magic", [](auto& b) { b.resize(5); }, CardStateProblem::Truncated,
                   "cut short (5 of 2842 bytes)"},
        Corruption{"cut in the header", [](auto& b) { b.resize(12); }, CardStateProblem::Truncated, "cut short"},
        Corruption{"cut in the settings", [](auto& b) { b.resize(1000); }, CardStateProblem::Truncated,
                   "cut short (1000 of 2842 bytes)"},
        Corruption{"last byte missing", [](auto& b) { b.pop_back(); }, CardStateProblem::Truncated, "cut short"},
        Corruption{"another file", [](auto& b) { b.assign({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}); },
                   CardStateProblem::NotAStateFile, "is not a card state file"},
        Corruption{"one magic byte", [](auto& b) { b[3] = '4'; }, CardStateProblem::NotAStateFile, "not a card state"},
        Corruption{"a newer version",
                   [](auto& b) {
                     PutU16(b, 8, 2);
                     Reseal(b);
                   },
                   CardStateProblem::OtherVersion, "format version 2; this card reads version 1"},
        Corruption{"version 0, cut short",
                   [](auto& b) {
                     PutU16(b, 8, 0);
                     b.resize(20);
                   },
                   CardStateProblem::OtherVersion, "format version 0"},
        Corruption{"a wrong length field",
                   [](auto& b) {
                     // The low byte of 2824 (0x0B08) is 0x08; 0x07 makes the field say 2823 while
                     // the file keeps its real size.
                     b[10] = 0x07;
                     Reseal(b);
                   },
                   CardStateProblem::Damaged, "announces 2823 bytes"},
        Corruption{"trailing bytes", [](auto& b) { b.insert(b.end(), {0, 0, 0}); }, CardStateProblem::TrailingBytes,
                   "3 bytes more"},
        Corruption{"a flipped bit in a register", [](auto& b) { b[14 + 0x43 * 10 + 4] ^= 0x10; },
                   CardStateProblem::Damaged, "checksum"},
        Corruption{"a damaged checksum", [](auto& b) { b.back() ^= 0x01; }, CardStateProblem::Damaged, "checksum"},
        Corruption{"an effect type out of range",
                   [](auto& b) {
                     // The effect values start at byte 2830. ScrambledState holds a type of 7 and
                     // is accepted, so 8 is the first one refused.
                     PutU16(b, 14 + 2560 + 256, 8);
                     Reseal(b);
                   },
                   CardStateProblem::Damaged, "out of range"},
        Corruption{"a treble setting out of range",
                   [](auto& b) {
                     PutU16(b, 14 + 2560 + 256 + 6, 12);
                     Reseal(b);
                   },
                   CardStateProblem::Damaged, "out of range"}),
    [](const testing::TestParamInfo<Corruption>& param) {
      // GoogleTest allows only letters, digits and underscores here and needs unique names, so two
      // descriptions must differ in more than punctuation. "version 0, cut short" becomes
      // version_0__cut_short. The cast is needed because std::isalnum is undefined for most
      // negative values.
      std::string name;
      for (const char c : std::string_view(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(CardStateFormat, NoSingleDamagedByteGoesUnnoticed) {
  const std::vector<std::uint8_t> good = EncodeCardState(ScrambledState());
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::vector<std::uint8_t> bytes = good;
    // XOR with a non-zero value changes the byte whatever it held. Starting from a fresh copy
    // keeps the damage to one byte at a time, checksum bytes included.
    bytes[at] ^= 0x5A;
    EXPECT_FALSE(DecodeCardState(bytes).state) << "byte " << at;
  }
}

// --- The card's side ---------------------------------------------------------------------------

TEST(CardKeptState, ARestoredCardReadsAndSoundsAsTheOneThatWasLeft) {
  Card left;
  CardPorts left_ports(left);
  card::Card program(left_ports);
  program.ApplyEqualizer(9, 2);
  program.LoadReverbPreset(6);  // Delay
  program.ApplyReverb();
  program.LoadChorusPreset(5);  // Flanger
  program.ApplyChorus();
  program.MixerSetLevel(card::MixerChannel::Master, 20);
  program.MixerSetGain(4);
  program.MixerSwitchLine(false);
  ASSERT_EQ(left.SetEffects(6, 5), Result::Ok);

  Card restored;
  restored.RestoreKeptState(left.KeptState());
  // Equal kept states show only that the values were stored; the checks below ask for what the
  // card derives from them.
  EXPECT_EQ(restored.KeptState(), left.KeptState());
  const EffectsState before = left.Effects();
  const EffectsState after = restored.Effects();
  EXPECT_EQ(after.reverb_preset, std::optional(6));
  EXPECT_EQ(after.chorus_preset, std::optional(5));
  EXPECT_EQ(after.reverb_block, before.reverb_block);
  EXPECT_EQ(after.equalizer, before.equalizer);
  EXPECT_EQ(after.equalizer.bass, 9);
  // What the synthesizer uses follows the registers, not only what they read.
  EXPECT_EQ(after.applied_reverb, before.applied_reverb);
  EXPECT_EQ(after.applied_chorus, before.applied_chorus);
  EXPECT_EQ(after.applied_equalizer, before.applied_equalizer);
  EXPECT_EQ(restored.GetEffects(), left.GetEffects());

  // Reads the restored card through its ports, as a program would after a restart.
  CardPorts restored_ports(restored);
  card::Card reader(restored_ports);
  EXPECT_EQ(reader.MixerGetLevel(card::MixerChannel::Master), 20);
  EXPECT_EQ(reader.MixerGetGain(), 4);
  for (const card::EmuRegister reg : card::ReverbRegisters) {
    EXPECT_EQ(reader.EmuRead16(reg.pointer, reg.port), program.EmuRead16(reg.pointer, reg.port));
  }
  EXPECT_EQ(restored.Mixer().levels, left.Mixer().levels);
  // Checked against the value itself, since comparing the two cards would also pass if neither had
  // switched the line off.
  EXPECT_EQ(restored.Mixer().line_on, false);
}

TEST(CardKeptState, ARestoredMixerShapesTheSound) {
  Card card;
  CardPorts ports(card);
  card::Card program(ports);
  program.MixerSetLevel(card::MixerChannel::Master, 0);
  Card restored;
  restored.RestoreKeptState(card.KeptState());
  NoteOn(restored, 0, 69);
  // Nothing wrote to this card's mixer ports, so exact silence can come only from the restored
  // master level of 0.
  EXPECT_EQ(Peak(Render(restored, 0.2).left), 0.0);
}

TEST(CardKeptState, ChangesCountWritesButNotSelectionsOrReads) {
  Card card;
  CardPorts ports(card);
  card::Card program(ports);
  // Reads the counter anew at each call. The test renews before ahead of each step, so a
  // comparison covers that step alone.
  const auto changes = [&card] { return card.KeptStateChanges(); };
  std::uint64_t before = changes();
  program.EmuRead16(0x43, card::EmuData1);
  program.MixerGetLevel(card::MixerChannel::Master);
  program.EmuWaitSamples(10);
  card.SendMidi(Midi(0x90, 60, 100));
  EXPECT_EQ(changes(), before) << "reads, pointer writes and MIDI change nothing kept";

  program.MixerSetLevel(card::MixerChannel::Master, 30);
  EXPECT_GT(changes(), before);
  before = changes();
  program.LoadReverbPreset(0);
  program.ApplyReverb();
  EXPECT_GT(changes(), before);
  before = changes();
  ASSERT_EQ(card.SetEffectsAndEqualizer(1, 1, 2, 2), Result::Ok);
  EXPECT_GT(changes(), before);
  before = changes();
  // The card holds the settings written above, so this default state really replaces values while
  // the count must stand still.
  card.RestoreKeptState(CardState{});
  EXPECT_EQ(changes(), before) << "a restore is no change to keep";
}

}  // namespace
}  // namespace vantel::vcard::test
