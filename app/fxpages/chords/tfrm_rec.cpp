/*
 * Shows a pattern recorder's state in a dialog and hands the user's clicks and slider moves back
 * to the recorder. The constructor builds and connects the widgets, then registers the dialog as
 * the recorder's view; from then on captions, enabled states and slider positions arrive through
 * Show. The runner creates a recorder and a dialog for a single run and turns the dialog's result
 * code into the recorder's outcome.
 */
#include "app/fxpages/chords/tfrm_rec.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/controls/new_slider.hpp"
#include "app/controls/widget_text.hpp"

namespace vantel::fxpages::chords {

using controls::FromCp1252;
using controls::Named;
using controls::TNewSlider;

TfrmRec::TfrmRec(PatternRecorder& recorder, QWidget* parent) : QDialog(parent), recorder_(recorder) {
  setObjectName(QStringLiteral("frmRec"));
  setWindowTitle(QStringLiteral("Record new pattern"));
  BuildControls();
  // Comes after BuildControls because Show dereferences the control pointers, which are null until
  // then.
  recorder_.SetView(this);
}

// The destructor still calls the recorder, so the recorder has to outlive the dialog.
TfrmRec::~TfrmRec() { recorder_.SetView(nullptr); }

void TfrmRec::BuildControls() {
  BRec = Named(new QPushButton(this), "BRec");
  // Enter presses this button unless another push button has the focus.
  BRec->setDefault(true);
  BAccept = Named(new QPushButton(QStringLiteral("Accept this pattern"), this), "BAccept");
  BCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BCancel");
  LTest = Named(new QLabel(this), "LTest");
  LTest->setWordWrap(true);
  QFont bold = LTest->font();
  bold.setBold(true);
  LTest->setFont(bold);
  CLabel = Named(new QLabel(this), "CLabel");
  SCDelay = Named(new TNewSlider(Qt::Horizontal, this), "SCDelay");
  SCDelay->SetRange(0, kRecorderMaxDelay);
  // The start values are set before the connections below exist, so none of them can reach the
  // recorder as a user's change.
  SCDelay->ShowValue(kRecorderStartDelay);
  LCDelay = Named(new QLabel(this), "LCDelay");
  SCNotes = Named(new TNewSlider(Qt::Horizontal, this), "SCNotes");
  SCNotes->SetRange(kMinNotes, kMaxNotes);
  SCNotes->ShowValue(kRecorderStartNotes);
  LCNotes = Named(new QLabel(this), "LCNotes");

  auto* sliders = new QGridLayout;
  sliders->addWidget(LCDelay, 0, 0);
  sliders->addWidget(SCDelay, 0, 1);
  sliders->addWidget(LCNotes, 1, 0);
  sliders->addWidget(SCNotes, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BRec);
  buttons->addWidget(BAccept);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LTest);
  layout->addWidget(CLabel);
  layout->addLayout(sliders);
  layout->addLayout(buttons);

  connect(BRec, &QPushButton::clicked, this, [this] { recorder_.BRecClick(); });
  // Accepting makes no call to the recorder; RunRecorder learns of it from the result code. Cancel
  // goes through the override of reject instead.
  connect(BAccept, &QPushButton::clicked, this, &QDialog::accept);
  connect(BCancel, &QPushButton::clicked, this, &TfrmRec::reject);
  connect(SCDelay, &TNewSlider::OnValueChange, this, [this](TNewSlider*, int value) { recorder_.SCDelayValueChange(value); });
  connect(SCNotes, &TNewSlider::OnValueChange, this, [this](TNewSlider*, int value) { recorder_.SCNotesValueChange(value); });
}

void TfrmRec::Show(const RecorderControls& controls) {
  BRec->setText(FromCp1252(controls.rec_caption));
  LTest->setText(FromCp1252(controls.test_text));
  CLabel->setText(FromCp1252(controls.count_text));
  // The casts give the initializer list a single element type, since sliders and labels are
  // different classes.
  for (QWidget* widget : {static_cast<QWidget*>(SCDelay), static_cast<QWidget*>(LCDelay),
                          static_cast<QWidget*>(SCNotes), static_cast<QWidget*>(LCNotes)})
    widget->setVisible(controls.sliders_visible);
  BAccept->setEnabled(controls.accept_enabled);
  BCancel->setEnabled(controls.cancel_enabled);
  SCDelay->ShowValue(controls.delay);
  LCDelay->setText(FromCp1252(controls.delay_label));
  SCNotes->ShowValue(controls.notes);
  LCNotes->setText(FromCp1252(controls.notes_label));
}

void TfrmRec::reject() {
  recorder_.CloseRequested();
  QDialog::reject();
}

TfrmRecRunner::TfrmRecRunner(ChordsEngine& engine, RecordNoteWindows& windows, ModalRunner run_modal,
                             QWidget* parent)
    : engine_(engine), windows_(windows), run_modal_(std::move(run_modal)), parent_(parent) {
  // Calling an empty std::function throws, so without a runner the dialog's own exec is used.
  if (!run_modal_) run_modal_ = [](QDialog& dialog) { return dialog.exec(); };
}

RecorderOutcome TfrmRecRunner::RunRecorder() {
  // Declared before the dialog: locals are destroyed in reverse order, and the dialog's destructor
  // needs a living recorder.
  PatternRecorder recorder(engine_, windows_);
  // parent_ is a QPointer, so a parent destroyed in the meantime reads as null and the dialog
  // opens without one.
  TfrmRec dialog(recorder, parent_);
  const int result = run_modal_(dialog);
  return recorder.Outcome(result == QDialog::Accepted);
}

}  // namespace vantel::fxpages::chords
