/*
 * Puts messages, file requests and modal dialogs in front of the user, with PC-key capture
 * switched off around those that need it. DialogService keeps the capture flag and the count of
 * nested suspensions, and hands the showing to a message presenter and a file dialog service. The
 * Qt versions of those two move the request to the GUI thread when called from another one, and
 * wait there for the result. A process-wide flag is tested before each of these steps; once it is
 * cleared, messages are logged and answered by their way out, and dialogs count as cancelled.
 */
#include "app/shell/dialog_service.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::shell {

namespace {

// Atomic because callers on other threads read it as well as the GUI thread. Nothing here sets it
// back to true.
std::atomic<bool> user_is_asked{true};

// The pair is replaced before the lone carriage return; in the other order "\r\n" would become two
// line breaks. "a\r\nb\rc" thus gives three lines.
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

// A result that is none of the four buttons counts as closing the box, so a Yes/No question then
// yields No.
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
  // Converted to the locale's encoding, since standard error takes bytes rather than Qt strings.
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
  // Without this Qt guesses the format, and a message containing something like a tag could be
  // shown as rich text.
  box.setTextFormat(Qt::PlainText);
  return AnswerFor(box.exec(), message.buttons);
}

// A DOS mask as a Qt name filter pattern that matches without regard to
// case; "*.*" takes names without an extension as well.
QString CaseBlindPattern(const std::string& mask) {
  if (mask == "*.*") return QStringLiteral("*");
  QString pattern;
  // Each letter with two cases becomes a bracket pair, so "*.sbk" gives "*.[sS][bB][kK]". Digits,
  // dots and wildcards are copied unchanged.
  for (const QChar c : FromCp1252(mask)) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// "SoundFont banks (*.[sS][bB][kK] *.[sS][fF]2)"; the dialog shows only the
// description.
QStringList NameFilters(const std::string& filter) {
  QStringList filters;
  for (const dialogs::FileFilter& one : dialogs::ParseFileFilter(filter)) {
    QStringList patterns;
    QStringList masks;
    for (const std::string& mask : one.masks) {
      patterns << CaseBlindPattern(mask);
      masks << FromCp1252(mask);
    }
    // A filter without a description shows its masks instead, as in "*.mid;*.syx".
    const QString description = one.description.empty() ? masks.join(QLatin1Char(';')) : FromCp1252(one.description);
    // The two-argument arg() fills both places at once, so a "%2" inside a description stays plain
    // text.
    filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

// Gives an empty string for an empty folder, one without a native path, or one that is not a
// directory; the caller then leaves the dialog's starting folder alone.
QString NativeFolderOf(const std::string& dos_folder) {
  if (dos_folder.empty()) return {};
  try {
    const std::filesystem::path native = fs::ToNative(dos_folder);
    std::error_code ec;
    return std::filesystem::is_directory(native, ec) ? QFile::decodeName(native.c_str()) : QString();
  } catch (const fs::PathError&) {
    return {};
  }
}

QString SuffixOf(const std::string& default_extension) {
  QString suffix = FromCp1252(default_extension).trimmed();
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  return suffix;
}

// Must run on the GUI thread. The flag is tested again because it may have been cleared while the
// request waited in the queue.
std::optional<std::string> ChooseOnGuiThread(const dialogs::FileRequest& request,
                                             dialogs::MessageBoxService& messages) {
  if (!UserIsAsked()) return std::nullopt;
  const bool save = request.mode == dialogs::FileDialogMode::Save;
  QFileDialog dialog(QApplication::activeWindow(), FromCp1252(request.title));
  // Options come first, as Qt wants them set before the other properties. Qt's own overwrite
  // question is off because ChooseFile asks it later, once the default extension has been added.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                    QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (const QStringList filters = NameFilters(request.filter); !filters.isEmpty()) dialog.setNameFilters(filters);
  if (save) dialog.setDefaultSuffix(SuffixOf(request.default_extension));
  // The folder is set before the file name, so that a bare name is selected inside that folder.
  if (const QString folder = NativeFolderOf(request.folder); !folder.isEmpty()) dialog.setDirectory(folder);
  if (!request.file_name.empty()) dialog.selectFile(FromCp1252(request.file_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;

  const std::filesystem::path native(QFile::encodeName(dialog.selectedFiles().front()).toStdString());
  try {
    return fs::ToDos(native);
  } catch (const fs::PathError& error) {
    // The exception text is converted to Windows-1252 because message texts are in that code page;
    // characters it lacks are lost.
    dialogs::Message message;
    message.text = "Cannot use this file: " + text::Utf8ToCp1252Lossy(error.what()) + ".";
    message.kind = dialogs::MessageKind::Error;
    messages.Show(message);
    return std::nullopt;
  }
}

bool DosFileExists(const std::string& dos_path) {
  try {
    std::error_code ec;
    return std::filesystem::exists(fs::ToNative(dos_path), ec);
  } catch (const fs::PathError&) {
    return false;  // names no file; whoever writes it will say why
  }
}

// "C:\SYX" and "REVERB.SYX" of "C:\SYX\REVERB.SYX".
std::pair<std::string, std::string> FolderAndName(const std::string& dos_path) {
  // The separator stays with the folder: "C:\A.SYX" splits into "C:\" and "A.SYX". A bare "C:"
  // would mean the drive's current directory in DOS. A name without a separator gets an empty
  // folder.
  const std::size_t separator = dos_path.find_last_of("\\/:");
  if (separator == std::string::npos) return {std::string(), dos_path};
  return {dos_path.substr(0, separator + 1), dos_path.substr(separator + 1)};
}

}  // namespace

std::optional<std::string> QtFileDialog::Choose(const dialogs::FileRequest& request) {
  if (!UserIsAsked()) return std::nullopt;
  QCoreApplication* application = QCoreApplication::instance();
  // File dialogs are widgets and need a QApplication; with a plain QCoreApplication, or no
  // application at all, the request counts as cancelled.
  if (qobject_cast<QApplication*>(application) == nullptr) return std::nullopt;
  // On the GUI thread the call is made directly, since a blocking queued call to one's own thread
  // would deadlock.
  if (QThread::currentThread() == application->thread()) return ChooseOnGuiThread(request, messages_);
  std::optional<std::string> chosen;
  // Capturing by reference is sound because the caller stays blocked until the lambda has
  // finished.
  QMetaObject::invokeMethod(
      application, [&] { chosen = ChooseOnGuiThread(request, messages_); }, Qt::BlockingQueuedConnection);
  return chosen;
}

// Closes nothing by itself: a box that is already open stays until it is answered.
void StopAskingTheUser() { user_is_asked.store(false); }
bool UserIsAsked() { return user_is_asked.load(); }

dialogs::Answer QtMessageBox::Show(const dialogs::Message& message) {
  if (!UserIsAsked()) return AnswerUnasked(message);
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return dialogs::FirstButton(message.buttons);
  if (QThread::currentThread() == application->thread()) return ShowOnGuiThread(message);
  // This first button stands as the answer if the call cannot be delivered to the GUI thread.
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

// Repeats the dialog until a file is settled or the user cancels. Its own suspension spans all
// rounds, so capture does not come back between the dialog and the overwrite question.
std::optional<std::string> DialogService::ChooseFile(const dialogs::FileRequest& request) {
  if (!UserIsAsked()) return std::nullopt;
  Suspension suspended(*this);
  dialogs::FileRequest asked = request;
  while (UserIsAsked()) {
    const std::optional<std::string> chosen = files_.Choose(asked);
    if (!chosen || request.mode == dialogs::FileDialogMode::Open) return chosen;
    // The extension goes on before the existence test, so that the question concerns the file that
    // will be written: "REVERB" with extension "SYX" is checked as "REVERB.SYX".
    std::string path = dialogs::WithDefaultExtension(*chosen, request.default_extension);
    if (!request.overwrite_prompt || !DosFileExists(path)) return path;
    // If asking stops at this point, the question is answered No by its way out, the loop ends,
    // and the existing file is not handed back for writing.
    if (MessageBoxNoCapture(dialogs::OverwriteQuestion(path), dialogs::MessageKind::Confirmation,
                            dialogs::Buttons::YesNo) == dialogs::Answer::Yes) {
      return path;
    }
    // Changes the copy, leaving the caller's request as it was; the next round opens on the
    // refused file.
    std::tie(asked.folder, asked.file_name) = FolderAndName(path);
  }
  return std::nullopt;
}

int DialogService::RunModal(QDialog& dialog) {
  if (!UserIsAsked()) return QDialog::Rejected;
  Suspension suspended(*this);
  return dialog.exec();
}

int DialogService::RunModalCapturing(QDialog& dialog) {
  if (!UserIsAsked()) return QDialog::Rejected;
  return dialog.exec();
}

// Once a check box reader is set, the box's state at this moment wins over the saved value, so a
// change made during the suspension takes effect.
void DialogService::RestoreCapture(bool was_capturing) {
  flags_.capture_keys = capture_checked_ ? capture_checked_() : was_capturing;
}

DialogService::Suspension::Suspension(DialogService& service) : service_(service) {
  // Just the outermost suspension saves the flag; a nested one would read the false already stored
  // and lose the real value.
  if (service_.suspensions_++ == 0) service_.was_capturing_ = service_.flags_.capture_keys;
  service_.flags_.capture_keys = false;
}

DialogService::Suspension::~Suspension() {
  // With a question inside a dialog the count runs 1, 2, 1, 0, and capture returns at 0.
  if (--service_.suspensions_ == 0) service_.RestoreCapture(service_.was_capturing_);
}

}  // namespace vantel::shell
