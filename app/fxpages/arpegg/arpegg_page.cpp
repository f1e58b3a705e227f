/*
 * Builds the page's controls in their start state, forwards their user events to an
 * ArpeggController and carries out what it asks through ArpeggView. The constructor creates the
 * widgets through three Build functions; Connect and the setters use those pointers, so they rely
 * on it having finished. A user's action goes from a control's signal to the controller, which
 * answers through the setters at the end. The start state shown here has to agree with the
 * controller's initial members, because nothing is sent to the controller while the page is built.
 */
#include "app/fxpages/arpegg/arpegg_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"

namespace vantel::fxpages::arpegg {

namespace {

using controls::FromCp1252;
using controls::Named;
using controls::TNewSlider;

// The start value is set with ShowValue, which reports no change, and comes from the same
// SliderRange that the controller clamps with and starts from.
TNewSlider* MakeSlider(QWidget* parent, const char* name, const SliderRange& range) {
  auto* slider = Named(new TNewSlider(Qt::Horizontal, parent), name);
  slider->SetRange(range.minimum, range.maximum);
  slider->ShowValue(range.initial);
  return slider;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& text) {
  return Named(new QLabel(FromCp1252(text), parent), name);
}

}  // namespace

// Qt's parent and child ownership frees the widgets and layouts, so nothing is deleted by hand.
// The left column has no parent until addLayout takes it over.
TArpeggPage::TArpeggPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TArpeggPage"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(BuildSwitches());
  left->addWidget(BuildChannel());
  left->addStretch(1);
  layout->addLayout(left);
  // The stretch factor of 1 gives the spare width to the sliders, as the left column has none.
  layout->addWidget(BuildSliders(), 1);
}

QWidget* TArpeggPage::BuildSwitches() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  apgCk = Named(new QCheckBox(tr("&Enable"), box), "apgCk");
  bApgClear = Named(new QPushButton(tr("Stop"), box), "bApgClear");
  // Matches the unticked apgCk; the controller enables the button when the arpeggiator is switched
  // on.
  bApgClear->setEnabled(false);
  top->addWidget(apgCk);
  top->addWidget(bApgClear);
  top->addStretch(1);
  layout->addLayout(top);

  apgtype = Named(new QGroupBox(tr("Mode"), box), "apgtype");
  auto* modes = new QVBoxLayout(apgtype);
  apgtypeItems = new QButtonGroup(apgtype);
  const std::array<QString, 2> items{tr("Any key"), tr("Only held keys")};
  for (int index = 0; index < static_cast<int>(items.size()); ++index) {
    auto* item = new QRadioButton(items[static_cast<std::size_t>(index)], apgtype);
    item->setObjectName(QStringLiteral("apgtype_%1").arg(index));
    // The id given here is the index that apgtypeClick receives, so the order of the items is
    // fixed: 0 is "Any key", 1 is "Only held keys".
    apgtypeItems->addButton(item, index);
    modes->addWidget(item);
  }
  // Agrees with the controller's starting mode, AnyKey. A button checked from code emits no
  // idClicked, so this would not reach the controller even after Connect.
  apgtypeItems->button(0)->setChecked(true);
  layout->addWidget(apgtype);

  ckSort = Named(new QCheckBox(tr("Sort keys up"), box), "ckSort");
  ApgRev = Named(new QCheckBox(tr("Reverse"), box), "ApgRev");
  // Qt takes a single ampersand as a shortcut mark; the doubled one shows as one "&" in the
  // caption.
  CkBack = Named(new QCheckBox(tr("Play Forth&&Back"), box), "CkBack");
  layout->addWidget(ckSort);
  layout->addWidget(ApgRev);
  layout->addWidget(CkBack);
  return box;
}

QWidget* TArpeggPage::BuildChannel() {
  auto* box = new QWidget(this);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  // Channel 0, shown as 1, stands here until the controller sets a channel and replaces the text.
  LApgChan = MakeLabel(box, "LApgChan", SourceChannelLabel(0));
  SBUp = Named(new QToolButton(box), "SBUp");
  SBUp->setText(tr("Upper"));
  SBUp->setToolTip(tr("Set to Upper Keyb channel"));
  SBLow = Named(new QToolButton(box), "SBLow");
  SBLow->setText(tr("Lower"));
  SBLow->setToolTip(tr("Set to Lower Keyb channel"));
  layout->addWidget(LApgChan);
  layout->addWidget(SBUp);
  layout->addWidget(SBLow);
  layout->addStretch(1);
  return box;
}

QWidget* TArpeggPage::BuildSliders() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  LSpeed = MakeLabel(box, "LSpeed", SpeedLabel(kSpeedRange.initial));
  slSpeed = MakeSlider(box, "slSpeed", kSpeedRange);
  LNLen = MakeLabel(box, "LNLen", NoteLengthLabel(kNoteLengthRange.initial));
  SLength = MakeSlider(box, "SLength", kNoteLengthRange);
  LExtra = MakeLabel(box, "LExtra", ExtraLabel(kExtraRange.initial));
  slExtra = MakeSlider(box, "slExtra", kExtraRange);
  LShift = MakeLabel(box, "LShift", ShiftLabel(kShiftRange.initial));
  SlShift = MakeSlider(box, "SlShift", kShiftRange);
  // SlShift is the one slider here whose range goes below zero, -36 to 36, so its fill is given 0
  // as origin.
  SlShift->SetFillOrigin(0);
  // The order of this array is the order on the page from top to bottom, each label directly above
  // its slider.
  for (QWidget* control : std::array<QWidget*, 8>{LSpeed, slSpeed, LNLen, SLength, LExtra, slExtra, LShift, SlShift}) {
    layout->addWidget(control);
  }
  layout->addStretch(1);
  return box;
}

// Call it once: a second call would add a second set of connections and run each handler twice.
// The lambdas hold a bare pointer, so the controller must live as long as events can arrive; the
// connections themselves end with the page.
void TArpeggPage::Connect(ArpeggController& controller) {
  auto* c = &controller;
  // The clicked signal comes from the user's action alone, whereas toggled would also fire when
  // code changes the box.
  connect(apgCk, &QCheckBox::clicked, this, [c](bool checked) { c->apgCkClick(checked); });
  connect(apgtypeItems, &QButtonGroup::idClicked, this, [c](int index) { c->apgtypeClick(index); });
  connect(bApgClear, &QPushButton::clicked, this, [c] { c->bApgClearClick(); });
  connect(ckSort, &QCheckBox::clicked, this, [c](bool checked) { c->ckSortClick(checked); });
  connect(ApgRev, &QCheckBox::clicked, this, [c](bool checked) { c->ApgRevClick(checked); });
  connect(CkBack, &QCheckBox::clicked, this, [c](bool checked) { c->CkBackClick(checked); });
  connect(SBUp, &QToolButton::clicked, this, [c] { c->SBUpClick(); });
  connect(SBLow, &QToolButton::clicked, this, [c] { c->SBLowClick(); });
  connect(slSpeed, &TNewSlider::OnValueChange, this, [c](TNewSlider*, int value) { c->slSpeedValueChange(value); });
  connect(SLength, &TNewSlider::OnValueChange, this, [c](TNewSlider*, int value) { c->SLengthValueChange(value); });
  connect(slExtra, &TNewSlider::OnValueChange, this, [c](TNewSlider*, int value) { c->slExtraValueChange(value); });
  // OnSlideEnd brings no value with it, so the final position is read from the slider.
  connect(slExtra, &TNewSlider::OnSlideEnd, this, [c](TNewSlider* slider) { c->slExtraSlideEnd(slider->Value()); });
  connect(slExtra, &TNewSlider::OnThumbDblClick, this, [c](TNewSlider*) { c->slExtraThumbDblClick(); });
  connect(SlShift, &TNewSlider::OnValueChange, this, [c](TNewSlider*, int value) { c->SlShiftClick(value); });
  connect(SlShift, &TNewSlider::OnThumbDblClick, this, [c](TNewSlider*) { c->SlShiftThumbDblClick(); });
}

void TArpeggPage::SetBApgClearEnabled(bool enabled) { bApgClear->setEnabled(enabled); }
void TArpeggPage::SetLApgChanText(std::string_view text) { LApgChan->setText(FromCp1252(text)); }
void TArpeggPage::SetLSpeedText(std::string_view text) { LSpeed->setText(FromCp1252(text)); }
void TArpeggPage::SetLNLenText(std::string_view text) { LNLen->setText(FromCp1252(text)); }
// ShowValue rather than a change that is reported: otherwise a length shown on behalf of the chord
// page would run SLengthValueChange and be sent to the engine again.
void TArpeggPage::ShowSLength(int milliseconds) { SLength->ShowValue(milliseconds); }
void TArpeggPage::SetLExtraText(std::string_view text) { LExtra->setText(FromCp1252(text)); }
void TArpeggPage::ShowSlExtra(int count) { slExtra->ShowValue(count); }
void TArpeggPage::SetLShiftText(std::string_view text) { LShift->setText(FromCp1252(text)); }
void TArpeggPage::ShowSlShift(int semitones) { SlShift->ShowValue(semitones); }

}  // namespace vantel::fxpages::arpegg
