// Every effect variation and the NRPN depths the synthesizer's voices do not
// carry by themselves, measured on rendered audio: the program's card code
// (card::Card) writes the effect registers through the port backend as
// PORTULA's reverb and chorus messages do, notes and NRPNs reach the card as
// MIDI, and the card renders offline. Each case is a card of its own, so no
// tail reaches into the next case. The figures are printed next to the
// targets ("[ measured ]").

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "card/card.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

constexpr double Rate = CardSampleRate;

enum Reverb { Room1, Room2, Room3, Hall1, Hall2, Plate, Delay, PanningDelay };
enum Chorus { Chorus1, Chorus2, Chorus3, Chorus4, Feedback, Flanger, ShortDelay, DelayFeedback };

// Programs of the test bank.
constexpr int SineProgram = 0;  // sustained 441 Hz sine at key 69
constexpr int SawProgram = 1;   // sustained saw, rich up to the top of the band

// NRPNs the cases use.
constexpr int LfoFreqNrpn = 1, PitchNrpn = 16, LfoVolumeNrpn = 20, CutoffNrpn = 21, ResonanceNrpn = 22,
              ChorusNrpn = 25;

std::span<const float> Window(const std::vector<float>& x, double from, double to) {
  const auto a = std::min(x.size(), static_cast<std::size_t>(std::max(from, 0.0) * Rate));
  const auto b = std::min(x.size(), static_cast<std::size_t>(std::max(to, 0.0) * Rate));
  return std::span<const float>(x).subspan(a, b > a ? b - a : 0);
}

// Power of both sides together, as RMS.
double StereoRms(const Stereo& s, double from, double to) {
  const double l = Rms(Window(s.left, from, to));
  const double r = Rms(Window(s.right, from, to));
  return std::sqrt((l * l + r * r) / 2);
}

// dB of a over b; levels below -200 dB count as -200 dB.
double DbOver(double a, double b) { return Db(std::max(a, 1e-10) / std::max(b, 1e-10)); }

// Normalised correlation of the two sides (1: the same signal, -1: it cancels
// in mono).
double Correlation(std::span<const float> a, std::span<const float> b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// What is left above `hz`: two cascaded second-order Butterworth high-pass
// sections (audio-EQ cookbook), 24 dB an octave below the corner.
std::vector<float> HighPassed(std::span<const float> x, double hz) {
  const double w = 2 * std::numbers::pi * hz / Rate;
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double a0 = 1 + alpha;
  const double b0 = (1 + std::cos(w)) / 2 / a0, b1 = -(1 + std::cos(w)) / a0, b2 = b0;
  const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  std::vector<float> y(x.begin(), x.end());
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : y) {
      const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = static_cast<float>(out);
    }
  }
  return y;
}

void Report(const std::string& line) {
  std::printf("[ measured ] %s\n", line.c_str());
  ::testing::Test::RecordProperty("measured", line);
}

std::string Fixed(double v, int digits = 1) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

class ChipSound : public ::testing::Test {
 protected:
  ChipSound() {
    FixtureFont font;
    font.presets = {{"Sine", 0, SineProgram, Waveform::Sine, 0.5, {}},
                    {"Saw", 0, SawProgram, Waveform::Saw, 0.5, {}}};
    path_ = WriteSf2(dir_, "tones.sf2", font);
  }

  // A card of its own for one case, its channel 0 on `program` with the
  // volume full and no effect sends.
  struct Take {
    std::unique_ptr<Card> vcard;
    std::unique_ptr<CardPorts> ports;
    std::unique_ptr<card::Card> program;
  };
  Take NewCard(int program) const {
    CardConfig config;
    config.emulation_paths[0] = path_;
    Take t;
    t.vcard = std::make_unique<Card>(config);
    t.ports = std::make_unique<CardPorts>(*t.vcard);
    t.program = std::make_unique<card::Card>(*t.ports);
    Program(*t.vcard, 0, 0, program);
    Controller(*t.vcard, 0, 7, 127);
    Controller(*t.vcard, 0, 91, 0);
    Controller(*t.vcard, 0, 93, 0);
    return t;
  }

  // Appends `seconds` of the card's output to `into`.
  static void RenderInto(Card& vcard, Stereo& into, double seconds) {
    const Stereo more = Render(vcard, seconds);
    into.left.insert(into.left.end(), more.left.begin(), more.left.end());
    into.right.insert(into.right.end(), more.right.begin(), more.right.end());
  }

 private:
  TempDir dir_;
  std::string path_;
};

// --- Reverb variations -------------------------------------------------------------------
//
// A staccato saw (150 ms) with the reverb send full: what sounds after the
// note-off is the reverb's alone.

constexpr double StaccatoReverbNote = 0.15;

struct ReverbTake {
  Stereo sound;
  double dry = 0;       // the note itself, both sides
  double tail = 0;      // 0.05 .. 1.05 s after the note-off
  double tail_hf = 0;   // the same window above 4 kHz
};

class ReverbVariationSound : public ChipSound {
 protected:
  ReverbTake Play(int type) const {
    Take t = NewCard(SawProgram);
    EXPECT_TRUE(t.program->LoadReverbPreset(type));
    t.program->ApplyReverb();
    Controller(*t.vcard, 0, 91, 127);
    ReverbTake take;
    NoteOn(*t.vcard, 0, 60, 127);
    RenderInto(*t.vcard, take.sound, StaccatoReverbNote);
    NoteOff(*t.vcard, 0, 60);
    RenderInto(*t.vcard, take.sound, 2.0);
    take.dry = StereoRms(take.sound, 0.02, StaccatoReverbNote);
    constexpr double From = StaccatoReverbNote + 0.05, To = StaccatoReverbNote + 1.05;
    take.tail = StereoRms(take.sound, From, To);
    const Stereo hf{HighPassed(Window(take.sound.left, From, To), 4000),
                    HighPassed(Window(take.sound.right, From, To), 4000)};
    take.tail_hf = StereoRms(hf, 0, To - From);
    return take;
  }
};

TEST_F(ReverbVariationSound, EachVariationsTailAsTheChipMakesIt) {
  std::vector<ReverbTake> takes;
  for (int type = 0; type < 8; ++type) {
    takes.push_back(Play(type));
    const ReverbTake& t = takes.back();
    Report(std::string(card::ReverbPresetNames[static_cast<std::size_t>(type)]) + ": tail " +
           Fixed(DbOver(t.tail, t.dry)) + " dB re dry, above 4 kHz " + Fixed(DbOver(t.tail_hf, t.dry)) +
           " dB re dry (" + Fixed(DbOver(t.tail_hf, t.tail)) + " dB of the tail)");
  }
  const auto at = [&](int type) -> const ReverbTake& { return takes[static_cast<std::size_t>(type)]; };
  // Every variation leaves a tail, and the note itself is the same in each.
  for (int type = 0; type < 8; ++type) {
    EXPECT_GT(DbOver(at(type).tail, at(type).dry), -60.0) << type;
    EXPECT_NEAR(DbOver(at(type).dry, at(Room1).dry), 0.0, 1.0) << type;
  }
  // The plate is the brightest: more energy above 4 kHz in its tail than in
  // any room's or hall's, in level and as a share of the tail.
  for (int type : {Room1, Room2, Room3, Hall1, Hall2}) {
    EXPECT_GT(DbOver(at(Plate).tail_hf, at(type).tail_hf), 3.0) << type;
    EXPECT_GT(DbOver(at(Plate).tail_hf, at(Plate).tail), DbOver(at(type).tail_hf, at(type).tail) + 1.0) << type;
  }
  // Rooms are smaller than halls: a hall's tail is louder in that second.
  for (int room : {Room1, Room2, Room3}) {
    for (int hall : {Hall1, Hall2}) EXPECT_GT(at(hall).tail, at(room).tail) << room << " " << hall;
  }
  // Panning Delay repeats about as loud as Delay.
  EXPECT_NEAR(DbOver(at(PanningDelay).tail, at(Delay).tail), 0.0, 3.0);
}

// Delay's echoes sound on both sides at once; Panning Delay's go from one
// side to the other, left first. Each echo is measured over its body: the
// note's length, from 50 ms after the echo time the registers set (word 4:
// 0.3 s), as the small room each echo passes through sets in.
TEST_F(ReverbVariationSound, PanningDelayAlternatesSidesWhereDelayDoesNot) {
  const double echo = DecodeReverb(card::ReverbPresets[Delay]).echo_seconds;
  ASSERT_NEAR(echo, 0.3, 1e-9);
  for (int type : {Delay, PanningDelay}) {
    const ReverbTake take = Play(type);
    std::string line = std::string(card::ReverbPresetNames[static_cast<std::size_t>(type)]) + ": echo left/right";
    for (int k = 1; k <= 4; ++k) {
      const double from = k * echo + 0.05, to = from + StaccatoReverbNote;
      const double left = Rms(Window(take.sound.left, from, to));
      const double right = Rms(Window(take.sound.right, from, to));
      const double balance = DbOver(left, right);
      line += " " + std::to_string(k) + ": " + Fixed(DbOver(left, take.dry)) + "/" + Fixed(DbOver(right, take.dry)) +
              " dB";
      if (type == Delay) {
        EXPECT_NEAR(balance, 0.0, 3.0) << "echo " << k;
      } else if (k % 2 == 1) {
        EXPECT_GT(balance, 10.0) << "echo " << k << " on the left";
      } else {
        EXPECT_LT(balance, -10.0) << "echo " << k << " on the right";
      }
    }
    Report(line);
  }
}

// --- Chorus variations -------------------------------------------------------------------
//
// The chorus send full through NRPN 25 (255) or controller 93 (127).

constexpr double StaccatoChorusNote = 0.02;

class ChorusVariationSound : public ChipSound {
 protected:
  enum class Send { None, Nrpn, Controller };

  // The saw at key 60, held for `hold` seconds and then `after` seconds more.
  Stereo Play(int type, Send send, double hold, double after) const {
    Take t = NewCard(SawProgram);
    EXPECT_TRUE(t.program->LoadChorusPreset(type));
    t.program->ApplyChorus();
    if (send == Send::Nrpn) AweNrpn(*t.vcard, 0, ChorusNrpn, 255);
    if (send == Send::Controller) Controller(*t.vcard, 0, 93, 127);
    Stereo sound;
    NoteOn(*t.vcard, 0, 60, 127);
    RenderInto(*t.vcard, sound, hold);
    NoteOff(*t.vcard, 0, 60);
    RenderInto(*t.vcard, sound, after);
    return sound;
  }

  static const card::ChorusBlock& Registers(int type) { return card::ChorusPresets[static_cast<std::size_t>(type)]; }
  // The feedback word's amount and the delay offset, as the registers hold them.
  static double FeedbackOf(int type) { return (Registers(type).words[0] & 0xFF) / 256.0; }
  static double DelayOf(int type) { return Registers(type).words[1] / Rate; }
  // The latest any tap reads the line: the delay, half the sweep (word 2's
  // low byte as a share of the delay) and the right side's extra delay
  // (doubleword 0, in 1/256 samples).
  static double LongestTapOf(int type) {
    const double sweep = (Registers(type).words[2] & 0xFF) / 256.0 * DelayOf(type);
    return DelayOf(type) + sweep / 2 + Registers(type).doublewords[0] / 256.0 / Rate;
  }

  static std::vector<float> Mono(const Stereo& s) {
    std::vector<float> mono(s.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (s.left[i] + s.right[i]) / 2;
    return mono;
  }
};

// After a 20 ms note, the variations that feed their delay line back repeat
// the note, each repeat the feedback amount (the low byte of word 0) weaker
// than the one before; the others fall silent once the note has passed
// through the line. Measured from 0.1 s after the line's longest tap.
TEST_F(ChorusVariationSound, FeedbackRepeatsAStaccatoNote) {
  struct Case {
    int type;
    bool repeats;
  };
  const Case cases[] = {{Chorus1, false}, {Chorus2, false}, {Chorus3, false},    {Chorus4, false},
                        {Feedback, true}, {Flanger, true},  {ShortDelay, false}, {DelayFeedback, true}};
  constexpr double Off = StaccatoChorusNote;
  for (const Case& c : cases) {
    const Stereo sound = Play(c.type, Send::Nrpn, Off, 1.2);
    const double from = Off + LongestTapOf(c.type) + 0.1;
    const double note = StereoRms(sound, 0, Off);
    const double early = StereoRms(sound, from, from + 0.1);
    const double later = StereoRms(sound, from + 0.1, from + 0.2);
    const double decay_db_per_s = 10 * DbOver(later, early);
    const double expected_db_per_s = 20 * std::log10(std::max(FeedbackOf(c.type), 1e-6)) / DelayOf(c.type);
    Report(std::string(card::ChorusPresetNames[static_cast<std::size_t>(c.type)]) + ": " +
           Fixed(DbOver(early, note)) + " dB re the note " + Fixed(1000 * from, 0) + " ms after it began, decaying " +
           Fixed(decay_db_per_s, 0) + " dB/s; the registers' feedback " + Fixed(FeedbackOf(c.type), 3) + " every " +
           Fixed(1000 * DelayOf(c.type)) + " ms: " + Fixed(expected_db_per_s, 0) + " dB/s");
    if (c.repeats) {
      EXPECT_GT(DbOver(early, note), -45.0) << c.type << ": repeats heard";
      EXPECT_GT(decay_db_per_s, 2.0 * expected_db_per_s) << c.type;
      EXPECT_LT(decay_db_per_s, 0.5 * expected_db_per_s) << c.type;
    } else {
      EXPECT_LT(DbOver(early, note), -90.0) << c.type << ": nothing after the line has played out";
    }
  }
}

// A held saw with the chorus send full against the same note without it:
// each side gains at most about 3 dB, and the two sides do not work against
// each other in mono. The swept variations return the same chorus on both
// sides, so in mono they keep all they add; the two delays echo the right
// side later, and a steady tone's echoes may add or cancel on either side
// as they fall on its period.
TEST_F(ChorusVariationSound, FullSendAddsAtMostThreeDecibelsAndKeepsMono) {
  for (int type = 0; type < 8; ++type) {
    const bool swept = type != ShortDelay && type != DelayFeedback;
    const Stereo dry = Play(type, Send::None, 2.5, 0);
    const std::vector<float> dry_mono = Mono(dry);
    for (const Send send : {Send::Nrpn, Send::Controller}) {
      const Stereo wet = Play(type, send, 2.5, 0);
      const double left = DbOver(Rms(Window(wet.left, 0.5, 2.5)), Rms(Window(dry.left, 0.5, 2.5)));
      const double right = DbOver(Rms(Window(wet.right, 0.5, 2.5)), Rms(Window(dry.right, 0.5, 2.5)));
      const double in_mono = DbOver(Rms(Window(Mono(wet), 0.5, 2.5)), Rms(Window(dry_mono, 0.5, 2.5)));
      const double correlation = Correlation(Window(wet.left, 0.5, 2.5), Window(wet.right, 0.5, 2.5));
      const char* how = send == Send::Nrpn ? "NRPN 25 = 255" : "controller 93 = 127";
      Report(std::string(card::ChorusPresetNames[static_cast<std::size_t>(type)]) + ", " + how + ": left " +
             Fixed(left) + " dB, right " + Fixed(right) + " dB, in mono " + Fixed(in_mono) + " dB, L/R correlation " +
             Fixed(correlation, 2));
      EXPECT_LT(left, 3.5) << type << " " << how;
      EXPECT_LT(right, 3.5) << type << " " << how;
      EXPECT_GT(correlation, 0.0) << type << " " << how;
      EXPECT_GT(in_mono, -1.0) << type << " " << how;
      if (swept) {
        EXPECT_GT(correlation, 0.9) << type << " " << how;
        EXPECT_NEAR(in_mono, (left + right) / 2, 0.5) << type << " " << how;
        if (send == Send::Nrpn) {
          EXPECT_GT(left, 0.5) << type << ": the chorus is heard";
        }
      }
    }
  }
}

// Whatever the chorus words and doublewords hold (the FX Manager page lets
// users type any), the line renders finite sound: the extremes and random
// blocks, one after the other on one card, each under a note with the send
// full.
TEST_F(ChorusVariationSound, AnyRegisterValuesRenderFiniteSound) {
  std::vector<card::ChorusBlock> blocks{{{0, 0, 0}, {0, 0, 0x8000, 0}},
                                        {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 0x8000, 0}},
                                        {{0xE6FF, 0x0001, 0xBCFF}, {0, 0xFFFFFFFF, 0x8000, 0}},
                                        {{0xE6FF, 0xFFFF, 0xBC00}, {0xFFFFFFFF, 0, 0x8000, 0}}};
  std::mt19937 random(93);
  for (int i = 0; i < 24; ++i) {
    card::ChorusBlock b;
    for (auto& w : b.words) w = static_cast<std::uint16_t>(random());
    b.doublewords = {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()), 0x8000, 0};
    blocks.push_back(b);
  }
  Take t = NewCard(SawProgram);
  AweNrpn(*t.vcard, 0, ChorusNrpn, 255);
  for (const card::ChorusBlock& b : blocks) {
    t.program->CurrentChorus = b;
    t.program->ApplyChorus();
    NoteOn(*t.vcard, 0, 60, 127);
    Stereo sound = Render(*t.vcard, 0.1);
    NoteOff(*t.vcard, 0, 60);
    RenderInto(*t.vcard, sound, 0.2);
    const auto finite = [](const std::vector<float>& x) {
      return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v) && std::fabs(v) <= 1.0f; });
    };
    ASSERT_TRUE(finite(sound.left) && finite(sound.right))
        << std::hex << b.words[0] << " " << b.words[1] << " " << b.words[2] << " " << b.doublewords[0] << " "
        << b.doublewords[1];
  }
}

// --- NRPN depths -----------------------------------------------------------------------------

class ChipNrpnSound : public ChipSound {
 protected:
  // Level of the held 441 Hz sine, one period (100 samples) at a time.
  static std::vector<double> PeriodLevels(std::span<const float> x) {
    std::vector<double> levels;
    for (std::size_t i = 0; i + 100 <= x.size(); i += 100) levels.push_back(Rms(x.subspan(i, 100)));
    return levels;
  }
};

// LFO 1 at 4 Hz (NRPN 1 = 48) with NRPN 20 = n: the level swings n x 0.1875 dB
// above and below the note's own level, as the pitch and filter depths swing
// both ways; sent while the note sounds, the depth takes it up at once.
TEST_F(ChipNrpnSound, LfoToVolumeSwingsBothWaysAroundTheLevel) {
  const auto levels = [&](int depth, bool while_sounding) {
    Take t = NewCard(SineProgram);
    AweNrpn(*t.vcard, 0, LfoFreqNrpn, 48);
    if (!while_sounding) AweNrpn(*t.vcard, 0, LfoVolumeNrpn, depth);
    NoteOn(*t.vcard, 0, 69, 127);
    Render(*t.vcard, 0.1);
    if (while_sounding) AweNrpn(*t.vcard, 0, LfoVolumeNrpn, depth);
    return PeriodLevels(Render(*t.vcard, 1.0).left);
  };
  const std::vector<double> steady = levels(0, false);
  const double level = steady[steady.size() / 2];
  ASSERT_GT(level, 0.01);
  EXPECT_LT(DbOver(*std::max_element(steady.begin(), steady.end()), level), 0.01);
  struct Case {
    int n;
    bool while_sounding;
  };
  for (const Case c : {Case{16, false}, Case{64, false}, Case{127, false}, Case{64, true}}) {
    const std::vector<double> swung = levels(c.n, c.while_sounding);
    const double up = DbOver(*std::max_element(swung.begin(), swung.end()), level);
    const double down = DbOver(*std::min_element(swung.begin(), swung.end()), level);
    const double expected = c.n * 0.1875;
    Report("LFO1 to volume " + std::to_string(c.n) + (c.while_sounding ? " (sent to the sounding note)" : "") + ": " +
           Fixed(down, 2) + " .. +" + Fixed(up, 2) + " dB around the level, expected -" + Fixed(expected, 2) + " .. +" +
           Fixed(expected, 2) + " dB");
    EXPECT_NEAR(up, expected, 0.5 + 0.05 * expected) << c.n;
    EXPECT_NEAR(down, -expected, 0.5 + 0.05 * expected) << c.n;
  }
}

// LFO 1 is one LFO: with NRPN 17 (to pitch) and NRPN 20 (to volume) both
// positive, the note is loudest where it is highest, and quietest where it
// is lowest, in every cycle (4 Hz: NRPN 1 = 48), also after a delay (NRPN 0).
TEST_F(ChipNrpnSound, LfoToVolumeMovesWithLfoToPitch) {
  Take t = NewCard(SineProgram);
  AweNrpn(*t.vcard, 0, LfoFreqNrpn, 48);
  AweNrpn(*t.vcard, 0, 0, 30);  // LFO 1 delay 120 ms
  AweNrpn(*t.vcard, 0, 17, 32);  // 300 cents
  AweNrpn(*t.vcard, 0, LfoVolumeNrpn, 64);
  NoteOn(*t.vcard, 0, 69, 127);
  const Stereo s = Render(*t.vcard, 1.2);
  // Per 5 ms: the level, and the pitch from the times between rising zero
  // crossings (placed between samples by linear interpolation).
  constexpr std::size_t Step = 220;
  const std::size_t steps = s.left.size() / Step;
  std::vector<double> level(steps), crossings(steps), pitch(steps);
  for (std::size_t i = 0; i < steps; ++i) level[i] = Peak(std::span<const float>(s.left).subspan(i * Step, Step));
  double last = -1;
  for (std::size_t k = 1; k < s.left.size(); ++k) {
    if (!(s.left[k - 1] < 0 && s.left[k] >= 0)) continue;
    const double at = static_cast<double>(k - 1) + s.left[k - 1] / (s.left[k - 1] - s.left[k]);
    if (last >= 0) {
      const auto bin = std::min(steps - 1, static_cast<std::size_t>((at + last) / 2 / Step));
      pitch[bin] += Rate / (at - last);
      crossings[bin] += 1;
    }
    last = at;
  }
  for (std::size_t i = 0; i < steps; ++i) pitch[i] = crossings[i] > 0 ? pitch[i] / crossings[i] : 0;
  // The loudest and the highest 50 ms of each 250 ms cycle after the delay
  // (within 15 ms of each other).
  const auto smoothed = [](const std::vector<double>& x, std::size_t at) {
    double sum = 0;
    for (std::size_t k = at; k < at + 10; ++k) sum += x[k];
    return sum;
  };
  for (int cycle = 0; cycle < 3; ++cycle) {
    const std::size_t from = (120 + 250 * cycle) / 5, to = from + 50 - 10;
    std::size_t loudest = from, highest = from, quietest = from, lowest = from;
    for (std::size_t at = from; at <= to; ++at) {
      if (smoothed(level, at) > smoothed(level, loudest)) loudest = at;
      if (smoothed(level, at) < smoothed(level, quietest)) quietest = at;
      if (smoothed(pitch, at) > smoothed(pitch, highest)) highest = at;
      if (smoothed(pitch, at) < smoothed(pitch, lowest)) lowest = at;
    }
    Report("LFO 1 cycle " + std::to_string(cycle) + ": loudest at " + std::to_string(5 * loudest) + " ms, highest at " +
           std::to_string(5 * highest) + " ms; quietest at " + std::to_string(5 * quietest) + " ms, lowest at " +
           std::to_string(5 * lowest) + " ms");
    EXPECT_LE(std::abs(static_cast<int>(loudest) - static_cast<int>(highest)), 3) << cycle;
    EXPECT_LE(std::abs(static_cast<int>(quietest) - static_cast<int>(lowest)), 3) << cycle;
  }
}

// NRPN 22 = n raises the response at the cutoff n/8 x 1.2 dB above the
// passband. The tone sits at the cutoff (NRPN 21 = 6: 472 Hz; NRPN 16 tunes
// the 441 Hz sine 118 cents up onto it), a second one three octaves below
// in the passband; each is measured against the same note unfiltered.
TEST_F(ChipNrpnSound, ResonanceRisesAtTheCutoffByItsSteps) {
  const double tuned = 441.0 * std::pow(2.0, 118 / 1200.0);
  const auto levels = [&](std::optional<int> resonance) {
    Take t = NewCard(SineProgram);
    AweNrpn(*t.vcard, 0, PitchNrpn, 118);
    if (resonance) {
      AweNrpn(*t.vcard, 0, CutoffNrpn, 6);
      AweNrpn(*t.vcard, 0, ResonanceNrpn, *resonance);
    }
    NoteOn(*t.vcard, 0, 69, 127);
    NoteOn(*t.vcard, 0, 33, 127);
    Render(*t.vcard, 0.2);
    const Stereo s = Render(*t.vcard, 1.0);
    return std::pair(ToneLevel(s.left, tuned), ToneLevel(s.left, tuned / 8));
  };
  const auto [open_cutoff, open_passband] = levels(std::nullopt);
  ASSERT_GT(open_cutoff, 0.01);
  for (const int n : {0, 8, 16, 40, 64, 96, 120, 127}) {
    const auto [at_cutoff, in_passband] = levels(n);
    const double height = DbOver(at_cutoff, open_cutoff) - DbOver(in_passband, open_passband);
    const double expected = n / 8.0 * 1.2;
    Report("resonance " + std::to_string(n) + ": " + Fixed(height, 2) + " dB at the cutoff above the passband, expected " +
           Fixed(expected, 2) + " dB");
    EXPECT_NEAR(height, expected, 1.0) << n;
  }
}

}  // namespace
}  // namespace vantel::vcard::test
