#pragma once
// Starting the card program when no card answers, the way a driver loads on
// first use: found beside the caller (its ../bin or its own folder) or along
// PATH, started without a shell, detached (its own session, not the caller's
// child, standard streams on /dev/null), then waited for until it answers.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vcard/protocol/client.hpp"

namespace vantel::vcard::protocol {

inline constexpr const char* DaemonProgramName = "awe32d";
inline constexpr std::chrono::milliseconds DaemonStartLimit{3000};

// Where to look for the card program, in order: folder/../bin/awe32d,
// folder/awe32d, then awe32d in each folder of $PATH.
std::vector<std::filesystem::path> DaemonCandidates(const std::filesystem::path& folder);

// Starts the first candidate that can be executed, with `arguments` after
// the program name. Returns the program started; nullopt when none could be
// (`error` then says why for the last one tried).
std::optional<std::filesystem::path> LaunchDaemon(const std::vector<std::filesystem::path>& candidates,
                                                  const std::vector<std::string>& arguments, std::string& error);

// Connects as soon as the card answers at `socket`, trying until `limit` has
// passed. Throws the last CardError when it never answers.
CardConnection WaitForCard(const std::filesystem::path& socket, Role role, std::string_view client,
                           std::chrono::milliseconds limit);

// Connects to the card, starting it from `candidates` when none answers.
// Throws CardError (NotRunning when it could not be started or did not
// answer in time).
CardConnection ConnectOrStartCard(const std::filesystem::path& socket, Role role, std::string_view client,
                                  const std::vector<std::filesystem::path>& candidates);

}  // namespace vantel::vcard::protocol
