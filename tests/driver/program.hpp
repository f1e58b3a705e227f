#pragma once
// Other programs for the host tests: started with extra environment entries,
// their output kept in files, stopped by signal; and a MIDI output of this
// process that plays to them.

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mm/midi_devices.hpp"
#include "tests/fixtures/child_process.hpp"

namespace vantel::driver::testing {

using namespace std::chrono_literals;

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A program started with extra environment entries ("NAME=value"; they win
// over the test's own), its standard output and error going to NAME.out and
// NAME.err in `output_folder`; stopped at the end if it still runs.
class Program : public vantel::test::ChildProcess {
 public:
  Program(const std::string& path, std::vector<std::string> arguments, const std::vector<std::string>& environment,
          const std::filesystem::path& output_folder)
      : ChildProcess(Command(path, std::move(arguments)), Options(path, environment, output_folder)),
        output_(OutputFile(path, output_folder, ".out")),
        errors_(OutputFile(path, output_folder, ".err")) {}

  // The exit status once the program has ended within the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit = 10s) { return ChildProcess::Wait(limit); }
  std::string Output() const { return ReadAll(output_); }
  std::string Errors() const { return ReadAll(errors_); }

 private:
  static std::vector<std::string> Command(const std::string& path, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), path);
    return arguments;
  }
  static std::filesystem::path OutputFile(const std::string& path, const std::filesystem::path& folder,
                                          const char* extension) {
    return folder / (std::filesystem::path(path).filename().string() + extension);
  }
  static vantel::test::ChildOptions Options(const std::string& path, const std::vector<std::string>& environment,
                                    const std::filesystem::path& folder) {
    vantel::test::ChildOptions options;
    for (const std::string& entry : environment) {
      const std::size_t equals = entry.find('=');
      options.environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
    }
    options.input = vantel::test::ChildStream::Inherit;
    options.output = vantel::test::ChildStream::File;
    options.output_file = OutputFile(path, folder, ".out");
    options.errors = vantel::test::ChildStream::File;
    options.errors_file = OutputFile(path, folder, ".err");
    return options;
  }

  std::filesystem::path output_;
  std::filesystem::path errors_;
};

// The output device of that product name, or -1.
inline std::int32_t OutputNamed(std::string_view name) {
  const std::uint32_t count = mm::MidiOutGetNumDevs();
  for (std::uint32_t device = 0; device < count; ++device) {
    mm::MidiOutCaps caps;
    if (mm::MidiOutGetDevCaps(static_cast<std::int32_t>(device), caps) == mm::MmResult::kNoError &&
        caps.Name() == name) {
      return static_cast<std::int32_t>(device);
    }
  }
  return -1;
}

// Plays one System Exclusive message to the open output and waits until done.
inline void PlayLong(mm::MidiOutHandle output, std::vector<std::uint8_t> message) {
  mm::MidiHeader header;
  header.data = message.data();
  header.buffer_length = static_cast<std::uint32_t>(message.size());
  ASSERT_EQ(mm::MidiOutPrepareHeader(output, &header), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiOutLongMsg(output, &header), mm::MmResult::kNoError);
  EXPECT_TRUE(WaitFor([&] { return mm::HeaderIsDone(header); }));
  mm::MidiOutUnprepareHeader(output, &header);
}

}  // namespace vantel::driver::testing
