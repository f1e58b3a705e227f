/*
 * Builds the page's widgets, lays them out and joins them to ChordsController in both directions.
 * User events go out through the connections made in Connect; the resulting state comes back as a
 * complete ChordsControls through Show. The widgets make no decisions, and what they display is
 * overwritten by the next Show. To keep that from starting handlers again, Show blocks signals or
 * uses ShowValue. The saved settings box is the exception: its choice leaves the page as the
 * signal CmbCSavedChange.
 */
#include "app/fxpages/chords/chords_page.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controls/new_slider.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/controls/widget_text.hpp"

namespace vantel::fxpages::chords {

using controls::FromCp1252;
using controls::Named;
using controls::ToCp1252;
using controls::TNewSlider;
using controls::TSpinEd;

namespace {

// A checkable button stays down after a click, and its clicked signal then carries the new state,
// which CkLooped and ckDown pass to their handlers. The others just report the click.
QToolButton* SpeedButton(QWidget* parent, const char* name, const char* text, const char* hint,
                         bool checkable = false) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(QString::fromLatin1(text));
  button->setToolTip(QString::fromLatin1(hint));
  button->setCheckable(checkable);
  button->setAutoRaise(true);
  return button;
}

TNewSlider* Slider(QWidget* parent, const char* name, int minimum, int maximum, int value) {
  auto* slider = Named(new TNewSlider(Qt::Horizontal, parent), name);
  // The range comes before the value, so that the start value is not measured against the slider's
  // default limits.
  slider->SetRange(minimum, maximum);
  slider->ShowValue(value);
  return slider;
}

}  // namespace

// The order matters: the later steps use the widgets BuildControls creates, and SetView comes last
// because it calls Show at once, which touches nearly all of them.
TChordsPage::TChordsPage(ChordsController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ChordsPage"));
  BuildControls();
  // Made here rather than in the initialiser list, because it needs the finished combo box.
  saved_view_.emplace(*CmbCSaved);
  LayOut();
  Connect();
  controller_.SetView(this);
}

// Detaches the page first, so that the controller, which lives longer, does not call a view that
// is gone. The widgets themselves are deleted afterwards by QWidget, as children of the page.
TChordsPage::~TChordsPage() { controller_.SetView(nullptr); }

// The widgets have the page as parent, so Qt owns and deletes them. Qt also takes the order of
// creation as the default tab order, so moving a line here changes how the keyboard steps through
// the page.
void TChordsPage::BuildControls() {
  ckChords = Named(new QCheckBox(QStringLiteral("&Enable"), this), "ckChords");
  LCsrc = Named(new QLabel(this), "LCsrc");
  SpeedButton1 = SpeedButton(this, "SpeedButton1", "U", "Set to Upper Keyb channel");
  SpeedButton2 = SpeedButton(this, "SpeedButton2", "L", "Set to Lower Keyb channel");
  cktarget = Named(new QCheckBox(QStringLiteral("use different target channel: "), this), "cktarget");
  LTgChan = Named(new QLabel(this), "LTgChan");
  BTarget = SpeedButton(this, "BTarget", "...", "set the target channel options");
  // Sliders and spin box use the same limits the controller clamps to, so a value the user can set
  // is not altered there.
  SCDelay = Slider(this, "SCDelay", kMinDelay, kMaxDelay, kStartDelay);
  LCDelay = Named(new QLabel(this), "LCDelay");
  PTempo = Named(new TSpinEd(this), "PTempo");
  PTempo->SetRange(kMinTempo, kMaxTempo);
  PTempo->ShowValue(kStartTempo);
  LTempo = Named(new QLabel(QStringLiteral("Tempo:"), this), "LTempo");
  sCHeight = Slider(this, "sCHeight", kMinNotes, kMaxNotes, kStartNotes);
  LCHeight = Named(new QLabel(this), "LCHeight");
  rcType = Named(new QComboBox(this), "rcType");
  // The row in the box is the play type's number, as rCTypeClick takes it, so the order of
  // kTypeTexts must match the engine's types.
  for (std::string_view text : kTypeTexts) rcType->addItem(FromCp1252(text));
  LMode = Named(new QLabel(QStringLiteral("Mode:"), this), "LMode");
  PFix = Named(new QCheckBox(QStringLiteral("Fixed note length:"), this), "PFix");
  PFix->setToolTip(QStringLiteral("Force fixed note length"));
  SPLength = Slider(this, "SPLength", kMinLength, kMaxLength, kStartLength);
  LPLength = Named(new QLabel(this), "LPLength");
  CkCStop = Named(new QCheckBox(QStringLiteral("Fresh start"), this), "CkCStop");
  CkCStop->setToolTip(QStringLiteral("to cease previous pattern on new note"));
  CkLooped = SpeedButton(this, "CkLooped", "Loop", "Loop pattern", true);
  ckDown = SpeedButton(this, "ckDown", "Rev", "Reverse pattern", true);
  CList = Named(new QListWidget(this), "CList");
  LCList = Named(new QLabel(QStringLiteral("Pattern to trigger:"), this), "LCList");
  LPattern = Named(new QLabel(this), "LPattern");
  ckTonal = Named(new QCheckBox(QStringLiteral("Tonal transpose in:"), this), "ckTonal");
  ckTonal->setToolTip(QStringLiteral("Works well only for patterns in major mode"));
  CmbTonal = Named(new QComboBox(this), "CmbTonal");
  // Here too the row is the value: CmbTonalChange sends it to the engine as the key.
  for (std::string_view text : kKeyTexts) CmbTonal->addItem(FromCp1252(text));
  BMRec = Named(new QPushButton(QStringLiteral("Record..."), this), "BMRec");
  BMRec->setToolTip(QStringLiteral("Step record a new patten"));
  BMDelete = Named(new QPushButton(QStringLiteral("Delete"), this), "BMDelete");
  BMDelete->setToolTip(QStringLiteral("Delete current pattern!"));
  CmbCSaved = Named(new QComboBox(this), "CmbCSaved");
  CmbCSaved->setToolTip(QStringLiteral("right-click for menu"));
  LSaved = Named(new QLabel(QStringLiteral("Saved settings:"), this), "LSaved");
}

// Placement only: the widgets already belong to the page, and the inner layouts get their owner
// when they are added to an outer one.
void TChordsPage::LayOut() {
  auto* channels = new QHBoxLayout;
  channels->addWidget(ckChords);
  channels->addWidget(LCsrc);
  channels->addWidget(SpeedButton1);
  channels->addWidget(SpeedButton2);
  channels->addWidget(cktarget);
  channels->addWidget(LTgChan);
  channels->addWidget(BTarget);
  channels->addStretch();

  auto* settings = new QGridLayout;
  settings->addWidget(LCDelay, 0, 0);
  settings->addWidget(SCDelay, 0, 1);
  settings->addWidget(LTempo, 0, 2);
  settings->addWidget(PTempo, 0, 3);
  settings->addWidget(LCHeight, 1, 0);
  settings->addWidget(sCHeight, 1, 1);
  settings->addWidget(LMode, 1, 2);
  settings->addWidget(rcType, 1, 3);
  settings->addWidget(PFix, 2, 0);
  settings->addWidget(SPLength, 2, 1);
  settings->addWidget(LPLength, 2, 2);
  auto* options = new QHBoxLayout;
  options->addWidget(CkCStop);
  options->addWidget(CkLooped);
  options->addWidget(ckDown);
  options->addStretch();
  // Spans the four columns of the grid, so the option buttons do not widen the label column.
  settings->addLayout(options, 3, 0, 1, 4);

  auto* patterns = new QGridLayout;
  patterns->addWidget(LCList, 0, 0);
  // The list covers rows 1 to 4 of the first column, beside the pattern label, the tonal controls,
  // the buttons and the saved settings.
  patterns->addWidget(CList, 1, 0, 4, 1);
  patterns->addWidget(LPattern, 1, 1, 1, 2);
  patterns->addWidget(ckTonal, 2, 1);
  patterns->addWidget(CmbTonal, 2, 2);
  patterns->addWidget(BMRec, 3, 1);
  patterns->addWidget(BMDelete, 3, 2);
  patterns->addWidget(LSaved, 4, 1);
  patterns->addWidget(CmbCSaved, 4, 2);

  // Constructed with the page as its argument, which installs it as the page's layout.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(channels);
  layout->addLayout(settings);
  layout->addLayout(patterns);
}

void TChordsPage::Connect() {
  // The lambdas hold a reference to the controller, not a copy, so it has to outlive the page. The
  // page as context object ends the connections when it is destroyed.
  ChordsController& c = controller_;
  // clicked reports the user's clicks but not setChecked, unlike toggled; activated likewise
  // ignores setCurrentIndex. State set from code therefore does not come back as an event.
  connect(ckChords, &QCheckBox::clicked, this, [&c](bool checked) { c.ckChordsClick(checked); });
  connect(SpeedButton1, &QToolButton::clicked, this, [&c] { c.SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [&c] { c.SpeedButton2Click(); });
  connect(cktarget, &QCheckBox::clicked, this, [&c](bool checked) { c.cktargetClick(checked); });
  connect(BTarget, &QToolButton::clicked, this, [&c] { c.BTargetClick(); });
  connect(SCDelay, &TNewSlider::OnValueChange, this, [&c](TNewSlider*, int value) { c.SCDelayValueChange(value); });
  connect(PTempo, &TSpinEd::OnValueChange, this,
          [&c](TSpinEd*, qint64 value) { c.PTempoValueChange(static_cast<int>(value)); });
  connect(sCHeight, &TNewSlider::OnValueChange, this,
          [&c](TNewSlider*, int value) { c.sCHeightValueChange(value); });
  connect(rcType, &QComboBox::activated, this, [&c](int index) { c.rCTypeClick(index); });
  connect(PFix, &QCheckBox::clicked, this, [&c](bool checked) { c.PFixClick(checked); });
  connect(SPLength, &TNewSlider::OnValueChange, this,
          [&c](TNewSlider*, int value) { c.SPLengthValueChange(value); });
  connect(CkCStop, &QCheckBox::clicked, this, [&c](bool checked) { c.CkCStopClick(checked); });
  connect(CkLooped, &QToolButton::clicked, this, [&c](bool down) { c.CkLoopedClick(down); });
  connect(ckDown, &QToolButton::clicked, this, [&c](bool down) { c.ckDownClick(down); });
  // currentRowChanged is used so that the arrow keys select a pattern too. It also fires when code
  // changes the row, which is why Show has to block CList.
  connect(CList, &QListWidget::currentRowChanged, this, [&c](int row) { c.CListClick(row); });
  connect(ckTonal, &QCheckBox::clicked, this, [&c](bool checked) { c.ckTonalClick(checked); });
  connect(CmbTonal, &QComboBox::activated, this, [&c](int index) { c.CmbTonalChange(index); });
  connect(BMDelete, &QPushButton::clicked, this, [&c] { c.BMDeleteClick(); });
  connect(BMRec, &QPushButton::clicked, this, [&c] { c.BMRecClick(); });
  // The row is dropped: whoever handles the signal reads the choice from the box.
  connect(CmbCSaved, &QComboBox::activated, this, [this](int) { emit CmbCSavedChange(); });
}

void TChordsPage::Show(const ChordsControls& controls) {
  // The blockers last until Show returns and then restore each widget's former state. Without the
  // one for CList, filling the list would run CListClick in the middle of showing and change the
  // engine's pattern. The sliders and the spin box are not listed, as they are set through
  // ShowValue.
  const QSignalBlocker blockers[] = {QSignalBlocker(ckChords), QSignalBlocker(cktarget), QSignalBlocker(rcType),
                                     QSignalBlocker(PFix),     QSignalBlocker(CkCStop),  QSignalBlocker(CkLooped),
                                     QSignalBlocker(ckDown),   QSignalBlocker(CList),    QSignalBlocker(ckTonal),
                                     QSignalBlocker(CmbTonal)};
  ckChords->setChecked(controls.chords_checked);
  ckChords->setEnabled(controls.chords_enabled);
  LCsrc->setText(FromCp1252(controls.source_label));
  cktarget->setChecked(controls.target_checked);
  cktarget->setEnabled(controls.target_enabled);
  LTgChan->setText(FromCp1252(controls.target_label));
  LTgChan->setVisible(controls.target_visible);
  BTarget->setVisible(controls.target_visible);
  BTarget->setEnabled(controls.btarget_enabled);
  SCDelay->ShowValue(controls.delay);
  LCDelay->setText(FromCp1252(controls.delay_label));
  PTempo->ShowValue(controls.tempo);
  sCHeight->ShowValue(controls.notes);
  LCHeight->setText(FromCp1252(controls.notes_label));
  rcType->setCurrentIndex(controls.type);
  PFix->setChecked(controls.fix_checked);
  PFix->setEnabled(controls.fix_enabled);
  SPLength->ShowValue(controls.length);
  // Slider and label appear only with the fixed length checked. While looping, PFix is disabled
  // but these two stay as they are.
  SPLength->setVisible(controls.fix_checked);
  LPLength->setText(FromCp1252(controls.length_label));
  LPLength->setVisible(controls.fix_checked);
  CkCStop->setChecked(controls.stop_checked);
  CkCStop->setEnabled(controls.stop_enabled);
  CkLooped->setChecked(controls.looped_down);
  CkLooped->setEnabled(controls.looped_enabled);
  ckDown->setChecked(controls.inverted_down);
  // Needs the blocker on CList from above, as it may clear and refill the list.
  ShowPatterns(controls);
  ckTonal->setChecked(controls.tonal_checked);
  // The key can be chosen only while tonal transposing is on, though the chosen one stays visible.
  CmbTonal->setEnabled(controls.tonal_checked);
  CmbTonal->setCurrentIndex(controls.key);
  BMRec->setEnabled(controls.rec_enabled);
  BMDelete->setEnabled(controls.delete_enabled);
}

void TChordsPage::ShowPatterns(const ChordsControls& controls) {
  // Show runs after nearly any event, even a slider's step, so the list is rebuilt only when a
  // name differs; otherwise its items and scroll position stay. The comparison is made in code
  // page 1252, the form the controller's names have. Equal counts are checked first, which keeps
  // the index within both lists.
  bool same = CList->count() == static_cast<int>(controls.patterns.size());
  for (int i = 0; same && i < CList->count(); ++i)
    same = ToCp1252(CList->item(i)->text()) == controls.patterns[static_cast<std::size_t>(i)];
  if (!same) {
    CList->clear();
    // Added in the controller's order, since the row is what CListClick receives as the pattern's
    // index.
    for (const std::string& name : controls.patterns) CList->addItem(FromCp1252(name));
  }
  // Set even when the names are unchanged, because the selection may have moved; -1 leaves no row
  // current.
  CList->setCurrentRow(controls.pattern_index);
  LPattern->setText(FromCp1252(controls.pattern_label));
}

}  // namespace vantel::fxpages::chords
