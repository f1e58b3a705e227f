/*
 * Builds the NRPN panel from three stacked parts (slider grid, keyboard row, conversion row) and
 * links its widgets to an NrpnController. User events leave through the handlers that Connect
 * installs; data comes back through the NrpnView setters, which write into the widgets. The arrays
 * sliders_, names_ and values_ share one index, so a slider, its name and its value label sit at
 * the same position in each. CNRPNS also stores the set names: the raw bytes live in each item's
 * data, next to the decoded text it shows.
 */
#include "app/nrpn/nrpn_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::nrpn {
namespace {

using controls::FromCp1252;
using controls::Named;

// Sliders fill the left block first: 12 / 2 gives 6 rows. The count must stay even, since with 13
// the last slider would land in a third block.
constexpr int kRowsPerColumn = kSliderCount / 2;

}  // namespace

// The three builders must run before the Set...Enabled calls, which dereference widget pointers
// that only BuildConversions assigns. The slider group takes the spare height; the two rows below
// keep theirs.
TNrpnPage::TNrpnPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelNRPNs"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 10, 10, 10);
  page->setSpacing(10);
  page->addWidget(BuildSliders(), 1);
  page->addWidget(BuildKeyboardRow());
  page->addWidget(BuildConversions());
  // Until the logic says otherwise: "Use MIDI IN" is off, the table too.
  SetConvertControlsEnabled(false);
  SetCkCCTableEnabled(false);
  SetBConvEnabled(false);
}

QWidget* TNrpnPage::BuildSliders() {
  GNRPNs = Named(new QGroupBox(tr("NRPNs  (use right-click on a slider to choose)"), this), "GNRPNs");
  auto* grid = new QGridLayout(GNRPNs);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Slider i starts out showing parameter i. ParameterOf does not check its index, so kSliderCount
  // may not exceed kParameterCount.
  for (int i = 0; i < kSliderCount; ++i) {
    const QString number = QString::number(i);
    auto* name = Named(new QLabel(FromCp1252(ParameterOf(i).name), GNRPNs), QStringLiteral("LName") + number);
    // Measured with the catalogue's longest name, so that showing another parameter later through
    // ShowSliderParameter does not shift the columns.
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("22: Initial Resonance ")));
    auto* slider = Named(new controls::TNewSlider(Qt::Horizontal, GNRPNs), QStringLiteral("Slider") + number);
    // The tag is how the handlers in ConnectSlider find the slider's index again.
    slider->SetTag(kSliderTagBase + i);
    slider->SetRange(OutputRange(i).minimum, OutputRange(i).maximum);
    slider->setMinimumWidth(160);
    auto* value = Named(new QLabel(QStringLiteral("-"), GNRPNs), QStringLiteral("LValue") + number);
    // Room for -8192, the longest number in the output range. The label reads "-" until
    // ShowSliderValue fills it.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-8192 ")));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Each block spans four grid columns: name, slider, value and a gap. Slider 7 gets row 7 % 6 =
    // 1 and column (7 / 6) * 4 = 4, so its name, slider and value go to columns 4, 5 and 6.
    const int row = i % kRowsPerColumn;
    const int column = (i / kRowsPerColumn) * 4;
    grid->addWidget(name, row, column);
    grid->addWidget(slider, row, column + 1);
    grid->addWidget(value, row, column + 2);
    sliders_[std::size_t(i)] = slider;
    names_[std::size_t(i)] = name;
    values_[std::size_t(i)] = value;
  }
  // Column 3 is the empty gap between the two blocks; columns 1 and 5 hold the sliders, which
  // share the spare width equally.
  grid->setColumnMinimumWidth(3, 16);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(5, 1);
  return GNRPNs;
}

QWidget* TNrpnPage::BuildKeyboardRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  SeleKeyb2 = Named(new QToolButton(row), QStringLiteral("SeleKeyb2"));
  SeleKeyb2->setToolTip(tr("Select keys/channel to use"));
  SeleKeyb2->setAutoRaise(true);
  SeleKeyb2->setIconSize(QSize(42, 28));
  LKeys2 = Named(new controls::TLabel3D(tr("Upper keys"), row), QStringLiteral("LKeys2"));
  // Both widgets emit KeyboardSelectorClicked, so they share one tooltip.
  LKeys2->setToolTip(SeleKeyb2->toolTip());
  // Starts from the label's own font so that only the weight changes.
  QFont bold = LKeys2->font();
  bold.setBold(true);
  LKeys2->setFont(bold);
  LCChan = Named(new QLabel(row), QStringLiteral("LCChan"));
  SpeedButton6 = Named(new QToolButton(row), QStringLiteral("SpeedButton6"));
  SpeedButton6->setText(tr("Reapply"));
  BResetNRPN = Named(new QPushButton(tr("Reset all"), row), QStringLiteral("BResetNRPN"));
  auto* sets = new QLabel(tr("NRPN sets:"), row);
  CNRPNS = Named(new QComboBox(row), QStringLiteral("CNRPNS"));
  CNRPNS->setToolTip(tr("Right-click for save menu!"));
  // With this size policy the width follows the 16-character minimum and not the longest entry, so
  // loading long set names does not stretch the row.
  CNRPNS->setMinimumContentsLength(16);
  CNRPNS->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  sets->setBuddy(CNRPNS);
  layout->addWidget(SeleKeyb2);
  layout->addWidget(LKeys2);
  layout->addWidget(LCChan);
  layout->addWidget(SpeedButton6);
  layout->addWidget(BResetNRPN);
  layout->addStretch(1);
  layout->addWidget(sets);
  layout->addWidget(CNRPNS);
  return row;
}

QWidget* TNrpnPage::BuildConversions() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  cbConvert = Named(new QCheckBox(tr("&Convert Pitch Bend to Data Entry"), row), QStringLiteral("cbConvert"));
  cbNRPN = Named(new QComboBox(row), QStringLiteral("cbNRPN"));
  cbNRPN->setMinimumContentsLength(20);
  cbNRPN->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Placeholder until ShowDeRange supplies the range text.
  LDErange = Named(new QLabel(QStringLiteral("(0,0)"), row), QStringLiteral("LDErange"));
  BConv = Named(new QPushButton(tr("CC to NRPN"), row), QStringLiteral("BConv"));
  BConv->setToolTip(tr("Conversion table: CCs to NRPNs"));
  CkCCTable = Named(new QCheckBox(tr("Active"), row), QStringLiteral("CkCCTable"));
  CkCCTable->setToolTip(tr("De/activate conversion table"));
  layout->addWidget(cbConvert);
  layout->addWidget(cbNRPN);
  layout->addWidget(LDErange);
  layout->addStretch(1);
  layout->addWidget(BConv);
  layout->addWidget(CkCCTable);
  return row;
}

// The handlers look up the index from the sender's tag when the event arrives. They capture the
// controller itself by reference, and Qt drops the connections when the page is destroyed, but not
// when the controller is.
void TNrpnPage::ConnectSlider(NrpnController& controller, controls::TNewSlider* slider) {
  NrpnController& page = controller;
  const auto slider_of = [](controls::TNewSlider* sender) {
    // A tag that stands for no slider reaches the controller as -1.
    return NrpnController::SliderOfTag(sender->Tag()).value_or(-1);
  };
  connect(slider, &controls::TNewSlider::OnSlideBegin, this,
          [&page, slider_of](controls::TNewSlider* sender) { page.Slider0SlideBegin(slider_of(sender)); });
  connect(slider, &controls::TNewSlider::OnSlideEnd, this,
          [&page, slider_of](controls::TNewSlider* sender) { page.Slider0SlideEnd(slider_of(sender)); });
  connect(slider, &controls::TNewSlider::OnValueChange, this,
          [&page, slider_of](controls::TNewSlider* sender, int value) {
            page.Slider0ValueChange(slider_of(sender), value);
          });
  connect(slider, &controls::TNewSlider::OnThumbDblClick, this,
          [&page, slider_of](controls::TNewSlider* sender) { page.Slider0ThumbDblClick(slider_of(sender)); });
  // The controller learns only whether the right button was pressed; modifiers and position are
  // dropped.
  connect(slider, &controls::TNewSlider::OnMouseDown, this,
          [&page, slider_of](controls::TNewSlider* sender, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
            page.Slider0MouseDown(slider_of(sender), button == Qt::RightButton);
          });
}

// Call this once per page: a second call would add a second set of connections, and each event
// would then run its handler twice.
void TNrpnPage::Connect(NrpnController& controller) {
  NrpnController& page = controller;
  for (controls::TNewSlider* slider : sliders_) ConnectSlider(page, slider);
  // The activated and clicked signals are used because setCurrentIndex and setChecked do not emit
  // them, so the setters below cannot loop back into the controller.
  connect(CNRPNS, &QComboBox::activated, this, [&page] { page.CNRPNSChange(); });
  connect(SpeedButton6, &QToolButton::clicked, this, [&page] { page.SpeedButton6Click(); });
  connect(BResetNRPN, &QPushButton::clicked, this, [&page] { page.BResetNRPNClick(); });
  connect(cbNRPN, &QComboBox::activated, this, [&page](int index) { page.cbNRPNChange(index); });
  connect(cbConvert, &QCheckBox::clicked, this, [&page](bool checked) { page.cbConvertClick(checked); });
  connect(CkCCTable, &QCheckBox::clicked, this, [&page](bool checked) { page.CkCCTableClick(checked); });
  connect(BConv, &QPushButton::clicked, this, [&page] { page.BConvClick(); });
  // Signal to signal: the page emits its own KeyboardSelectorClicked, and the controller takes no
  // part.
  connect(LKeys2, &controls::TLabel3D::OnClick, this, &TNrpnPage::KeyboardSelectorClicked);
  connect(SeleKeyb2, &QToolButton::clicked, this, &TNrpnPage::KeyboardSelectorClicked);
}

void TNrpnPage::SetLKeys2Text(std::string_view text) { LKeys2->SetCaption(FromCp1252(text)); }
void TNrpnPage::SetLCChanText(std::string_view text) { LCChan->setText(FromCp1252(text)); }

// ---- NrpnView --------------------------------------------------------------------------

void TNrpnPage::ShowSliderParameter(int slider, std::string_view name, int minimum, int maximum) {
  // An index outside 0..11 is ignored, including the -1 that ConnectSlider can hand to the
  // controller.
  if (slider < 0 || slider >= kSliderCount) return;
  names_[std::size_t(slider)]->setText(FromCp1252(name));
  controls::TNewSlider* control = sliders_[std::size_t(slider)];
  control->SetRange(minimum, maximum);
  // A parameter that goes both ways fills from its neutral 0.
  control->SetFillOrigin(minimum < 0 ? std::optional<int>(0) : std::nullopt);
}

void TNrpnPage::ShowSliderValue(int slider, int position, std::string_view label) {
  if (slider < 0 || slider >= kSliderCount) return;
  // Moves the slider and its label together; the label is the caller's text, not derived from
  // position.
  sliders_[std::size_t(slider)]->ShowValue(position);
  values_[std::size_t(slider)]->setText(FromCp1252(label));
}

// Each entry keeps its name's own bytes beside the text it shows, so a
// name compares and saves exactly as the file holds it.
std::vector<std::string> TNrpnPage::SetNames() const {
  std::vector<std::string> names;
  names.reserve(std::size_t(CNRPNS->count()));
  // Reads the bytes AddSet and SetSetText stored, not the visible text, which has been through a
  // character conversion.
  for (int i = 0; i < CNRPNS->count(); ++i) names.push_back(CNRPNS->itemData(i).toByteArray().toStdString());
  return names;
}

void TNrpnPage::SetSetNames(const std::vector<std::string>& names) {
  // AddSet blocks the same combo box again. Each blocker restores the state it found, so signals
  // stay blocked until this one goes out of scope.
  const QSignalBlocker blocked(CNRPNS);
  CNRPNS->clear();
  for (const std::string& name : names) AddSet(name);
  // Qt selects the first item added to an empty combo box, so the selection has to be cleared
  // after filling.
  CNRPNS->setCurrentIndex(-1);
}

int TNrpnPage::SetIndex() const { return CNRPNS->currentIndex(); }

void TNrpnPage::SetSetIndex(int index) {
  const QSignalBlocker blocked(CNRPNS);
  // An index past either end clears the selection instead of leaving the old one.
  CNRPNS->setCurrentIndex(index >= 0 && index < CNRPNS->count() ? index : -1);
}

void TNrpnPage::AddSet(std::string_view name) {
  const QSignalBlocker blocked(CNRPNS);
  // The size is passed explicitly because a string_view need not end in a null byte.
  CNRPNS->addItem(FromCp1252(name), QByteArray(name.data(), qsizetype(name.size())));
}

void TNrpnPage::SetSetText(int index, std::string_view name) {
  if (index < 0 || index >= CNRPNS->count()) return;
  // Text and data must change together, or SetNames would go on returning the old name.
  CNRPNS->setItemText(index, FromCp1252(name));
  CNRPNS->setItemData(index, QByteArray(name.data(), qsizetype(name.size())));
}

void TNrpnPage::RemoveSet(int index) {
  // Removing the selected entry makes Qt move the selection with no signal sent, so a caller that
  // depends on it should read SetIndex afterwards.
  const QSignalBlocker blocked(CNRPNS);
  if (index >= 0 && index < CNRPNS->count()) CNRPNS->removeItem(index);
}

void TNrpnPage::FillConversionList(const std::vector<std::string>& names) {
  const QSignalBlocker blocked(cbNRPN);
  cbNRPN->clear();
  for (const std::string& name : names) cbNRPN->addItem(FromCp1252(name));
  // Clears the selection Qt made on the first insertion. The rows keep the order of names, and the
  // row number is what cbNRPNChange receives.
  cbNRPN->setCurrentIndex(-1);
}

void TNrpnPage::ShowDeRange(std::string_view text) { LDErange->setText(FromCp1252(text)); }

void TNrpnPage::SetConvertControlsEnabled(bool enabled) {
  cbConvert->setEnabled(enabled);
  cbNRPN->setEnabled(enabled);
}

void TNrpnPage::SetCkCCTableEnabled(bool enabled) { CkCCTable->setEnabled(enabled); }

void TNrpnPage::SetCkCCTableChecked(bool checked) {
  // Keeps the box's toggled signal quiet while the logic sets its state.
  const QSignalBlocker blocked(CkCCTable);
  CkCCTable->setChecked(checked);
}

void TNrpnPage::SetBConvEnabled(bool enabled) { BConv->setEnabled(enabled); }

}  // namespace vantel::nrpn
