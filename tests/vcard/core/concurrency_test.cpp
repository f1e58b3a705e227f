// Port I/O, MIDI and rendering from their own threads while banks load and
// clear: nothing deadlocks, and the card ends in the state the loads left.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "card/card.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

TEST(CardThreads, PlayWhileBanksLoad) {
  TempDir dir;
  FixtureFont font;
  font.presets = {{"Tone", 0, 0, Waveform::Saw, 0.3, {}}, {"Other", 0, 1, Waveform::Sine, 0.3, {}}};
  const std::string bank = WriteSf2(dir, "bank.sf2", font);
  CardConfig config;
  config.emulation_paths = {bank, bank, "", ""};
  Card vcard(config);

  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    std::vector<float> left(256), right(256);
    while (!stop) vcard.Render(left, right);
  });
  std::thread player([&] {
    for (int i = 0; !stop; ++i) {
      Program(vcard, i % 16, i % 4, i % 2);
      NoteOn(vcard, i % 16, 40 + i % 40);
      AweNrpn(vcard, i % 16, 21, i % 128);
      NoteOff(vcard, (i + 8) % 16, 40 + (i + 20) % 40);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread effects([&] {
    CardPorts ports(vcard);
    card::Card program(ports);
    for (int i = 0; !stop; ++i) {
      program.LoadReverbPreset(i % 8);
      program.ApplyReverb();
      program.ApplyEqualizer(i % 12, (i + 3) % 12);
      program.MixerSetLevel(card::MixerChannel::Master, i % 32);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(vcard.LoadSbk(1 + round % 3, bank), Result::Ok);
    ASSERT_EQ(vcard.LoadInstrument(0, round % 128, bank, 0, 1), Result::Ok);
    ASSERT_EQ(vcard.SelectSynthBank(round % 2), Result::Ok);
    ASSERT_EQ(vcard.ClearSbk(1 + (round + 1) % 3), Result::Ok);
  }
  stop = true;
  renderer.join();
  player.join();
  effects.join();

  // Round 19 loaded bank 2 and cleared bank 3; round 18 cleared bank 2, then 19 loaded it again.
  const auto banks = vcard.UserBanks();
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(banks[0].bank, 1);
  EXPECT_EQ(banks[1].bank, 2);
  EXPECT_EQ(vcard.Instruments().size(), 20u);
  EXPECT_EQ(vcard.GetSynthBank(), 1);
}

}  // namespace
}  // namespace vantel::vcard::test
