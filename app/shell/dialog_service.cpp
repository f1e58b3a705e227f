#include "app/shell/dialog_service.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "platform/text/cp1252.hpp"

namespace vantel::shell {

namespace {

std::atomic<bool> user_is_asked{true};

QString FromCp1252(std::string_view text) {
  QString converted = QString::fromStdString(text::Cp1252ToUtf8(text));
  converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  converted.replace(QChar('\r'), QChar('\n'));
  return converted;
}

QMessageBox::Icon IconFor(dialogs::MessageKind kind) {
  switch (kind) {
    case dialogs::MessageKind::Information: return QMessageBox::Information;
    case dialogs::MessageKind::Warning: return QMessageBox::Warning;
    case dialogs::MessageKind::Error: return QMessageBox::Critical;
    case dialogs::MessageKind::Confirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsFor(dialogs::Buttons buttons) {
  switch (buttons) {
    case dialogs::Buttons::Ok: return QMessageBox::Ok;
    case dialogs::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case dialogs::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case dialogs::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

// What closing the box by its close button or Escape answers.
dialogs::Answer WayOut(dialogs::Buttons buttons) {
  return buttons == dialogs::Buttons::Ok ? dialogs::Answer::Ok
         : buttons == dialogs::Buttons::YesNo ? dialogs::Answer::No
                                              : dialogs::Answer::Cancel;
}

dialogs::Answer AnswerFor(int button, dialogs::Buttons buttons) {
  switch (button) {
    case QMessageBox::Ok: return dialogs::Answer::Ok;
    case QMessageBox::Yes: return dialogs::Answer::Yes;
    case QMessageBox::No: return dialogs::Answer::No;
    case QMessageBox::Cancel: return dialogs::Answer::Cancel;
    default: break;
  }
  return WayOut(buttons);
}

// The message is not lost when nobody is asked: it stays in the log.
dialogs::Answer AnswerUnasked(const dialogs::Message& message) {
  const QByteArray line = QStringLiteral("vantel: %1\n").arg(FromCp1252(message.text)).toLocal8Bit();
  std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
  std::fflush(stderr);
  return WayOut(message.buttons);
}

dialogs::Answer ShowOnGuiThread(const dialogs::Message& message) {
  // Checked here as well: the request may have come while the caller
  // waited for the GUI thread.
  if (!UserIsAsked()) return AnswerUnasked(message);
  QMessageBox box(IconFor(message.kind),
                  message.caption.empty() ? QApplication::applicationDisplayName() : FromCp1252(message.caption),
                  FromCp1252(message.text), ButtonsFor(message.buttons), QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  return AnswerFor(box.exec(), message.buttons);
}

}  // namespace

void StopAskingTheUser() { user_is_asked.store(false); }
bool UserIsAsked() { return user_is_asked.load(); }

dialogs::Answer QtMessageBox::Show(const dialogs::Message& message) {
  if (!UserIsAsked()) return AnswerUnasked(message);
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return dialogs::FirstButton(message.buttons);
  if (QThread::currentThread() == application->thread()) return ShowOnGuiThread(message);
  dialogs::Answer answer = dialogs::FirstButton(message.buttons);
  QMetaObject::invokeMethod(
      application, [&] { answer = ShowOnGuiThread(message); }, Qt::BlockingQueuedConnection);
  return answer;
}

dialogs::Answer DialogService::Show(std::string_view text, dialogs::MessageKind kind, dialogs::Buttons buttons) {
  dialogs::Message message;
  message.text = std::string(text);
  message.kind = kind;
  message.buttons = buttons;
  return presenter_.Show(message);
}

dialogs::Answer DialogService::MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                                   dialogs::Buttons buttons) {
  Suspension suspended(*this);
  return Show(text, kind, buttons);
}

int DialogService::RunModal(QDialog& dialog) {
  if (!UserIsAsked()) return QDialog::Rejected;
  Suspension suspended(*this);
  return dialog.exec();
}

void DialogService::RestoreCapture(bool was_capturing) {
  flags_.capture_keys = capture_checked_ ? capture_checked_() : was_capturing;
}

DialogService::Suspension::Suspension(DialogService& service)
    : service_(service), was_capturing_(service.flags_.capture_keys) {
  service_.flags_.capture_keys = false;
}

DialogService::Suspension::~Suspension() { service_.RestoreCapture(was_capturing_); }

}  // namespace vantel::shell
