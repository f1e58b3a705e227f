// The effect registers the program writes, decoded into the synthesizer's
// reverb, chorus and equaliser.

#include "vcard/core/effects.hpp"

#include <gtest/gtest.h>

#include <random>

#include "card/card.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

// These index the card's preset tables and the result vectors, so their order must match
// card::ReverbPresets: Room2 is 1, Hall2 is 4, PanningDelay is 7. Being unscoped, they convert to
// int without a cast.
enum Reverb { Room1, Room2, Room3, Hall1, Hall2, Plate, Delay, PanningDelay };
// Same rule for card::ChorusPresets: Chorus3 is 2, Flanger is 5, DelayFeedback is 7.
enum Chorus { Chorus1, Chorus2, Chorus3, Chorus4, Feedback, Flanger, ShortDelay, DelayFeedback };

// Runs the program's own card code against the virtual card: what program writes goes through
// ports into vcard, and the tests read the decoded result back from vcard. GoogleTest builds a new
// fixture for each test, so no register state carries over.
class CardEffects : public ::testing::Test {
 protected:
  CardEffects() : ports(vcard), program(ports) {}

  // Loading only picks the variation; applying it writes the registers. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  ReverbSettings ApplyReverb(int type) {
    program.LoadReverbPreset(type);
    program.ApplyReverb();
    // One snapshot serves all the checks, so the preset number and both sets of settings come from
    // the same moment.
    const EffectsState state = vcard.Effects();
    EXPECT_EQ(state.reverb_preset, type);
    EXPECT_EQ(state.applied_reverb, state.reverb);
    return state.reverb;
  }

  ChorusSettings ApplyChorus(int type) {
    program.LoadChorusPreset(type);
    program.ApplyChorus();
    const EffectsState state = vcard.Effects();
    EXPECT_EQ(state.chorus_preset, type);
    EXPECT_EQ(state.applied_chorus, state.chorus);
    return state.chorus;
  }

  // Declaration order matters: ports is built on vcard and program on ports, and they are
  // destroyed in reverse.
  Card vcard;
  CardPorts ports;
  card::Card program;
};

TEST_F(CardEffects, EachReverbVariationDecodesToItsOwnSound) {
  // Filled in type order, so the enumerators serve as subscripts below.
  std::vector<ReverbSettings> r;
  for (int type = 0; type < 8; ++type) {
    r.push_back(ApplyReverb(type));
    EXPECT_EQ(vcard.GetEffects().reverb, type);
  }
  // Starting b at a + 1 compares each of the 28 pairs once and never a variation with itself.
  for (std::size_t a = 0; a < r.size(); ++a) {
    for (std::size_t b = a + 1; b < r.size(); ++b) EXPECT_FALSE(r[a] == r[b]) << a << " and " << b;
  }
  // Rooms grow into halls.
  EXPECT_LT(r[Room1].room_size, r[Room2].room_size);
  EXPECT_LT(r[Room2].room_size, r[Room3].room_size);
  EXPECT_LT(r[Room3].room_size, r[Hall1].room_size);
  EXPECT_LT(r[Hall1].room_size, r[Hall2].room_size);
  // The plate is the brightest and loudest of the reverberant ones.
  for (int type : {Room1, Room2, Room3, Hall1, Hall2}) {
    EXPECT_FALSE(r[static_cast<std::size_t>(type)].echo);
    EXPECT_LT(r[Plate].damping, r[static_cast<std::size_t>(type)].damping);
    EXPECT_GT(r[Plate].level, r[static_cast<std::size_t>(type)].level);
    EXPECT_GT(r[Plate].brightness_db, r[static_cast<std::size_t>(type)].brightness_db);
  }
  // The delays are echoes; the panning one moves from side to side.
  EXPECT_TRUE(r[Delay].echo);
  EXPECT_FALSE(r[Delay].ping_pong);
  EXPECT_TRUE(r[PanningDelay].echo);
  EXPECT_TRUE(r[PanningDelay].ping_pong);
  EXPECT_GT(r[Delay].echo_seconds, 0.1);
  EXPECT_GT(r[Delay].echo_feedback, 0.0);
}

TEST_F(CardEffects, EachChorusVariationDecodesToItsOwnSound) {
  std::vector<ChorusSettings> c;
  for (int type = 0; type < 8; ++type) {
    c.push_back(ApplyChorus(type));
    EXPECT_EQ(vcard.GetEffects().chorus, type);
  }
  for (std::size_t a = 0; a < c.size(); ++a) {
    for (std::size_t b = a + 1; b < c.size(); ++b) EXPECT_FALSE(c[a] == c[b]) << a << " and " << b;
  }
  for (int type : {Chorus1, Chorus2, Chorus3, Chorus4, Feedback, Flanger}) {
    EXPECT_FALSE(c[static_cast<std::size_t>(type)].echo) << type;
    EXPECT_GT(c[static_cast<std::size_t>(type)].depth_ms, 1.0) << type;
  }
  EXPECT_GE(c[Chorus1].voices, 2);
  EXPECT_EQ(c[Flanger].voices, 1);
  // Word 0's low byte is the feedback; the line takes the send in lower as
  // the feedback rises.
  EXPECT_EQ(c[Chorus1].feedback, 0.0);
  // 0x80 / 256 is 0.5, and the flanger's 0xE0 / 256 is 0.875, so the flanger must have the lower
  // level of the two.
  EXPECT_NEAR(c[Feedback].feedback, 0x80 / 256.0, 1e-9);
  EXPECT_NEAR(c[Flanger].feedback, 0xE0 / 256.0, 1e-9);
  EXPECT_LT(c[Flanger].level, c[Feedback].level);
  EXPECT_EQ(c[Chorus1].level, 1.0);
  // Word 1 is the line's delay in samples.
  EXPECT_NEAR(c[Flanger].delay_seconds, 0x044E / 44100.0, 1e-9);
  for (int type : {Chorus1, Chorus2, Chorus3, Chorus4, Feedback}) {
    EXPECT_LT(c[Flanger].speed_hz, c[static_cast<std::size_t>(type)].speed_hz) << type;
  }
  EXPECT_GT(c[Chorus2].speed_hz, c[Chorus1].speed_hz);
  // The delays: 0x0B06 samples (64 ms), the right one 0x6E000 / 256 samples later.
  for (int type : {ShortDelay, DelayFeedback}) {
    EXPECT_TRUE(c[static_cast<std::size_t>(type)].echo);
    EXPECT_NEAR(c[static_cast<std::size_t>(type)].delay_seconds, 0x0B06 / 44100.0, 1e-6);
    // 0x6E000 / 256 is exactly 1760 in integer arithmetic, about 40 ms, so the right echo comes
    // about 104 ms after the input. The tolerance is far below one sample (about 23 microseconds).
    EXPECT_NEAR(c[static_cast<std::size_t>(type)].right_extra_seconds, 0x6E000 / 256 / 44100.0, 1e-6);
  }
  EXPECT_EQ(c[ShortDelay].feedback, 0.0);
  EXPECT_NEAR(c[DelayFeedback].feedback, 0.75, 1e-9);
}

TEST_F(CardEffects, EqualizerDecodesEveryTableRow) {
  // Indexed by table row: row 5 is flat, and the steps are 2 dB except the first, from -12 to -8.
  const double db[] = {-12, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12};
  for (int bass = 0; bass < 12; ++bass) {
    for (int treble = 0; treble < 12; ++treble) {
      // ASSERT stops at the first bad pair instead of repeating one fault over 144 combinations.
      ASSERT_TRUE(program.ApplyEqualizer(bass, treble));
      const EqualizerSettings eq = vcard.Effects().applied_equalizer;
      ASSERT_EQ(eq.bass, bass) << treble;
      ASSERT_EQ(eq.treble, treble) << bass;
      ASSERT_EQ(eq.bass_db, db[bass]);
      ASSERT_EQ(eq.treble_db, db[treble]);
    }
  }
  const EffectTypes types = vcard.GetEffects();
  // The loops end on row 11 for both, and the last setting written is the one reported.
  EXPECT_EQ(types.bass, 11);
  EXPECT_EQ(types.treble, 11);
}

TEST_F(CardEffects, ManagerMessagesProgramTheSameRegisters) {
  // This goes through the card's own call, not program; the raw blocks must still equal the tables
  // program writes from.
  ASSERT_EQ(vcard.SetEffectsAndEqualizer(Room2, Flanger, 11, 0), Result::Ok);
  const EffectsState state = vcard.Effects();
  EXPECT_EQ(state.reverb_block, card::ReverbPresets[Room2]);
  EXPECT_EQ(state.chorus_block, card::ChorusPresets[Flanger]);
  EXPECT_EQ(state.equalizer.bass, 11);
  EXPECT_EQ(state.equalizer.treble, 0);
  const EffectTypes types = vcard.GetEffects();
  EXPECT_EQ(types.reverb, Room2);
  EXPECT_EQ(types.chorus, Flanger);
  ASSERT_EQ(vcard.SetEffects(Plate, ShortDelay), Result::Ok);
  EXPECT_EQ(vcard.GetEffects().reverb, Plate);
  EXPECT_EQ(vcard.GetEffects().chorus, ShortDelay);
  // SetEffects names no equaliser rows, so bass keeps the 11 set before.
  EXPECT_EQ(vcard.GetEffects().bass, 11);
  // A custom variation is no built-in type: the last type set stands.
  program.CurrentReverb = card::ReverbPresets[Room1];
  // One changed word is enough for the block to match no built-in variation.
  program.CurrentReverb[1] = 0xA455;
  program.ApplyReverb();
  EXPECT_EQ(vcard.GetEffects().reverb, Plate);
  EXPECT_FALSE(vcard.Effects().reverb_preset);
}

TEST_F(CardEffects, InitialisationSequenceIsNotInterpretedUntilItEnds) {
  // Gives the applied reverb a known value, so that a premature decode of the words below would
  // show.
  const ReverbSettings room = ApplyReverb(Room1);
  // The sequence's first word marks the cells as initialisation values.
  program.EmuWrite16(0x40, card::EmuData1, card::EngineInitA[0]);
  program.EmuWrite16(card::ReverbRegisters[1].pointer, card::ReverbRegisters[1].port, 0xA4FF);
  EffectsState state = vcard.Effects();
  EXPECT_TRUE(state.initialising);
  EXPECT_EQ(state.applied_reverb, room);

  // The whole sequence leaves the engine image's Hall 2 and Chorus 3.
  EXPECT_EQ(program.ResetEffectsEngine(), card::WaitResult::Reached);
  state = vcard.Effects();
  EXPECT_FALSE(state.initialising);
  EXPECT_EQ(state.reverb_preset, Hall2);
  EXPECT_EQ(state.chorus_preset, Chorus3);
  // Decoding the table row directly shows that the settings were brought up to date when the
  // sequence ended, not left at Room 1.
  EXPECT_EQ(state.applied_reverb, DecodeReverb(card::ReverbPresets[Hall2]));
  // Row 5 is 0 dB.
  EXPECT_EQ(state.applied_equalizer.bass, 5);
}

TEST(EffectsDecoding, AnyRegisterValuesGiveSettingsInRange) {
  // A fixed seed makes a failing round repeatable. The decoders are called directly, without a
  // card.
  std::mt19937 random(32);
  for (int round = 0; round < 2000; ++round) {
    card::ReverbBlock reverb{};
    for (auto& w : reverb) w = static_cast<std::uint16_t>(random());
    const ReverbSettings r = DecodeReverb(reverb);
    // Written as comparisons that must hold, these checks also fail on NaN.
    ASSERT_TRUE(r.room_size >= 0 && r.room_size <= 1 && r.damping >= 0 && r.damping <= 1);
    ASSERT_TRUE(r.width >= 0 && r.width <= 100 && r.level >= 0 && r.level <= 1);
    // Feedback stays below 1 here and for the chorus, so repeats die away instead of building up.
    ASSERT_TRUE(r.echo_seconds >= 0 && r.echo_seconds <= 1 && r.echo_feedback >= 0 && r.echo_feedback < 0.9);
    card::ChorusBlock chorus;
    for (auto& w : chorus.words) w = static_cast<std::uint16_t>(random());
    for (auto& d : chorus.doublewords) d = static_cast<std::uint32_t>(random());
    const ChorusSettings c = DecodeChorus(chorus);
    ASSERT_TRUE(c.voices >= 1 && c.voices <= 99 && c.level >= 0 && c.level <= 10);
    // Depth is in milliseconds and delay in seconds, hence the 1000: with a 25 ms delay the sweep
    // may reach 25 ms at most, or it would read ahead of the input.
    ASSERT_TRUE(c.speed_hz >= 0.1 && c.speed_hz <= 5 && c.depth_ms >= 0 && c.depth_ms <= 1000 * c.delay_seconds);
    ASSERT_TRUE(c.delay_seconds > 0 && c.delay_seconds <= 1 && c.right_extra_seconds >= 0 &&
                c.right_extra_seconds <= 1 && c.feedback >= 0 && c.feedback <= 0.9);
    ASSERT_TRUE(r.brightness_db >= 0 && r.brightness_db <= 12);
  }
}

}  // namespace
}  // namespace vantel::vcard::test
