// A second process on the JACK server for the engine's real-port tests,
// written against libjack itself so that it shares no code with the MIDI
// layer it checks.
//
//   engine_jack_peer NAME   a client NAME with one MIDI output port "out";
//                           prints "ready" once the port exists, then sends
//                           each line of hex bytes on standard input ("90 3c
//                           64") as one MIDI event; ends with its input.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

jack_port_t* out_port = nullptr;
jack_ringbuffer_t* pending = nullptr;  // [length byte][bytes] per event

int Process(jack_nframes_t frames, void*) {
  void* buffer = jack_port_get_buffer(out_port, frames);
  jack_midi_clear_buffer(buffer);
  std::uint8_t length = 0;
  while (jack_ringbuffer_peek(pending, reinterpret_cast<char*>(&length), 1) == 1 &&
         jack_ringbuffer_read_space(pending) >= 1u + length) {
    std::uint8_t bytes[256];
    jack_ringbuffer_read_advance(pending, 1);
    jack_ringbuffer_read(pending, reinterpret_cast<char*>(bytes), length);
    jack_midi_event_write(buffer, 0, bytes, length);
  }
  return 0;
}

std::vector<std::uint8_t> ParseHex(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::uint8_t> bytes;
  unsigned value = 0;
  while (bytes.size() < 255 && in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_jack_peer NAME\n");
    return 2;
  }
  jack_status_t status{};
  jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, &status);
  if (client == nullptr) {
    std::fprintf(stderr, "engine_jack_peer: no JACK server\n");
    return 1;
  }
  pending = jack_ringbuffer_create(1 << 16);
  out_port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client, Process, nullptr);
  if (out_port == nullptr || jack_activate(client) != 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    const std::vector<std::uint8_t> bytes = ParseHex(line);
    if (bytes.empty() || jack_ringbuffer_write_space(pending) < bytes.size() + 1) continue;
    const auto length = static_cast<std::uint8_t>(bytes.size());
    jack_ringbuffer_write(pending, reinterpret_cast<const char*>(&length), 1);
    jack_ringbuffer_write(pending, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  while (jack_ringbuffer_read_space(pending) > 0) {
    struct timespec pause {0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  jack_client_close(client);
  jack_ringbuffer_free(pending);
  return 0;
}
