// The card's socket: the round trip of one port write, a register write and
// a whole reverb block as the card code sends them (sections batched), a
// manager message that waits for its answer, and the short MIDI message 401
// as libaweman sends it (one non-blocking write). The card is the real one
// (vcard/core, no bank loaded) behind the real server, in this process.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <memory>
#include <thread>
#include <stdexcept>

#include "bridge/aweman_abi.h"
#include "card/card.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/awe32d/core_card_service.hpp"
#include "vcard/awe32d/server.hpp"
#include "vcard/awe32d/socket_claim.hpp"
#include "vcard/core/card.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"

namespace {

using namespace vantel;

// One card serving on a private socket for the whole run.
struct ServedCard {
  ServedCard() : socket(dir / "card.sock"), claim(socket), card(vcard::CardConfig{}), service(card) {
    server = std::make_unique<vcard::daemon::Server>(claim.TakeListener(), service);
    server->Start();
  }
  ~ServedCard() { server->Stop(); }

  test::TempDir dir;
  std::filesystem::path socket;
  vcard::daemon::SocketClaim claim;
  vcard::Card card;
  vcard::daemon::CoreCardService service;
  std::unique_ptr<vcard::daemon::Server> server;
};

ServedCard& Card() {
  static ServedCard served;
  return served;
}

void BM_PortWriteRoundTrip(benchmark::State& state) {
  vcard::VirtualCardPortIo ports(Card().socket);
  std::uint16_t value = 0;
  for (auto _ : state) ports.Out16(card::EmuPointer, value++);
}
BENCHMARK(BM_PortWriteRoundTrip);

void BM_PortReadRoundTrip(benchmark::State& state) {
  vcard::VirtualCardPortIo ports(Card().socket);
  for (auto _ : state) benchmark::DoNotOptimize(ports.In16(card::EmuData2));
}
BENCHMARK(BM_PortReadRoundTrip);

// Pointer write and data write in one section: one round trip.
void BM_RegisterWrite(benchmark::State& state) {
  vcard::VirtualCardPortIo ports(Card().socket);
  card::Card chip(ports);
  std::uint16_t value = 0;
  for (auto _ : state) chip.EmuWrite16(0x43, card::EmuData1, value++);
}
BENCHMARK(BM_RegisterWrite);

// 28 register writes (56 port writes) in one section: still one round trip.
void BM_ApplyReverbBlock(benchmark::State& state) {
  vcard::VirtualCardPortIo ports(Card().socket);
  card::Card chip(ports);
  chip.LoadReverbPreset(4);
  for (auto _ : state) chip.ApplyReverb();
}
BENCHMARK(BM_ApplyReverbBlock);

// The libaweman entry as the bridge calls it.
struct Manager {
  Manager() {
    setenv("AWE32_SOCKET", Card().socket.c_str(), 1);
    library = dlopen(LIBAWEMAN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    entry = reinterpret_cast<AWEManagerProc>(dlsym(library, AWEMAN_ENTRY_NAME));
    if (entry(0, AWEMAN_OPEN, reinterpret_cast<std::uintptr_t>(&handle), 0) != AWEMAN_OK) {
      throw std::runtime_error("the manager did not open");
    }
  }
  ~Manager() {
    entry(handle, AWEMAN_CLOSE, 0, 0);
    dlclose(library);
  }
  void* library = nullptr;
  AWEManagerProc entry = nullptr;
  AweManHandle handle = 0;
};

void BM_ManagerMessageRoundTrip(benchmark::State& state) {
  Manager manager;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  for (auto _ : state) {
    manager.entry(manager.handle, AWEMAN_GET_VERSION, reinterpret_cast<std::uintptr_t>(&major),
                  reinterpret_cast<std::uintptr_t>(&minor));
  }
}
BENCHMARK(BM_ManagerMessageRoundTrip);

// Message 401 as the interrupt-time paths send it: the cost to the caller.
// Counts the messages the socket could not take at once (the card reads
// them on its own thread; a burst faster than it keeps up would fill the
// socket).
void BM_ShortMidi401(benchmark::State& state) {
  Manager manager;
  std::int64_t refused = 0;
  std::uint32_t value = 0;
  for (auto _ : state) {
    // Channel volume on channel 1: the card takes it at once, no voice starts.
    const std::uint32_t message = 0x07B0 | ((value++ & 0x7F) << 16);
    if (manager.entry(manager.handle, AWEMAN_SEND_MIDI, message, 0) != AWEMAN_OK) ++refused;
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused));
}
BENCHMARK(BM_ShortMidi401);

// The same paced like a busy MIDI stream (one message every 100 us), timed
// around the call alone: what one send costs the caller when the card keeps up.
void BM_ShortMidi401Paced(benchmark::State& state) {
  Manager manager;
  std::int64_t refused = 0;
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    while (std::chrono::steady_clock::now() < until) {
    }
    const auto start = std::chrono::steady_clock::now();
    if (manager.entry(manager.handle, AWEMAN_SEND_MIDI, 0x4007B0, 0) != AWEMAN_OK) ++refused;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused));
}
BENCHMARK(BM_ShortMidi401Paced)->UseManualTime()->Iterations(20000);

// Bursts as the program sends them (the synthesizer bracket resends 16
// channels x 9 messages at once): how many of a burst the socket takes.
void BM_ShortMidi401Burst(benchmark::State& state) {
  Manager manager;
  const auto burst = static_cast<int>(state.range(0));
  std::int64_t refused = 0;
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) {
      if (manager.entry(manager.handle, AWEMAN_SEND_MIDI, 0x4007B0, 0) != AWEMAN_OK) ++refused;
    }
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the card catches up
    state.ResumeTiming();
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_ShortMidi401Burst)->Arg(144)->Arg(1000)->Arg(5000)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
