#pragma once

// The external SoundFont and wave editors, started with launch::RunAndWait:
// the configured command is split into the program and its own arguments
// without a shell, and the file's native path follows as one argument of
// its own. While the editor runs the program's Qt events go on being
// processed, so its windows stay alive.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/player/player_ports.hpp"
#include "platform/launch/launch.hpp"

namespace vantel::player {

class RunAndWaitLauncher final : public EditorLauncher {
 public:
  // What starts the program and waits: by default launch::RunAndWait with
  // the Qt events processed; the main window passes its own (which also
  // puts off closing while an editor runs and ends the wait when the
  // program is told to end).
  using Runner = std::function<int(std::string_view command_line, launch::ShowMode show,
                                   const std::vector<std::string>& extra_args)>;
  RunAndWaitLauncher();
  explicit RunAndWaitLauncher(Runner runner) : runner_(std::move(runner)) {}

  int RunAndWait(std::string_view command, const std::filesystem::path& native_file) override;

 private:
  Runner runner_;
};

}  // namespace vantel::player
