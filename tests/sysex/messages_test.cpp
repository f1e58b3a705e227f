/*
 * Checks the builders of the special messages against the readers of their bodies. Reverb and
 * chorus blocks are turned into bytes, low byte first, and packed into seven-bit bytes, while
 * mixer, bank and emulation values go out as they are. The readers get the bytes between the type
 * letter and F7 and overwrite the caller's block only as far as the body reaches. The tests
 * therefore fill blocks with marker values first, so that an untouched word can be told from a
 * written one.
 */
#include "sysex/messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sysex/packing.hpp"

namespace vantel::sysex {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Bytes kHeader{0xF0, 0x41, 0x57, 0x45, 0x33, 0x32};

// The body of a built message: after the type letter, before F7.
std::span<const std::uint8_t> BodyOf(const Message& message) {
  // Seven bytes are skipped, the six of the header and the type letter, and eight are taken off
  // the length to leave out F7 as well: 72 bytes give a body of 64. The message must have at least
  // 8 bytes, or the unsigned subtraction would wrap.
  return std::span(message).subspan(7, message.size() - 8);
}

ReverbBlock Filled(std::uint16_t value) {
  ReverbBlock block;
  block.fill(value);
  return block;
}

TEST(BuildReverbSysEx, AllZeroParameters) {
  EXPECT_EQ(BuildReverbSysEx(ReverbBlock{}), Concat({kHeader, {0x52}, Bytes(64, 0x00), {0xF7}}));
}

TEST(BuildReverbSysEx, WordsGoLowByteFirstAndReadBack) {
  ReverbBlock reverb{};
  // Both bytes of a word change with its index, so swapped or shifted bytes are noticed. Word 27
  // is 0xB000 + 0x1B1B = 0xCB1B, which has to appear as 0x1B, 0xCB at payload bytes 54 and 55.
  for (std::size_t i = 0; i < reverb.size(); ++i) reverb[i] = static_cast<std::uint16_t>(0xB000 + i * 0x0101);
  const Message message = BuildReverbSysEx(reverb);
  ASSERT_EQ(message.size(), 72u);
  const Bytes payload = UnpackSysExData(BodyOf(message));
  EXPECT_EQ(payload[0], 0x00);
  EXPECT_EQ(payload[1], 0xB0);
  EXPECT_EQ(payload[54], 0x1B);
  EXPECT_EQ(payload[55], 0xCB);

  ReverbBlock read = Filled(0x5555);
  EXPECT_EQ(UpdateReverbFromBody(BodyOf(message), read), 56u);
  EXPECT_EQ(read, reverb);
}

TEST(BuildChorusSysEx, Chorus1ReadsBackExactly) {
  const ChorusBlock chorus1{{0xE600, 0x03F6, 0xBC2C}, {0, 0x6D, 0x00008000, 0}};
  const Message message = BuildChorusSysEx(chorus1);
  // Three words and the first two doublewords make 14 bytes, which pack into 16. Header, type
  // letter and F7 add 8.
  ASSERT_EQ(message.size(), 24u);
  EXPECT_TRUE(std::equal(kHeader.begin(), kHeader.end(), message.begin()));
  EXPECT_EQ(message[6], 'C');
  EXPECT_EQ(message.back(), 0xF7);
  EXPECT_EQ(UnpackSysExData(BodyOf(message)),
            (Bytes{0x00, 0xE6, 0xF6, 0x03, 0x2C, 0xBC, 0, 0, 0, 0, 0x6D, 0, 0, 0}));

  ChorusBlock read{{1, 2, 3}, {4, 5, 6, 7}};
  EXPECT_EQ(UpdateChorusFromBody(BodyOf(message), read), 14u);
  // The last two doublewords are not in the message. They match because chorus1 holds 0x8000 and
  // 0, the values the reader puts there itself.
  EXPECT_EQ(read, chorus1);
}

TEST(BuildChorusSysEx, LastTwoDoublewordsAreNotCarried) {
  const ChorusBlock a{{1, 2, 3}, {4, 5, 0x8000, 0}};
  const ChorusBlock b{{1, 2, 3}, {4, 5, 0x12345678, 0x9ABCDEF0}};
  EXPECT_EQ(BuildChorusSysEx(a), BuildChorusSysEx(b));
}

TEST(BuildMixerSysEx, PlainBytesInBodyOrder) {
  const auto built = BuildMixerSysEx({24, 8, 8, 20, 26, 6, 6, 2});
  ASSERT_TRUE(built);
  EXPECT_EQ(built.message, (Bytes{0xF0, 0x41, 0x57, 0x45, 0x33, 0x32, 0x4D, 0x18, 0x08, 0x08, 0x14,
                                  0x1A, 0x06, 0x06, 0x02, 0xF7}));
}

TEST(BuildUserBankSysEx, BankAndPath) {
  const std::string path = "D:\\SBK\\PIANO.SF2";
  const auto built = BuildUserBankSysEx(3, path);
  ASSERT_TRUE(built);
  EXPECT_EQ(built.message, Concat({kHeader, {0x55, 0x03}, Bytes(path.begin(), path.end()), {0xF7}}));
  // Header 6, type 1, bank 1, path 16 and F7 1 make 25.
  EXPECT_EQ(built.message.size(), 25u);

  // An empty path is accepted and leaves the bank number as the whole body, which the reader takes
  // as a request to clear the bank.
  const auto clear = BuildUserBankSysEx(3, "");
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear.message, Concat({kHeader, {0x55, 0x03, 0xF7}}));
}

TEST(BuildEmulationSysEx, OneByteBody) {
  const auto built = BuildEmulationSysEx(1);
  ASSERT_TRUE(built);
  EXPECT_EQ(built.message, Concat({kHeader, {0x45, 0x01, 0xF7}}));
}

TEST(BuildSysEx, RefusesBytesThatWouldBreakTheFrame) {
  struct Case {
    const char* what;
    BuildResult result;
    BuildError expected;
  };
  const std::string longest(kMaxUserBankPath, 'A');
  // 0x80, or 128, is the smallest value with bit 7 set and so the first one refused. The overlong
  // path has exactly one character more than the limit, and the same limit is accepted further
  // down.
  const Case cases[] = {
      {"mixer gain 0x80", BuildMixerSysEx({24, 8, 8, 20, 26, 6, 6, 0x80}), BuildError::ValueNotSevenBit},
      {"mixer master 0xFF", BuildMixerSysEx({0xFF, 8, 8, 20, 26, 6, 6, 2}), BuildError::ValueNotSevenBit},
      {"bank 128", BuildUserBankSysEx(128, "C:\\A.SF2"), BuildError::ValueNotSevenBit},
      {"path with e-acute", BuildUserBankSysEx(3, "C:\\CAF\xC9.SF2"), BuildError::PathNotSevenBit},
      {"path one too long", BuildUserBankSysEx(3, longest + "B"), BuildError::PathTooLong},
      {"emulation 200", BuildEmulationSysEx(200), BuildError::ValueNotSevenBit},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(c.result.error, c.expected) << c.what;
    // A refused request leaves no partly built message behind.
    EXPECT_TRUE(c.result.message.empty()) << c.what;
  }
  const auto at_limit = BuildUserBankSysEx(127, longest);
  ASSERT_TRUE(at_limit);
  // The 9 are the header, the type letter, the bank number and F7.
  EXPECT_EQ(at_limit.message.size(), 9 + kMaxUserBankPath);
}

TEST(UpdateReverbFromBody, ShortBodyChangesOnlyTheBytesItCovers) {
  // 8 packed bytes give 7: words 0..2 and the low byte of word 3.
  const Bytes body = PackSysExData(Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
  ReverbBlock reverb = Filled(0xAAAA);
  EXPECT_EQ(UpdateReverbFromBody(body, reverb), 7u);
  ReverbBlock expected = Filled(0xAAAA);
  expected[0] = 0x2211;
  expected[1] = 0x4433;
  expected[2] = 0x6655;
  // The seventh byte replaces just the low half of word 3, so 0xAAAA becomes 0xAA77.
  expected[3] = 0xAA77;
  EXPECT_EQ(reverb, expected);

  ReverbBlock untouched = Filled(0xAAAA);
  EXPECT_EQ(UpdateReverbFromBody({}, untouched), 0u);
  EXPECT_EQ(untouched, Filled(0xAAAA));
}

TEST(UpdateReverbFromBody, LongBodyFillsTheBlockAndStops) {
  Bytes payload(200);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
  ReverbBlock reverb{};
  EXPECT_EQ(UpdateReverbFromBody(PackSysExData(payload), reverb), 56u);
  EXPECT_EQ(reverb[0], 0x0100);
  // The block holds 56 bytes, so payload bytes 56 to 199 are ignored. Word 27 comes from bytes 54
  // and 55, which are 0x36 and 0x37, low byte first.
  EXPECT_EQ(reverb[27], 0x3736);
}

TEST(UpdateChorusFromBody, ShortBodyKeepsUncoveredValuesAndFixesTheLastTwo) {
  const Bytes body = PackSysExData(Bytes{0x00, 0xE6, 0xF6, 0x03, 0x2C, 0xBC, 0x01});
  ChorusBlock chorus{{1, 2, 3}, {0x11111111, 0x22222222, 0x33333333, 0x44444444}};
  EXPECT_EQ(UpdateChorusFromBody(body, chorus), 7u);
  // Six bytes fill the three words and the seventh replaces the low byte of doubleword 0:
  // 0x11111111 becomes 0x11111101. Doubleword 1 keeps its value, while 2 and 3 are set to 0x8000
  // and 0 whatever the body's length.
  EXPECT_EQ(chorus, (ChorusBlock{{0xE600, 0x03F6, 0xBC2C}, {0x11111101, 0x22222222, 0x8000, 0}}));
}

TEST(DecodeBodies, ShortBodiesGiveNothing) {
  EXPECT_EQ(DecodeMixerBody(Bytes(7, 1)), std::nullopt);
  // A mixer body needs eight bytes, so seven give nothing, and a ninth is ignored.
  EXPECT_EQ(DecodeMixerBody(Bytes{24, 8, 8, 20, 26, 6, 6, 2, 99}), (MixerSettings{24, 8, 8, 20, 26, 6, 6, 2}));
  EXPECT_EQ(DecodeEmulationBody({}), std::nullopt);
  EXPECT_EQ(DecodeEmulationBody(Bytes{2, 9}), 2);
  EXPECT_EQ(DecodeUserBankBody({}), std::nullopt);

  const auto clear = DecodeUserBankBody(Bytes{3});
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->bank, 3);
  EXPECT_TRUE(clear->ClearsBank());
}

TEST(DecodeUserBankBody, PathAndVirtualSoundFontTest) {
  struct Case {
    std::string path;
    bool virtual_soundfont;
  };
  // The test looks at the last three characters without regard to case and needs no dot, so
  // "MIXVSF" and a bare "VSF" count. "SF" is too short, and "X.VSF2" ends in "SF2".
  const Case cases[] = {
      {"D:\\VSF\\MIX.VSF", true}, {"d:\\vsf\\mix.vsf", true}, {"C:\\SBK\\MIXVSF", true}, {"VSF", true},
      {"D:\\SBK\\PIANO.SF2", false}, {"SF", false}, {"D:\\X.VSF2", false},
  };
  for (const Case& c : cases) {
    Bytes body{5};
    body.insert(body.end(), c.path.begin(), c.path.end());
    const auto command = DecodeUserBankBody(body);
    ASSERT_TRUE(command) << c.path;
    EXPECT_EQ(command->bank, 5);
    EXPECT_EQ(command->path, c.path);
    EXPECT_FALSE(command->ClearsBank());
    EXPECT_EQ(command->NamesVirtualSoundFont(), c.virtual_soundfont) << c.path;
  }
}

}  // namespace
}  // namespace vantel::sysex
