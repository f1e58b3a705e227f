/*
 * Builds the echo page out of Qt widgets and acts as the view the controller writes to. The
 * constructor lays out the rows with their start values, and Connect then routes the user's events
 * to the controller; until it is called, the controls change nothing but themselves. The
 * controller answers through the Set and Show methods, whose text is converted from code page 1252
 * for Qt. The page keeps no echo settings of its own, so its start values have to agree with the
 * controller's.
 */
#include "app/fxpages/echo/echo_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>
#include <utility>

#include "app/controls/widget_text.hpp"

namespace vantel::fxpages::echo {
namespace {

using controls::FromCp1252;
using controls::Named;

QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(text);
  button->setToolTip(hint);
  // Draws the button flat until the mouse is over it.
  button->setAutoRaise(true);
  return button;
}

// Uses the same SliderLabel as the controller's later updates, so the wording stays the same once
// the slider moves.
QString InitialLabel(EchoSlider slider) {
  return FromCp1252(SliderLabel(slider, InfoOf(slider).initial));
}

}  // namespace

// cmbESaved comes first, for saved_view_; BuildSavedRow places it.
TEchoPage::TEchoPage(QWidget* parent)
    : QWidget(parent), cmbESaved(Named(new QComboBox(this), "cmbESaved")), saved_view_(*cmbESaved) {
  setObjectName(QStringLiteral("PseudoEcho"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(8);
  page->addWidget(BuildSourceRow());
  page->addWidget(BuildSliders());
  page->addWidget(BuildOptions());
  // The stretch factor gives the channel table the spare height of the page; the other rows are
  // added without one.
  page->addWidget(BuildTable(), 1);
  page->addWidget(BuildSavedRow());
  // The echo starts off: its options wait for it, the list for the table.
  SetEchoOptionsEnabled(false);
  SetChnListEnabled(false);
  // The button stays hidden until the controller's ShowChordTargetButton asks for it.
  SetSpeedButton3Visible(false);
}

QWidget* TEchoPage::BuildSourceRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  ckEcho = Named(new QCheckBox(tr("&Enable"), row), "ckEcho");
  // Channel 1 matches the value source_ has in a new controller, until FollowUpperKeyboard sets
  // the real one.
  LEchoSrc = Named(new QLabel(FromCp1252(SourceLabel(1)), row), "LEchoSrc");
  kupper = SpeedButton(row, "kupper", tr("Upper"), tr("Set to Upper Keyb channel"));
  klower = SpeedButton(row, "klower", tr("Lower"), tr("Set to Lower Keyb channel"));
  SpeedButton3 = SpeedButton(row, "SpeedButton3", tr("Target"), tr("Set to chord target channel"));
  layout->addWidget(ckEcho);
  layout->addSpacing(16);
  layout->addWidget(LEchoSrc);
  layout->addWidget(kupper);
  layout->addWidget(klower);
  layout->addWidget(SpeedButton3);
  layout->addStretch(1);
  return row;
}

QWidget* TEchoPage::BuildSliders() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  // Puts a label above its slider in the given column and returns the pair as slider, then label.
  // The std::tie calls below depend on that order.
  const auto add = [&](EchoSlider which, const char* slider_name, const char* label_name, int column) {
    const SliderInfo& info = InfoOf(which);
    auto* label = Named(new QLabel(InitialLabel(which), box), label_name);
    auto* slider = Named(new controls::TNewSlider(Qt::Horizontal, box), slider_name);
    slider->SetRange(info.range.minimum, info.range.maximum);
    slider->ShowValue(info.initial);
    slider->setMinimumWidth(140);
    grid->addWidget(label, 0, column);
    grid->addWidget(slider, 1, column);
    return std::pair{slider, label};
  };
  std::tie(slInit, LbInit) = add(EchoSlider::Init, "slInit", "LbInit", 0);
  std::tie(slNext, lbNext) = add(EchoSlider::Next, "slNext", "lbNext", 1);
  std::tie(slDelay, LbDelay) = add(EchoSlider::Delay, "slDelay", "LbDelay", 2);
  slInit->SetFillOrigin(0);
  slNext->SetFillOrigin(0);
  return box;
}

QWidget* TEchoPage::BuildOptions() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  CbPanned = Named(new QCheckBox(tr("Panned"), row), "CbPanned");
  // SetCbPanned in the controller compares with its own setting and leaves the box alone when they
  // are equal. This start state must therefore match the one in EchoSettings, or the box and the
  // setting could stay apart. The same holds for the start value of Echochs.
  CbPanned->setChecked(true);
  auto* echoes = new QLabel(tr("Number of echoes:"), row);
  Echochs = Named(new controls::TSpinEd(row), "Echochs");
  Echochs->SetRange(kEchoesRange.minimum, kEchoesRange.maximum);
  Echochs->ShowValue(kInitialEchoes);
  echoes->setBuddy(Echochs);
  CkTable = Named(new QCheckBox(tr("Use channel table"), row), "CkTable");
  layout->addWidget(CbPanned);
  layout->addSpacing(16);
  layout->addWidget(echoes);
  layout->addWidget(Echochs);
  layout->addSpacing(16);
  layout->addWidget(CkTable);
  layout->addStretch(1);
  return row;
}

QWidget* TEchoPage::BuildTable() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CHeader = Named(new QHeaderView(Qt::Horizontal, box), "CHeader");
  // A header has no sections without a model, so an empty one with four columns supplies them.
  // setModel takes no ownership; the parent CHeader deletes the model.
  auto* sections = new QStandardItemModel(0, 4, CHeader);
  sections->setHorizontalHeaderLabels({tr("Chan"), tr("Shift"), tr("Bank"), tr("Patch")});
  CHeader->setModel(sections);
  CHeader->setSectionsClickable(false);
  // The last section takes the remaining width, which is why MatchHeaderToTabStops sizes just the
  // first three.
  CHeader->setStretchLastSection(true);
  CHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A header standing alone asks for the height of a whole view; one text line is its size.
  CHeader->setFixedHeight(CHeader->fontMetrics().height() + 8);
  ChnList = Named(new controls::TcheckList(box), "ChnList");
  ChnList->setToolTip(tr("Use right-click to adjust the selected item"));
  layout->addWidget(CHeader);
  layout->addWidget(ChnList, 1);
  // Has to follow the creation of ChnList, whose tab stop it reads, and setModel, which gives the
  // header its sections.
  MatchHeaderToTabStops();
  return box;
}

void TEchoPage::MatchHeaderToTabStops() {
  // Sections take whole pixels, so the stop is rounded: 47.6 becomes 48, and the four columns then
  // start at 0, 48, 96 and 144.
  const int stop = int(std::lround(ChnList->TabStopPixels()));
  for (int section = 0; section < 3; ++section) CHeader->resizeSection(section, stop);
}

QWidget* TEchoPage::BuildSavedRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("Saved settings:"), row);
  cmbESaved->setParent(row);
  cmbESaved->setToolTip(tr("right-click for menu"));
  cmbESaved->setMinimumContentsLength(20);
  // Together with the minimum length this bases the box's width on 20 characters and not on the
  // longest saved name, so a long name cannot widen the page.
  cmbESaved->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  label->setBuddy(cmbESaved);
  layout->addWidget(label);
  layout->addWidget(cmbESaved);
  layout->addStretch(1);
  return row;
}

void TEchoPage::Connect(EchoController& controller) {
  // The lambdas refer to the controller itself, not to this local name, so they stay valid after
  // Connect returns for as long as the controller lives. With the page as context, the connections
  // end when it is destroyed. A second call would connect everything twice and run each handler
  // twice per event.
  EchoController& page = controller;
  // The check boxes use clicked, which setChecked does not emit. A state shown from code therefore
  // does not come back as a user's click, and the controller calls the handler itself where one is
  // needed.
  connect(ckEcho, &QCheckBox::clicked, this, [&page](bool checked) { page.ckEchoClick(checked); });
  connect(CbPanned, &QCheckBox::clicked, this, [&page](bool checked) { page.CbPannedClick(checked); });
  connect(CkTable, &QCheckBox::clicked, this, [&page](bool checked) { page.CkTableClick(checked); });
  connect(kupper, &QToolButton::clicked, this, [&page] { page.kupperClick(); });
  connect(klower, &QToolButton::clicked, this, [&page] { page.klowerClick(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [&page] { page.SpeedButton3Click(); });
  connect(slInit, &controls::TNewSlider::OnValueChange, this, [&page](auto*, int value) { page.slInitValueChange(value); });
  connect(slNext, &controls::TNewSlider::OnValueChange, this, [&page](auto*, int value) { page.slNextValueChange(value); });
  connect(slDelay, &controls::TNewSlider::OnValueChange, this,
          [&page](auto*, int value) { page.slDelayValueChange(value); });
  connect(slInit, &controls::TNewSlider::OnThumbDblClick, this, [&page] { page.slInitThumbDblClick(); });
  connect(slNext, &controls::TNewSlider::OnThumbDblClick, this, [&page] { page.slNextThumbDblClick(); });
  connect(slDelay, &controls::TNewSlider::OnThumbDblClick, this, [&page] { page.slDelayThumbDblClick(); });
  connect(Echochs, &controls::TSpinEd::OnValueChange, this,
          [&page](auto*, qint64 value) { page.EchochsValueChange(int(value)); });
  connect(ChnList, &controls::TcheckList::OnMouseDown, this,
          [&page](auto*, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
            // Presses of the other buttons are forwarded too, as false, and the controller ignores
            // them.
            page.ChnListMouseDown(button == Qt::RightButton);
          });
  // activated fires only when the user picks an item, even the current one again. Filling or
  // selecting from code loads no setting, and a saved setting can be chosen twice in a row.
  connect(cmbESaved, &QComboBox::activated, this, [&page] { page.cmbESavedChange(); });
}

// Must pair with LabelOf: ShowSlider uses both for the same slider, and a mismatch would put the
// value under the wrong caption. Delay is handled by the return after the switch, so every path
// yields a widget.
controls::TNewSlider* TEchoPage::SliderOf(EchoSlider slider) const {
  switch (slider) {
    case EchoSlider::Init:
      return slInit;
    case EchoSlider::Next:
      return slNext;
    case EchoSlider::Delay:
      break;
  }
  return slDelay;
}

QLabel* TEchoPage::LabelOf(EchoSlider slider) const {
  switch (slider) {
    case EchoSlider::Init:
      return LbInit;
    case EchoSlider::Next:
      return lbNext;
    case EchoSlider::Delay:
      break;
  }
  return LbDelay;
}

void TEchoPage::SetLEchoSrc(std::string_view text) { LEchoSrc->setText(FromCp1252(text)); }
void TEchoPage::SetSpeedButton3Visible(bool visible) { SpeedButton3->setVisible(visible); }

void TEchoPage::ShowSlider(EchoSlider slider, int value, std::string_view label) {
  // Also runs while the slider reports a user's move, because the controller answers with the
  // value it kept. Slider and label are set in the same call so that they agree.
  SliderOf(slider)->ShowValue(value);
  LabelOf(slider)->setText(FromCp1252(label));
}

void TEchoPage::ShowCbPanned(bool checked) { CbPanned->setChecked(checked); }
void TEchoPage::ShowEchochs(int value) { Echochs->ShowValue(value); }
void TEchoPage::ShowCkTable(bool checked) { CkTable->setChecked(checked); }

void TEchoPage::SetEchoOptionsEnabled(bool enabled) {
  // Only these options depend on the echo being on. The source buttons and the sliders stay usable
  // while it is off, and the channel list is governed by CkTable through SetChnListEnabled.
  CkTable->setEnabled(enabled);
  Echochs->setEnabled(enabled);
  CbPanned->setEnabled(enabled);
}

void TEchoPage::SetChnListEnabled(bool enabled) {
  // A disabled widget receives no mouse presses, so the list cannot be edited while its entries
  // follow the source.
  ChnList->setEnabled(enabled);
  CHeader->setEnabled(enabled);
}

void TEchoPage::SetChnListLines(const std::vector<std::string>& lines) {
  // The lines are replaced as a whole and keep the order given, since a row's index is used as the
  // index of its table entry. The controller restores the selection afterwards.
  ChnList->ClearRows();
  for (const std::string& line : lines) ChnList->AddRow(FromCp1252(line));
}

// The controller takes a negative index as no selection and checks the upper bound itself.
int TEchoPage::ChnListIndex() const { return ChnList->ItemIndex(); }
void TEchoPage::SetChnListIndex(int index) { ChnList->SetItemIndex(index); }

}  // namespace vantel::fxpages::echo
