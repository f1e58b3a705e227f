#include "platform/dialogs/message_box.hpp"

#include <atomic>
#include <cstdio>
#include <string_view>

#include "platform/text/cp1252.hpp"

namespace vantel::dialogs {
namespace {

const char* KindLabel(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information: return "information";
    case MessageKind::Warning: return "warning";
    case MessageKind::Error: return "error";
    case MessageKind::Confirmation: return "question";
  }
  return "message";
}

const char* AnswerLabel(dialogs::Answer answer) {
  switch (answer) {
    case dialogs::Answer::Ok: return "OK";
    case dialogs::Answer::Cancel: return "Cancel";
    case dialogs::Answer::Yes: return "Yes";
    case dialogs::Answer::No: return "No";
  }
  return "?";
}

std::atomic<MessageBoxService*> installed{nullptr};

}  // namespace

dialogs::Answer FirstButton(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel: return dialogs::Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return dialogs::Answer::Yes;
  }
  return dialogs::Answer::Ok;
}

// Message texts break their lines with CR or CR LF, as the system's message
// boxes do; a terminal would go back over the line on a bare CR.
static std::string ConsoleLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  return lines;
}

dialogs::Answer ConsoleMessageBox::Show(const Message& message) {
  const dialogs::Answer answer = FirstButton(message.buttons);
  std::string line = message.caption.empty() ? std::string("Vantel") : text::Cp1252ToUtf8(message.caption);
  line += ": ";
  line += KindLabel(message.kind);
  line += ": ";
  line += ConsoleLines(text::Cp1252ToUtf8(message.text));
  if (message.buttons != Buttons::Ok) {
    // Nobody can answer on a console; say which answer the caller got.
    line += " [answered ";
    line += AnswerLabel(answer);
    line += "]";
  }
  line += '\n';
  // One write, so lines from several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return answer;
}

dialogs::Answer ScriptedMessageBox::Show(const Message& message) {
  shown_.push_back(message);
  if (script_.empty()) return FirstButton(message.buttons);
  const dialogs::Answer next = script_.front();
  script_.pop_front();
  return next;
}

MessageBoxService& Current() {
  static ConsoleMessageBox console;
  MessageBoxService* service = installed.load(std::memory_order_acquire);
  return service != nullptr ? *service : console;
}

void SetCurrent(MessageBoxService* service) { installed.store(service, std::memory_order_release); }

}  // namespace vantel::dialogs
