#include "app/shell/program.hpp"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/dialog_service.hpp"
#include "app/shell/glyphs.hpp"
#include "app/shell/keyboard/keyboard_engine.hpp"
#include "app/shell/lifecycle/command_line.hpp"
#include "app/shell/lifecycle/home_folder.hpp"
#include "app/shell/lifecycle/shell_engine.hpp"
#include "app/shell/run_and_wait.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/splash_screen.hpp"
#include "app/shell/termination_watcher.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/module/module.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"

namespace vantel::shell {

namespace {

// The toolkit's own arguments, with the program name first.
class ToolkitArguments {
 public:
  ToolkitArguments(const char* program, const std::vector<std::string>& arguments)
      : strings_{program} {
    strings_.insert(strings_.end(), arguments.begin(), arguments.end());
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    count_ = int(strings_.size());
  }
  int& Count() { return count_; }
  char** Values() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
  int count_ = 0;
};

void FatalError(const QString& text) {
  std::fprintf(stderr, "vantel: %s\n", text.toLocal8Bit().constData());
  if (UserIsAsked()) QMessageBox::critical(nullptr, QStringLiteral("Vantel"), text);
}

// Windows of later pages, created after the main window in this order: the
// name dialog TfrmEfx, the SoundFont information window TfrmSBK, the NRPN
// chooser TfrmNRPNs, the Virtual SoundFont window TfrmVSF and the
// PlayScript editor TDlgPlay. Each joins with its page.
void CreateSecondaryWindows(TfrmPiano& main_window) { (void)main_window; }

// Ends every modal dialog that is open, innermost first, with its way out
// (Cancel, No), so that the event loops they run return.
void EndModalDialogs() {
  while (QWidget* modal = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr) {
      modal->close();
      break;
    }
    dialog->done(QDialog::Rejected);
    if (QApplication::activeModalWidget() == modal) break;  // it would not go
  }
}

}  // namespace

int RunVantel(int argc, char** argv, const ProgramOptions& options) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  char working[4096];
  const std::string working_folder = ::getcwd(working, sizeof working) ? working : "/";
  const lifecycle::CommandLine line = lifecycle::ParseCommandLine(arguments, working_folder);
  switch (line.action) {
    case lifecycle::CommandLine::Action::Help:
      std::fputs(lifecycle::HelpText("vantel").c_str(), stdout);
      return EXIT_SUCCESS;
    case lifecycle::CommandLine::Action::Version:
      std::fputs(lifecycle::VersionText().c_str(), stdout);
      return EXIT_SUCCESS;
    case lifecycle::CommandLine::Action::Error:
      std::fprintf(stderr, "vantel: %s (try vantel --help)\n", line.error.c_str());
      return 2;
    case lifecycle::CommandLine::Action::Run: break;
  }
  // Before anything reads the home folder.
  if (line.home) ::setenv("VANTEL_HOME", line.home->c_str(), 1);

  ToolkitArguments toolkit(argv[0], line.remaining);
  QApplication application(toolkit.Count(), toolkit.Values());
  QApplication::setApplicationName(QStringLiteral("vantel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vantel"));
  QGuiApplication::setDesktopFileName(QStringLiteral("vantel"));
  QApplication::setWindowIcon(ProgramIcon());

  // A termination signal may come at any time, even while a start-up
  // message waits for an answer: the dialogs are ended, none opens after
  // them (start-up messages come one after another), and the main window
  // closes (runs its shutdown) as soon as the loops have unwound.
  TerminationWatcher termination;
  TfrmPiano* closing_window = nullptr;
  QObject::connect(&termination, &TerminationWatcher::TerminationRequested, &application, [&closing_window] {
    RequestTermination();
    StopAskingTheUser();
    EndModalDialogs();
    QTimer::singleShot(0, [&closing_window] {
      if (closing_window != nullptr) closing_window->close();
    });
  });
  // Program entry: one running copy per home folder.
  QString home;
  try {
    home = QString::fromStdString(fs::HomeFolder().string());
  } catch (const fs::PathError& error) {
    FatalError(QString::fromUtf8(error.what()));
    return EXIT_FAILURE;
  }
  std::unique_ptr<SingleInstance> instance;
  QString folder_error;
  const QString runtime_folder = SingleInstance::RuntimeFolder(&folder_error);
  if (runtime_folder.isEmpty()) {
    std::fprintf(stderr, "vantel: cannot keep to one running copy: %s\n", folder_error.toLocal8Bit().constData());
  } else {
    instance = std::make_unique<SingleInstance>(runtime_folder, SingleInstance::KeyForHome(home));
    if (instance->GetRole() == SingleInstance::Role::Second) {
      if (!instance->Error().isEmpty()) {
        std::fprintf(stderr, "vantel: already running (%s)\n", instance->Error().toLocal8Bit().constData());
      }
      return EXIT_SUCCESS;
    }
  }

  const lifecycle::HomePreparation prepared = lifecycle::PrepareHomeFolder(lifecycle::DeliveredDataFolders(
      QCoreApplication::applicationFilePath().toStdString(), options.install_data_folder));
  if (prepared.outcome == lifecycle::HomePreparation::Outcome::Failed) {
    FatalError(QString::fromUtf8(prepared.error.c_str()));
    return EXIT_FAILURE;
  }

  // Taking a picture for the documentation, nobody is there to answer a
  // box: messages go to standard error and take their first button.
  QtMessageBox message_boxes;
  dialogs::ConsoleMessageBox console_messages;
  dialogs::MessageBoxService& messages =
      line.screenshot ? static_cast<dialogs::MessageBoxService&>(console_messages) : message_boxes;
  const CurrentMessageService bridge_messages(messages);
  QtFileDialog file_dialogs(messages);
  keyboard::NoteviaKeyboardEngine keyboard_engine;
  lifecycle::NoteviaShellEngine engine;
  // The card's ports are reached through the virtual card unless
  // VANTEL_PORTIO names another backend.
  vcard::RegisterVirtualCardPortIo();

  std::unique_ptr<TfrmPiano> main_window;
  {
    TSplashScreen splash;
    splash.ShowNow();
    // The existence test: nothing of the manager is loaded or run here.
    const bool manager_present = module::FindLibrary("AWEMAN.DLL").has_value();
    if (!manager_present) splash.ShowNotAWE32();
    try {
      main_window = std::make_unique<TfrmPiano>(ShellServices{keyboard_engine, engine, messages, file_dialogs},
                                                manager_present, &splash);
    } catch (const std::exception& error) {
      FatalError(QString::fromUtf8(error.what()));
      return EXIT_FAILURE;
    }
    CreateSecondaryWindows(*main_window);
  }
  TfrmPiano& window = *main_window;
  if (TerminationRequested()) {  // told to end while starting
    window.FormDestroy();
    return EXIT_SUCCESS;
  }
  closing_window = &window;
  if (instance) QObject::connect(instance.get(), &SingleInstance::ActivationRequested, &window, &TfrmPiano::BringToFront);
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.SaveSettingsNow(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &window, [&window] { window.FormDestroy(); });
  window.show();
  if (line.play) {
    // Once the window has shown (its first showing opens the MIDI inputs),
    // as if the user had opened the script in the player and pressed Play.
    QTimer::singleShot(0, &window, [&window, script = *line.play] {
      if (window.Player() == nullptr) {
        std::fprintf(stderr, "vantel: cannot run %s: the card manager is not there (reduced mode)\n",
                     script.c_str());
        return;
      }
      if (!window.RunPlayScript(script)) std::fprintf(stderr, "vantel: cannot run %s\n", script.c_str());
    });
  }
  int screenshot_failed = 0;
  if (line.screenshot) {
    // Once the window has been laid out and painted.
    QTimer::singleShot(1000, &window, [&window, &screenshot_failed, file = QString::fromStdString(*line.screenshot)] {
      if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "vantel: cannot save the picture to %s\n", file.toLocal8Bit().constData());
        screenshot_failed = 1;
      }
      window.close();
    });
  }
  const int code = QApplication::exec();
  closing_window = nullptr;
  main_window.reset();
  return code != 0 ? code : screenshot_failed;
}

}  // namespace vantel::shell
