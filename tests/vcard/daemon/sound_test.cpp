// From the program's chip writes to the card's sound, as a user hears it:
// the program's card code (card::Card) writes the effect and mixer registers
// through the port-I/O backend to a private awe32d, notes reach the card on
// its MIDI connection, the card renders in real time into a wave file, and
// the file is measured. Each take is a card of its own, so one take's tail
// cannot reach into the next; times in the file are taken from the note's
// onset there, never from the clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <span>
#include <thread>

#include "bridge/aweman_abi.h"
#include "card/card.hpp"
#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"

namespace vantel::vcard::test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path Awe32d = AWE32D_PATH;
constexpr double Rate = 44100.0;


// A sustained 441 Hz sine (program 0) and a plucked saw that dies away to
// silence within a second by itself (program 1): all the tail a pluck has
// after that is the effects engine's.
vantel::test::FixtureFont Tones() {
  vantel::test::FixtureFont font;
  font.name = "Sound test tones";
  font.presets = {{"Sine", 0, 0, vantel::test::Waveform::Sine, 0.5, {}},
                  {"Pluck", 0, 1, vantel::test::Waveform::Saw, 0.5, {{36, -1200}, {37, 1440}}}};
  return font;
}

struct Note {
  int program = 0;
  std::vector<int> keys;
  int reverb_send = 0;  // controller 91
  std::chrono::milliseconds hold{1200};
  std::chrono::milliseconds after{300};
};

// The left channel of one take, from the note's onset on.
struct Take {
  std::vector<float> left;
  std::span<const float> Window(double from_seconds, double to_seconds) const {
    const auto from = std::min(left.size(), static_cast<std::size_t>(from_seconds * Rate));
    const auto to = std::min(left.size(), static_cast<std::size_t>(to_seconds * Rate));
    return std::span<const float>(left).subspan(from, to - from);
  }
};

double Rms(std::span<const float> x) {
  double sum = 0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Amplitude of one frequency (Goertzel).
double ToneLevel(std::span<const float> x, double hz) {
  const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / Rate);
  double s1 = 0, s2 = 0;
  for (const float v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return x.empty() ? 0.0 : 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / static_cast<double>(x.size());
}

// dB of a over b; a level that rounds to silence in the 16-bit file counts
// as one below the smallest step.
double DbOver(double a, double b) {
  constexpr double Floor = 0.1 / 32768;
  return 20 * std::log10(std::max(a, Floor) / std::max(b, Floor));
}

void Report(const std::string& line) {
  std::printf("[ measured ] %s\n", line.c_str());
  testing::Test::RecordProperty("measured", line);
}

class CardSound : public testing::Test {
 protected:
  // One take: a fresh card with the test bank, `setup` written through the
  // program's card code, then the note.
  Take Play(const std::function<void(card::Card&)>& setup, const Note& note) {
    const std::filesystem::path wave = dir_ / ("take" + std::to_string(++takes_) + ".wav");
    {
      ChildProcess card(Awe32d,
                        {"--audio", "file:" + wave.string(), "--socket", socket_.string(), "--state",
                         (dir_ / "card.state").string(), "--no-restore"},
                        false, {{"VANTEL_MIDI", "loopback"}});
      if (!WaitUntilAnswering(socket_)) throw std::runtime_error("awe32d did not answer");
      UseTestBank();
      {
        VirtualCardPortIo ports(socket_);
        card::Card program(ports);
        setup(program);
      }
      PlayNote(note);
      card.Signal(SIGTERM);
      if (card.Wait(10s) != std::optional<int>(0)) throw std::runtime_error("awe32d did not stop cleanly");
    }
    return FromOnset(ReadCardWave(wave));
  }

 private:
  void UseTestBank() {
    protocol::ManagerRequest request;
    request.message = AWEMAN_SET_SYNTH_PATH;
    request.text = protocol::ManagerTextIn{255, 0, 0, bank_.string()};
    auto control = protocol::CardConnection::Open(socket_, protocol::Role::Control, "sound test");
    const auto answer = control.CallFor<protocol::ManagerAnswer>(request);
    if (answer.result != AWEMAN_OK) throw std::runtime_error("the card did not take the test bank");
  }

  void PlayNote(const Note& note) {
    auto midi = protocol::CardConnection::Open(socket_, protocol::Role::Midi, "sound test");
    const auto send = [&midi](int status, int d1, int d2 = 0) {
      if (!midi.SendShortMidi(static_cast<std::uint32_t>(status | d1 << 8 | d2 << 16), 1s)) {
        throw std::runtime_error("the card took no MIDI");
      }
    };
    send(0xB0, 0, 0);
    send(0xC0, note.program);
    send(0xB0, 7, 127);
    send(0xB0, 91, note.reverb_send);
    send(0xB0, 93, 0);
    std::this_thread::sleep_for(200ms);  // silence before the note
    for (const int key : note.keys) send(0x90, key, 127);
    std::this_thread::sleep_for(note.hold);
    for (const int key : note.keys) send(0x80, key, 0);
    std::this_thread::sleep_for(note.after);
  }

  // The note starts with the first sample within 30 dB of the take's loudest.
  static Take FromOnset(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::size_t i = 0; i < samples.size(); i += 2) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    if (peak < 64) throw std::runtime_error("the take is all but silent");
    std::size_t onset = 0;
    while (std::abs(static_cast<int>(samples[2 * onset])) * 32 < peak) ++onset;
    Take take;
    for (std::size_t i = onset; 2 * i < samples.size(); ++i) take.left.push_back(samples[2 * i] / 32768.0f);
    return take;
  }

  vantel::test::TempDir dir_;
  std::filesystem::path socket_ = dir_ / "card.sock";
  std::filesystem::path bank_ = [this] {
    const auto path = dir_ / "tones.sf2";
    vantel::test::WriteFile(path, vantel::test::BuildSf2(Tones()));
    return path;
  }();
  int takes_ = 0;
};

constexpr auto Master = card::MixerChannel::Master;

// Hall 2 rings on long after the pluck has died away; Room 1 is all but
// gone by then, and Delay's echoes repeat well into that second too. (Output
// gain x8 in every take lifts the tails well clear of the file's 16 bits.)
TEST_F(CardSound, AReverbVariationChangesTheTailAfterTheNote) {
  const Note pluck{1, {60}, 127, 150ms, 2500ms};
  const auto tail = [&](int reverb) {
    const Take take = Play(
        [reverb](card::Card& program) {
          ASSERT_TRUE(program.MixerSetGain(8));
          ASSERT_TRUE(program.LoadReverbPreset(reverb));
          program.ApplyReverb();
        },
        pluck);
    return std::pair(Rms(take.Window(1.0, 2.0)), Rms(take.Window(0.0, 0.1)));
  };
  const auto [room1, room1_attack] = tail(0);
  const auto [hall2, hall2_attack] = tail(4);
  const auto [delay, delay_attack] = tail(6);
  Report("reverb tail 1.0-2.0 s after the onset, RMS: Room 1 " + std::to_string(DbOver(room1, 1.0)) +
         " dBFS, Hall 2 " + std::to_string(DbOver(hall2, 1.0)) + " dBFS, Delay " + std::to_string(DbOver(delay, 1.0)) +
         " dBFS; attack 0-0.1 s: " + std::to_string(DbOver(room1_attack, 1.0)) + ", " +
         std::to_string(DbOver(hall2_attack, 1.0)) + ", " + std::to_string(DbOver(delay_attack, 1.0)) + " dBFS");
  EXPECT_GT(hall2, 1e-4) << "Hall 2 leaves an audible tail";
  EXPECT_GT(DbOver(hall2, room1), 12.0);
  EXPECT_GT(DbOver(delay, room1), 12.0);
  // The note itself is the same in every take.
  EXPECT_NEAR(DbOver(hall2_attack, room1_attack), 0.0, 3.0);
}

// 2 dB a step: master 10 is 21 steps, 42 dB, below master 31. (Output gain
// x4 in both takes keeps the quiet one well above the file's last bits.)
TEST_F(CardSound, TheMasterLevelScalesTheOutput) {
  const Note sine{0, {69}};
  const auto level = [&](int master) {
    const Take take = Play(
        [master](card::Card& program) {
          ASSERT_TRUE(program.MixerSetGain(4));
          ASSERT_TRUE(program.MixerSetLevel(Master, master));
        },
        sine);
    return std::pair(ToneLevel(take.Window(0.3, 0.9), 441.0), Rms(take.Window(0.3, 0.9)));
  };
  const auto [tone31, rms31] = level(31);
  const auto [tone10, rms10] = level(10);
  Report("master 31: RMS " + std::to_string(DbOver(rms31, 1.0)) + " dBFS; master 10: RMS " +
         std::to_string(DbOver(rms10, 1.0)) + " dBFS; ratio " + std::to_string(DbOver(rms10, rms31)) +
         " dB (441 Hz tone " + std::to_string(DbOver(tone10, tone31)) + " dB), expected -42 dB");
  EXPECT_GT(rms31, 0.01);
  EXPECT_NEAR(DbOver(rms10, rms31), -42.0, 1.5);
  EXPECT_NEAR(DbOver(tone10, tone31), -42.0, 1.0);
}

// Key 33 plays the 441 Hz sine three octaves down (55.1 Hz), key 105 three up
// (3528 Hz): the bass setting moves the first and leaves the second.
TEST_F(CardSound, TheEqualiserBassRaisesALowNote) {
  const Note chord{0, {33, 105}};
  const auto levels = [&](int bass) {
    const Take take = Play([bass](card::Card& program) { ASSERT_TRUE(program.ApplyEqualizer(bass, 5)); }, chord);
    return std::pair(ToneLevel(take.Window(0.3, 0.9), 441.0 / 8), ToneLevel(take.Window(0.3, 0.9), 441.0 * 8));
  };
  const auto [low0, high0] = levels(0);
  const auto [low11, high11] = levels(11);
  Report("55 Hz tone: bass 0 " + std::to_string(DbOver(low0, 1.0)) + " dBFS, bass 11 " +
         std::to_string(DbOver(low11, 1.0)) + " dBFS (" + std::to_string(DbOver(low11, low0)) +
         " dB); 3528 Hz tone: " + std::to_string(DbOver(high11, high0)) + " dB");
  EXPECT_GT(DbOver(low11, low0), 15.0);
  EXPECT_NEAR(DbOver(high11, high0), 0.0, 1.5);
}

}  // namespace
}  // namespace vantel::vcard::test
