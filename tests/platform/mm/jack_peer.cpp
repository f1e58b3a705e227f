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
//   mm_jack_peer stamp NAME   the same through libjack, at chosen frames: a
//                             line "f8" writes a clock at the next cycle's
//                             first frame; "burst COUNT SPACING" writes COUNT
//                             note-ons (notes 40, 41, ...) SPACING frames
//                             apart, starting a few frames into the next
//                             cycle, and prints each as "90 28 64 t=USECS"
//                             with its frame's time (CLOCK_MONOTONIC)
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

#include <atomic>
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

// Writes what the main thread asks for at the frames it falls on; prints
// nothing itself (the main thread does, from a ring).
struct FrameSource {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  jack_ringbuffer_t* written = nullptr;  // Landed records, for printing
  std::atomic<bool> clock_requested{false};
  std::atomic<uint32_t> burst_requested{0};  // count << 16 | spacing
  // The burst in progress: its first frame, the next note, how many.
  bool in_burst = false;
  jack_nframes_t first_frame = 0;
  uint32_t spacing = 0;
  uint32_t next = 0;
  uint32_t count = 0;

  static int Process(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<FrameSource*>(self_pointer);
    void* buffer = jack_port_get_buffer(self.port, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t start = jack_last_frame_time(self.client);
    if (self.clock_requested.exchange(false)) {
      const unsigned char clock = 0xF8;
      jack_midi_event_write(buffer, 0, &clock, 1);
    }
    if (!self.in_burst) {
      const uint32_t request = self.burst_requested.exchange(0);
      if (request != 0) {
        self.in_burst = true;
        self.first_frame = start + 7;
        self.spacing = request & 0xFFFF;
        self.count = request >> 16;
        self.next = 0;
      }
    }
    while (self.in_burst) {
      const jack_nframes_t frame = self.first_frame + self.next * self.spacing;
      if (frame - start >= frames) break;  // a later cycle's
      const unsigned char note[3] = {0x90, static_cast<unsigned char>(40 + self.next), 0x64};
      if (jack_midi_event_write(buffer, frame - start, note, sizeof note) == 0) {
        Landed landed{{note[0], note[1], note[2]}, 3, frame, frame - start, frames,
                      jack_frames_to_time(self.client, frame)};
        if (jack_ringbuffer_write_space(self.written) >= sizeof landed) {
          jack_ringbuffer_write(self.written, reinterpret_cast<const char*>(&landed), sizeof landed);
        }
      }
      if (++self.next == self.count) self.in_burst = false;
    }
    return 0;
  }
};

int Stamp(const std::string& name) {
  FrameSource source;
  source.client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
  if (source.client == nullptr) {
    std::printf("no JACK server\n");
    return 1;
  }
  source.port = jack_port_register(source.client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  source.written = jack_ringbuffer_create(sizeof(Landed) * 4096);
  jack_set_process_callback(source.client, &FrameSource::Process, &source);
  if (source.port == nullptr || jack_activate(source.client) != 0) {
    std::printf("cannot make the port\n");
    return 1;
  }
  const jack_nframes_t rate = jack_get_sample_rate(source.client);
  Ready();
  pollfd input{STDIN_FILENO, POLLIN, 0};
  std::string pending;
  for (;;) {
    Landed landed;
    while (jack_ringbuffer_read_space(source.written) >= sizeof landed) {
      jack_ringbuffer_read(source.written, reinterpret_cast<char*>(&landed), sizeof landed);
      PrintLanded(landed, rate);
    }
    if (poll(&input, 1, 1) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) break;
    pending.append(chunk, static_cast<size_t>(got));
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::istringstream line(pending.substr(0, end));
      pending.erase(0, end + 1);
      std::string word;
      line >> word;
      uint32_t count = 0;
      uint32_t spacing = 0;
      if (word == "f8") {
        source.clock_requested.store(true);
      } else if (word == "burst" && line >> count >> spacing && count > 0 && count < 88 &&
                 spacing > 0 && spacing < 0x10000) {
        source.burst_requested.store(count << 16 | spacing);
      }
    }
  }
  jack_deactivate(source.client);
  jack_client_close(source.client);
  jack_ringbuffer_free(source.written);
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
    std::fprintf(stderr, "usage: mm_jack_peer sink|frames|source|stamp|send NAME\n");
    return 2;
  }
  const std::string mode = argv[1];
  try {
    if (mode == "sink") return Sink(argv[2]);
    if (mode == "frames") return Frames(argv[2]);
    if (mode == "source") return Source(argv[2]);
    if (mode == "stamp") return Stamp(argv[2]);
    if (mode == "send") return Send(argv[2]);
  } catch (const RtMidiError& error) {
    std::fprintf(stderr, "mm_jack_peer: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "mm_jack_peer: unknown mode %s\n", mode.c_str());
  return 2;
}
