#pragma once

// The dialogs service of the program: every message box, question and modal
// dialog of the program's own windows is shown through it, so that PC-key
// capture is suspended in exactly one place while the user types into a
// dialog. What actually shows a message is a dialogs::MessageBoxService, and
// a file dialog a dialogs::FileDialogService: the Qt ones below in the
// program, scripted ones in tests.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::shell {

// Once the program has been told to end from outside (a termination
// signal), nobody may be there to answer, and a box that waited would hold
// up the shutdown: from then on every message goes to standard error and
// takes the box's way out (OK, No or Cancel, as when the box is closed), and
// no modal dialog opens. Callable from any thread; there is no way back.
void StopAskingTheUser();
bool UserIsAsked();

// Qt message boxes. Callable from any thread that may wait: off the GUI
// thread the box is shown on the GUI thread and the caller waits for the
// answer. Windows-1252 text; carriage returns separate lines.
class QtMessageBox final : public dialogs::MessageBoxService {
 public:
  dialogs::Answer Show(const dialogs::Message& message) override;
};

// Qt file dialogs (Qt's own, the same on every desktop, with masks that
// match without regard to case as DOS masks do). Starts in the native folder
// of the request's DOS folder and answers the chosen file in DOS form; a
// file that has no DOS name is refused with an error message through
// `messages`. Asks no overwrite question (DialogService::ChooseFile does).
// Callable from any thread that may wait, like QtMessageBox; nullopt without
// opening once the user is no longer asked.
class QtFileDialog final : public dialogs::FileDialogService {
 public:
  explicit QtFileDialog(dialogs::MessageBoxService& messages) : messages_(messages) {}
  std::optional<std::string> Choose(const dialogs::FileRequest& request) override;

 private:
  dialogs::MessageBoxService& messages_;
};

// Installs a message service as the process-wide one (the manager bridge's
// own error boxes go there) for its lifetime.
class CurrentMessageService {
 public:
  explicit CurrentMessageService(dialogs::MessageBoxService& service) { dialogs::SetCurrent(&service); }
  ~CurrentMessageService() { dialogs::SetCurrent(nullptr); }
  CurrentMessageService(const CurrentMessageService&) = delete;
  CurrentMessageService& operator=(const CurrentMessageService&) = delete;
};

class DialogService {
 public:
  // `flags` holds CaptureKeys; `capture_checked` reads the "capture PC &keys"
  // check box, whose state capture returns to after a dialog. Until one is
  // given, capture returns to what it was.
  DialogService(dialogs::MessageBoxService& presenter, dialogs::FileDialogService& files,
                keyboard::ApplicationFlags& flags)
      : presenter_(presenter), files_(files), flags_(flags) {}

  void SetCaptureCheckBox(std::function<bool()> capture_checked) { capture_checked_ = std::move(capture_checked); }

  dialogs::MessageBoxService& Presenter() { return presenter_; }
  dialogs::FileDialogService& Files() { return files_; }

  // A message shown with capture left as it is (start-up messages, the
  // output device errors, the clear-all question of the CC table).
  dialogs::Answer Show(std::string_view text, dialogs::MessageKind kind,
                       dialogs::Buttons buttons = dialogs::Buttons::Ok);

  // MessageBoxNoCapture: capture off while the message is shown, then back
  // to the check box. Answer Yes is 6.
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons = dialogs::Buttons::Ok);

  // An open or save dialog, with capture suspended while it is open: the
  // chosen file as an absolute DOS path, nullopt when the user cancelled
  // (and without opening once the user is no longer asked). A save request
  // gets its default extension, and with overwrite_prompt an existing file
  // is replaced only after the question OverwriteQuestion answered Yes; No
  // shows the dialog again, on the chosen file.
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request);

  // A modal dialog of the program, with capture suspended while it is open;
  // QDialog::Rejected without opening it once the user is no longer asked.
  int RunModal(QDialog& dialog);
  // The same with capture left as it is: the NRPN chooser, the CC-to-NRPN
  // table and the pattern recorder keep playing the PC keys typed into them.
  int RunModalCapturing(QDialog& dialog);

  // Capture suspended for the lifetime of the object (for windows that are
  // not QDialogs). Suspensions nest: a question asked from inside a dialog
  // leaves capture off until the dialog itself closes.
  class Suspension {
   public:
    explicit Suspension(DialogService& service);
    ~Suspension();
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

   private:
    DialogService& service_;
  };

 private:
  void RestoreCapture(bool was_capturing);

  dialogs::MessageBoxService& presenter_;
  dialogs::FileDialogService& files_;
  keyboard::ApplicationFlags& flags_;
  std::function<bool()> capture_checked_;
  int suspensions_ = 0;
  bool was_capturing_ = false;  // when the outermost suspension began
};

}  // namespace vantel::shell
