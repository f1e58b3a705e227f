// Feeds arbitrary bytes to the special-SysEx driver as long messages: the
// whole input as one buffer, then its tail as a second one, as a sequencer
// might split a message. Whatever the bytes, the driver must answer 0, mark
// each header done, tell its client, and never read outside the buffer.
// Reverb, chorus and mixer messages reach a recording port model; bank and
// emulation messages find no manager (and say so in a box nobody reads).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/portula.h"
#include "driver/sysex_driver.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/io/recording_port_io.hpp"
#include "platform/mm/midi_header.hpp"

namespace {

using namespace vantel;

void Check(bool condition) {
  if (!condition) std::abort();
}

class SilentBoxes final : public dialogs::MessageBoxService {
 public:
  dialogs::Answer Show(const dialogs::Message& message) override { return dialogs::FirstButton(message.buttons); }
};

int completions = 0;

void Completed(std::uint16_t, std::uint16_t message, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  if (message == mm::kMomDone) ++completions;
}

void Play(driver::SpecialSysExDriver& device, std::span<const std::uint8_t> bytes) {
  // Exactly the input's bytes on the heap, so a read past them is caught.
  std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
  mm::MidiHeader header;
  header.data = buffer.data();
  header.buffer_length = static_cast<std::uint32_t>(buffer.size());
  const auto address = reinterpret_cast<std::uintptr_t>(&header);
  const int before = completions;
  Check(device.ModMessage(0, MODM_PREPARE, 0, address, sizeof header) == 0);
  Check(device.ModMessage(0, MODM_LONGDATA, 0, address, sizeof header) == 0);
  Check(mm::HeaderIsDone(header));
  Check(completions == before + 1);
  Check(device.ModMessage(0, MODM_UNPREPARE, 0, address, sizeof header) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Settings reads go to a home folder of the fuzzer's own.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "portula-fuzz-home";
  std::filesystem::create_directories(home);
  ::setenv("VANTEL_HOME", home.c_str(), 1);
  static SilentBoxes boxes;
  dialogs::SetCurrent(&boxes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  driver::SpecialSysExDriver device({[] { return std::make_unique<io::RecordingPortIo>(); }, "NOSUCH.DLL"});
  mm::MidiOpenDesc client;
  client.handle = 1;
  client.callback = reinterpret_cast<std::uintptr_t>(&Completed);
  Check(device.ModMessage(0, MODM_OPEN, 0, reinterpret_cast<std::uintptr_t>(&client), mm::kCallbackFunction) == 0);

  const std::span<const std::uint8_t> input(data, size);
  Play(device, input);
  Play(device, input.subspan(size / 2));
  Check(device.ModMessage(0, MODM_CLOSE, 0, 0, 0) == 0);
  return 0;
}
