// awe32d: the virtual AWE32, one card per user behind a Unix socket, with
// its MIDI input port and its audio output. See DaemonUsage().

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/mm/virtual_port.hpp"
#include "vcard/awe32d/audio_output.hpp"
#include "vcard/awe32d/core_card_service.hpp"
#include "vcard/awe32d/daemon_options.hpp"
#include "vcard/awe32d/server.hpp"
#include "vcard/awe32d/socket_claim.hpp"
#include "vcard/awe32d/state_file.hpp"
#include "vcard/awe32d/state_keeper.hpp"
#include "vcard/core/card.hpp"
#include "vcard/protocol/socket_path.hpp"

namespace {

using namespace vantel::vcard;

constexpr const char* MidiPortName = "AWE32 MIDI Synth";

void Say(const std::string& text) { std::fprintf(stderr, "awe32d: %s\n", text.c_str()); }

// Every thread started from here on inherits the mask, so the stop signals
// reach only the main thread's sigwait.
sigset_t BlockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // A client that goes away mid-answer must not stop the card.
  signal(SIGPIPE, SIG_IGN);
  return stop;
}

// Puts the kept settings in place, unless told not to; what the file holds
// when that is known.
std::optional<CardState> RestoreState(Card& card, const std::filesystem::path& file, bool restore) {
  if (!restore) return std::nullopt;
  daemon::StateFileReading reading = daemon::ReadStateFile(file);
  switch (reading.outcome) {
    case daemon::StateFileReading::Outcome::Read:
      card.RestoreKeptState(*reading.state);
      return std::move(reading.state);
    case daemon::StateFileReading::Outcome::Missing: break;
    case daemon::StateFileReading::Outcome::Unusable:
      Say("the card state file " + file.string() + " " + reading.why + "; the card starts from power-on values");
      break;
  }
  return std::nullopt;
}

// The emulations' bank files: the installed ones, or those the options name
// (as absolute paths, the only names the card takes).
std::array<std::string, EmulationCount> EmulationPaths(const daemon::DaemonOptions& options) {
  std::array<std::string, EmulationCount> paths = daemon::DefaultEmulationPaths();
  const auto choose = [&](std::size_t index, const std::filesystem::path& file, const char* option) {
    if (file.empty()) return;
    const std::filesystem::path absolute = std::filesystem::absolute(file);
    if (const Prepared<std::uint32_t> check = BankWords(absolute); !check) {
      throw std::runtime_error(std::string(option) + " " + file.string() + ": " + check.failure.message);
    }
    paths[index] = absolute.string();
  };
  choose(0, options.gm, "--gm");
  choose(1, options.gs, "--gs");
  return paths;
}

int Serve(const daemon::DaemonOptions& options, const sigset_t& stop) {
  const std::filesystem::path socket = options.socket.empty() ? protocol::DefaultSocketPath() : options.socket;
  // Claimed before the card loads its banks, so a second card refuses at once.
  daemon::SocketClaim claim(socket);

  CardConfig config;
  config.dram_megabytes = options.dram_megabytes;
  config.emulation_paths = EmulationPaths(options);
  config.resolve_path = &daemon::ResolveRequestPath;
  Card card(config);
  if (const std::string error = card.LastError(); !error.empty()) Say(error);

  // Restored before the first client is served, so none sees the power-on values.
  std::optional<daemon::StateKeeper> keeper;
  const std::optional<std::filesystem::path> state_file =
      options.state.empty() ? daemon::DefaultStatePath() : std::optional(options.state);
  if (state_file) {
    std::optional<CardState> in_file = RestoreState(card, *state_file, !options.no_restore);
    keeper.emplace(card, *state_file, &Say, std::move(in_file));
  } else {
    Say("no home folder to keep the card's settings in (see --state); they are not kept");
  }
  daemon::CoreCardService service(card);

  daemon::ServerOptions server_options;
  server_options.card_name = std::string("awe32d ") + VANTEL_VERSION;
  server_options.idle_limit = options.idle;
  daemon::Server server(claim.TakeListener(), service, server_options);
  server.Start();

  vantel::mm::MmResult port_result{};
  std::unique_ptr<vantel::mm::VirtualInputPort> port = vantel::mm::VirtualInputPort::Open(
      MidiPortName,
      [&server, &card](const vantel::mm::VirtualMidiMessage& message) {
        if (!message.is_sysex) {
          server.MidiFromPort(message.short_message);
          return;
        }
        // The card acts on its message before the callback returns, so the
        // port's bytes need no copy. Monitors show short messages only.
        try {
          card.SendSysEx(message.bytes);
        } catch (...) {
          // A message the card cannot take is dropped; the port goes on.
        }
      },
      &port_result);
  if (port) {
    server.SetMidiPortName(port->Name());
  } else {
    Say("no MIDI input port \"" + std::string(MidiPortName) +
        "\" (no ALSA sequencer or JACK server); the card takes MIDI from its socket only");
  }

  std::string notice;
  std::unique_ptr<daemon::AudioOutput> audio =
      daemon::OpenAudioOutput(options.audio, [&card](std::span<float> left, std::span<float> right) {
        card.Render(left, right);
      }, notice);
  if (!notice.empty()) Say(notice);
  server.SetAudioDescription(audio->Description());
  Say("the card answers at " + socket.string() + " (audio: " + audio->Description() + ")");

  int received = 0;
  while (sigwait(&stop, &received) != 0) {
  }
  Say("stopping");
  // Outputs first, so nothing renders or plays into a card being taken down.
  audio.reset();
  port.reset();
  server.Stop();
  if (keeper) keeper->Stop();  // nothing changes the card any more
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const daemon::ParsedOptions parsed = daemon::ParseDaemonOptions(arguments, std::getenv(daemon::AudioSettingName));
  if (!parsed.options) {
    std::fprintf(stderr, "awe32d: %s\nTry 'awe32d --help'.\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options->help) {
    std::fputs(daemon::DaemonUsage().c_str(), stdout);
    return EXIT_SUCCESS;
  }
  const sigset_t stop = BlockStopSignals();
  try {
    return Serve(*parsed.options, stop);
  } catch (const daemon::AlreadyRunning& running) {
    Say(std::string(running.what()) + "; not starting a second card");
  } catch (const std::exception& failure) {
    Say(failure.what());
  }
  return EXIT_FAILURE;
}
