#pragma once

// TfrmRec, "Record new pattern": the recorder's controls over
// PatternRecorder, and the runner the Chords/Patterns page opens it with.

#include <QDialog>
#include <QPointer>
#include <functional>

#include "app/fxpages/chords/pattern_recorder.hpp"

class QLabel;
class QPushButton;

namespace vantel::controls {
class TNewSlider;
}

namespace vantel::fxpages::chords {

class TfrmRec final : public QDialog, public RecorderView {
  Q_OBJECT

 public:
  TfrmRec(PatternRecorder& recorder, QWidget* parent = nullptr);
  ~TfrmRec() override;

  void Show(const RecorderControls& controls) override;

  // The title bar's close, Escape and "Cancel" all end here: a running
  // recording is stopped before the window closes as cancelled.
  void reject() override;

 private:
  void BuildControls();

  PatternRecorder& recorder_;
  QPushButton* BRec = nullptr;
  QPushButton* BAccept = nullptr;
  QPushButton* BCancel = nullptr;
  QLabel* LTest = nullptr;
  QLabel* CLabel = nullptr;
  controls::TNewSlider* SCDelay = nullptr;
  QLabel* LCDelay = nullptr;
  controls::TNewSlider* SCNotes = nullptr;
  QLabel* LCNotes = nullptr;
};

// Runs TfrmRec through the program's dialog service with PC-key capture
// kept (DialogService::RunModalCapturing), so the PC keys play the pattern.
class TfrmRecRunner final : public RecorderRunner {
 public:
  using ModalRunner = std::function<int(QDialog&)>;
  TfrmRecRunner(ChordsEngine& engine, RecordNoteWindows& windows, ModalRunner run_modal, QWidget* parent);

  RecorderOutcome RunRecorder() override;

 private:
  ChordsEngine& engine_;
  RecordNoteWindows& windows_;
  ModalRunner run_modal_;
  QPointer<QWidget> parent_;
};

}  // namespace vantel::fxpages::chords
