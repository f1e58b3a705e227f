/*
 * Checks Card against a port model that records each access, so tests can compare whole port
 * sequences and not just end states. The helpers at the top turn register-level steps into
 * expected logs, and BlockSend builds the 128-word transfers out of single register writes. The
 * fixture gives the card a clock that advances when asked, so its timeouts cost no real time.
 * Settings and the engine image live in the card and the log in the port model, so a test with
 * several steps clears the log or makes a new card between them.
 */
#include "card/card.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "card/emu8000_tables.hpp"
#include "card/mixer_registers.hpp"
#include "platform/io/recording_port_io.hpp"

namespace vantel::card {
namespace {

using io::AccessKind;
using io::EmuPort;
using io::PortAccess;
using Log = std::vector<PortAccess>;

// --- Expected access sequences, written the way the chip sees them ----------

// One EMU8000 register write as it reaches the ports of a card at emu_base.
Log Write16(std::uint16_t emu_base, std::uint16_t pointer, std::uint16_t port, std::uint16_t value) {
  // Ports are named as they are at base 0x620 and then moved: 0xA22 at base 0x640 becomes 0xA22 -
  // 0x620 + 0x640 = 0xA42. The arithmetic is done in int, hence the cast back to 16 bits.
  const auto at = [emu_base](std::uint16_t table_port) {
    return static_cast<std::uint16_t>(table_port - 0x620 + emu_base);
  };
  // The pointer write comes first because it selects the register that the data write then
  // reaches.
  return {{AccessKind::Out16, at(0xE22), pointer}, {AccessKind::Out16, at(port), value}};
}

Log Write32(std::uint16_t emu_base, std::uint16_t pointer, std::uint16_t port, std::uint32_t value) {
  const auto at = [emu_base](std::uint16_t table_port) {
    return static_cast<std::uint16_t>(table_port - 0x620 + emu_base);
  };
  // One pointer write serves both halves, low half first: 0x0006E000 for port 0xA20 goes out as
  // 0xE000 on 0xA20 and 0x0006 on 0xA22.
  return {{AccessKind::Out16, at(0xE22), pointer},
          {AccessKind::Out16, at(port), static_cast<std::uint16_t>(value & 0xFFFF)},
          {AccessKind::Out16, static_cast<std::uint16_t>(at(port) + 2), static_cast<std::uint16_t>(value >> 16)}};
}

// The second log must not be the first one itself, since a vector cannot insert a range of its own
// elements.
void Append(Log& log, const Log& more) { log.insert(log.end(), more.begin(), more.end()); }

// The 128-word block send of the engine arrays: register 2 then 3 (pointer
// bases 0x40, 0x60), port 0xA20 then 0xA22, channel 0..31.
Log BlockSend(const EngineWords& words, bool odd_channel_bit) {
  Log log;
  std::size_t next = 0;
  for (const std::uint16_t pointer_base : {0x40, 0x60}) {
    for (const std::uint16_t port : {0xA20, 0xA22}) {
      for (std::uint16_t channel = 0; channel < 32; ++channel) {
        // The index runs straight through all 128 words while port and pointer base change, so
        // word 33 belongs to pointer 0x41 on 0xA22.
        const std::uint16_t word = words[next++];
        // The bit is added by channel and only to the value sent, so 0x0030 for channel 1 goes out
        // as 0x8030 and the source array stays as it was.
        const std::uint16_t value = odd_channel_bit && channel % 2 == 1 ? word | 0x8000 : word;
        Append(log, Write16(0x620, static_cast<std::uint16_t>(pointer_base + channel), port, value));
      }
    }
  }
  return log;
}

Log MixerWrite(std::uint16_t sb_port, std::uint8_t reg, std::uint8_t value) {
  // The register number goes to the base plus 4 and the value to the base plus 5, which is 0x224
  // and 0x225 for base 0x220.
  return {{AccessKind::Out8, static_cast<std::uint16_t>(sb_port + 4), reg},
          {AccessKind::Out8, static_cast<std::uint16_t>(sb_port + 5), value}};
}

// A clock that moves 1 ms each time it is asked, so bounded waits end at
// once in real time.
struct SteppingClock {
  std::chrono::steady_clock::time_point now{};
  // Time moves before it is returned, so a loop that asks once per poll sees one more millisecond
  // on each pass.
  std::chrono::steady_clock::time_point Tick() { return now += std::chrono::milliseconds(1); }
};

class CardTest : public ::testing::Test {
 protected:
  io::RecordingPortIo ports_;
  SteppingClock clock_;
  // Declared last because it holds on to the two members above, which must be built before it and
  // destroyed after it.
  Card card_{ports_, [this] { return clock_.Tick(); }};
};

// --- Tables ------------------------------------------------------------------

TEST(Emu8000Tables, EngineInitAFollowsItsRule) {
  // Even words start at 0x03FF and grow by 0x0400 to the end: word 32 is 0x03FF + 16 * 0x0400 =
  // 0x43FF. Odd words start at 0x0030 and grow by 0x0100, but begin again after every sixteen, so
  // words 31 and 127 are both 0x0F30.
  EXPECT_EQ(EngineInitA[0], 0x03FF);
  EXPECT_EQ(EngineInitA[1], 0x0030);
  EXPECT_EQ(EngineInitA[2], 0x07FF);
  EXPECT_EQ(EngineInitA[3], 0x0130);
  EXPECT_EQ(EngineInitA[31], 0x0F30);
  EXPECT_EQ(EngineInitA[32], 0x43FF);
  EXPECT_EQ(EngineInitA[33], 0x0030);  // the odd words start again
  EXPECT_EQ(EngineInitA[126], 0xFFFF);
  EXPECT_EQ(EngineInitA[127], 0x0F30);
}

// The image is documented to hold Hall 2, Chorus 3's words and the flat
// equaliser; checking that against the other tables catches a mistyped word
// in any of them.
TEST(Emu8000Tables, InitialImageHoldsHall2Chorus3AndTheFlatEqualizer) {
  // The preset tables count from 0, so index 4 is Hall 2 and index 2 below is Chorus 3. The
  // register table gives the place in the image where each preset word must be found.
  for (std::size_t i = 0; i < ReverbWordCount; ++i) {
    EXPECT_EQ(InitialEngineImage[EnginePosition(ReverbRegisters[i])], ReverbPresets[4][i]) << "reverb word " << i;
  }
  for (std::size_t i = 0; i < ChorusWordCount; ++i) {
    EXPECT_EQ(InitialEngineImage[EnginePosition(ChorusRegisters.words[i])], ChorusPresets[2].words[i])
        << "chorus word " << i;
  }
  for (std::size_t i = 0; i < TreblePositions.size(); ++i) {
    EXPECT_EQ(InitialEngineImage[TreblePositions[i]], TrebleTable[5][i]) << "treble word " << i;
  }
  for (std::size_t i = 0; i < BassPositions.size(); ++i) {
    EXPECT_EQ(InitialEngineImage[BassPositions[i]], BassTable[5][i]) << "bass word " << i;
  }
}

TEST(Emu8000Tables, EqualizerPositionsReachTheirRegisters) {
  struct Case {
    std::size_t position;
    EmuRegister reg;
  };
  // A position is 64 for pointer base 0x60, plus 32 for port 0xA22, plus the channel. So 103 = 64
  // + 32 + 7 is pointer 0x67 on 0xA22, and 81 = 64 + 17 is pointer 0x71 on 0xA20.
  const Case cases[] = {
      {81, {0x71, 0xA20}},  {83, {0x73, 0xA20}},  {91, {0x7B, 0xA20}},  {103, {0x67, 0xA22}},
      {107, {0x6B, 0xA22}}, {109, {0x6D, 0xA22}}, {119, {0x77, 0xA22}}, {121, {0x79, 0xA22}},
      {97, {0x61, 0xA22}},  {113, {0x71, 0xA22}}, {117, {0x75, 0xA22}}, {125, {0x7D, 0xA22}},
      {0, {0x40, 0xA20}},   {32, {0x40, 0xA22}},  {64, {0x60, 0xA20}},  {127, {0x7F, 0xA22}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineRegister(c.position), c.reg) << "position " << c.position;
    EXPECT_EQ(EnginePosition(c.reg), c.position) << "position " << c.position;
  }
  // The word count is the answer for a register that has no place in the image. It is one past the
  // last index, so a caller must test for it before indexing.
  EXPECT_EQ(EnginePosition({0x29, 0xA20}), EngineWordCount);  // outside the image
}

// --- Primitives ----------------------------------------------------------------

TEST(CardPorts, PrimitivesRelocateEveryPortByEmuBase) {
  struct Case {
    std::uint16_t emu_base, pointer_port, data1, data2;
  };
  for (const Case& c : {Case{0x620, 0xE22, 0xA20, 0xA22}, Case{0x640, 0xE42, 0xA40, 0xA42},
                        Case{0x660, 0xE62, 0xA60, 0xA62}}) {
    io::RecordingPortIo ports(c.emu_base);
    ports.Emu().SetCell(0x3B, EmuPort::Data1, 0xBEEF);
    Card card(ports);
    // The base given to the card must match the one the port model was built with. Callers still
    // name ports as for base 0x620, as the three calls below do.
    card.EmuBase = c.emu_base;

    card.EmuWrite16(0x54, 0xA22, 0x383A);
    card.EmuWrite32(0x29, 0xA20, 0x0006E000);
    EXPECT_EQ(card.EmuRead16(0x3B, 0xA20), 0xBEEF);

    const Log expected{
        {AccessKind::Out16, c.pointer_port, 0x54}, {AccessKind::Out16, c.data2, 0x383A},
        {AccessKind::Out16, c.pointer_port, 0x29}, {AccessKind::Out16, c.data1, 0xE000},
        {AccessKind::Out16, c.data2, 0x0006},      {AccessKind::Out16, c.pointer_port, 0x3B},
        {AccessKind::In16, c.data1, 0xBEEF},
    };
    EXPECT_EQ(ports.Log(), expected) << "EmuBase " << std::hex << c.emu_base;
    EXPECT_EQ(ports.Emu().Cell32(0x29, EmuPort::Data1), 0x0006E000u);
  }
}

TEST_F(CardTest, EveryEmuAccessIsMaskedAndMixerAccessesAreNot) {
  card_.LoadReverbPreset(0);
  card_.ApplyReverb();
  card_.ApplyEqualizer(3, 8);
  card_.MixerSetLevel(MixerChannel::Master, 10);
  for (const PortAccess& access : ports_.Log()) {
    // Byte-wide accesses can only come from the mixer here, since the EMU8000 ports are accessed
    // as 16-bit words. An EMU8000 access needs masking because an interrupt between pointer and
    // data could select another register.
    const bool mixer = access.kind == AccessKind::Out8 || access.kind == AccessKind::In8;
    EXPECT_EQ(access.interrupts_disabled, !mixer) << access;
  }
}

// --- Sample waits --------------------------------------------------------------

TEST_F(CardTest, SampleWaitHandlesTheCounterWrap) {
  ports_.SetSampleCounter(0xFF00);
  ports_.SetSampleCounterStep(0x80);
  // The elapsed count has to be taken modulo 65536: 0x0300 - 0xFF00 is 0x0400, the 1024 samples
  // asked for, while the read before it gives 0x0380, or 896.
  EXPECT_EQ(card_.EmuWaitSamples(1024), WaitResult::Reached);

  std::vector<std::uint16_t> counter_reads;
  for (const PortAccess& access : ports_.Log()) {
    if (access.kind == AccessKind::In16) counter_reads.push_back(access.value);
  }
  // Guards the size() - 2 index below, which would wrap round with fewer than two reads.
  ASSERT_GE(counter_reads.size(), 2u);
  EXPECT_EQ(counter_reads.front(), 0xFF00);
  EXPECT_EQ(counter_reads[counter_reads.size() - 2], 0x0280);  // 1023 - 127 samples: not yet
  EXPECT_EQ(counter_reads.back(), 0x0300);
  EXPECT_EQ(ports_.Log().front(), (PortAccess{AccessKind::Out16, 0xE22, 0x3B}));
  EXPECT_EQ(ports_.Log()[1].port, 0xA22);
}

TEST_F(CardTest, SampleWaitGivesUpAfter100msWhenTheCounterStands) {
  ports_.SetSampleCounter(0x1234);  // step 0: no chip answering
  const auto start = clock_.now;
  EXPECT_EQ(card_.EmuWaitSamples(1024), WaitResult::TimedOut);
  const auto waited = clock_.now - start;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  // Each look at the clock costs 1 ms, so the upper bound leaves room for just one look past the
  // limit.
  EXPECT_LE(waited, std::chrono::milliseconds(101));
}

TEST_F(CardTest, SampleWaitGivesUpOnACounterThatOnlyCreeps) {
  ports_.SetSampleCounterStep(1);  // moves, but 1 sample per ms
  const auto start = clock_.now;
  // A limit that started again whenever the counter moved would not end this wait early, so the
  // test holds the wait to a total time.
  EXPECT_EQ(card_.EmuWaitSamples(1024), WaitResult::TimedOut);
  // 1024 samples take 23.2 ms; the wait allows 100 ms more.
  EXPECT_LE(clock_.now - start, std::chrono::milliseconds(125));
}

TEST(CardRealTime, StuckCounterWaitEndsOnTheRealClock) {
  io::RecordingPortIo ports;
  // Without a clock argument the card runs on real time. Only the lower bound is checked, because
  // a busy machine can stretch the wait by any amount.
  Card card(ports);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(card.EmuWaitSamples(1024), WaitResult::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

// --- Effects -------------------------------------------------------------------

TEST_F(CardTest, PresetsFillTheBlocksWithoutTouchingThePorts) {
  // Loading a preset only fills the card's current block; the Apply calls are what send it. That
  // is why the log must still be empty at the end.
  ASSERT_TRUE(card_.LoadChorusPreset(6));
  EXPECT_EQ(card_.CurrentChorus.words, (std::array<std::uint16_t, 3>{0xE600, 0x0B06, 0xBC00}));
  EXPECT_EQ(card_.CurrentChorus.doublewords[0], 0x0006E000u);
  EXPECT_EQ(card_.CurrentChorus.doublewords[1], 0x00000083u);
  EXPECT_EQ(card_.CurrentChorus.doublewords[2], 0x00008000u);
  EXPECT_EQ(card_.CurrentChorus.doublewords[3], 0u);

  ASSERT_TRUE(card_.LoadReverbPreset(7));
  EXPECT_EQ(card_.CurrentReverb[0], 0xB4FF);
  EXPECT_EQ(card_.CurrentReverb[3], 0x8474);  // Panning Delay's left/right mode
  EXPECT_EQ(card_.CurrentReverb[27], 0x8520);

  const ChorusBlock chorus = card_.CurrentChorus;
  const ReverbBlock reverb = card_.CurrentReverb;
  // Presets run from 0 to 7, so 8 is the first one past the end. A refused number must leave the
  // blocks loaded before it in place.
  for (const int bad : {-1, 8, 255}) {
    EXPECT_FALSE(card_.LoadChorusPreset(bad));
    EXPECT_FALSE(card_.LoadReverbPreset(bad));
  }
  EXPECT_EQ(card_.CurrentChorus, chorus);
  EXPECT_EQ(card_.CurrentReverb, reverb);
  EXPECT_TRUE(ports_.Log().empty());
}

TEST(CardPorts, ReverbWordsLandInTheirRegistersAtARelocatedBase) {
  io::RecordingPortIo ports(0x640);
  Card card(ports);
  card.EmuBase = 0x640;
  // Each word gets its own value, so one that lands in the wrong register can be recognised by its
  // number.
  for (std::size_t i = 0; i < ReverbWordCount; ++i) card.CurrentReverb[i] = static_cast<std::uint16_t>(0x1000 + i);
  card.ApplyReverb();

  const Log log = ports.Log();
  ASSERT_EQ(log.size(), 2 * ReverbWordCount);
  // Parameter 0 first, parameter 2 (0x7F on 0xA22) at 0xA42 behind the
  // pointer at 0xE42, parameter 27 last.
  EXPECT_EQ((Log{log[0], log[1]}), Write16(0x640, 0x43, 0xA20, 0x1000));
  // The ports are written out here instead of being left to Write16, so a mistake in that helper's
  // relocation cannot hide the same one in the card.
  EXPECT_EQ((Log{log[4], log[5]}), (Log{{AccessKind::Out16, 0xE42, 0x7F}, {AccessKind::Out16, 0xA42, 0x1002}}));
  EXPECT_EQ((Log{log[54], log[55]}), Write16(0x640, 0x53, 0xA22, 0x101B));
  // Every word reached the cell its table entry names.
  for (std::size_t i = 0; i < ReverbWordCount; ++i) {
    const EmuPort port = ReverbRegisters[i].port == 0xA20 ? EmuPort::Data1 : EmuPort::Data2;
    EXPECT_EQ(ports.Emu().Cell(static_cast<std::uint8_t>(ReverbRegisters[i].pointer), port), 0x1000 + i)
        << "parameter " << i;
  }
}

TEST_F(CardTest, ChorusSendsThreeWordsThenFourDoublewords) {
  card_.LoadChorusPreset(6);
  card_.ApplyChorus();
  Log expected;
  Append(expected, Write16(0x620, 0x69, 0xA20, 0xE600));
  Append(expected, Write16(0x620, 0x6C, 0xA20, 0x0B06));
  Append(expected, Write16(0x620, 0x63, 0xA22, 0xBC00));
  Append(expected, Write32(0x620, 0x29, 0xA20, 0x0006E000));
  Append(expected, Write32(0x620, 0x2A, 0xA20, 0x00000083));
  Append(expected, Write32(0x620, 0x2D, 0xA20, 0x00008000));
  // A doubleword of zero is still sent, since the register may hold something else from before.
  Append(expected, Write32(0x620, 0x2E, 0xA20, 0x00000000));
  EXPECT_EQ(ports_.Log(), expected);
}

TEST_F(CardTest, FlatEqualizerSendsTheImageUnchangedAndCloses) {
  ASSERT_TRUE(card_.ApplyEqualizer(5, 5));
  // Setting 5 for both bass and treble is the flat one: it patches in the words the image already
  // holds.
  EXPECT_EQ(card_.EngineImage(), InitialEngineImage);
  Log expected = BlockSend(InitialEngineImage, false);
  Append(expected, Write16(0x620, 0x04, 0xA20, 0x003F));
  EXPECT_EQ(ports_.Log(), expected);  // 129 writes
}

TEST_F(CardTest, EqualizerPatchesTwelveWordsOfTheImage) {
  using Patch = std::pair<std::size_t, std::uint16_t>;
  struct Case {
    int bass, treble;
    std::vector<Patch> patched;
  };
  // The s in the notes below is added to the words at 117 and 125. With s = 4 they are 0x0262 + 4
  // = 0x0266 and 0x8362 + 4 = 0x8366; with s = 2 they are 0x0264 and 0x8364.
  const Case cases[] = {
      // s = 0x0002 + 0x0002
      {11, 11, {{81, 0x821C}, {83, 0xD22A}, {91, 0x031C}, {103, 0xD32A}, {107, 0x0219}, {109, 0xD26E},
                {119, 0x8319}, {121, 0xD36E}, {97, 0xC26A}, {113, 0xC36A}, {117, 0x0266}, {125, 0x8366}}},
      // Bass and treble rows that differ, so swapped arguments show; s = 0x0002 + 0x0000.
      {2, 9, {{81, 0x821E}, {83, 0xD208}, {91, 0x031E}, {103, 0xD308}, {107, 0x0219}, {109, 0xD26E},
              {119, 0x8319}, {121, 0xD36E}, {97, 0xD24C}, {113, 0xD34C}, {117, 0x0264}, {125, 0x8364}}},
  };
  for (const Case& c : cases) {
    // ApplyEqualizer changes the image kept in the card, so each case starts from a new one.
    io::RecordingPortIo ports;
    Card card(ports);
    ASSERT_TRUE(card.ApplyEqualizer(c.bass, c.treble));
    // Starting from the full initial image also checks that the 116 words not listed stay as they
    // were.
    EngineWords expected = InitialEngineImage;
    for (const auto& [position, value] : c.patched) expected[position] = value;
    EXPECT_EQ(card.EngineImage(), expected) << "bass " << c.bass << ", treble " << c.treble;

    Log sent = BlockSend(expected, false);
    Append(sent, Write16(0x620, 0x04, 0xA20, 0x003F));
    EXPECT_EQ(ports.Log(), sent) << "bass " << c.bass << ", treble " << c.treble;
  }

  // Each deliverable has its own image.
  io::RecordingPortIo other_ports;
  const Card other(other_ports);
  EXPECT_EQ(other.EngineImage(), InitialEngineImage);
}

TEST_F(CardTest, EqualizerRefusesSettingsOutsideItsTables) {
  // Settings run from 0 to 11. One bad value is enough to refuse the pair, and both are checked
  // before the image or the ports are touched.
  for (const auto& [bass, treble] : {std::pair{12, 5}, std::pair{5, 12}, std::pair{-1, 0}, std::pair{0, 127}}) {
    EXPECT_FALSE(card_.ApplyEqualizer(bass, treble)) << bass << "/" << treble;
  }
  EXPECT_EQ(card_.EngineImage(), InitialEngineImage);
  EXPECT_TRUE(ports_.Log().empty());
}

// The whole reset as the chip sees it, step by step.
TEST_F(CardTest, ResetSendsTheInitialisationSequenceInOrder) {
  // A setting other than flat makes the current image differ from the initial one, so a reset that
  // sent the initial image would fail in steps 5 and 7.
  card_.ApplyEqualizer(0, 11);  // the reset keeps the current equaliser
  const EngineWords image = card_.EngineImage();
  ports_.ClearLog();
  ports_.SetSampleCounterStep(0x100);  // a running counter: the wait takes 4 more reads

  EXPECT_EQ(card_.ResetEffectsEngine(), WaitResult::Reached);

  Log expected = BlockSend(EngineInitA, false);  // 1: 128 writes
  // The first read only gives the starting point. With 0x100 samples per read, the fifth one shows
  // 0x400, the 1024 samples waited for.
  for (std::uint16_t t = 0; t <= 0x400; t += 0x100) {  // 2: counter reads
    Append(expected, {{AccessKind::Out16, 0xE22, 0x3B}, {AccessKind::In16, 0xA22, t}});
  }
  Append(expected, BlockSend(EngineInitA, true));  // 3: 128 writes, odd channels | 0x8000
  for (std::uint16_t k = 0; k < 20; ++k) {         // 4: 20 doubleword clears
    Append(expected, Write32(0x620, static_cast<std::uint16_t>(0x20 + k), 0xA20, 0));
  }
  Append(expected, BlockSend(image, true));  // 5: 128 writes
  Append(expected, Write32(0x620, 0x29, 0xA20, 0x00000000));  // 6: 4 doublewords
  Append(expected, Write32(0x620, 0x2A, 0xA20, 0x00000083));
  Append(expected, Write32(0x620, 0x2D, 0xA20, 0x00008000));
  Append(expected, Write32(0x620, 0x2E, 0xA20, 0x00000000));
  Append(expected, BlockSend(image, false));  // 7: 128 writes

  const Log log = ports_.Log();
  // Must stop the test on a mismatch, because the slices below are cut from both logs with the
  // same offsets.
  ASSERT_EQ(log.size(), expected.size());
  // Compare step by step so a failure names the step.
  const std::size_t step_sizes[] = {256, 10, 256, 60, 256, 12, 256};
  std::size_t at = 0;
  for (std::size_t step = 0; step < std::size(step_sizes); ++step) {
    const Log got(log.begin() + static_cast<std::ptrdiff_t>(at),
                  log.begin() + static_cast<std::ptrdiff_t>(at + step_sizes[step]));
    const Log want(expected.begin() + static_cast<std::ptrdiff_t>(at),
                   expected.begin() + static_cast<std::ptrdiff_t>(at + step_sizes[step]));
    EXPECT_EQ(got, want) << "step " << step + 1;
    at += step_sizes[step];
  }
  EXPECT_EQ(at, log.size());
  // The bit-15 rule, spelled out once: channel 1 of block 0 in step 3.
  EXPECT_EQ(log[256 + 10 + 3], (PortAccess{AccessKind::Out16, 0xA20, 0x8030}));
}

TEST_F(CardTest, ResetGoesOnWhenNoCounterAnswers) {
  // The model's counter stands still unless a step is set, so the wait inside the reset runs into
  // its limit. The result reports that, but the remaining steps are still sent.
  EXPECT_EQ(card_.ResetEffectsEngine(), WaitResult::TimedOut);
  std::size_t writes = 0;
  for (const PortAccess& access : ports_.Log()) {
    // Every register access begins with one pointer write, counter reads included. Taking away the
    // polls therefore leaves the register writes, however many polls the timeout took.
    writes += access.kind == AccessKind::Out16 && access.port == 0xE22 ? 1 : 0;
  }
  std::size_t counter_polls = 0;
  for (const PortAccess& access : ports_.Log()) counter_polls += access.kind == AccessKind::In16 ? 1 : 0;
  // Every register write of the sequence was still made.
  EXPECT_EQ(writes - counter_polls, 4 * 128 + 20 + 4u);
  // The last block send goes without the odd-channel bit, so the final word equals the image word
  // as it stands.
  EXPECT_EQ(ports_.Log().back(), (PortAccess{AccessKind::Out16, 0xA22, InitialEngineImage[127]}));
}

// --- Mixer ---------------------------------------------------------------------

TEST_F(CardTest, LevelsGoToBothRegistersOfTheChannel) {
  struct Case {
    MixerChannel channel;
    int level;
    std::uint8_t left, right, byte;
  };
  // Five-bit levels sit in the top bits, so 5 becomes 5 << 3 = 0x28. Treble and bass have four
  // bits, so 15 becomes 15 << 4 = 0xF0.
  const Case cases[] = {
      {MixerChannel::Master, 31, 0x30, 0x31, 0xF8}, {MixerChannel::Voice, 1, 0x32, 0x33, 0x08},
      {MixerChannel::Midi, 16, 0x34, 0x35, 0x80},   {MixerChannel::CD, 0, 0x36, 0x37, 0x00},
      {MixerChannel::Line, 5, 0x38, 0x39, 0x28},    {MixerChannel::Treble, 15, 0x44, 0x45, 0xF0},
      {MixerChannel::Bass, 1, 0x46, 0x47, 0x10},
  };
  for (const Case& c : cases) {
    ports_.ClearLog();
    ASSERT_TRUE(card_.MixerSetLevel(c.channel, c.level));
    Log expected = MixerWrite(0x220, c.left, c.byte);
    Append(expected, MixerWrite(0x220, c.right, c.byte));
    EXPECT_EQ(ports_.Log(), expected) << "register " << std::hex << int{c.left};
    // Read back only after the log was compared, because reading a level makes port accesses of
    // its own.
    EXPECT_EQ(card_.MixerGetLevel(c.channel), c.level);
  }
}

TEST_F(CardTest, LevelsAreReadFromTheLeftRegisterAndShifted) {
  struct Case {
    MixerChannel channel;
    std::uint8_t reg, contents;
    int level;
  };
  // Low bits outside the level are dropped: 0x07 >> 3 is 0 for CD, and 0x8F >> 4 is 8 for bass.
  const Case cases[] = {
      {MixerChannel::Master, 0x30, 0xFF, 31},
      {MixerChannel::CD, 0x36, 0x07, 0},
      {MixerChannel::Treble, 0x44, 0xF7, 15},
      {MixerChannel::Bass, 0x46, 0x8F, 8},
  };
  for (const Case& c : cases) {
    ports_.ClearLog();
    ports_.Mixer().SetRegister(c.reg, c.contents);
    ports_.Mixer().SetRegister(static_cast<std::uint8_t>(c.reg + 1), 0x00);  // right differs: ignored
    EXPECT_EQ(card_.MixerGetLevel(c.channel), c.level);
    EXPECT_EQ(ports_.Log(), (Log{{AccessKind::Out8, 0x224, c.reg}, {AccessKind::In8, 0x225, c.contents}}));
  }
}

TEST_F(CardTest, OutOfRangeLevelsWriteNothing) {
  EXPECT_FALSE(card_.MixerSetLevel(MixerChannel::Master, 32));
  EXPECT_FALSE(card_.MixerSetLevel(MixerChannel::Treble, 16));
  EXPECT_FALSE(card_.MixerSetLevel(MixerChannel::Bass, -1));
  // The value 7 matches none of the seven channels, so the call must refuse it even though level 0
  // is in range for each of them.
  EXPECT_FALSE(card_.MixerSetLevel(static_cast<MixerChannel>(7), 0));
  EXPECT_TRUE(ports_.Log().empty());
}

TEST_F(CardTest, MixerFollowsSbPort) {
  // Set after the card was built: the port is taken from this field at each access, not fixed at
  // construction.
  card_.SbPort = 0x240;
  card_.MixerSetLevel(MixerChannel::Master, 31);
  Log expected = MixerWrite(0x240, 0x30, 0xF8);
  Append(expected, MixerWrite(0x240, 0x31, 0xF8));
  EXPECT_EQ(ports_.Log(), expected);
}

TEST_F(CardTest, GainFactorsAndTheirBytes) {
  struct Case {
    int factor;
    std::uint8_t byte;
  };
  // The top two bits carry the gain, so 1, 2, 4 and 8 become 0 to 3 shifted left by 6. Factor 9 is
  // still accepted and sends the same byte as 8, while 10 is refused.
  for (const Case& c : {Case{1, 0x00}, Case{2, 0x40}, Case{4, 0x80}, Case{8, 0xC0}, Case{9, 0xC0}}) {
    ports_.ClearLog();
    ASSERT_TRUE(card_.MixerSetGain(c.factor));
    Log expected = MixerWrite(0x220, 0x41, c.byte);
    Append(expected, MixerWrite(0x220, 0x42, c.byte));
    EXPECT_EQ(ports_.Log(), expected) << "x" << c.factor;
  }
  ports_.ClearLog();
  EXPECT_FALSE(card_.MixerSetGain(10));
  EXPECT_FALSE(card_.MixerSetGain(-2));
  EXPECT_TRUE(ports_.Log().empty());
}

TEST_F(CardTest, GainIsReadFromTheRightRegister) {
  struct Case {
    std::uint8_t contents;
    int factor;
  };
  // The cases fit the contents shifted right by 5, with 0 read as 1 and 6 read as 8. So 0x80 gives
  // 4, 0x1F gives 1 and 0xE0 gives 7.
  for (const Case& c : {Case{0xC0, 8}, Case{0x00, 1}, Case{0x80, 4}, Case{0x40, 2}, Case{0x1F, 1}, Case{0xE0, 7}}) {
    ports_.ClearLog();
    ports_.Mixer().SetRegister(0x42, c.contents);
    // A zero in the left register would read as factor 1, so most cases fail if the wrong side is
    // used.
    ports_.Mixer().SetRegister(0x41, 0x00);
    EXPECT_EQ(card_.MixerGetGain(), c.factor) << std::hex << int{c.contents};
    EXPECT_EQ(ports_.Log(), (Log{{AccessKind::Out8, 0x224, 0x42}, {AccessKind::In8, 0x225, c.contents}}));
  }
}

TEST_F(CardTest, InputSwitchesChangeOnlyTheirOwnBits) {
  struct Case {
    bool line;  // else CD
    bool on;
    std::uint8_t before, after;
  };
  // Line owns bits 0x18 and CD owns 0x06. Switching line off turns 0xFF into 0xE7, and switching
  // CD on turns 0x18 into 0x1E.
  const Case cases[] = {
      {true, true, 0x00, 0x18},  {true, false, 0xFF, 0xE7}, {true, false, 0x06, 0x06},  // already clear
      {false, true, 0x18, 0x1E}, {false, false, 0xFF, 0xF9},
  };
  for (const Case& c : cases) {
    ports_.ClearLog();
    ports_.Mixer().SetRegister(0x3C, c.before);
    c.line ? card_.MixerSwitchLine(c.on) : card_.MixerSwitchCD(c.on);
    EXPECT_EQ(ports_.Mixer().Register(0x3C), c.after);
    // The register is selected once, then read and written back through the data port. The write
    // is made even when the bits already have the wanted state.
    EXPECT_EQ(ports_.Log(), (Log{{AccessKind::Out8, 0x224, 0x3C},
                                 {AccessKind::In8, 0x225, c.before},
                                 {AccessKind::Out8, 0x225, c.after}}));
  }
}

TEST_F(CardTest, InputSwitchesReadBackWithEitherBitOfAPairCountingAsOn) {
  struct Case {
    std::uint8_t reg;
    Card::MixerSwitches expected;
  };
  // The expected pair is line first, then CD. 0xE1 sets only bits outside both pairs, so both must
  // read as off.
  const Case cases[] = {
      {0x00, {false, false}}, {0x18, {true, false}}, {0x08, {true, false}}, {0x10, {true, false}},
      {0x06, {false, true}},  {0x02, {false, true}}, {0xE1, {false, false}}, {0x1E, {true, true}},
  };
  for (const Case& c : cases) {
    ports_.ClearLog();
    ports_.Mixer().SetRegister(0x3C, c.reg);
    EXPECT_EQ(card_.MixerGetSwitches(), c.expected) << int(c.reg);
    EXPECT_EQ(ports_.Log(), (Log{{AccessKind::Out8, 0x224, 0x3C}, {AccessKind::In8, 0x225, c.reg}}));
  }
}

}  // namespace
}  // namespace vantel::card
