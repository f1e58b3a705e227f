#pragma once
// A private virtual card for the effects pages' tests: an awe32d started by
// the test on a socket of its own, a connection that reads its registers and
// one that plays notes to it, and the measures of the wave file it renders.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/aweman_abi.h"
#include "tests/fixtures/child_process.hpp"
#include "vcard/protocol/daemon_launcher.hpp"

namespace vantel::effects_testing {

using namespace std::chrono_literals;
namespace protocol = vcard::protocol;

constexpr double kRate = 44100.0;

// A private card, started by the test; it keeps its settings in `state_home`.
class PrivateCard {
 public:
  PrivateCard(const std::filesystem::path& socket, const std::filesystem::path& state_home,
              const std::string& audio = "null", std::string client = "effects test")
      : socket_(socket),
        client_(std::move(client)),
        process_({AWE32D_PATH, "--audio", audio, "--socket", socket.string()}, Options(state_home)) {
    control_.emplace(protocol::WaitForCard(socket, protocol::Role::Control, client_, std::chrono::seconds(20)));
  }

  protocol::RegisterSnapshot Registers() {
    return control_->CallFor<protocol::RegisterSnapshot>(protocol::RegistersRequest{});
  }
  std::uint8_t MixerRegister(std::uint8_t reg) { return Registers().mixer.at(reg - protocol::FirstMixerRegister); }

  // The GM emulation plays from this bank.
  void UseBank(const std::filesystem::path& bank) {
    protocol::ManagerRequest request;
    request.message = AWEMAN_SET_SYNTH_PATH;
    request.text = protocol::ManagerTextIn{255, 0, 0, bank.string()};
    ASSERT_EQ(control_->CallFor<protocol::ManagerAnswer>(request).result, AWEMAN_OK);
  }
  void Send(int status, int data1, int data2 = 0) {
    if (!midi_) midi_.emplace(protocol::CardConnection::Open(socket_, protocol::Role::Midi, client_));
    ASSERT_TRUE(midi_->SendShortMidi(std::uint32_t(status | data1 << 8 | data2 << 16), 1s));
  }
  // Ends the card as a user's logout would; true when it ended cleanly.
  bool Stop() {
    midi_.reset();
    control_.reset();
    process_.Signal(SIGTERM);
    return process_.Wait(10s) == std::optional<int>(0);
  }

 private:
  static vantel::test::ChildOptions Options(const std::filesystem::path& state_home) {
    vantel::test::ChildOptions options;
    options.environment = {{"VANTEL_MIDI", "loopback"}, {"XDG_STATE_HOME", state_home.string()}};
    options.input = vantel::test::ChildStream::Null;
    options.output = vantel::test::ChildStream::Null;
    options.end_with_parent = true;
    return options;
  }

  std::filesystem::path socket_;
  std::string client_;
  vantel::test::ChildProcess process_;
  std::optional<protocol::CardConnection> control_;
  std::optional<protocol::CardConnection> midi_;
};

// The left channel of a 16-bit stereo wave file the card rendered.
std::vector<float> LeftChannel(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  const auto u32 = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes.at(at + std::size_t(i)));
    return value;
  };
  std::vector<float> left;
  for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
    if (std::string(&bytes[at], 4) != "data") continue;
    const std::size_t end = std::min(bytes.size(), at + 8 + u32(at + 4));
    for (std::size_t i = at + 8; i + 4 <= end; i += 4) {
      const auto sample = std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
      left.push_back(float(sample) / 32768.0f);
    }
    break;
  }
  return left;
}

double Rms(const std::vector<float>& samples, std::size_t from, double from_seconds, double to_seconds) {
  const std::size_t first = std::min(samples.size(), from + std::size_t(from_seconds * kRate));
  const std::size_t last = std::min(samples.size(), from + std::size_t(to_seconds * kRate));
  double sum = 0;
  for (std::size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
  return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

}  // namespace vantel::effects_testing
