#pragma once
// Keeps the card's state file up to date: a burst of register writes is
// saved once, when the card has been quiet for a second after it (or, while
// writes keep coming, every few seconds), and whatever is unsaved when the
// card stops is saved then. The file is written only when the card's state
// differs from what the file is known to hold, so a card that was started
// and stopped without a change (after a damaged file, or with --no-restore)
// leaves the file alone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vcard/core/card.hpp"

namespace vantel::vcard::daemon {

struct StateTiming {
  std::chrono::milliseconds quiet{1000};    // no change for this long: save
  std::chrono::milliseconds longest{5000};  // changes for this long without a pause: save anyway
  std::chrono::milliseconds poll{100};      // how often the keeper looks for changes
};

// The decisions, without a thread or a clock of its own: the owner calls
// Poll as time goes on and Flush at the end.
class StateSaver {
 public:
  // Writes the state (throws std::runtime_error when it cannot).
  using WriteFunction = std::function<void(const CardState&)>;
  // Says a line to the user.
  using SayFunction = std::function<void(const std::string&)>;

  // `in_file`: what the file holds, when known (it was just restored from).
  StateSaver(const Card& card, WriteFunction write, SayFunction say, std::optional<CardState> in_file,
             StateTiming timing = {});

  void Poll(std::chrono::steady_clock::time_point now);
  // Saves what has changed since the last save, if anything.
  void Flush();

 private:
  void Save(std::uint64_t changes);

  const Card& card_;
  WriteFunction write_;
  SayFunction say_;
  std::optional<CardState> in_file_;
  StateTiming timing_;
  std::uint64_t saved_changes_;  // the change count the file is up to date with
  std::uint64_t seen_changes_;
  bool burst_ = false;  // changes not yet saved
  std::chrono::steady_clock::time_point burst_began_;
  std::chrono::steady_clock::time_point last_change_;
  std::string last_failure_;  // said once until a save succeeds again
};

// A StateSaver on a thread of its own, polling the steady clock.
class StateKeeper {
 public:
  StateKeeper(const Card& card, std::filesystem::path file, StateSaver::SayFunction say,
              std::optional<CardState> in_file, StateTiming timing = {});
  // Stops and saves, as Stop does.
  ~StateKeeper();
  StateKeeper(const StateKeeper&) = delete;
  StateKeeper& operator=(const StateKeeper&) = delete;

  // Ends the thread and saves what is unsaved. Call it once nothing can
  // change the card any more.
  void Stop();

 private:
  void Run();

  StateSaver saver_;
  StateTiming timing_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace vantel::vcard::daemon
