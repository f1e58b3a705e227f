// A second process on the JACK server for the real-port tests, written with
// plain RtMidi so it shares no code with what it checks.
//
//   mm_jack_peer sink NAME    a port NAME others play to; prints each message
//   mm_jack_peer source NAME  a port NAME others listen to; sends stdin lines
//   mm_jack_peer send MATCH   connects to the first input port whose name
//                             contains MATCH and sends stdin lines
//
// Messages travel as lines of hex bytes ("90 3c 64"). The peer prints
// "ready" once its port exists and runs until its standard input closes.

#include <RtMidi.h>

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
    std::fprintf(stderr, "usage: mm_jack_peer sink|source|send NAME\n");
    return 2;
  }
  const std::string mode = argv[1];
  try {
    if (mode == "sink") return Sink(argv[2]);
    if (mode == "source") return Source(argv[2]);
    if (mode == "send") return Send(argv[2]);
  } catch (const RtMidiError& error) {
    std::fprintf(stderr, "mm_jack_peer: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "mm_jack_peer: unknown mode %s\n", mode.c_str());
  return 2;
}
