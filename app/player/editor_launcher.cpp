/*
 * Starts an external editor through a replaceable runner and returns its result; the default
 * runner processes Qt events while it waits.
 */
#include "app/player/editor_launcher.hpp"

#include <QCoreApplication>

namespace vantel::player {

RunAndWaitLauncher::RunAndWaitLauncher()
    : runner_([](std::string_view command_line, launch::ShowMode show, const std::vector<std::string>& extra_args) {
        launch::WaitOptions options;
        // Each round of event processing is limited to about 10 ms, so that control returns to the
        // wait.
        options.keep_loop_running = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
        return launch::RunAndWait(command_line, extra_args, show, options);
      }) {}

int RunAndWaitLauncher::RunAndWait(std::string_view command, const std::filesystem::path& native_file) {
  return runner_(command, launch::ShowMode::Normal, {native_file.string()});
}

}  // namespace vantel::player
