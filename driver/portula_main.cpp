// portula: loads the special-SysEx driver PORTULA.DRV (libportula.so) as the
// system's multimedia layer would and offers its device as a MIDI input port,
// so that any sequencer can play special SysEx messages to the card.

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "driver/driver_host.hpp"
#include "platform/mm/midi_devices.hpp"
#include "platform/module/module.hpp"
#if VANTEL_PORTULA_VIRTUAL_CARD
#include "vcard/portio/virtual_card_port_io.hpp"
#endif

namespace {

using vantel::driver::DriverEntries;
using vantel::driver::HostError;

constexpr const char* kDriverName = "PORTULA.DRV";

void PrintHelp() {
  std::fputs(
      "Usage: portula [--configure | --help]\n"
      "\n"
      "Loads the AWE32 special SysEx driver (PORTULA.DRV, found as libportula.so)\n"
      "and offers its device \"AWE32 Special SysEx driver\" as a MIDI input port.\n"
      "Every special SysEx message played to that port is carried out on the\n"
      "AWE32 card: reverb, chorus and mixer settings, user banks, emulations.\n"
      "Other MIDI messages are accepted and dropped. Stop it with Ctrl+C.\n"
      "\n"
      "  --configure  have the driver read PORTULA.INI ([Ports] SBPort and\n"
      "               EmuBase, the card's base ports) and show its\n"
      "               information, then exit. Each portula loads a driver of\n"
      "               its own; to configure a running one, send it SIGHUP\n"
      "               (kill -HUP PID). Until then it uses 220h and 620h.\n"
      "  --help       show this text.\n"
      "\n"
      "Environment:\n"
      "  VANTEL_MIDI    where the port appears: alsa, jack, loopback or auto\n"
      "                 (default: the ALSA sequencer, else a running JACK server)\n"
      "  VANTEL_PORTIO  how the card's ports are reached: card (the virtual\n"
      "                 card, default) or hardware (a real ISA card, as root)\n"
      "  VANTEL_HOME    the Vantel home folder (C:), holding WINDOWS\\PORTULA.INI\n"
      "                 and WINDOWS\\SBWIN.INI\n",
      stdout);
}

DriverEntries EntriesOf(const vantel::module::Library& library) {
  return {library.EntryAs<vantel::driver::DriverProcEntry>("DRIVERPROC"),
          library.EntryAs<vantel::driver::ModMessageEntry>("MODMESSAGE")};
}

// Blocks the signals the host acts on in every thread (the MIDI backends
// start their own threads later), so that only sigwait below receives them:
// SIGINT and SIGTERM stop it, SIGHUP has the running driver configured.
sigset_t BlockHostSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int Configure(const DriverEntries& entries) {
  vantel::driver::MidiOutDriver driver(entries);
  if (!driver.Configure()) {
    std::fputs("portula: the driver cannot be configured\n", stderr);
    return 1;
  }
  return 0;
}

int Run(const DriverEntries& entries, const sigset_t& host_signals) {
  vantel::driver::MidiOutDriver driver(entries);
  vantel::driver::DriverDevice device(driver);
  {
    vantel::driver::DriverPort port(device);
    std::printf("portula: \"%s\" is ready on %s; Ctrl+C stops it\n", port.Name().c_str(),
                vantel::mm::MidiBackendName(vantel::mm::ActiveMidiBackend()));
    std::fflush(stdout);
    int received = 0;
    while (sigwait(&host_signals, &received) == 0 && received == SIGHUP) driver.Configure();
    // A message still waiting for the driver is given up, then the port
    // closes; the device, then the driver, close as they go out of scope.
    device.Abandon();
  }
  std::puts("portula: stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t host_signals = BlockHostSignals();
  bool configure = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      PrintHelp();
      return 0;
    }
    if (argument == "--configure") {
      configure = true;
    } else {
      std::fprintf(stderr, "portula: unknown argument \"%s\" (see portula --help)\n", argv[i]);
      return 2;
    }
  }

#if VANTEL_PORTULA_VIRTUAL_CARD
  // Before the driver is loaded: it opens the backend VANTEL_PORTIO names
  // when its device is opened.
  vantel::vcard::RegisterVirtualCardPortIo();
#endif
  vantel::module::Library library = vantel::module::Library::Load(kDriverName);
  if (!library) {
    std::fprintf(stderr, "portula: cannot load %s: %s\n", kDriverName, library.Error().c_str());
    return 1;
  }
  try {
    return configure ? Configure(EntriesOf(library)) : Run(EntriesOf(library), host_signals);
  } catch (const HostError& error) {
    std::fprintf(stderr, "portula: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "portula: %s\n", error.what());
  }
  return 1;
}
