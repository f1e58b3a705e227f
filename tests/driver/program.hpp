#pragma once
// Other programs for the host tests: started with extra environment entries,
// their output kept in files, stopped by signal; and a MIDI output of this
// process that plays to them.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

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

// A program started with extra environment entries (before the test's own,
// so they win), its standard output and error going to NAME.out and NAME.err
// in `output_folder`; killed at the end if it still runs.
class Program {
 public:
  Program(const std::string& path, std::vector<std::string> arguments, const std::vector<std::string>& environment,
          const std::filesystem::path& output_folder)
      : output_(output_folder / (std::filesystem::path(path).filename().string() + ".out")),
        errors_(output_folder / (std::filesystem::path(path).filename().string() + ".err")) {
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    arguments.insert(arguments.begin(), path);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(variables);  // the first entry of a name wins

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The exit status once the program has ended within the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit = 10s) {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Output() const { return ReadAll(output_); }
  std::string Errors() const { return ReadAll(errors_); }

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  std::filesystem::path output_;
  std::filesystem::path errors_;
  pid_t pid_ = -1;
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
