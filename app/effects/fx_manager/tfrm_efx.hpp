#pragma once

// TfrmEfx, the small modal name dialog every save and rename of the program
// asks through (effect variations, mixer presets, NRPN sets, pseudo-echo
// settings), and EfxNameAsker, the effects::NameAsker built on it that the
// main window owns and hands to the pages.
//
// Names cross the boundary as Windows-1252 bytes, the character set the
// .DAT files store; the dialog refuses a name it could not store that way.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/effects/effects_links.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::fx_manager {

class TfrmEfx final : public QDialog {
  Q_OBJECT

 public:
  // `messages` shows the dialog's own errors. They are plain boxes: whoever
  // opens the dialog has suspended PC-key capture for it already.
  explicit TfrmEfx(dialogs::MessageBoxService& messages, QWidget* parent = nullptr);

  // One question: the caption, the label efxLabel, the proposed name and the
  // longest name the edit takes (0: 255). Texts are Windows-1252.
  void Prepare(std::string_view caption, std::string_view prompt, std::string_view default_text, int max_length);
  // The typed name as Windows-1252 (empty unless OKBtnClick accepted it).
  std::string Name() const;

  // OK: an empty name is refused with a message and the dialog stays open.
  void OKBtnClick();

  QLabel* efxLabel;
  QLineEdit* efxName;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  static constexpr const char* kBlankError = "Cannot leave this blank!\rMaybe you want to choose Cancel?";
  static constexpr int kUnlimitedLength = 255;

 protected:
  // FormActivate: the name is focused (and selected, to type over it).
  void showEvent(QShowEvent* event) override;

 private:
  void ShowError(std::string_view text);

  dialogs::MessageBoxService& messages_;
  std::string accepted_;
};

class EfxNameAsker final : public effects::NameAsker {
 public:
  // Shows the dialog modally and answers QDialog::Accepted or Rejected (the
  // dialogs service's RunModal, which suspends PC-key capture).
  using RunModal = std::function<int(QDialog&)>;

  // The dialog is made at once, as a window of `parent` (may be null).
  EfxNameAsker(QWidget* parent, dialogs::MessageBoxService& messages, RunModal run_modal);

  // AskName: the name typed after OK, empty after Cancel.
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                      int max_length) override;

  TfrmEfx& Dialog() const { return *dialog_; }

 private:
  std::unique_ptr<TfrmEfx> dialog_;
  RunModal run_modal_;
};

}  // namespace vantel::fx_manager
