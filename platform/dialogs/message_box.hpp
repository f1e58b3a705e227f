#pragma once
// The message-box service. Every message box of the system goes through it:
// the program installs a Qt implementation, the driver host and the daemon a
// console one, tests a scripted one, so no test ever blocks on a dialog.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vantel::dialogs {

enum class MessageKind { Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

// The answers keep the system's numbers: Yes is 6.
enum class Answer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct Message {
  std::string text;     // 8-bit text in the system's character set (Windows-1252)
  std::string caption;  // empty: the program's own caption
  MessageKind kind = MessageKind::Information;
  Buttons buttons = Buttons::Ok;
  std::uint16_t owner = 0;  // window handle of the owner, 0 for none
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the message and returns the user's answer. May be called from any
  // thread that is allowed to wait (never from interrupt-time paths).
  virtual Answer Show(const Message& message) = 0;
};

// Prints one line to standard error (as UTF-8) and answers the first button
// without waiting; questions show the answer they got.
class ConsoleMessageBox final : public MessageBoxService {
 public:
  Answer Show(const Message& message) override;
};

// For tests: records every message and answers from a script; an empty script
// answers the first button. Not synchronised: use it from one thread.
class ScriptedMessageBox final : public MessageBoxService {
 public:
  void Answer(dialogs::Answer next) { script_.push_back(next); }
  dialogs::Answer Show(const Message& message) override;
  const std::vector<Message>& Shown() const { return shown_; }
  void Clear() { shown_.clear(); script_.clear(); }

 private:
  std::deque<dialogs::Answer> script_;
  std::vector<Message> shown_;
};

// The process-wide service used by code that has no owner to ask (the
// manager bridge, the driver). Starts as a ConsoleMessageBox. Setting nullptr
// goes back to it. The caller keeps the object alive while it is installed.
// Both may be called from any thread.
MessageBoxService& Current();
void SetCurrent(MessageBoxService* service);

// The first button's answer for a set of buttons.
dialogs::Answer FirstButton(Buttons buttons);

}  // namespace vantel::dialogs
