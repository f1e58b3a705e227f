// The card's NRPNs heard on rendered audio: every one of the 27 changes a
// held note the moment it arrives, with nothing else sent, and shapes the
// notes started after it; data entry takes a value as soon as it is complete,
// so a slider sweep of the filter cutoff moves the sound's cutoff step by
// step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

constexpr double Rate = CardSampleRate;
constexpr int Key = FixtureRootKey;  // plays the samples at 441 Hz
constexpr std::size_t Period = 100;  // samples of one 441 Hz period
constexpr double Floor = -120.0;     // dB given for silence

// --- Units of the instrument generators the cases set ------------------------

std::int16_t Timecents(double seconds) { return static_cast<std::int16_t>(std::lround(1200 * std::log2(seconds))); }
std::int16_t AbsoluteCents(double hz) { return static_cast<std::int16_t>(std::lround(1200 * std::log2(hz / 8.176))); }

enum Gen : std::uint16_t {
  ModLfoToPitch = 5,
  VibLfoToPitch = 6,
  ModEnvToPitch = 7,
  FilterFc = 8,
  ModLfoFreq = 22,
  ModLfoDelay = 21,
  VibLfoDelay = 23,
  VibLfoFreq = 24,
  ModEnvDelay = 25,
  ModEnvAttack = 26,
  ModEnvHold = 27,
  ModEnvDecay = 28,
  ModEnvSustain = 29,
  ModEnvRelease = 30,
  VolEnvDelay = 33,
  VolEnvAttack = 34,
  VolEnvHold = 35,
  VolEnvDecay = 36,
  VolEnvSustain = 37,
  VolEnvRelease = 38,
};

// --- Measuring ---------------------------------------------------------------

std::span<const float> Window(const std::vector<float>& x, double from, double to) {
  const auto a = std::min(x.size(), static_cast<std::size_t>(from * Rate));
  const auto b = std::min(x.size(), static_cast<std::size_t>(to * Rate));
  return std::span<const float>(x).subspan(a, b - a);
}

double LevelDb(std::span<const float> x) { return std::max(Floor, Db(Rms(x))); }

// Where the signal crosses zero upwards, in samples, interpolated.
std::vector<double> UpwardCrossings(std::span<const float> x) {
  std::vector<double> at;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  }
  return at;
}

double CentsOf441(double hz) { return 1200 * std::log2(hz / FixtureToneHz); }

// The mean pitch of a sine, in cents from 441 Hz.
double PitchCents(std::span<const float> x) {
  const auto at = UpwardCrossings(x);
  if (at.size() < 3) return std::numeric_limits<double>::quiet_NaN();
  return CentsOf441(static_cast<double>(at.size() - 1) * Rate / (at.back() - at.front()));
}

// The pitch of each period of a sine, in cents from 441 Hz.
std::vector<double> PitchTrack(std::span<const float> x) {
  const auto at = UpwardCrossings(x);
  std::vector<double> track;
  for (std::size_t i = 1; i < at.size(); ++i) track.push_back(CentsOf441(Rate / (at[i] - at[i - 1])));
  return track;
}

double Swing(const std::vector<double>& track) {
  if (track.empty()) return 0.0;
  const auto [low, high] = std::minmax_element(track.begin(), track.end());
  return *high - *low;
}

// How often a track swings around its middle, per second of `seconds`.
double SwingRate(const std::vector<double>& track, double seconds) {
  if (track.empty()) return 0.0;
  const auto [low, high] = std::minmax_element(track.begin(), track.end());
  const double middle = (*low + *high) / 2;
  const double margin = (*high - *low) / 4;
  int side = 0;
  int crossings = 0;
  for (double v : track) {
    const int now = v > middle + margin ? 1 : (v < middle - margin ? -1 : side);
    if (side != 0 && now != side) ++crossings;
    side = now;
  }
  return crossings / 2.0 / seconds;
}

// The level of each block, in dB.
std::vector<double> LevelTrack(std::span<const float> x, std::size_t block) {
  std::vector<double> track;
  for (std::size_t at = 0; at + block <= x.size(); at += block) track.push_back(LevelDb(x.subspan(at, block)));
  return track;
}

double HarmonicDb(std::span<const float> x, int k) { return std::max(Floor, Db(ToneLevel(x, k * FixtureToneHz))); }

// The overtones 4..20 of a 441 Hz tone against its fundamental, in dB; `x`
// holds whole periods.
double Brightness(std::span<const float> x) {
  double power = 0;
  for (int k = 4; k <= 20; ++k) power += std::pow(ToneLevel(x, k * FixtureToneHz), 2);
  return Db(std::sqrt(power) / std::max(ToneLevel(x, FixtureToneHz), 1e-9));
}

std::vector<double> BrightnessTrack(std::span<const float> x) {
  std::vector<double> track;
  constexpr std::size_t Block = 4 * Period;
  for (std::size_t at = 0; at + Block <= x.size(); at += Block) track.push_back(Brightness(x.subspan(at, Block)));
  return track;
}

std::span<const float> WholePeriods(std::span<const float> x) { return x.first(x.size() / Period * Period); }

// --- Rendering -----------------------------------------------------------------

// One card playing one held note on channel 0, rendered in pieces so that
// messages arrive at chosen moments.
class Take {
 public:
  explicit Take(const std::string& bank) {
    CardConfig config;
    config.emulation_paths[0] = bank;
    card_ = std::make_unique<Card>(config);
    // The effect sends stay off unless an NRPN turns them on: an echo of the
    // note as it was would blur what the NRPN does to it.
    Controller(*card_, 0, 91, 0);
    Controller(*card_, 0, 93, 0);
  }

  Card& card() { return *card_; }

  void RenderTo(double seconds) {
    const auto end = static_cast<std::size_t>(std::lround(seconds * Rate));
    if (end <= out_.left.size()) return;
    const std::size_t from = out_.left.size();
    out_.left.resize(end);
    out_.right.resize(end);
    card_->Render(std::span(out_.left).subspan(from), std::span(out_.right).subspan(from));
  }

  const Stereo& out() const { return out_; }

 private:
  std::unique_ptr<Card> card_;
  Stereo out_;
};

// --- The table -----------------------------------------------------------------

using Feature = std::function<double(const Stereo&, double from, double to)>;

const Feature Pitch = [](const Stereo& s, double from, double to) { return PitchCents(Window(s.left, from, to)); };
const Feature PitchSwing = [](const Stereo& s, double from, double to) {
  return Swing(PitchTrack(Window(s.left, from, to)));
};
const Feature PitchSwingRate = [](const Stereo& s, double from, double to) {
  return SwingRate(PitchTrack(Window(s.left, from, to)), to - from);
};
const Feature Level = [](const Stereo& s, double from, double to) { return LevelDb(Window(s.left, from, to)); };
const Feature LevelSwing = [](const Stereo& s, double from, double to) {
  return Swing(LevelTrack(Window(s.left, from, to), 441));
};
const Feature Bright = [](const Stereo& s, double from, double to) {
  return Brightness(WholePeriods(Window(s.left, from, to)));
};
const Feature BrightSwing = [](const Stereo& s, double from, double to) {
  return Swing(BrightnessTrack(Window(s.left, from, to)));
};
// The fifth harmonic against the fundamental: where the resonance sits.
const Feature FifthHarmonic = [](const Stereo& s, double from, double to) {
  const auto x = WholePeriods(Window(s.left, from, to));
  return HarmonicDb(x, 5) - HarmonicDb(x, 1);
};

// What the NRPN does to the note, from the note left alone and the note with
// it: by default how much it moves a feature.
using Change = std::function<double(const Stereo& alone, const Stereo& with, double from, double to)>;

Change Moves(Feature feature) {
  return [feature](const Stereo& alone, const Stereo& with, double from, double to) {
    return feature(with, from, to) - feature(alone, from, to);
  };
}

// For the effect sends: the level of what the NRPN adds to the note (the
// effect's return, on both sides) against the note itself.
const Change Adds = [](const Stereo& alone, const Stereo& with, double from, double to) {
  double added = 0, note = 0;
  for (const auto side : {&Stereo::left, &Stereo::right}) {
    const auto a = Window(alone.*side, from, to);
    const auto w = Window(with.*side, from, to);
    for (std::size_t i = 0; i < a.size(); ++i) {
      added += std::pow(static_cast<double>(w[i]) - a[i], 2);
      note += static_cast<double>(a[i]) * a[i];
    }
  }
  return std::max(Floor, 10 * std::log10(added / std::max(note, 1e-18)));
};

struct Row {
  int nrpn;
  int value;
  Waveform waveform;
  std::vector<std::pair<std::uint16_t, std::int16_t>> preset;  // the held note's instrument generators
  Change change;
  const char* unit;
  // The change expected, at least and at most.
  double least;
  double most;
  double send_at = 0.5;                // seconds after note-on
  std::optional<double> note_off_at{};  // release-time parameters show at note-off
  double after = 0.02;                 // the window measured: from the NRPN (or note-off)
  double length = 0.3;
};

constexpr double Any = 1e9;

// A row per NRPN. Each preset puts the held note in the stage the parameter
// acts on (an LFO or envelope still in its delay, attack, hold or decay, a
// depth with its LFO running), so that the note's sound would stay as it is
// without the NRPN.
const Row Rows[] = {
    // The LFOs: running late, or at another rate.
    {0, 0, Waveform::Sine, {{ModLfoToPitch, 200}, {ModLfoFreq, AbsoluteCents(5)}, {ModLfoDelay, Timecents(3)}},
     Moves(PitchSwing), "cents", 200, Any, 0.5, {}, 0.02, 0.5},
    {1, 100, Waveform::Sine, {{ModLfoToPitch, 200}, {ModLfoFreq, AbsoluteCents(2)}},  //
     Moves(PitchSwingRate), "Hz", 4, 9, 1.5, {}, 0.05, 1.2},
    {2, 0, Waveform::Sine, {{VibLfoToPitch, 200}, {VibLfoFreq, AbsoluteCents(5)}, {VibLfoDelay, Timecents(3)}},
     Moves(PitchSwing), "cents", 200, Any, 0.5, {}, 0.02, 0.5},
    {3, 100, Waveform::Sine, {{VibLfoToPitch, 200}, {VibLfoFreq, AbsoluteCents(2)}},  //
     Moves(PitchSwingRate), "Hz", 4, 9, 1.5, {}, 0.05, 1.2},
    // Envelope 1 through the pitch, an octave at its peak.
    {4, 0, Waveform::Sine, {{ModEnvToPitch, 1200}, {ModEnvDelay, Timecents(3)}},  //
     Moves(Pitch), "cents", 1100, 1300},
    {5, 0, Waveform::Sine, {{ModEnvToPitch, 1200}, {ModEnvAttack, Timecents(100)}},  //
     Moves(Pitch), "cents", 600, 1250},
    {6, 0, Waveform::Sine, {{ModEnvToPitch, 1200}, {ModEnvHold, Timecents(8)}, {ModEnvSustain, 1000}},
     Moves(Pitch), "cents", -1300, -1100},
    {7, 0, Waveform::Sine, {{ModEnvToPitch, 1200}, {ModEnvDecay, Timecents(20)}, {ModEnvSustain, 1000}},
     Moves(Pitch), "cents", -1250, -1000},
    {8, 0, Waveform::Sine, {{ModEnvToPitch, 1200}, {ModEnvDecay, Timecents(2)}, {ModEnvSustain, 1000}},
     Moves(Pitch), "cents", 250, 600},
    {9, 0, Waveform::Sine, {{ModEnvToPitch, 1200}, {ModEnvRelease, Timecents(8)}, {VolEnvRelease, Timecents(1)}},
     Moves(Pitch), "cents", -1300, -1000, 0.5, 1.0, 0.02, 0.2},
    // Envelope 2, the level.
    {10, 0, Waveform::Sine, {{VolEnvDelay, Timecents(3)}}, Moves(Level), "dB", 40, Any},
    {11, 0, Waveform::Sine, {{VolEnvAttack, Timecents(8)}}, Moves(Level), "dB", 12, 30},
    {12, 0, Waveform::Sine, {{VolEnvHold, Timecents(8)}, {VolEnvSustain, 960}}, Moves(Level), "dB", -Any, -40},
    {13, 0, Waveform::Sine, {{VolEnvDecay, Timecents(20)}, {VolEnvSustain, 1440}}, Moves(Level), "dB", -Any, -40},
    {14, 0, Waveform::Sine, {{VolEnvDecay, Timecents(2)}, {VolEnvSustain, 1440}}, Moves(Level), "dB", 15, 50},
    {15, 500, Waveform::Sine, {{VolEnvRelease, Timecents(0.05)}},  //
     Moves(Level), "dB", 40, Any, 0.5, 1.0, 0.1, 0.3},
    // Pitch and its modulation depths.
    {16, 1200, Waveform::Sine, {}, Moves(Pitch), "cents", 1195, 1205},
    {17, 64, Waveform::Sine, {{ModLfoFreq, AbsoluteCents(5)}},  //
     Moves(PitchSwing), "cents", 900, 1300, 0.5, {}, 0.02, 0.5},
    {18, 64, Waveform::Sine, {{VibLfoFreq, AbsoluteCents(5)}},  //
     Moves(PitchSwing), "cents", 900, 1300, 0.5, {}, 0.02, 0.5},
    {19, 64, Waveform::Sine, {}, Moves(Pitch), "cents", 590, 610},
    {20, 64, Waveform::Sine, {{ModLfoFreq, AbsoluteCents(5)}},  //
     Moves(LevelSwing), "dB", 6, Any, 0.5, {}, 0.02, 0.5},
    // The filter, on a sawtooth.
    {21, 16, Waveform::Saw, {}, Moves(Bright), "dB", -Any, -8},
    {22, 127, Waveform::Saw, {{FilterFc, AbsoluteCents(5 * FixtureToneHz)}}, Moves(FifthHarmonic), "dB", 8, Any},
    {23, 64, Waveform::Saw, {{FilterFc, AbsoluteCents(1000)}, {ModLfoFreq, AbsoluteCents(5)}},
     Moves(BrightSwing), "dB", 10, Any, 0.5, {}, 0.02, 0.5},
    {24, 64, Waveform::Saw, {{FilterFc, AbsoluteCents(1000)}}, Moves(Bright), "dB", 10, Any},
    // The effect sends.
    {25, 255, Waveform::Sine, {}, Adds, "dB", -20, Any, 0.5, {}, 0.1, 0.4},
    {26, 255, Waveform::Sine, {}, Adds, "dB", -20, Any, 0.5, {}, 0.1, 0.4},
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << "NRPN " << row.nrpn << " " << AweNrpnName(row.nrpn) << " = " << row.value;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = "Nrpn" + std::to_string(info.param.nrpn);
  for (char c : AweNrpnName(info.param.nrpn)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

enum class When { DuringTheNote, BeforeTheNote };

class EveryNrpn : public ::testing::TestWithParam<Row> {
 protected:
  EveryNrpn() {
    FixtureFont font;
    font.presets = {{"Held", 0, 0, GetParam().waveform, 0.5, GetParam().preset}};
    bank = WriteSf2(dir, "held.sf2", font);
  }

  // The held note, with the row's NRPN sent at `when` (or never), and
  // nothing else.
  Stereo Play(std::optional<When> when) {
    const Row& row = GetParam();
    Take take(bank);
    if (when == When::BeforeTheNote) AweNrpn(take.card(), 0, row.nrpn, row.value);
    NoteOn(take.card(), 0, Key, 127);
    take.RenderTo(row.send_at);
    if (when == When::DuringTheNote) AweNrpn(take.card(), 0, row.nrpn, row.value);
    if (row.note_off_at) {
      take.RenderTo(*row.note_off_at);
      NoteOff(take.card(), 0, Key);
    }
    take.RenderTo(MeasuredFrom() + row.length);
    return take.out();
  }

  double MeasuredFrom() const { return GetParam().note_off_at.value_or(GetParam().send_at) + GetParam().after; }

  // What the NRPN changes in the measured window against the note left alone.
  void ExpectChange(When when) {
    const Row& row = GetParam();
    const double from = MeasuredFrom();
    const double to = from + row.length;
    const Stereo alone = Play(std::nullopt);
    const Stereo with = Play(when);
    const double change = row.change(alone, with, from, to);
    const auto bound = [](double v) {
      return std::abs(v) >= Any ? std::string("any") : std::to_string(std::lround(v));
    };
    std::printf("[ measured ] NRPN %d %s = %d: %+.1f %s (expected %s .. %s)\n", row.nrpn,
                std::string(AweNrpnName(row.nrpn)).c_str(), row.value, change, row.unit, bound(row.least).c_str(),
                bound(row.most).c_str());
    EXPECT_GE(change, row.least) << AweNrpnName(row.nrpn);
    EXPECT_LE(change, row.most) << AweNrpnName(row.nrpn);
  }

  TempDir dir;
  std::string bank;
};

TEST_P(EveryNrpn, ChangesTheHeldNoteAtOnce) { ExpectChange(When::DuringTheNote); }

TEST_P(EveryNrpn, ShapesTheNextNote) { ExpectChange(When::BeforeTheNote); }

INSTANTIATE_TEST_SUITE_P(CardNrpnAudio, EveryNrpn, ::testing::ValuesIn(Rows), RowName);

// A stage a voice has finished stays finished: a longer LFO delay does not
// stop an LFO that is running, but still holds back one that is waiting.
TEST(CardNrpnStages, LfoDelayReachesOnlyAnLfoStillWaiting) {
  TempDir dir;
  const auto vibrato = [&](double delay_seconds) {
    FixtureFont font;
    font.presets = {{"Vibrato", 0, 0, Waveform::Sine, 0.5,
                     {{ModLfoToPitch, 200}, {ModLfoFreq, AbsoluteCents(5)}, {ModLfoDelay, Timecents(delay_seconds)}}}};
    Take take(WriteSf2(dir, "vibrato.sf2", font));
    NoteOn(take.card(), 0, Key, 127);
    take.RenderTo(0.5);
    AweNrpn(take.card(), 0, 0, 750);  // 3 s
    take.RenderTo(2.0);
    return take.out();
  };
  // Running since 1 ms after note-on: it goes on.
  EXPECT_GT(PitchSwing(vibrato(0.001), 0.52, 1.0), 300);
  // Waiting for its 1 s: it waits until 3 s now.
  EXPECT_LT(PitchSwing(vibrato(1.0), 1.1, 2.0), 5);
}

// --- Data entry ------------------------------------------------------------------

class CardDataEntry : public ::testing::Test {
 protected:
  explicit CardDataEntry(Waveform waveform = Waveform::Sine) {
    FixtureFont font;
    font.presets = {{"Tone", 0, 0, waveform, 0.5, {}}};
    bank = WriteSf2(dir, "tone.sf2", font);
  }

  TempDir dir;
  std::string bank;
};

TEST_F(CardDataEntry, MsbSetsTheCoarseValueAndLsbCompletesIt) {
  Take take(bank);
  NoteOn(take.card(), 0, Key, 127);
  Controller(take.card(), 0, 99, 127);
  Controller(take.card(), 0, 98, 16);  // initial pitch, in cents
  const int value = 1200 + 8192;
  const auto pitch_after = [&](double at, auto send) {
    take.RenderTo(at);
    send();
    take.RenderTo(at + 0.2);
    return PitchCents(Window(take.out().left, at + 0.02, at + 0.2));
  };
  // MSB 73 alone: 73 x 128 - 8192 = 1152 cents.
  EXPECT_NEAR(pitch_after(0.2, [&] { Controller(take.card(), 0, 6, value / 128); }), 1152, 3);
  EXPECT_NEAR(pitch_after(0.4, [&] { Controller(take.card(), 0, 38, value % 128); }), 1200, 3);
  // An LSB alone changes the fine value under the MSB that came last.
  EXPECT_NEAR(pitch_after(0.6, [&] { Controller(take.card(), 0, 38, 0); }), 1152, 3);
  // A new MSB starts a new value: its LSB is 0 until one arrives.
  EXPECT_NEAR(pitch_after(0.8, [&] { Controller(take.card(), 0, 6, 64); }), 0, 3);
}

class CardCutoffSweep : public CardDataEntry {
 protected:
  CardCutoffSweep() : CardDataEntry(Waveform::Saw) {}
};

// The -3 dB point of the filter a 441 Hz sawtooth went through: each
// harmonic against the open filter's, relative to the fundamental, and the
// point where that falls through -3 dB, interpolated in dB against log
// frequency. `filtered` and `open` hold whole periods.
double CutoffHz(std::span<const float> filtered, std::span<const float> open) {
  const auto response = [&](int k) { return HarmonicDb(filtered, k) - HarmonicDb(open, k); };
  const double pass = response(1);
  double previous = 0.0;
  for (int k = 2; k <= 45; ++k) {
    const double now = response(k) - pass;
    if (now < -3.0) {
      const double f1 = std::log((k - 1) * FixtureToneHz);
      const double f2 = std::log(k * FixtureToneHz);
      return std::exp(f1 + (-3.0 - previous) / (now - previous) * (f2 - f1));
    }
    previous = now;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

TEST_F(CardCutoffSweep, SliderSweepMovesTheCutoffOfTheHeldNote) {
  // The NRPN page's slider: 99/98 once, then one data-entry pair per step
  // (MSB 64, the value in the LSB), 127 down to 0 at 25.4 steps a second.
  constexpr double StepsPerSecond = 25.4;
  Take open(bank);
  NoteOn(open.card(), 0, Key, 127);
  open.RenderTo(0.5);
  const auto open_window = WholePeriods(Window(open.out().left, 0.3, 0.5));

  Take take(bank);
  NoteOn(take.card(), 0, Key, 127);
  Controller(take.card(), 0, 99, 127);
  Controller(take.card(), 0, 98, 21);
  for (int step = 0; step <= 127; ++step) {
    take.RenderTo(step / StepsPerSecond);
    const int value = (127 - step) + 8192;
    Controller(take.card(), 0, 6, value / 128);
    Controller(take.card(), 0, 38, value % 128);
  }
  take.RenderTo(128 / StepsPerSecond);

  // Read once a second from 0.4 s, inside the step sounding then: its value
  // and so its cutoff (100 Hz + 62 Hz a step) are known.
  const double expected_hz[] = {7354, 5804, 4254, 2642, 1092};
  for (int second = 0; second < 5; ++second) {
    const double at = 0.4 + second;
    const int step = static_cast<int>(std::floor(at * StepsPerSecond));
    ASSERT_EQ(100 + 62 * (127 - step), expected_hz[second]);
    // Clear of the step's start, where the filter glides to its new value.
    const double from = step / StepsPerSecond + 200 / Rate;
    const auto window = Window(take.out().left, from, from + 15 * Period / Rate);
    ASSERT_EQ(window.size(), 15 * Period);
    const double measured = CutoffHz(window, open_window);
    std::printf("[ measured ] cutoff at %.1f s: NRPN 21 = %d, %.0f Hz, expected %.0f Hz\n", at, 127 - step, measured,
                expected_hz[second]);
    EXPECT_NEAR(measured, expected_hz[second], 0.1 * expected_hz[second]) << "at " << at << " s";
  }
}

}  // namespace
}  // namespace vantel::vcard::test
