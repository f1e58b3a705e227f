// A second process on the JACK server for the real-port tests, written with
// plain RtMidi and libjack so it shares no code with what it checks.
//
//   mm_jack_peer sink NAME    a port NAME others play to; prints each message
//   mm_jack_peer frames NAME  the same through libjack, each message with where
//                             it landed: "90 3c 64 f=FRAME o=OFFSET t=USECS
//                             p=PERIOD r=RATE" (its frame time, its offset in
//                             the cycle, that frame's time in microseconds of
//                             CLOCK_MONOTONIC, the cycle's length in frames
//                             and the sample rate)
//   mm_jack_peer source NAME  a port NAME others listen to; sends stdin lines
//   mm_jack_peer send MATCH   connects to the first input port whose name
//                             contains MATCH and sends stdin lines
//
// Messages travel as lines of hex bytes ("90 3c 64"). The peer prints
// "ready" once its port exists and runs until its standard input closes.

#include <RtMidi.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ParseHex(const std::string& line) {
  std::istringstream in(line);
  std::vector<unsigned char> bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<unsigned char>(value));
  return bytes;
}

void PrintMessage(double, std::vector<unsigned char>* message, void*) {
  std::string line;
  for (unsigned char byte : *message) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02x", line.empty() ? "" : " ", byte);
    line += hex;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

void SendLines(RtMidiOut& out) {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::vector<unsigned char> bytes = ParseHex(line);
    if (!bytes.empty()) out.sendMessage(&bytes);
  }
}

int Sink(const std::string& name) {
  RtMidiIn in(RtMidi::UNIX_JACK, name);
  in.ignoreTypes(false, false, false);
  in.setCallback(PrintMessage);
  in.openVirtualPort(name);
  Ready();
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

// What the process callback saw of one short message, passed to the main
// thread (which prints) through a lock-free ring.
struct Landed {
  uint8_t bytes[3];
  uint8_t size;
  jack_nframes_t frame;
  jack_nframes_t offset;
  jack_nframes_t period;
  jack_time_t usecs;
};

struct FrameSink {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  jack_ringbuffer_t* landed = nullptr;

  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<FrameSink*>(self_pointer);
    void* buffer = jack_port_get_buffer(self.port, frames);
    const jack_nframes_t start = jack_last_frame_time(self.client);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size > 3) continue;
      Landed landed{{0, 0, 0}, static_cast<uint8_t>(event.size), start + event.time, event.time,
                    frames, jack_frames_to_time(self.client, start + event.time)};
      for (size_t b = 0; b < event.size; ++b) landed.bytes[b] = event.buffer[b];
      if (jack_ringbuffer_write_space(self.landed) >= sizeof landed) {
        jack_ringbuffer_write(self.landed, reinterpret_cast<const char*>(&landed), sizeof landed);
      }
    }
    return 0;
  }
};

// JACK's own clock is not CLOCK_MONOTONIC everywhere (jackd2 reads
// CLOCK_MONOTONIC_RAW): its frame times are moved to the monotonic clock.
int64_t JackMinusMonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t jack = static_cast<int64_t>(jack_get_time());
  return jack - (static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
}

void PrintLanded(const Landed& landed, jack_nframes_t rate) {
  std::string line;
  for (size_t b = 0; b < landed.size; ++b) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02x", line.empty() ? "" : " ", landed.bytes[b]);
    line += hex;
  }
  std::printf("%s f=%u o=%u t=%llu p=%u r=%u\n", line.c_str(), landed.frame, landed.offset,
              static_cast<unsigned long long>(static_cast<int64_t>(landed.usecs) -
                                              JackMinusMonotonicUs()),
              landed.period, rate);
  std::fflush(stdout);
}

int Frames(const std::string& name) {
  FrameSink sink;
  sink.client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
  if (sink.client == nullptr) {
    std::printf("no JACK server\n");
    return 1;
  }
  sink.port = jack_port_register(sink.client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  sink.landed = jack_ringbuffer_create(sizeof(Landed) * 4096);
  jack_set_process_callback(sink.client, &FrameSink::Process, &sink);
  if (sink.port == nullptr || jack_activate(sink.client) != 0) {
    std::printf("cannot make the port\n");
    return 1;
  }
  const jack_nframes_t rate = jack_get_sample_rate(sink.client);
  Ready();
  pollfd input{STDIN_FILENO, POLLIN, 0};
  char discard[256];
  for (;;) {
    Landed landed;
    while (jack_ringbuffer_read_space(sink.landed) >= sizeof landed) {
      jack_ringbuffer_read(sink.landed, reinterpret_cast<char*>(&landed), sizeof landed);
      PrintLanded(landed, rate);
    }
    if (poll(&input, 1, 1) > 0 && read(STDIN_FILENO, discard, sizeof discard) <= 0) break;
  }
  jack_deactivate(sink.client);
  jack_client_close(sink.client);
  jack_ringbuffer_free(sink.landed);
  return 0;
}

int Source(const std::string& name) {
  RtMidiOut out(RtMidi::UNIX_JACK, name);
  out.openVirtualPort(name);
  Ready();
  SendLines(out);
  return 0;
}

int Send(const std::string& match) {
  RtMidiOut out(RtMidi::UNIX_JACK, "mm-peer-sender");
  for (unsigned i = 0; i < out.getPortCount(); ++i) {
    if (out.getPortName(i).find(match) != std::string::npos) {
      out.openPort(i, "out");
      Ready();
      SendLines(out);
      return 0;
    }
  }
  std::printf("no port matches %s\n", match.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mm_jack_peer sink|frames|source|send NAME\n");
    return 2;
  }
  const std::string mode = argv[1];
  try {
    if (mode == "sink") return Sink(argv[2]);
    if (mode == "frames") return Frames(argv[2]);
    if (mode == "source") return Source(argv[2]);
    if (mode == "send") return Send(argv[2]);
  } catch (const RtMidiError& error) {
    std::fprintf(stderr, "mm_jack_peer: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "mm_jack_peer: unknown mode %s\n", mode.c_str());
  return 2;
}
