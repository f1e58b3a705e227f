// Feeds arbitrary command strings to the MCI interpreter, one after another
// on the same interpreter (so devices opened by one string meet the next
// ones): every string gets an answer, an error number has a text, and the
// interpreter closes whatever it opened. The strings come from PlayScripts,
// which are files the user was given. Files named in them resolve on a C:
// drive holding one small MIDI file and one wave file; MIDI goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/dos_path.hpp"
#include "platform/media/mci.hpp"

namespace {

using namespace vantel::media;

class SilentSink final : public MidiSink {
 public:
  bool SendShort(std::uint32_t) override { return true; }
  bool SendSysEx(std::span<const std::uint8_t>) override { return true; }
};

// A voice channel that plays each wave for its length without a card.
class SilentWave final : public WaveSink {
 public:
  WaveStatus Play(const std::filesystem::path&) override { return Status(true); }
  WaveStatus Stop() override { return Status(false); }
  WaveStatus Pause() override { return Status(false); }
  WaveStatus Resume() override { return Status(true); }
  WaveStatus Seek(double) override { return Status(false); }
  WaveStatus Query() override { return Status(playing_); }

 private:
  WaveStatus Status(bool playing) {
    playing_ = playing;
    return {true, playing, 0.0, 1.0, {}};
  }
  bool playing_ = false;
};

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path PrepareDrive() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "vantel-mci-fuzz";
  std::filesystem::create_directories(root);
  // One note, a tenth of a second long.
  WriteFile(root / "A.MID", std::string_view("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0C\0\x90\x3C\x40\x0A\x80\x3C\x40\0\xFF\x2F\0",
                                             34));
  std::string wave = "RIFF";
  wave += std::string("\x2C\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x44\xAC\0\0\x88\x58\1\0\2\0\x10\0data\x08\0\0\0", 40);
  wave += std::string(8, '\0');
  WriteFile(root / "B.WAV", wave);
  vantel::fs::DriveMap drives;
  drives.Map('C', root);
  vantel::fs::SetDrives(drives);
  return root;
}

MciInterpreter& Interpreter() {
  static const std::filesystem::path root = PrepareDrive();
  static SilentWave wave;
  static MciInterpreter interpreter(MediaOutputs{
      [](std::string*) -> std::unique_ptr<MidiSink> { return std::make_unique<SilentSink>(); }, &wave});
  return interpreter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MciInterpreter& interpreter = Interpreter();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Several commands per input, separated by line ends, as a script holds them.
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    std::string result;
    const MciError error = interpreter.SendString(input.substr(start, end - start), &result, 0);
    if (error != kMciNoError && MciGetErrorString(error).empty()) std::abort();
    if (MciGetErrorString(error).size() > 254) std::abort();
    start = end + 1;
  }
  // Nothing is left open between inputs: every input starts from a clean state.
  interpreter.SendString("close all", nullptr, 0);
  if (interpreter.OpenDeviceCount() != 0) std::abort();
  return 0;
}
