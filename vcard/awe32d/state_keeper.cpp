/*
 * Decides when changed card settings go to the file. A thread in StateKeeper calls Poll at
 * intervals; Poll watches the card's change count and hands a finished burst to Save. Stop joins
 * that thread before it calls Flush, so within StateKeeper the saver is never used by two threads
 * at once and needs no lock.
 */
#include "vcard/awe32d/state_keeper.hpp"

#include <exception>

#include "vcard/awe32d/state_file.hpp"

namespace vantel::vcard::daemon {

StateSaver::StateSaver(const Card& card, WriteFunction write, SayFunction say, std::optional<CardState> in_file,
                       StateTiming timing)
    : card_(card),
      write_(std::move(write)),
      say_(std::move(say)),
      in_file_(std::move(in_file)),
      timing_(timing),
      saved_changes_(card.KeptStateChanges()),
      seen_changes_(saved_changes_) {}

void StateSaver::Poll(std::chrono::steady_clock::time_point now) {
  const std::uint64_t changes = card_.KeptStateChanges();
  if (changes != seen_changes_) {
    seen_changes_ = changes;
    last_change_ = now;
    if (!burst_) burst_began_ = now;
    burst_ = true;
  }
  // With the default timing, a burst last seen changing at 0.9 s is saved at about 1.9 s; one that
  // keeps changing is saved about 5 s after it began.
  if (burst_ && (now - last_change_ >= timing_.quiet || now - burst_began_ >= timing_.longest)) {
    burst_ = false;
    Save(changes);
  }
}

void StateSaver::Flush() {
  burst_ = false;
  const std::uint64_t changes = card_.KeptStateChanges();
  if (changes != saved_changes_) Save(changes);
}

// A failed save leaves saved_changes_ behind, so the next burst or the stop
// tries again.
void StateSaver::Save(std::uint64_t changes) {
  // The count was read before this copy, so a change landing in between is looked at again rather
  // than missed.
  CardState state = card_.KeptState();
  if (in_file_ && *in_file_ == state) {
    saved_changes_ = changes;
    return;
  }
  try {
    write_(state);
  } catch (const std::exception& failure) {
    const std::string text = std::string(failure.what()) + "; the card's settings are not saved";
    if (text != last_failure_) say_(text);
    last_failure_ = text;
    return;
  }
  in_file_ = std::move(state);
  saved_changes_ = changes;
  last_failure_.clear();
}

// thread_ is the last member, so Run starts only once everything it uses is built.
StateKeeper::StateKeeper(const Card& card, std::filesystem::path file, StateSaver::SayFunction say,
                         std::optional<CardState> in_file, StateTiming timing)
    : saver_(
          card, [file = std::move(file)](const CardState& state) { WriteStateFile(file, state); }, std::move(say),
          std::move(in_file), timing),
      timing_(timing),
      thread_([this] { Run(); }) {}

StateKeeper::~StateKeeper() { Stop(); }

void StateKeeper::Stop() {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  saver_.Flush();
}

void StateKeeper::Run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, timing_.poll, [this] { return stopping_; })) {
    // Unlocked while polling, so Stop can set its flags even during a slow write.
    lock.unlock();
    saver_.Poll(std::chrono::steady_clock::now());
    lock.lock();
  }
}

}  // namespace vantel::vcard::daemon
