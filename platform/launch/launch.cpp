#include "platform/launch/launch.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace vantel::launch {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

  // The program must not inherit our MIDI ports, the card's socket or our
  // files: everything past the standard streams is closed in the child.
  void CloseAllButStandardStreams() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
  }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    // A fresh program starts with no blocked signals and default handling,
    // whatever this process ignores or blocks.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

int ErrorCode(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM: return kAccessDenied;
    case ENOEXEC: return kBadFormat;
    default: return kOutOfMemory;
  }
}

// Waits for the child on a thread of its own when we stop waiting early, so
// it does not linger as a zombie once it ends.
void ReapLater(pid_t child) {
  try {
    std::thread([child] {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped when this process ends.
  }
}

// True once the child has ended (or was reaped by someone else, as happens
// when SIGCHLD is ignored).
bool HasEnded(pid_t child, bool block) {
  for (;;) {
    const pid_t result = waitpid(child, nullptr, block ? 0 : WNOHANG);
    if (result == child) return true;
    if (result == 0) return false;
    if (errno != EINTR) return true;  // ECHILD: nothing left to wait for
  }
}

void WaitFor(pid_t child, const WaitOptions& options) {
  if (!options.keep_loop_running && !options.terminate_requested) {
    HasEnded(child, true);
    return;
  }
  while (!HasEnded(child, false)) {
    if (options.terminate_requested && options.terminate_requested()) {
      ReapLater(child);
      return;
    }
    if (options.keep_loop_running) options.keep_loop_running();
    std::this_thread::sleep_for(options.poll_interval);
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;  // "" stands for an empty word
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

int RunAndWait(std::string_view command_line, const std::vector<std::string>& extra_args, ShowMode /*show*/,
               const WaitOptions& options) {
  std::vector<std::string> words = SplitCommandLine(command_line);
  if (words.empty() || words.front().empty()) return kFileNotFound;
  words.insert(words.end(), extra_args.begin(), extra_args.end());

  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  actions.CloseAllButStandardStreams();
  SpawnAttributes attributes;
  pid_t child = 0;
  // posix_spawnp reports a failed exec (missing program, no permission) as
  // its result, so nothing half-started is left to clean up.
  const int error = posix_spawnp(&child, argv[0], actions.get(), attributes.get(), argv.data(), environ);
  if (error != 0) return ErrorCode(error);
  WaitFor(child, options);
  return kStarted;
}

}  // namespace vantel::launch
