// The card's port window: EMU8000 pointer and data ports, the sample
// counter, the SB16 mixer behind index and data.

#include <gtest/gtest.h>

#include "card/card.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

// With the offsets the base address test uses, these are base 0x620 plus 0x400, 0x402, 0x800 and
// 0x802.
constexpr std::uint16_t Data1 = 0xA20, Data2 = 0xA22, Data3 = 0xE20, Pointer = 0xE22;

TEST(CardPorts, DataGoesToTheRegisterTheLastPointerSelected) {
  Card card;
  card.Out16(Pointer, 0x61);
  card.Out16(Data1, 0x1111);
  card.Out16(Data2, 0x2222);
  card.Out16(Data3, 0x3333);
  card.Out16(Pointer, 0x62);
  card.Out16(Data1, 0x4444);
  EXPECT_EQ(card.EmuCell(0x61, io::EmuPort::Data1), 0x1111);
  EXPECT_EQ(card.EmuCell(0x61, io::EmuPort::Data2), 0x2222);
  EXPECT_EQ(card.EmuCell(0x61, io::EmuPort::Data3), 0x3333);
  EXPECT_EQ(card.EmuCell(0x62, io::EmuPort::Data1), 0x4444);
  // Register 0x62 is selected by now, so 0x61 must be chosen again before its data can be read
  // back.
  card.Out16(Pointer, 0x61);
  EXPECT_EQ(card.In16(Data3), 0x3333);
  EXPECT_EQ(card.In16(Pointer), 0x61);
  // A 32-bit register on data port 1 takes its high word at data port 2.
  card.Out16(Pointer, 0x2A);
  // The low word goes to data port 1 and the high word to port 2: 0x1234 << 16 | 0x5678 gives
  // 0x12345678.
  card.Out16(Data1, 0x5678);
  card.Out16(Data2, 0x1234);
  EXPECT_EQ(card.EmuCell32(0x2A, io::EmuPort::Data1), 0x12345678u);
}

TEST(CardPorts, FollowTheCardsBaseAddresses) {
  CardConfig config;
  config.emu_base = 0x640;
  config.sb_port = 0x240;
  Card card(config);
  // 0xE42 is 0x640 + 0x802, the pointer port; 0xA42 is 0x640 + 0x402, data port 2.
  card.Out16(0xE42, 0x45);
  card.Out16(0xA42, 0xBEEF);
  EXPECT_EQ(card.EmuCell(0x45, io::EmuPort::Data2), 0xBEEF);
  card.Out8(0x244, 0x36);
  card.Out8(0x245, 0xA8);
  EXPECT_EQ(card.MixerRegister(0x36), 0xA8);
  // The default window is no longer the card's.
  EXPECT_EQ(card.In16(0xA22), 0xFFFF);
  EXPECT_EQ(card.In8(0x225), 0xFF);
}

TEST(CardPorts, SampleCounterRunsAt44100HzAndWraps) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  CardConfig config;
  // The card reads time through this reference, so the test moves the clock without sleeping. A
  // counter run from the clock's epoch would show 27968 at five hours, not 0.
  config.clock = [&now] { return now; };
  Card card(config);
  const auto counter = [&card] {
    card.Out16(Pointer, 0x3B);
    return card.In16(Data2);
  };
  EXPECT_EQ(counter(), 0);
  now += std::chrono::milliseconds(10);
  EXPECT_EQ(counter(), 441);
  now += std::chrono::seconds(2);
  // 441 + 88200 is 88641, which wraps in 16 bits to 23105.
  EXPECT_EQ(counter(), (441 + 88200) % 65536);
  card.Out16(Data2, 0);  // the counter is not set by writes
  EXPECT_EQ(counter(), (441 + 88200) % 65536);
}

TEST(CardMixer, EveryRegisterReadsBack) {
  Card card;
  // Register 0 is left out because writing it resets the mixer. All values are written before the
  // first read, so two registers sharing a cell would show up.
  for (int reg = 1; reg < 256; ++reg) {
    card.Out8(0x224, static_cast<std::uint8_t>(reg));
    card.Out8(0x225, static_cast<std::uint8_t>(reg ^ 0x5A));
  }
  for (int reg = 1; reg < 256; ++reg) {
    card.Out8(0x224, static_cast<std::uint8_t>(reg));
    ASSERT_EQ(card.In8(0x225), reg ^ 0x5A) << reg;
  }
  // A word at the index port selects and writes at once.
  card.Out16(0x224, 0xC842);
  // The low byte 0x42 is the index and the high byte 0xC8 the data.
  EXPECT_EQ(card.MixerRegister(0x42), 0xC8);
  // Register 0 resets the mixer.
  card.Out16(0x224, 0x0000);
  // The level sits in the upper five bits, so 31 reads as 248; treble below uses the upper four,
  // so 8 reads as 128.
  EXPECT_EQ(card.MixerRegister(0x30), 31 << 3);
  EXPECT_EQ(card.MixerRegister(0x44), 8 << 4);
  EXPECT_EQ(card.MixerRegister(0x42), 0);
}

TEST(CardMixer, AnswersTheProgramsMixerRoutines) {
  Card vcard;
  CardPorts ports(vcard);
  card::Card program(ports);
  program.MixerSetLevel(card::MixerChannel::Midi, 17);
  program.MixerSetLevel(card::MixerChannel::Treble, 3);
  program.MixerSetGain(4);
  program.MixerSwitchCD(true);
  program.MixerSwitchLine(false);
  EXPECT_EQ(program.MixerGetLevel(card::MixerChannel::Midi), 17);
  EXPECT_EQ(program.MixerGetGain(), 4);
  const MixerState mixer = vcard.Mixer();
  // The program sets one level per channel, and the card must decode it as the same value on both
  // sides.
  EXPECT_EQ(mixer.levels[static_cast<std::size_t>(card::MixerChannel::Midi)], (std::array<int, 2>{17, 17}));
  EXPECT_EQ(mixer.levels[static_cast<std::size_t>(card::MixerChannel::Treble)], (std::array<int, 2>{3, 3}));
  EXPECT_EQ(mixer.output_gain, (std::array<int, 2>{4, 4}));
  EXPECT_TRUE(mixer.cd_on);
  EXPECT_FALSE(mixer.line_on);
}

}  // namespace
}  // namespace vantel::vcard::test
