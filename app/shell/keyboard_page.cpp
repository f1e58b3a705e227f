/*
 * Builds the widgets of the Keyboard page and gives them their names, ranges and start values. The
 * constructor calls four builder methods, one per group box, lays the groups out in a row and puts
 * the MIDI input group below. The builders keep the controls in members for later use. Apart from
 * the knobs updating their value labels, no signal is connected here, so moving a control has no
 * further effect from this code alone.
 */
#include "app/shell/keyboard_page.hpp"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::shell {

namespace {

using controls::Named;

// Captions of the knobs by controller index (none for the pedal).
constexpr std::array<const char*, 7> kKnobCaptions{"Modulation:", "Volume:", "Panning:", "Expression:",
                                                   nullptr,       "Reverb:", "Chorus:"};

// Nothing here checks that value lies within minimum..maximum, so callers must pass one that does.
// The parent owns the spin box; the returned pointer is for layout and later access.
controls::TSpinEd* MakeSpin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
  auto* spin = Named(new controls::TSpinEd(parent), name);
  spin->SetRange(minimum, maximum);
  spin->ShowValue(value);
  return spin;
}

}  // namespace

TKeyboardPage::TKeyboardPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("KeyboardPage"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(10);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  // The stretch factors share spare width 3:2:3 among the first three groups; the sliders get 0
  // and stay near their preferred width.
  row->addWidget(BuildSoundGroup(), 3);
  row->addWidget(BuildKeyboardGroup(), 2);
  row->addWidget(BuildControllerGroup(), 3);
  row->addWidget(BuildSliderGroup(), 0);
  page->addLayout(row, 1);

  GMidiIn = new midi_in::TMidiInGroup(this);
  // A second pointer to the group's own label, so GMidiIn must be built first and must outlive its
  // use.
  LRedir = GMidiIn->LRedir;
  page->addWidget(GMidiIn);
}

QWidget* TKeyboardPage::BuildSoundGroup() {
  auto* group = Named(new QGroupBox(tr("Sound"), this), "GSound");
  auto* layout = new QVBoxLayout(group);
  UInstr = Named(new QListWidget(group), "UInstr");
  UInstr->setUniformItemSizes(true);
  UInstr->setMinimumWidth(210);
  layout->addWidget(UInstr, 1);

  auto* bank_row = new QHBoxLayout;
  auto* bank_label = new QLabel(tr("Bank:"), group);
  SUBank = MakeSpin(group, "SUBank", 0, 127, 0);
  bank_label->setBuddy(SUBank);
  BInstClear = Named(new QPushButton(tr("Clear"), group), "BInstClear");
  BInstClear->setToolTip(tr("Clear instrument"));
  BInstClear->setEnabled(false);
  bank_row->addWidget(bank_label);
  bank_row->addWidget(SUBank);
  bank_row->addStretch(1);
  bank_row->addWidget(BInstClear);
  layout->addLayout(bank_row);
  return group;
}

QWidget* TKeyboardPage::BuildKeyboardGroup() {
  auto* group = Named(new QGroupBox(tr("Keyboard"), this), "GKeyboard");
  auto* layout = new QVBoxLayout(group);
  layout->setSpacing(8);

  Panel1 = Named(new controls::TGraphicPanel(group), "Panel1");
  Panel1->SetBevel(controls::TGraphicPanel::Bevel::Raised);
  auto* selector = new QHBoxLayout(Panel1);
  selector->setContentsMargins(8, 6, 8, 6);
  SeleKeyb = Named(new QToolButton(Panel1), "SeleKeyb");
  SeleKeyb->setToolTip(tr("Select keys/channel to use"));
  SeleKeyb->setAutoRaise(true);
  SeleKeyb->setIconSize(QSize(42, 28));
  LKeys = Named(new controls::TLabel3D(tr("Upper keys"), Panel1), "LKeys");
  // Copied from SeleKeyb, whose tooltip must therefore be set first; Panel1 below takes the same
  // text.
  LKeys->setToolTip(SeleKeyb->toolTip());
  QFont bold = LKeys->font();
  bold.setBold(true);
  LKeys->setFont(bold);
  selector->addWidget(SeleKeyb);
  selector->addWidget(LKeys, 1);
  Panel1->setToolTip(SeleKeyb->toolTip());
  layout->addWidget(Panel1);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The start values match StartRecord for the upper keyboard: channel 0 is shown as 1, and the
  // octave is 5.
  SpinChan = MakeSpin(group, "SpinChan", 1, 16, 1);
  SpinOctave = MakeSpin(group, "SpinOctave", 0, keyboard::kMaxOctave, 5);
  SpinPbSenz = MakeSpin(group, "SpinPbSenz", keyboard::kMinBendSensitivity, keyboard::kMaxBendSensitivity,
                        keyboard::kStartBendSensitivity);
  SpinPbSenz->SetEditable(false);
  SpinPbSenz->setToolTip(tr("Pitch-bend range in semitones"));
  form->addRow(tr("MIDI channel:"), SpinChan);
  form->addRow(tr("Octave:"), SpinOctave);
  form->addRow(tr("Bend range:"), SpinPbSenz);
  layout->addLayout(form);
  layout->addStretch(1);

  auto* buttons = new QGridLayout;
  bLReset = Named(new QPushButton(tr("Reset"), group), "bLReset");
  bLReset->setToolTip(tr("reset all controllers&&NRPNs on current channel"));
  Breapply = Named(new QPushButton(tr("Reapply"), group), "Breapply");
  Breapply->setToolTip(tr("Force the displayed settings for the current keyb"));
  KSave = Named(new QPushButton(tr("Save"), group), "KSave");
  KSave->setToolTip(tr("Save this settings"));
  KRestore = Named(new QPushButton(tr("Restore"), group), "KRestore");
  KRestore->setToolTip(tr("Restore saved settings for current keyboard"));
  buttons->addWidget(bLReset, 0, 0);
  buttons->addWidget(Breapply, 0, 1);
  buttons->addWidget(KSave, 1, 0);
  buttons->addWidget(KRestore, 1, 1);
  layout->addLayout(buttons);
  return group;
}

// Walks kPageControllers and builds a caption, knob and value label for each entry with a tag,
// then adds the pedal check box separately. The stretches above and below the grid keep it centred
// vertically.
QWidget* TKeyboardPage::BuildControllerGroup() {
  auto* group = Named(new QGroupBox(tr("Controllers"), this), "GControllers");
  auto* centred = new QVBoxLayout(group);
  auto* grid = new QGridLayout;
  centred->addStretch(1);
  centred->addLayout(grid);
  centred->addStretch(1);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(4);
  int cell = 0;
  for (const keyboard::PageController& controller : keyboard::kPageControllers) {
    // Index 4 has no tag and is skipped here, so its null caption never reaches tr().
    if (!controller.tag) continue;
    const int index = controller.index;
    // cell counts the knobs built, not controller indexes, so the pedal leaves no gap. Index 5 is
    // cell 4: row (4 / 3) * 3 = 3, column 4 % 3 = 1.
    const int grid_row = (cell / 3) * 3;  // caption, knob, value
    const int grid_column = cell % 3;
    ++cell;

    auto* caption = new QLabel(tr(kKnobCaptions[std::size_t(index)]), group);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* knob = new controls::TTuner(group);
    knob->setObjectName(QString::fromUtf8(controller.control.data(), qsizetype(controller.control.size())));
    knob->SetRange(0, 127);
    knob->SetTag(*controller.tag);
    if (controller.controller == 10) knob->SetArcOrigin(64);  // panning turns both ways from the centre
    knob->setMinimumSize(68, 68);
    knob->ShowValue(controller.default_value);
    // The text is set directly because the connection below does not exist yet when the knob is
    // given its default.
    auto* value = new QLabel(QString::number(controller.default_value), group);
    value->setObjectName(QString::fromUtf8(controller.value_label.data(), qsizetype(controller.value_label.size())));
    value->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label is also the context object, so Qt drops the connection when it is destroyed and
    // the lambda never uses a dead pointer.
    connect(knob, &controls::TTuner::OnDispValue, value,
            [value](controls::TTuner*, int shown) { value->setNum(shown); });

    grid->addWidget(caption, grid_row, grid_column);
    grid->addWidget(knob, grid_row + 1, grid_column, Qt::AlignHCenter);
    grid->addWidget(value, grid_row + 2, grid_column);
    // Stored by controller index, so slot 4 gets no widget here; check HasKnob before using an
    // index.
    tuners_[std::size_t(index)] = knob;
    value_labels_[std::size_t(index)] = value;
  }
  CPedal = Named(new QCheckBox(tr("Pedal"), group), "CPedal");
  CPedal->setToolTip(tr("Sustain pedal"));
  // The knobs fill grid rows 0 to 5; row 6 is an empty gap at least 8 pixels high, and the pedal
  // spans all three columns of row 7.
  grid->setRowMinimumHeight(6, 8);
  grid->addWidget(CPedal, 7, 0, 1, 3, Qt::AlignHCenter);
  return group;
}

QWidget* TKeyboardPage::BuildSliderGroup() {
  auto* group = Named(new QGroupBox(tr("Bend / Velocity"), this), "GSliders");
  auto* layout = new QGridLayout(group);
  sLBend = Named(new controls::TNewSlider(Qt::Vertical, group), "sLBend");
  sLBend->SetRange(0, keyboard::kPitchBendMax);
  // The fill starts at the centre, not at the bottom: 8192 leaves 8192 steps below and 8191 above,
  // since the top is 16383.
  sLBend->SetFillOrigin(keyboard::kPitchBendCentre);
  sLBend->ShowValue(keyboard::kPitchBendCentre);
  sLBend->setToolTip(tr("Dbl-click to reset"));
  sLBend->setMinimumHeight(150);
  SNVel = Named(new controls::TNewSlider(Qt::Vertical, group), "SNVel");
  SNVel->SetRange(0, 127);
  SNVel->ShowValue(keyboard::kStartNoteVelocity);
  SNVel->setToolTip(tr("Note velocity; dbl-click for 100"));
  SNVel->setMinimumHeight(150);
  // Starts from the same constant as SNVel but is not connected to it here, so code that moves the
  // slider must update this text too.
  NVel = Named(new QLabel(QString::number(keyboard::kStartNoteVelocity), group), "NVel");
  NVel->setAlignment(Qt::AlignCenter);
  auto* bend_caption = new QLabel(tr("Bend"), group);
  bend_caption->setAlignment(Qt::AlignCenter);
  auto* velocity_caption = new QLabel(tr("Velocity"), group);
  velocity_caption->setAlignment(Qt::AlignCenter);
  layout->addWidget(bend_caption, 0, 0);
  layout->addWidget(velocity_caption, 0, 1);
  layout->addWidget(sLBend, 1, 0, Qt::AlignHCenter);
  layout->addWidget(SNVel, 1, 1, Qt::AlignHCenter);
  layout->addWidget(NVel, 2, 1);
  layout->setRowStretch(1, 1);
  return group;
}

}  // namespace vantel::shell
