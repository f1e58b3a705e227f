#pragma once
// Ends the cards (awe32d) that belong to a test's private folder. A card
// that libaweman starts is detached (nobody's child, its own session), so
// ending the program that caused it leaves it running; a test whose program
// may open the manager keeps one of these guards beside its folder.
//
// A card belongs to the folder when its command line names a path inside it
// (libaweman passes --socket) or when it holds a file inside it open (every
// card holds the lock file beside its socket for as long as it runs). Only
// /proc is read: no connection to the card is needed, so a card that hangs
// or never got as far as answering is found too. Header-only, so tests of
// any folder can use it without linking the card's libraries.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace vantel::vcard::test {

namespace card_cleanup_detail {

inline std::string ReadProcFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder and its canonical form, each ending in '/', so that a prefix
// test matches whole path components only.
inline std::vector<std::string> FolderPrefixes(const std::filesystem::path& folder) {
  std::vector<std::string> prefixes{folder.lexically_normal().string()};
  std::error_code ignored;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ignored);
  if (!canonical.empty()) prefixes.push_back(canonical.string());
  for (std::string& prefix : prefixes) {
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
  }
  return prefixes;
}

inline bool Inside(std::string_view path, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    if (path.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

inline bool BelongsTo(const std::filesystem::path& process, const std::vector<std::string>& prefixes) {
  const std::string command_line = ReadProcFile(process / "cmdline");
  for (std::size_t start = 0; start < command_line.size();) {
    const std::size_t end = command_line.find('\0', start);
    const std::string_view word = std::string_view(command_line).substr(start, end - start);
    if (Inside(word, prefixes)) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::error_code error;
  for (std::filesystem::directory_iterator fd(process / "fd", error), last; !error && fd != last; fd.increment(error)) {
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(fd->path(), unreadable);
    if (!unreadable && Inside(target.native(), prefixes)) return true;
  }
  return false;
}

// Ended, or a zombie (dead; whoever is its parent reaps it).
inline bool Ended(pid_t pid) {
  if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;  // our child after all
  const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  // "pid (name) S ...": the state follows the last parenthesis.
  const std::size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'Z';
}

inline bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace card_cleanup_detail

// The running cards that belong to `folder`.
inline std::vector<pid_t> CardsUnder(const std::filesystem::path& folder) {
  namespace detail = card_cleanup_detail;
  const std::vector<std::string> prefixes = detail::FolderPrefixes(folder);
  std::vector<pid_t> cards;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), last; !error && entry != last;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (detail::ReadProcFile(entry->path() / "comm") != "awe32d\n") continue;
    if (detail::Ended(pid) || !detail::BelongsTo(entry->path(), prefixes)) continue;
    cards.push_back(pid);
  }
  return cards;
}

// SIGTERM (the card's own clean stop), then SIGKILL for one that does not
// end within the limit. Returns how many cards were stopped.
inline std::size_t StopCardsUnder(const std::filesystem::path& folder,
                                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::size_t stopped = 0;
  // Again until none is left: a program ended a moment ago may still have
  // had a card starting.
  for (int round = 0; round < 3; ++round) {
    const std::vector<pid_t> cards = CardsUnder(folder);
    if (cards.empty()) break;
    for (const pid_t pid : cards) ::kill(pid, SIGTERM);
    for (const pid_t pid : cards) {
      if (!card_cleanup_detail::WaitUntilEnded(pid, limit)) {
        ::kill(pid, SIGKILL);
        card_cleanup_detail::WaitUntilEnded(pid, limit);
      }
    }
    stopped += cards.size();
  }
  return stopped;
}

// Stops the folder's cards when it goes. Keep it alive for as long as the
// folder, and let it go before the folder is removed. Made before the
// program that may start a card, it makes this process a subreaper: a card
// detached from a descendant becomes this process's child, so the guard
// reaps it instead of leaving a zombie behind for init.
class CardCleanup {
 public:
  explicit CardCleanup(std::filesystem::path folder) : folder_(std::move(folder)) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~CardCleanup() { StopCardsUnder(folder_); }
  CardCleanup(const CardCleanup&) = delete;
  CardCleanup& operator=(const CardCleanup&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace vantel::vcard::test
