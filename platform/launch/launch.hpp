#pragma once
// Starting an external program (the configured SoundFont or wave editor) and
// waiting for it while the caller's event loop keeps running.
//
// No shell is involved: the configured command is split into words here, the
// first word is the program (searched along $PATH when it holds no "/"), and
// the file to open is passed as one more argument exactly as given, so a file
// name can never become a command, whatever characters it holds.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::launch {

// The window state asked for. Kept for the callers' sake; a desktop program
// chooses its own window state, so nothing is passed on to it.
enum class ShowMode { Hidden, Normal, Minimized, Maximized };

// Results: 32 (and above) is success; below 32 an error code numbered the way
// the system's program loader numbered them.
inline constexpr int kStarted = 32;
inline constexpr int kFileNotFound = 2;   // no such program (also: empty command)
inline constexpr int kPathNotFound = 3;   // a folder part of the program's path is not a folder
inline constexpr int kAccessDenied = 5;   // not executable, or a folder on the way is closed
inline constexpr int kOutOfMemory = 8;    // out of memory or processes; also every other failure
inline constexpr int kBadFormat = 11;     // not a program this system can run

struct WaitOptions {
  // Called about every poll_interval while the program runs: the caller's
  // "process pending events", so its windows stay alive.
  std::function<void()> keep_loop_running;
  // Checked as often; true stops the wait (the program is left running and
  // is reaped in the background when it ends).
  std::function<bool()> terminate_requested;
  std::chrono::milliseconds poll_interval{20};
};

// Splits a command line into words: spaces and tabs separate words, double
// quotes group (and are removed; "" is an empty word), an unclosed quote runs
// to the end, backslashes are plain characters (DOS paths are full of them).
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// Starts the command with extra_args appended as separate arguments and waits
// until it has ended or termination was requested; then returns kStarted. The
// exit status of the program does not matter. Returns an error code below 32
// when it cannot be started. Never leaves a zombie behind. The program gets
// the caller's environment, working folder and standard streams, but none of
// its other open files.
int RunAndWait(std::string_view command_line, const std::vector<std::string>& extra_args = {},
               ShowMode show = ShowMode::Normal, const WaitOptions& options = {});

}  // namespace vantel::launch
