#pragma once

// The dialogs service of the program: every message box, question and modal
// dialog of the program's own windows is shown through it, so that PC-key
// capture is suspended in exactly one place while the user types into a
// dialog. What actually shows a message is a dialogs::MessageBoxService: the
// Qt one below in the program, a scripted one in tests.

#include <QDialog>
#include <functional>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"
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
  DialogService(dialogs::MessageBoxService& presenter, keyboard::ApplicationFlags& flags)
      : presenter_(presenter), flags_(flags) {}

  void SetCaptureCheckBox(std::function<bool()> capture_checked) { capture_checked_ = std::move(capture_checked); }

  dialogs::MessageBoxService& Presenter() { return presenter_; }

  // A message shown with capture left as it is (start-up messages, the
  // output device errors, the clear-all question of the CC table).
  dialogs::Answer Show(std::string_view text, dialogs::MessageKind kind,
                       dialogs::Buttons buttons = dialogs::Buttons::Ok);

  // MessageBoxNoCapture: capture off while the message is shown, then back
  // to the check box. Answer Yes is 6.
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons = dialogs::Buttons::Ok);

  // A modal dialog of the program, with capture suspended while it is open;
  // QDialog::Rejected without opening it once the user is no longer asked.
  int RunModal(QDialog& dialog);

  // Capture suspended for the lifetime of the object (for dialogs that are
  // not QDialogs, such as file dialogs shown by later pages).
  class Suspension {
   public:
    explicit Suspension(DialogService& service);
    ~Suspension();
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

   private:
    DialogService& service_;
    bool was_capturing_;
  };

 private:
  void RestoreCapture(bool was_capturing);

  dialogs::MessageBoxService& presenter_;
  keyboard::ApplicationFlags& flags_;
  std::function<bool()> capture_checked_;
};

}  // namespace vantel::shell
