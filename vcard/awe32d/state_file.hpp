#pragma once
// Where the card keeps its settings between runs, and reading and writing
// that file (the format is vcard/core/card_state.hpp).

#include <filesystem>
#include <optional>
#include <string>

#include "vcard/core/card_state.hpp"

namespace vantel::vcard::daemon {

// $XDG_STATE_HOME/awe32/card.state (an absolute XDG_STATE_HOME only, as the
// XDG base directories say), else ~/.local/state/awe32/card.state; nullopt
// when no home folder is known either. Read from the environment on every
// call.
std::optional<std::filesystem::path> DefaultStatePath();

struct StateFileReading {
  enum class Outcome {
    Read,      // `state` holds what the file keeps
    Missing,   // there is no such file (nothing was kept yet)
    Unusable,  // unreadable, damaged, cut short or of another version: `why`
  };
  Outcome outcome = Outcome::Missing;
  std::optional<CardState> state;
  std::string why;  // follows the file's name: "is not a card state file"
};

StateFileReading ReadStateFile(const std::filesystem::path& file);

// Writes the file in one step (complete beside it, then renamed over it),
// creating missing folders on the way for the user alone (mode 0700).
// Throws std::runtime_error saying why it could not; the old file is then
// unchanged.
void WriteStateFile(const std::filesystem::path& file, const CardState& state);

}  // namespace vantel::vcard::daemon
