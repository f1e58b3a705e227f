/*
 * Builds the group of MIDI input controls and translates between Qt widgets and the plain values
 * of MidiInView. User events leave through the lambdas made in Connect, and the controller answers
 * through the setters, which change a widget without raising those events again. The device list,
 * the two option boxes and the split controls start disabled, and the controller enables them as
 * the input and the split are switched on. Text arrives as Windows-1252 and is converted on its
 * way into a widget.
 */
#include "app/midi_in/midi_in_group.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/controls/widget_text.hpp"
#include "app/midi_in/midi_in_logic.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::midi_in {

namespace {

using controls::FromCp1252;
using controls::Named;

// Both shift spins share one range, the same limits the controller clamps to. The 0 shown here is
// replaced when the controller shows the saved shifts.
controls::TSpinEd* MakeShiftSpin(QWidget* parent, const char* name) {
  auto* spin = Named(new controls::TSpinEd(parent), name);
  spin->SetRange(kMinOctaveShift, kMaxOctaveShift);
  spin->ShowValue(0);
  return spin;
}

}  // namespace

TMidiInGroup::TMidiInGroup(QWidget* parent) : QGroupBox(tr("Use MIDI IN"), parent) {
  setObjectName(QStringLiteral("GMidiIn"));
  auto* layout = new QVBoxLayout(this);

  auto* device_row = new QHBoxLayout;
  cbMIDIIN = Named(new QCheckBox(tr("Use MIDI IN"), this), "cbMIDIIN");
  cmbMidiIN = Named(new QComboBox(this), "cmbMidiIN");
  cmbMidiIN->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cmbMidiIN->setMinimumContentsLength(20);
  // Becomes usable when cbMIDIIN is checked; the controller ignores a choice made while it is not.
  cmbMidiIN->setEnabled(false);
  LRedir = Named(new QLabel(tr("redirected to selected channel: 1"), this), "LRedir");
  device_row->addWidget(cbMIDIIN);
  device_row->addWidget(cmbMidiIN);
  device_row->addSpacing(12);
  device_row->addWidget(LRedir);
  device_row->addStretch(1);
  layout->addLayout(device_row);

  auto* options_row = new QHBoxLayout;
  ckNoteVel = Named(new QCheckBox(tr("Override note velocity"), this), "ckNoteVel");
  ckNoteVel->setEnabled(false);
  cbSplit = Named(new QCheckBox(tr("split in the 2 channels for note messages"), this), "cbSplit");
  cbSplit->setEnabled(false);
  options_row->addWidget(ckNoteVel);
  options_row->addSpacing(12);
  options_row->addWidget(cbSplit);
  options_row->addStretch(1);
  layout->addLayout(options_row);

  auto* split = new QGridLayout;
  Label38 = Named(new QLabel(tr("Split level:"), this), "Label38");
  SSplit = Named(new controls::TNewSlider(Qt::Horizontal, this), "SSplit");
  // The slider's value is itself a MIDI note number, which is why NoteName can label it directly.
  SSplit->SetRange(0, 127);
  SSplit->ShowValue(kDesignedSplitLevel);
  SSplit->setMinimumWidth(160);
  LSplit = Named(new QLabel(FromCp1252(NoteName(kDesignedSplitLevel)), this), "LSplit");
  // Reserves room for a four-character name so the columns do not move as the slider does. C#10 is
  // note 121: 121 / 12 is 10, remainder 1.
  LSplit->setMinimumWidth(LSplit->fontMetrics().horizontalAdvance(QStringLiteral("C#10")));
  Label20 = Named(new QLabel(tr("Octave Shift:"), this), "Label20");
  Label40 = Named(new QLabel(tr("Upper Keys"), this), "Label40");
  UpOct = MakeShiftSpin(this, "UpOct");
  Label42 = Named(new QLabel(tr("Lower Keys"), this), "Label42");
  LoOct = MakeShiftSpin(this, "LoOct");
  Label38->setBuddy(SSplit);
  Label40->setBuddy(UpOct);
  Label42->setBuddy(LoOct);
  split->addWidget(Label38, 0, 0);
  split->addWidget(SSplit, 0, 1);
  split->addWidget(LSplit, 0, 2);
  split->setColumnMinimumWidth(3, 16);
  split->addWidget(Label20, 0, 4);
  split->addWidget(Label40, 0, 5);
  split->addWidget(UpOct, 0, 6);
  split->addWidget(Label42, 0, 7);
  split->addWidget(LoOct, 0, 8);
  // Column 9 is empty and takes the spare width, which keeps the controls together at the left.
  split->setColumnStretch(9, 1);
  layout->addLayout(split);
  // Comes last because it touches eight controls, all of which must exist by then.
  SetSplitControlsEnabled(false);
}

void TMidiInGroup::Connect(MidiInController& controller) {
  // Uses clicked, which setChecked does not emit, so a box set by the controller does not call
  // back into it. With toggled, each setter would run the handler a second time.
  connect(cbMIDIIN, &QCheckBox::clicked, this, [&controller](bool checked) { controller.cbMIDIINClick(checked); });
  // For the same reason this is activated, sent for a user's choice, and not currentIndexChanged,
  // which setCurrentIndex also sends.
  connect(cmbMidiIN, &QComboBox::activated, this, [&controller](int index) { controller.cmbMidiINChange(index); });
  connect(ckNoteVel, &QCheckBox::clicked, this, [&controller](bool checked) { controller.ckNoteVelClick(checked); });
  connect(cbSplit, &QCheckBox::clicked, this, [&controller](bool checked) { controller.cbSplitClick(checked); });
  // The change handler runs the display step itself; the slider's display
  // event alone comes only from ShowValue, i.e. from the logic, which runs
  // the step where it wants it.
  connect(SSplit, &controls::TNewSlider::OnValueChange, this,
          [&controller](controls::TNewSlider*, int value) { controller.SSplitValueChange(value); });
  // The spin reports a qint64, but its range is the octave shift range, so narrowing to int loses
  // nothing.
  connect(UpOct, &controls::TSpinEd::OnValueChange, this,
          [&controller](controls::TSpinEd*, qint64 value) { controller.UpOctChangeValue(static_cast<int>(value)); });
  connect(LoOct, &controls::TSpinEd::OnValueChange, this,
          [&controller](controls::TSpinEd*, qint64 value) { controller.LoOctValueChange(static_cast<int>(value)); });
}

bool TMidiInGroup::CbMIDIINChecked() const { return cbMIDIIN->isChecked(); }
// Changes the box alone. When the handler has to run as well, the controller calls it itself after
// this setter.
void TMidiInGroup::SetCbMIDIIN(bool checked) { cbMIDIIN->setChecked(checked); }

void TMidiInGroup::AddCmbMidiINItem(std::string_view name) {
  // A list without a selection keeps none: the first item a combo box gets
  // would otherwise become selected, as if the user had chosen a device.
  const bool none_selected = cmbMidiIN->currentIndex() < 0;
  cmbMidiIN->addItem(FromCp1252(name));
  if (none_selected) cmbMidiIN->setCurrentIndex(-1);
}
// Gives -1 when no device is selected, which the controller's IsPort turns down.
int TMidiInGroup::CmbMidiINIndex() const { return cmbMidiIN->currentIndex(); }
void TMidiInGroup::SetCmbMidiINIndex(int index) { cmbMidiIN->setCurrentIndex(index); }
void TMidiInGroup::SetCmbMidiINEnabled(bool enabled) { cmbMidiIN->setEnabled(enabled); }

bool TMidiInGroup::CkNoteVelChecked() const { return ckNoteVel->isChecked(); }
void TMidiInGroup::SetCkNoteVel(bool checked) { ckNoteVel->setChecked(checked); }
void TMidiInGroup::SetCkNoteVelEnabled(bool enabled) { ckNoteVel->setEnabled(enabled); }

bool TMidiInGroup::CbSplitChecked() const { return cbSplit->isChecked(); }
void TMidiInGroup::SetCbSplit(bool checked) { cbSplit->setChecked(checked); }
void TMidiInGroup::SetCbSplitEnabled(bool enabled) { cbSplit->setEnabled(enabled); }

int TMidiInGroup::SSplitValue() const { return SSplit->Value(); }
// Goes through ShowValue, so OnValueChange stays silent and the controller decides whether the
// change step follows.
void TMidiInGroup::SetSSplit(int value) { SSplit->ShowValue(value); }
void TMidiInGroup::SetLSplit(std::string_view text) { LSplit->setText(FromCp1252(text)); }

int TMidiInGroup::UpOctValue() const { return static_cast<int>(UpOct->Value()); }
void TMidiInGroup::SetUpOct(int octaves) { UpOct->ShowValue(octaves); }
int TMidiInGroup::LoOctValue() const { return static_cast<int>(LoOct->Value()); }
void TMidiInGroup::SetLoOct(int octaves) { LoOct->ShowValue(octaves); }

// cbSplit is not in the list: it has its own setter, because it must stay clickable while the
// split is off or the split could not be turned on.
void TMidiInGroup::SetSplitControlsEnabled(bool enabled) {
  // The element type is spelled out because the list mixes pointers to labels, a slider and spins,
  // from which no common type can be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{Label38, LSplit, SSplit, Label40, Label42, Label20, UpOct,
                                                          LoOct}) {
    control->setEnabled(enabled);
  }
}

}  // namespace vantel::midi_in
