/*
 * Asks for a variation name in a modal dialog and returns it as Windows-1252 bytes. EfxNameAsker
 * keeps one dialog for all its questions: AskName has Prepare reset it, runs it through the
 * supplied run_modal_, and reads Name only after acceptance. OKBtnClick closes the dialog only for
 * a name that can be stored; otherwise it shows an error and stays open.
 */
#include "app/effects/fx_manager/tfrm_efx.hpp"

#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::fx_manager {

namespace {

using controls::FromCp1252;

constexpr const char* kNotStorable =
    "This name holds characters that cannot be stored.\rUse the letters, digits and signs of Western European "
    "languages only.";

}  // namespace

TfrmEfx::TfrmEfx(dialogs::MessageBoxService& messages, QWidget* parent) : QDialog(parent), messages_(messages) {
  setObjectName(QStringLiteral("frmEfx"));
  setWindowTitle(tr("Save effect variation"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  efxLabel = new QLabel(tr("name:"), this);
  efxLabel->setObjectName(QStringLiteral("efxLabel"));
  efxName = new QLineEdit(this);
  efxName->setObjectName(QStringLiteral("efxName"));
  efxName->setMinimumWidth(220);
  efxLabel->setBuddy(efxName);
  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  layout->addWidget(efxLabel);
  layout->addWidget(efxName);
  layout->addWidget(buttons);
  // OK decides for itself whether the dialog closes; Cancel and Escape reject.
  connect(OKBtn, &QPushButton::clicked, this, &TfrmEfx::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEfx::Prepare(std::string_view caption, std::string_view prompt, std::string_view default_text,
                      int max_length) {
  // The dialog is reused, so the previous answer must not survive into this question.
  accepted_.clear();
  setWindowTitle(FromCp1252(caption));
  efxLabel->setText(FromCp1252(prompt));
  // The limit is set before the text, because QLineEdit cuts text to the limit in force and an
  // earlier, smaller one would shorten the new default. Zero or a negative length means no limit.
  efxName->setMaxLength(max_length > 0 ? max_length : kUnlimitedLength);
  efxName->setText(FromCp1252(default_text));
}

std::string TfrmEfx::Name() const { return accepted_; }

void TfrmEfx::OKBtnClick() {
  const QString typed = efxName->text();
  if (typed.isEmpty()) {
    ShowError(kBlankError);
    return;
  }
  // A character that Windows-1252 holds is one UTF-16 unit in the box and one byte here, so
  // max_length also bounds the stored bytes.
  const std::optional<std::string> stored = text::Utf8ToCp1252(typed.toStdString());
  if (!stored) {
    ShowError(kNotStorable);
    return;
  }
  // Stored before accept(), which ends the modal run after which the caller reads it.
  accepted_ = *stored;
  accept();
}

void TfrmEfx::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  efxName->setFocus(Qt::OtherFocusReason);
  // With the default text selected, typing replaces it at once.
  efxName->selectAll();
}

void TfrmEfx::ShowError(std::string_view text) {
  dialogs::Message message;
  message.text = std::string(text);
  message.kind = dialogs::MessageKind::Error;
  message.buttons = dialogs::Buttons::Ok;
  messages_.Show(message);
  // Returns the focus to the name once the message is closed, so it can be corrected directly.
  efxName->setFocus(Qt::OtherFocusReason);
}

EfxNameAsker::EfxNameAsker(QWidget* parent, dialogs::MessageBoxService& messages, RunModal run_modal)
    : dialog_(std::make_unique<TfrmEfx>(messages, parent)), run_modal_(std::move(run_modal)) {}

std::string EfxNameAsker::AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                                  int max_length) {
  dialog_->Prepare(caption, prompt, default_text, max_length);
  // An empty result can only mean that the dialog was not accepted, since OK refuses an empty
  // name.
  if (run_modal_(*dialog_) != QDialog::Accepted) return {};
  return dialog_->Name();
}

}  // namespace vantel::fx_manager
