/*
 * Lays out the Mixer page and serves as the controller's view. The constructor builds the groups,
 * and SliderColumn files each slider and value label in arrays indexed by MixerSlider, from which
 * the named pointers are then taken. Connect, called afterwards, forwards the controls' signals to
 * a MixerController, which decides and answers through the Show and Preset methods. Those methods
 * only change what is displayed, and the selection and button updates block signals so that they
 * are not mistaken for the user's actions.
 */
#include "app/effects/mixer/mixer_page.hpp"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::mixer {
namespace {

using controls::FromCp1252;
using controls::Named;

// The captions under the sliders, in slider order.
constexpr std::array<const char*, kSliderCount> kCaptions{"Master", "Treble", "Bass", "Wave", "MIDI",
                                                          "Treble", "Bass",   "Line", "CD"};

// The digital tone's scale, top to bottom, beside its sliders.
constexpr std::array<const char*, 5> kDigitalScale{"+12", "+8", "+4", "-4", "-12"};

}  // namespace

TMixerPage::TMixerPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelMixer"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(10);
  auto* groups = new QHBoxLayout;
  groups->addWidget(BuildOutputGroup(), 1);
  groups->addWidget(BuildInputGroup());
  page->addLayout(groups, 1);
  page->addWidget(BuildSavedSettings());

  // These pointers can be taken only now, because sliders_ and labels_ are filled while the groups
  // above are built. A slider left out of both groups would have no control to point to here.
  SldMaster = Slider(MixerSlider::Master);
  sldTreble = Slider(MixerSlider::Treble);
  sldBass = Slider(MixerSlider::Bass);
  sldDAC = Slider(MixerSlider::Dac);
  SldMidi = Slider(MixerSlider::Midi);
  STreble = Slider(MixerSlider::DigitalTreble);
  SBass = Slider(MixerSlider::DigitalBass);
  SLineIn = Slider(MixerSlider::LineIn);
  SCD = Slider(MixerSlider::CD);
  LMaster = ValueLabel(MixerSlider::Master);
  LTreble = ValueLabel(MixerSlider::Treble);
  LBass = ValueLabel(MixerSlider::Bass);
  LDac = ValueLabel(MixerSlider::Dac);
  LMidi = ValueLabel(MixerSlider::Midi);
  LDTreble = ValueLabel(MixerSlider::DigitalTreble);
  LDBass = ValueLabel(MixerSlider::DigitalBass);
  LLineIn = ValueLabel(MixerSlider::LineIn);
  LCD = ValueLabel(MixerSlider::CD);
}

// Stacks the value, the slider and the caption, and records the first two under the slider's
// index, where ShowSlider and Connect look for them. Each MixerSlider should be built once, as a
// second column would replace the first one's entries.
QWidget* TMixerPage::SliderColumn(QWidget* parent, MixerSlider slider, const QString& caption) {
  const SliderInfo& info = InfoOf(slider);
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* value = Named(new QLabel(QStringLiteral("0"), column), info.label);
  value->setAlignment(Qt::AlignHCenter);
  auto* control = Named(new controls::TNewSlider(Qt::Vertical, column), info.slider);
  control->SetRange(0, info.maximum);
  // The tone sliders fill from their flat setting, the levels from silence.
  if (slider == MixerSlider::Treble || slider == MixerSlider::Bass) control->SetFillOrigin(kAnalogueToneDefault);
  if (slider == MixerSlider::DigitalTreble || slider == MixerSlider::DigitalBass) {
    control->SetFillOrigin(kDigitalToneDefault);
  }
  // The hint is dereferenced to test for an empty text, so a slider without one needs an empty
  // string, not a null pointer.
  if (*info.hint != '\0') control->setToolTip(tr(info.hint));
  auto* name = new QLabel(caption, column);
  name->setAlignment(Qt::AlignHCenter);
  layout->addWidget(value);
  // The stretch of 1 gives the slider all spare height, while the two labels keep their own.
  layout->addWidget(control, 1, Qt::AlignHCenter);
  layout->addWidget(name);
  sliders_[IndexOf(slider)] = control;
  labels_[IndexOf(slider)] = value;
  return column;
}

QWidget* TMixerPage::DigitalScale(QWidget* parent) {
  auto* scale = new QWidget(parent);
  auto* layout = new QVBoxLayout(scale);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(tr("dB"), scale), 0, Qt::AlignRight);
  for (std::size_t i = 0; i < kDigitalScale.size(); ++i) {
    // Stretches go between labels but not above the first: five labels get four equal gaps,
    // spreading the scale over the column's height.
    if (i > 0) layout->addStretch(1);
    layout->addWidget(new QLabel(QString::fromLatin1(kDigitalScale[i]), scale), 0, Qt::AlignRight);
  }
  // Level with the captions under the sliders.
  layout->addSpacing(fontMetrics().height());
  return scale;
}

QWidget* TMixerPage::GainColumn(QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  // This stretch and the one at the end share the spare height, which keeps the gain controls
  // centred beside the tall sliders.
  layout->addStretch(1);
  // The x1 is a starting text; ShowGain replaces it with the controller's.
  LGain = Named(new QLabel(QStringLiteral("x1"), column), "LGain");
  LGain->setAlignment(Qt::AlignHCenter);
  QFont bold = LGain->font();
  bold.setBold(true);
  LGain->setFont(bold);
  SGain = Named(new controls::TSpinBtn(column), "SGain");
  SGain->setToolTip(tr("Output gain"));
  layout->addWidget(LGain);
  layout->addWidget(SGain, 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel(tr("Gain"), column), 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return column;
}

QWidget* TMixerPage::BuildOutputGroup() {
  auto* group = Named(new QGroupBox(tr("Output"), this), "GOutput");
  auto* layout = new QHBoxLayout(group);
  layout->setSpacing(12);
  for (const MixerSlider slider :
       {MixerSlider::Master, MixerSlider::Treble, MixerSlider::Bass, MixerSlider::Dac, MixerSlider::Midi}) {
    layout->addWidget(SliderColumn(group, slider, tr(kCaptions[IndexOf(slider)])));
  }
  layout->addWidget(GainColumn(group));
  layout->addSpacing(12);
  layout->addWidget(DigitalScale(group));
  for (const MixerSlider slider : {MixerSlider::DigitalTreble, MixerSlider::DigitalBass}) {
    QWidget* column = SliderColumn(group, slider, tr(kCaptions[IndexOf(slider)]));
    // Qt passes a tooltip request up to the parent when the widget under the mouse has no tooltip,
    // so this text also serves the column's labels. For the treble column it reads "Digital treble
    // of the effects engine".
    column->setToolTip(tr("Digital %1 of the effects engine").arg(tr(kCaptions[IndexOf(slider)]).toLower()));
    layout->addWidget(column);
  }
  layout->addStretch(1);
  return group;
}

QToolButton* TMixerPage::InputButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(caption);
  button->setToolTip(hint);
  // Being checkable, the button flips its own state on a click and passes the new state along with
  // the signal; the controller therefore need not show it again.
  button->setCheckable(true);
  return button;
}

QWidget* TMixerPage::BuildInputGroup() {
  auto* group = Named(new QGroupBox(tr("Input"), this), "GInput");
  auto* layout = new QGridLayout(group);
  layout->setHorizontalSpacing(12);
  layout->addWidget(SliderColumn(group, MixerSlider::LineIn, tr(kCaptions[IndexOf(MixerSlider::LineIn)])), 0, 0);
  layout->addWidget(SliderColumn(group, MixerSlider::CD, tr(kCaptions[IndexOf(MixerSlider::CD)])), 0, 1);
  kLineIn = InputButton(group, "kLineIn", tr("On"), tr("Enable/Disable Line In "));
  kCD = InputButton(group, "kCD", tr("On"), tr("Enable/Disable CD "));
  layout->addWidget(kLineIn, 1, 0, Qt::AlignHCenter);
  layout->addWidget(kCD, 1, 1, Qt::AlignHCenter);
  return group;
}

QWidget* TMixerPage::BuildSavedSettings() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(tr("Saved settings:"), row);
  cmbMixer = Named(new QComboBox(row), "cmbMixer");
  cmbMixer->setToolTip(tr("right-click for menu"));
  // Room for 20 characters, the longest name the controller asks for. With the policy below, the
  // width follows this number and not the longest entry, so adding names does not shift the
  // layout.
  cmbMixer->setMinimumContentsLength(20);
  cmbMixer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  caption->setBuddy(cmbMixer);
  layout->addWidget(caption);
  layout->addWidget(cmbMixer);
  layout->addStretch(1);
  // The page is the menu's parent and deletes it with itself.
  MixerMenu = new TMixerMenu(this);
  return row;
}

// Call this once, after construction: a second call would run every handler twice. The lambdas
// hold the controller by reference, so it must stay alive as long as the page can send signals.
void TMixerPage::Connect(MixerController& controller) {
  MixerController& mixer = controller;
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    // The array position and the enum value are the same number. Each lambda copies its own
    // `slider`, so the nine connections stay distinct after the loop.
    const auto slider = MixerSlider(i);
    controls::TNewSlider* control = sliders_[i];
    connect(control, &controls::TNewSlider::OnValueChange, this,
            [&mixer, slider](controls::TNewSlider*, int value) { mixer.SliderValueChange(slider, value); });
    // Begin and end bracket the value changes of one slide, letting the controller report a card
    // failure once, at the end.
    connect(control, &controls::TNewSlider::OnSlideBegin, this, [&mixer] { mixer.SlideBegin(); });
    connect(control, &controls::TNewSlider::OnSlideEnd, this, [&mixer] { mixer.SlideEnd(); });
  }
  // Only the four tone sliders have a default to return to; the level sliders leave this signal
  // unconnected.
  connect(sldTreble, &controls::TNewSlider::OnThumbDblClick, this, [&mixer] { mixer.sldTrebleThumbDblClick(); });
  connect(sldBass, &controls::TNewSlider::OnThumbDblClick, this, [&mixer] { mixer.sldBassThumbDblClick(); });
  connect(STreble, &controls::TNewSlider::OnThumbDblClick, this, [&mixer] { mixer.STrebleThumbDblClick(); });
  connect(SBass, &controls::TNewSlider::OnThumbDblClick, this, [&mixer] { mixer.SBassThumbDblClick(); });
  // clicked comes from the user's action and not from setChecked, so ShowLineIn and ShowCD cannot
  // start a switch write.
  connect(kLineIn, &QToolButton::clicked, this, [&mixer](bool down) { mixer.kLineInClick(down); });
  connect(kCD, &QToolButton::clicked, this, [&mixer](bool down) { mixer.kCDClick(down); });
  connect(SGain, &controls::TSpinBtn::OnUpClick, this, [&mixer] { mixer.SGainUpClick(); });
  connect(SGain, &controls::TSpinBtn::OnDownClick, this, [&mixer] { mixer.SGainDownClick(); });
  // activated is sent when the user picks an entry, even the one already selected, so picking it
  // again recalls the setting anew. Selections made by code do not send it.
  connect(cmbMixer, &QComboBox::activated, this, [&mixer] { mixer.cmbMixerChange(); });
  // The controller takes part twice, as the receiver of the page's events and as the menu's target
  // for this list.
  MixerMenu->Attach(cmbMixer, mixer);
}

// ---- MixerView -----------------------------------------------------------------------

void TMixerPage::ShowSlider(MixerSlider slider, int value) {
  // The slider and its number are set together; the controller calls this with the value it has
  // just stored, so both show values_.
  sliders_[IndexOf(slider)]->ShowValue(value);
  labels_[IndexOf(slider)]->setText(QString::number(value));
}

void TMixerPage::ShowGain(std::string_view text) { LGain->setText(FromCp1252(text)); }

void TMixerPage::ShowLineIn(bool down) {
  // The state comes from the controller here, so the button's signals are held back while it is
  // set.
  const QSignalBlocker blocked(kLineIn);
  kLineIn->setChecked(down);
}

void TMixerPage::ShowCD(bool down) {
  const QSignalBlocker blocked(kCD);
  kCD->setChecked(down);
}

// Each entry keeps its name's own bytes beside the text it shows, so a
// name compares and saves exactly as the file holds it.
std::vector<std::string> TMixerPage::PresetNames() const {
  std::vector<std::string> names;
  names.reserve(std::size_t(cmbMixer->count()));
  // The bytes come from the item data and not the shown text, in list order, so position i is the
  // name of record i.
  for (int i = 0; i < cmbMixer->count(); ++i) names.push_back(cmbMixer->itemData(i).toByteArray().toStdString());
  return names;
}

void TMixerPage::SetPresetNames(const std::vector<std::string>& names) {
  // AddPreset blocks signals too; its blocker restores the state it found, so they stay blocked
  // until this one ends.
  const QSignalBlocker blocked(cmbMixer);
  cmbMixer->clear();
  for (const std::string& name : names) AddPreset(name);
  // A combo box selects its first entry when it is added to an empty list; clearing that keeps a
  // setting from appearing recalled.
  cmbMixer->setCurrentIndex(-1);
}

int TMixerPage::PresetIndex() const { return cmbMixer->currentIndex(); }

void TMixerPage::SetPresetIndex(int index) {
  const QSignalBlocker blocked(cmbMixer);
  // An index outside the list clears the selection instead of failing; with three entries, 0 to 2
  // select and 3 gives -1.
  cmbMixer->setCurrentIndex(index >= 0 && index < cmbMixer->count() ? index : -1);
}

void TMixerPage::AddPreset(std::string_view name) {
  const QSignalBlocker blocked(cmbMixer);
  // The length is passed explicitly because a string_view need not end in a null byte; QByteArray
  // makes its own copy, so `name` may go afterwards.
  cmbMixer->addItem(FromCp1252(name), QByteArray(name.data(), qsizetype(name.size())));
}

void TMixerPage::SetPresetText(int index, std::string_view name) {
  if (index < 0 || index >= cmbMixer->count()) return;
  // Text and bytes must change together: PresetNames reads the bytes, and an old copy there would
  // make later name checks compare against the former name.
  cmbMixer->setItemText(index, FromCp1252(name));
  cmbMixer->setItemData(index, QByteArray(name.data(), qsizetype(name.size())));
}

void TMixerPage::RemovePreset(int index) {
  const QSignalBlocker blocked(cmbMixer);
  // Removing the selected entry can move the selection to a neighbour, which is why DeleteClick
  // clears it afterwards.
  if (index >= 0 && index < cmbMixer->count()) cmbMixer->removeItem(index);
}

}  // namespace vantel::mixer
